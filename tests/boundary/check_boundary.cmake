# The boundary between the program's logic and the PC it runs on, checked
# over the sources of ROOT:
#
# - A file of player/, textui/, selector/ or shell/ (but shell/main.cpp and
#   shell/web_main.cpp, which build the machine, and shell/seal_executable.cpp,
#   a build tool) includes of platform/ only the face, platform.h, self_check.h
#   and simd.h; of the system only C++ library headers (<cstdio>, never
#   <stdio.h>) and the compiler's vector intrinsics (<immintrin.h>), so no
#   POSIX, SDL or chafa header; and no SDL, chafa or glib header by any spelling.
# - A device of platform/pc/ includes neither the machine (platform/machine.h)
#   nor a host (platform/host.h, host_port.h, platform/host/): what it needs
#   of the machine comes through the links of platform/pc/device_link.h.
# - Every *_tests.cpp below tests/ is named in the CMakeLists.txt of its
#   folder, so that no test is left out of the build.
#
#   cmake -DROOT=DIR -P check_boundary.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "check_boundary: ROOT is not set")
endif()

set(faults "")
set(face "platform/platform.h;platform/self_check.h;platform/simd.h")
set(intrinsics "<immintrin.h>")
set(exempt "shell/main.cpp;shell/web_main.cpp;shell/seal_executable.cpp")

foreach(folder player textui selector shell)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(source IN LISTS sources)
    if(source IN_LIST exempt)
      continue()
    endif()
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" spelled "${line}")
      set(header "${CMAKE_MATCH_1}")
      set(why "")
      if(header MATCHES "^platform/" AND NOT header IN_LIST face)
        set(why "a platform header other than platform.h, self_check.h and simd.h")
      elseif(header MATCHES "(^|/)(SDL|chafa|glib)[^/]*$")
        set(why "a host library's header")
      elseif(spelled MATCHES "^<.*\\.h>$" AND NOT spelled IN_LIST intrinsics)
        set(why "a C or POSIX header (the logic uses the C++ library's <cxxx> forms only)")
      endif()
      if(why)
        list(APPEND faults "${source}: includes ${spelled}: ${why}")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE devices RELATIVE ${ROOT} ${ROOT}/platform/pc/*.cpp ${ROOT}/platform/pc/*.h)
foreach(source IN LISTS devices)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" spelled "${line}")
    set(header "${CMAKE_MATCH_1}")
    if(header MATCHES "^platform/(machine\\.h|host\\.h|host_port\\.h|host/)")
      list(APPEND faults "${source}: includes ${spelled}: a device reaches past its links to the machine")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE test_sources RELATIVE ${ROOT} ${ROOT}/tests/*_tests.cpp)
foreach(test_source IN LISTS test_sources)
  get_filename_component(folder ${test_source} DIRECTORY)
  get_filename_component(name ${test_source} NAME)
  set(lists ${ROOT}/${folder}/CMakeLists.txt)
  set(listed FALSE)
  if(EXISTS ${lists})
    file(READ ${lists} text)
    string(FIND "${text}" "${name}" at)
    if(at GREATER -1)
      set(listed TRUE)
    endif()
  endif()
  if(NOT listed)
    list(APPEND faults "${test_source}: not named in ${folder}/CMakeLists.txt, so it is not built")
  endif()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The boundary is crossed ${count} time(s):\n  ${text}")
endif()
message(STATUS "The boundary holds")
