// The dialog that says why the chosen file did not play.

#include "platform/platform.h"
#include "player/player.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

const char PlayFailureTitle[] = "An oopsy has occurred... SORRY";
const char PlayFailureHeadline[] = "FATAL FLI ERROR! (OOER, INDEEDY!)";
const char PlayFailurePrompt[] = "Press a key to go back to menu";

namespace {

struct FailureText {
    player::PlayResult code;
    const char* message;
};

constexpr FailureText FailureTexts[] = {
    {player::PlayNoScreenBuffer, "Unable to allocate 64K for SCREEN buffer"},
    {player::PlayNoFileBuffer, "Unable to allocate 64k for FILE buffer"},
    {player::PlayOpenFailed, "Unable to open file. Wiered Huh?"},
    {player::PlayNotFlick, "Invalid FLI file. (Is is really a FLC?)"},
    {player::PlayTooWide, "Images wider than 320 pels are not supported"},
    {player::PlayTooTall, "Images taller than 200 pels are not supported"},
    {player::PlayBadFlags, "Invalid value in FLAGS field"},
    {player::PlayTooManyColours, "Too many colours for this FLI viewer. Sorry!"},
    {player::PlayBadFrame, "Invalid frame ID number. (Is is really a FLC?)"},
};
constexpr const char* UnknownFailureText = "Cooeck. I don't know WHAT went wrong.";

// One whole key: an extended key reads as 0 and then its scan code, and the
// second byte must not stay behind, or the next playback would take it for
// a key pressed to stop and end before its first frame.
void WaitForKey() {
    if (platform::ConsoleReadKey() == 0) platform::ConsoleReadKey();
}

}  // namespace

const char* PlayFailureText(player::PlayResult code) {
    for (const auto& text : FailureTexts) {
        if (text.code == code) return text.message;
    }
    return UnknownFailureText;
}

void ShowPlayFailure(player::PlayResult code) {
    textui::PushScreen();
    textui::DrawRaisedBox(15, 12, 50, 5);
    textui::DrawTitleBar(PlayFailureTitle);
    textui::PutCentred(13, PlayFailureHeadline, textui::AttrRedOnGrey);
    textui::PutCentred(14, PlayFailureText(code), textui::AttrDarkGreyOnGrey);
    textui::PutCentred(15, PlayFailurePrompt, textui::AttrBlackOnGrey);
    WaitForKey();
    LastPlayResult = 0;
    textui::PopScreen();
}

}  // namespace shell
