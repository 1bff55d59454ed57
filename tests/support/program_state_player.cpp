// The player's tests link the player alone.

#include "player/player.h"
#include "program_state.h"

namespace movarix_test {

void ResetProgramState() { player::ResetProgramState(); }

}  // namespace movarix_test
