// The text toolkit's tests link the toolkit alone.

#include "program_state.h"
#include "textui/textui.h"

namespace movarix_test {

void ResetProgramState() { textui::ResetProgramState(); }

}  // namespace movarix_test
