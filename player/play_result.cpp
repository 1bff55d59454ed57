// What each PlayResult says to the user: the failure dialog shows it, and
// flidump writes it.

#include "player/player.h"

namespace player {

namespace {

struct FailureText {
    PlayResult code;
    const char* message;
};

// Rows are found by their code, not by position, so their order is free. PlayDone has no row.
constexpr FailureText FailureTexts[] = {
    {PlayNoScreenBuffer, "Unable to allocate 64K for SCREEN buffer"},
    {PlayNoFileBuffer, "Unable to allocate 64k for FILE buffer"},
    {PlayOpenFailed, "Unable to open file. Wiered Huh?"},
    {PlayNotFlick, "Invalid FLI file. (Is is really a FLC?)"},
    {PlayTooWide, "Images wider than 320 pels are not supported"},
    {PlayTooTall, "Images taller than 200 pels are not supported"},
    {PlayBadFlags, "Invalid value in FLAGS field"},
    {PlayTooManyColours, "Too many colours for this FLI viewer. Sorry!"},
    {PlayBadFrame, "Invalid frame ID number. (Is is really a FLC?)"},
};
constexpr const char* UnknownFailureText = "Cooeck. I don't know WHAT went wrong.";

}  // namespace

// Compares code with each row in turn and returns the first match: 4 gives the PlayNotFlick text,
// while 0 or 10 matches no row and gets the fallback. The result is never null and points to a
// string literal, so the caller must not free it.
const char* PlayFailureText(PlayResult code) {
    for (const auto& text : FailureTexts) {
        if (text.code == code) return text.message;
    }
    return UnknownFailureText;
}

}  // namespace player
