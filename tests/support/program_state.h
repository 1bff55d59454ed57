#pragma once
// The program's state for the whole run, as a run starts with it: what one
// case leaves behind, even a case that failed halfway, cannot reach the
// next. Each test program links the program_state library of the logic it
// tests (program_state_<library>.cpp), which puts back that logic's state
// and links nothing of the program beyond it.

namespace movarix_test {

void ResetProgramState();

}  // namespace movarix_test
