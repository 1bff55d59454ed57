// The dialog that says why the chosen file did not play.

#include "platform/platform.h"
#include "player/player.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

// Draws a failure box over the current screen, waits for a key, then clears the pending result and
// restores what was there.
const char PlayFailureTitle[] = "An oopsy has occurred... SORRY";
const char PlayFailureHeadline[] = "FATAL FLI ERROR! (OOER, INDEEDY!)";
const char PlayFailurePrompt[] = "Press a key to go back to menu";

void ShowPlayFailure(player::PlayResult code) {
    textui::PushScreen();
    // Five rows from 12 are rows 12 to 16, so the texts on 13 to 15 leave one free above and
    // below.
    textui::DrawRaisedBox(15, 12, 50, 5);
    textui::DrawTitleBar(PlayFailureTitle);
    textui::PutCentred(13, PlayFailureHeadline, textui::AttrRedOnGrey);
    textui::PutCentred(14, player::PlayFailureText(code), textui::AttrDarkGreyOnGrey);
    textui::PutCentred(15, PlayFailurePrompt, textui::AttrBlackOnGrey);
    textui::WaitForWholeKey();
    // Marks the failure as shown: MainLoop opens this dialog only for a result other than 0.
    LastPlayResult = 0;
    textui::PopScreen();
}

}  // namespace shell
