// The playback loop: passes over the file's frames until a key is pressed,
// each frame paced by the playback clock and begun just after a retrace.

#include "platform/platform.h"
#include "player/chunk_report.h"
#include "player/flick_reader.h"
#include "player/playback_clock.h"
#include "player/player.h"

namespace player {

namespace {
constexpr std::uint8_t RetraceBit = 0x08;
}  // namespace

// A break request also ends every wait: with speed 65,535 a frame would
// otherwise wait a quarter of an hour before the break could be seen.
void WaitForFrameTurn() {
    while (TickCount.load(std::memory_order_relaxed) < FlickHeader.speed && !platform::BreakRequested()) {
        platform::Halt();
    }
    TickCount.store(0, std::memory_order_relaxed);
}

void WaitRetrace() {
    while (!(platform::InPort(platform::PortInputStatus) & RetraceBit)) {
        if (platform::BreakRequested()) return;
        platform::Halt();
    }
    while (platform::InPort(platform::PortInputStatus) & RetraceBit) {
        if (platform::BreakRequested()) return;
        platform::Halt();
    }
}

namespace {

// PlayDone once a key has ended the passes, PlayBadFrame at a frame whose
// magic is wrong.
PlayResult PlayPasses() {
    for (;;) {
        if (platform::KeyReady()) return PlayDone;
        RewindFlick();
        // A pass without frames would poll the keyboard in a tight loop; this
        // makes it a real wait, one machine event a pass.
        if (FlickHeader.frames == 0) platform::Halt();
        // Wider than the frame number, so that making the frame the last
        // (f = frames) still ends the pass when frames is 65,535.
        for (std::uint32_t f = 0; f < FlickHeader.frames; ++f) {
            if (platform::KeyReady()) f = FlickHeader.frames;
            ReadFrame();
            if (FrameHeader.Magic != FrameMagic) return PlayBadFrame;
            WaitForFrameTurn();
            WaitRetrace();
            WalkChunks(static_cast<std::uint16_t>(f), &ShowChunkReport);
        }
    }
}

}  // namespace

PlayResult PlayFlick(const char* path) {
    const PlayResult opened = OpenFlick(path);
    if (opened != PlayDone) return opened;
    StartPlaybackClock();
    const PlayResult played = PlayPasses();
    CloseFlickFile();
    StopPlaybackClock();
    FreeFrameData();
    if (played != PlayDone) return played;
    platform::ReadCharNoEcho();  // the key that ended playback
    platform::SetVideoMode(platform::ModeText80x25);
    return PlayDone;
}

}  // namespace player
