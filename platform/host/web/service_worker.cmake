# Writes the site's service worker: the list of its files, and a version made
# of their digests, so that every new build is a new worker.
#   cmake -DSITE=dir -DFILES="a;b" -DTEMPLATE=in -DOUTPUT=out -P service_worker.cmake
set(digests "")
set(listed "")
foreach(file ${FILES})
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  if(listed)
    string(APPEND listed ", ")
  endif()
  string(APPEND listed "'${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
set(SITE_FILES ${listed})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
