// The file selector's tests link the selector and the toolkit it draws with.

#include "program_state.h"
#include "selector/selector.h"
#include "textui/textui.h"

namespace movarix_test {

void ResetProgramState() {
    textui::ResetProgramState();
    selector::ResetProgramState();
}

}  // namespace movarix_test
