# The boundary check on a small tree made here, with one fault of each kind
# beside files that are all right: it must name every fault and nothing else.
#
#   cmake -DCHECK=check_boundary.cmake -DWORK=DIR -P check_boundary_catches.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/player/fine.cpp "#include <cstdio>\n#include <immintrin.h>\n#include \"platform/platform.h\"\n#include \"platform/simd.h\"\n#include \"player/player.h\"\n")
file(WRITE ${WORK}/selector/fine.cpp "#include \"textui/textui.h\"\n#include \"selector/selector.h\"\n")
file(WRITE ${WORK}/shell/fine.cpp "#include \"player/player.h\"\n#include \"selector/selector.h\"\n")
file(WRITE ${WORK}/platform/platform.h "#include <cstdint>\n#include \"platform/simd.h\"\n")
file(WRITE ${WORK}/platform/simd.h "#include \"platform/machine/machine.h\"\n")
file(WRITE ${WORK}/player/rows.inc "#include \"platform/machine/machine.h\"\n")
file(WRITE ${WORK}/player/upward.cpp "#include \"selector/selector.h\"\n")
file(WRITE ${WORK}/textui/upward.h "#include \"shell/shell.h\"\n")
file(WRITE ${WORK}/platform/host/terminal/fine.cpp "#include \"platform/port/host_port.h\"\n#include \"platform/platform.h\"\n")
file(WRITE ${WORK}/platform/host/terminal/machine_user.cpp "#include \"platform/machine/machine.h\"\n")
file(WRITE ${WORK}/platform/render/drives_user.cpp "#include \"platform/pc/dos_drives.h\"\n")
file(WRITE ${WORK}/shell/fine.h "  #  include \"platform/self_check.h\"\n")
file(WRITE ${WORK}/programs/main.cpp "#include <unistd.h>\n#include \"platform/machine/machine.h\"\n")
file(WRITE ${WORK}/shell/main.cpp "#include \"platform/machine/machine.h\"\n")
file(WRITE ${WORK}/player/machine_user.cpp "#include \"platform/machine/machine.h\"\n")
file(WRITE ${WORK}/textui/posix_user.h "#include <unistd.h>\n")
file(WRITE ${WORK}/selector/sdl_user.cpp "#include <SDL2/SDL.h>\n")
file(WRITE ${WORK}/shell/deep/chafa_user.cpp "#include \"chafa.h\"\n")
file(WRITE ${WORK}/textui/host_user.cpp "#include \"platform/host/headless/headless_host.h\"\n")
file(WRITE ${WORK}/platform/pc/fine.cpp "#include <unistd.h>\n#include \"platform/pc/device_link.h\"\n#include \"platform/shared/crc32.h\"\n")
file(WRITE ${WORK}/platform/pc/reaching.cpp "#include \"platform/machine/machine.h\"\n")
file(WRITE ${WORK}/platform/pc/hosted.h "#include \"platform/host/sdl/sdl_host.h\"\n")
file(WRITE ${WORK}/tests/x/CMakeLists.txt "add_executable(x_tests listed_tests.cpp)\n")
file(WRITE ${WORK}/tests/x/listed_tests.cpp "")
file(WRITE ${WORK}/tests/x/forgotten_tests.cpp "")

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with faults:\n${out}")
endif()
foreach(expected player/machine_user.cpp textui/posix_user.h selector/sdl_user.cpp shell/deep/chafa_user.cpp
                 textui/host_user.cpp platform/pc/reaching.cpp
                 platform/pc/hosted.h tests/x/forgotten_tests.cpp platform/simd.h player/rows.inc player/upward.cpp
                 textui/upward.h platform/host/terminal/machine_user.cpp platform/render/drives_user.cpp
                 shell/main.cpp "crossed 15 time")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name ${expected}:\n${out}")
  endif()
endforeach()
foreach(unexpected fine.cpp fine.h programs/main.cpp listed_tests.cpp platform/platform.h)
  string(FIND "${out}" "${unexpected}" at)
  if(at GREATER -1)
    message(FATAL_ERROR "the check named ${unexpected}, which is all right:\n${out}")
  endif()
endforeach()
