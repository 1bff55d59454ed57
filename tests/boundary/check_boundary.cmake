# The boundary between the program's logic and the PC it runs on, checked
# over the sources of ROOT, for what the compiler cannot see (each logic
# library compiles against a view that holds only what it may use:
# cmake/logic_view.cmake):
#
# - A file of player/, textui/, selector/ or shell/ (all of them: what builds
#   the programs and the machine lives in programs/) includes of platform/ only the face, platform.h, self_check.h
#   and simd.h; of the system only C++ library headers (<cstdio>, never
#   <stdio.h>) and the compiler's vector intrinsics (<immintrin.h>, <wasm_simd128.h>), so no
#   POSIX, SDL or chafa header; and no SDL, chafa or glib header by any spelling.
#   Their .inc files too. Player and textui use no other logic library,
#   selector uses textui, shell uses them all.
# - A header of the face includes nothing of the project but the face, so
#   that it brings no part of the machine with it.
# - A host (platform/host/, platform/render/) reaches the PC through its
#   HostPort only: it includes neither the machine nor a device.
# - A device of platform/pc/ includes neither the machine (platform/machine/machine.h)
#   nor a host (platform/port/host.h, host_port.h, platform/host/): what it needs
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
set(face "platform/platform.h;platform/pc_constants.h;platform/self_check.h;platform/simd.h")
set(intrinsics "<immintrin.h>" "<wasm_simd128.h>")

set(uses_player "")
set(uses_textui "")
set(uses_selector "textui")
set(uses_shell "textui;player;selector")
set(logic player textui selector shell)
foreach(folder IN LISTS logic)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.inc)
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" spelled "${line}")
      set(header "${CMAKE_MATCH_1}")
      set(why "")
      if(header MATCHES "^platform/" AND NOT header IN_LIST face)
        set(why "a platform header other than the face (platform.h, pc_constants.h, self_check.h, simd.h)")
      elseif(header MATCHES "(^|/)(SDL|chafa|glib)[^/]*$")
        set(why "a host library's header")
      elseif(spelled MATCHES "^<.*\\.h>$" AND NOT spelled IN_LIST intrinsics)
        set(why "a C or POSIX header (the logic uses the C++ library's <cxxx> forms only)")
      elseif(header MATCHES "^([a-z]+)/")
        set(other "${CMAKE_MATCH_1}")
        if(other IN_LIST logic AND NOT other STREQUAL folder AND NOT other IN_LIST uses_${folder})
          set(why "${folder} does not use ${other} (player and textui use no other logic library, selector uses textui, shell uses them all)")
        endif()
      endif()
      if(why)
        list(APPEND faults "${source}: includes ${spelled}: ${why}")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(source IN LISTS face)
  if(NOT EXISTS ${ROOT}/${source})
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" spelled "${line}")
    set(header "${CMAKE_MATCH_1}")
    if(spelled MATCHES "^\"" AND NOT header IN_LIST face)
      list(APPEND faults "${source}: includes ${spelled}: a header of the face brings nothing of the machine or a host with it")
    endif()
  endforeach()
endforeach()

# Every file of a list that includes a header matching the pattern is a fault, for the reason given.
function(forbid_includes sources pattern why)
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" spelled "${line}")
      if(CMAKE_MATCH_1 MATCHES "${pattern}")
        list(APPEND faults "${source}: includes ${spelled}: ${why}")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE hosts RELATIVE ${ROOT} ${ROOT}/platform/host/*.cpp ${ROOT}/platform/host/*.h
  ${ROOT}/platform/render/*.cpp ${ROOT}/platform/render/*.h)
forbid_includes("${hosts}" "^platform/(machine/|pc/)" "a host reaches the PC through its HostPort only")
file(GLOB_RECURSE devices RELATIVE ${ROOT} ${ROOT}/platform/pc/*.cpp ${ROOT}/platform/pc/*.h)
forbid_includes("${devices}" "^platform/(machine/|port/host|host/)" "a device reaches past its links to the machine")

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
