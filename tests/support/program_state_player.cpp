// The player's tests link the player alone.

#include "program_state.h"

#include "player/player.h"

namespace movarix_test {

void ResetProgramState() {
    player::ResetProgramState();
}

}  // namespace movarix_test
