#pragma once
// The animation player: plays one FLI file full-screen in mode 13h, from its
// first frame again after its last, until a key is pressed.
//
// A playback holds the file, the faster timer with interrupt 8 and the 64 KB
// FrameData block, and gives them back in that order on every way out. A
// break request ends it the way a key does, even mid-frame or mid-wait.
// The reader, decoders, clock and chunk report it is made of are in
// flick_reader.h, chunk_decoders.h, playback_clock.h and chunk_report.h.

#include <cstdint>

namespace player {

using PlayResult = std::int16_t;
constexpr PlayResult PlayDone = 0;
constexpr PlayResult PlayNoScreenBuffer = 1;  // never returned: there is no screen buffer
constexpr PlayResult PlayNoFileBuffer = 2;
constexpr PlayResult PlayOpenFailed = 3;
constexpr PlayResult PlayNotFlick = 4;
constexpr PlayResult PlayTooWide = 5;
constexpr PlayResult PlayTooTall = 6;
constexpr PlayResult PlayBadFlags = 7;        // never returned: flags are not tested
constexpr PlayResult PlayTooManyColours = 8;  // never returned: bpp is not tested
constexpr PlayResult PlayBadFrame = 9;
// The message of a result other than PlayDone, as the failure dialog shows it.
const char* PlayFailureText(PlayResult code);

// Plays the zero-terminated DOS path. The caller is in text mode; after
// PlayDone the screen is in text mode 3, after PlayOpenFailed as the caller
// left it, after every other result in mode 13h.
PlayResult PlayFlick(const char* path);

// Everything the player keeps for the whole run as the program starts with
// it; for tests and tools that play more than one file in one process.
void ResetProgramState();

}  // namespace player
