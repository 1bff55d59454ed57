// The player's state for the whole run, put back as the program starts:
// the records a short header keeps from the previous file, the reader's
// place, the clock and the work budget.

#include "player/chunk_decoders.h"
#include "player/flick_reader.h"
#include "player/playback_clock.h"
#include "player/player.h"

namespace player {

void ResetProgramState() {
    FlickHeader = {};
    FrameHeader = {};
    ChunkHeader = {};
    FlickFile = 0;
    NextFramePos = FirstFramePos;
    FrameData = nullptr;
    ReadCursor = 0;
    FrameBuffer = nullptr;
    ResetPlaybackClock();
    ResetWorkBudget();
}

}  // namespace player
