# The include root each logic library compiles against: a folder of its own
# in the build tree that holds the face, the library's own folder and the
# public headers of the logic libraries it may use. Every other header of
# platform/ and of the logic, and the system's and host libraries' headers
# that give the logic a way around the face, stand there as a header that
# stops the build with a sentence saying what to use instead. The source
# root is on no logic library's include path, so the compiler holds the
# boundary; tests/boundary checks what it cannot see.
set(MOVARIX_FACE_HEADERS platform/platform.h platform/pc_constants.h platform/self_check.h platform/simd.h)
# The order of the logic: player and textui use no other logic library,
# selector uses textui, shell uses them all.
set(MOVARIX_LOGIC_LIBRARIES textui player selector shell)
set(MOVARIX_LOGIC_PUBLIC_textui textui/textui.h)
set(MOVARIX_LOGIC_PUBLIC_player player/player.h)
set(MOVARIX_LOGIC_PUBLIC_selector selector/selector.h)
set(MOVARIX_LOGIC_PUBLIC_shell shell/shell.h)
# Headers the logic has no business with, by what they would give it: those
# no header of a C++ library reads itself (libstdc++ reads <unistd.h>, libc++
# <fcntl.h>, so the C and POSIX headers are left to the boundary test's look
# at their spelling).
set(MOVARIX_FORBIDDEN_SYSTEM_HEADERS
  "fstream|files are the PC's: open them with platform::OpenForReading and read them with platform::ReadFile"
  "filesystem|folders are the PC's drives: list them with platform::FindFirst and platform::FindNext"
  "SDL.h|the window is a host's: the logic draws into the text page and platform::DisplayMemory"
  "SDL2/SDL.h|the window is a host's: the logic draws into the text page and platform::DisplayMemory"
  "chafa.h|the terminal is a host's: the logic draws into the text page and platform::DisplayMemory"
  "glib.h|glib is a host library's: the logic uses the C++ library"
  "emscripten.h|the page is a host's: the logic sees the PC only through platform/platform.h")

function(movarix_stub_header path sentence)
  string(REPLACE "\"" "'" sentence "${sentence}")
  file(WRITE ${path} "#error \"${sentence}\"\n")
endfunction()

function(movarix_logic_view target)
  set(root ${PROJECT_BINARY_DIR}/logic_views/${target})
  file(REMOVE_RECURSE ${root})
  file(GLOB_RECURSE platform_headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/*.inc)
  foreach(header IN LISTS platform_headers)
    get_filename_component(folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    if(header IN_LIST MOVARIX_FACE_HEADERS)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
    else()
      movarix_stub_header(${root}/${header} "${header} is the machine's, not the logic's: the logic sees the PC \
only through the face: platform/platform.h, pc_constants.h, self_check.h and simd.h")
    endif()
  endforeach()
  # Its own folder, whole; of the libraries before it, their public headers.
  list(FIND MOVARIX_LOGIC_LIBRARIES ${target} own_place)
  foreach(other IN LISTS MOVARIX_LOGIC_LIBRARIES)
    if(other STREQUAL target)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${other} ${root}/${other} SYMBOLIC)
      continue()
    endif()
    set(uses FALSE)
    if(other IN_LIST ARGN)
      set(uses TRUE)
    endif()
    file(GLOB_RECURSE others RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${other}/*.h ${PROJECT_SOURCE_DIR}/${other}/*.inc)
    foreach(header IN LISTS others)
      get_filename_component(folder ${root}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      if(uses AND header IN_LIST MOVARIX_LOGIC_PUBLIC_${other})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
      elseif(uses)
        movarix_stub_header(${root}/${header} "${header} is ${other}'s own: ${target} uses ${other} through \
${MOVARIX_LOGIC_PUBLIC_${other}} only")
      else()
        movarix_stub_header(${root}/${header} "${target} does not use ${other}: player and textui use no other \
logic library, selector uses textui, and shell uses them all")
      endif()
    endforeach()
  endforeach()
  foreach(entry IN LISTS MOVARIX_FORBIDDEN_SYSTEM_HEADERS)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 header)
    list(GET parts 1 why)
    get_filename_component(folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    movarix_stub_header(${root}/${header} "<${header}> is not for the logic: ${why}")
  endforeach()
  target_include_directories(${target} BEFORE PRIVATE ${root})
  target_compile_options(${target} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/forbidden.h")
endfunction()
