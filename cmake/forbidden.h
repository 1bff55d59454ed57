#pragma once
// Forced into every unit of the logic libraries (cmake/logic_view.cmake):
// names of the machine and of the system that the logic must not use, each
// turned into a name that stops the build and says what to use instead.
// The C++ library headers that declare the system's names come first, so
// that they are read before the names are taken away.

#include <stdio.h>  // the global names too, which <immintrin.h> brings in
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#define CurrentMachine CurrentMachine_is_the_machines_own__the_logic_calls_the_face_in_platform_platform_h
#define HasCurrentMachine HasCurrentMachine_is_the_machines_own__the_logic_calls_the_face_in_platform_platform_h
#define ScopedMachine ScopedMachine_is_the_machines_own__the_logic_calls_the_face_in_platform_platform_h
#define getenv getenv_is_not_for_the_logic__settings_are_read_once_at_start_by_the_program
#define setenv setenv_is_not_for_the_logic__settings_are_read_once_at_start_by_the_program
#define fopen fopen_is_not_for_the_logic__files_are_opened_with_platform_OpenForReading
#define popen popen_is_not_for_the_logic__it_runs_no_other_program

// Taken, so that a declaration of its own in the logic cannot bring them back.
namespace platform {
inline constexpr int CurrentMachine = 0;
inline constexpr int HasCurrentMachine = 0;
inline constexpr int ScopedMachine = 0;
}  // namespace platform
