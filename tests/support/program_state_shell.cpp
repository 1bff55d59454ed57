// The shell's tests link the whole program.

#include "player/player.h"
#include "program_state.h"
#include "selector/selector.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace movarix_test {

void ResetProgramState() {
    textui::ResetProgramState();
    selector::ResetProgramState();
    player::ResetProgramState();
    shell::ResetProgramState();
}

}  // namespace movarix_test
