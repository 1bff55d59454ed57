// The machine's and the hosts' tests link none of the program's logic: there
// is no state of the program to put back.

#include "program_state.h"

namespace movarix_test {

void ResetProgramState() {}

}  // namespace movarix_test
