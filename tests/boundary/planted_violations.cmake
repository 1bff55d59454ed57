# Crossings of the boundary planted one at a time in a copy of the tree: each
# must stop the compiler with a sentence that names it, or (what the compiler
# cannot see) be named by the boundary check. The untouched copy must build.
#
#   cmake -DSOURCE=DIR -DWORK=DIR -DCHECK=check_boundary.cmake -P planted_violations.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
foreach(part CMakeLists.txt cmake platform player textui selector shell programs tools data)
  file(COPY ${SOURCE}/${part} DESTINATION ${WORK}/tree)
endforeach()
set(tree ${WORK}/tree)
set(build ${WORK}/build)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${build} -G Ninja -DMOVARIX_TESTS=OFF -DMOVARIX_BENCH=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the copy of the tree does not configure:\n${out}")
endif()

function(compile object result_name output_name)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${object}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_name} ${result} PARENT_SCOPE)
  set(${output_name} "${out}" PARENT_SCOPE)
endfunction()

# Each case: the file, what is planted at its end, the object to build (or
# "scan" for the boundary check) and the words that must name the crossing;
# @SEMI@ stands for a semicolon, which a CMake list cannot hold.
set(cases
  "player/row_loop.inc|#include \"platform/machine/machine.h\"|player/CMakeFiles/player.dir/chunk_decoders.cpp.o|platform/machine/machine.h is the machine's, not the logic's"
  "player/frame_reader.cpp|#include \"selector/selector.h\"|player/CMakeFiles/player.dir/frame_reader.cpp.o|player does not use selector"
  "selector/file_browser.cpp|#include \"shell/shell.h\"|selector/CMakeFiles/selector.dir/file_browser.cpp.o|selector does not use shell"
  "selector/critical_error.cpp|#include <fstream>|selector/CMakeFiles/selector.dir/critical_error.cpp.o|<fstream> is not for the logic"
  "textui/keyboard.cpp|#define MOVARIX_SNEAK \"platform/pc/dos_drives.h\"\n#include MOVARIX_SNEAK|textui/CMakeFiles/textui.dir/keyboard.cpp.o|platform/pc/dos_drives.h is the machine's"
  "platform/simd.h|#include \"platform/machine/machine.h\"|player/CMakeFiles/player.dir/chunk_decoders.cpp.o|platform/machine/machine.h is the machine's, not the logic's"
  "shell/play_failure.cpp|namespace platform { class Machine@SEMI@ Machine& CurrentMachine()@SEMI@ }\nvoid Sneak() { (void)&platform::CurrentMachine@SEMI@ }|shell/CMakeFiles/shell.dir/play_failure.cpp.o|CurrentMachine_is_the_machines_own"
  "player/play_flick.cpp|static const char* Sneak() { return std::getenv(\"HOME\")@SEMI@ }|player/CMakeFiles/player.dir/play_flick.cpp.o|getenv_is_not_for_the_logic"
  "platform/host/terminal/terminal_keys.cpp|#include \"platform/machine/machine.h\"|scan|a host reaches the PC through its HostPort only"
  "platform/host/sdl/window_layout.cpp|#include \"platform/pc/dos_drives.h\"|scan|a host reaches the PC through its HostPort only"
  "platform/simd.h|#include \"platform/pc/vga_card.h\"|scan|a header of the face brings nothing")

# The copy as it is builds, so that what fails below fails for its crossing.
foreach(object player/CMakeFiles/player.dir/chunk_decoders.cpp.o textui/CMakeFiles/textui.dir/keyboard.cpp.o
               selector/CMakeFiles/selector.dir/file_browser.cpp.o shell/CMakeFiles/shell.dir/play_failure.cpp.o)
  compile(${object} result out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the untouched copy does not build ${object}:\n${out}")
  endif()
endforeach()

set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 planted)
  list(GET parts 2 object)
  list(GET parts 3 words)
  string(REPLACE "\\n" "\n" planted "${planted}")
  string(REPLACE "@SEMI@" ";" planted "${planted}")
  file(READ ${tree}/${file} original)
  file(WRITE ${tree}/${file} "${original}\n${planted}\n")
  if(object STREQUAL "scan")
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  else()
    compile(${object} result out)
  endif()
  file(WRITE ${tree}/${file} "${original}")
  string(FIND "${out}" "${words}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    string(REPLACE ";" "@SEMI@" shown "${planted}")
    list(APPEND failures "${file} with ${shown}: not stopped with \"${words}\" (status ${result}):\n${out}")
  else()
    message(STATUS "stopped: ${file}")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "every planted crossing was stopped")
