// The program entry: start-up in its fixed order, then the main loop.

#include <string>

#include "platform/platform.h"
#include "platform/self_check.h"
#include "player/player.h"
#include "selector/selector.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

const char BrowserPattern[] = "*.fli";
const char FileBrowserTitle[] = "Movarix Version 0.95 beta By Quorvane";
const char HelpLine1[] = "Use up and down to move,  enter to select and escape to exit";
const char HelpLine2[] = "Press drive letter to change drives and \\ to got to root";
const char ProcessorMessage[] = "Sorry bud, a 80286 or higher is required for this beauteee!";

player::PlayResult LastPlayResult = 0;

// The probe's saved vector 6 is always written before it is read, so only
// the result and the probe flag go back.
void ResetProgramState() {
    LastPlayResult = 0;
    ProbeExecuted.store(0);
}

namespace {

// What start-up does when the program file is not as the build left it.
struct SelfCheckOutcome {
    platform::SealState state;
    bool runs;
    const char* sentence;  // told to the user outside the screen, or null
};

constexpr SelfCheckOutcome SelfCheckOutcomes[] = {
    {platform::SealState::Intact, true, nullptr},
    {platform::SealState::Unsealed, false,
     "the program file carries no seal, so it was built without its sealing step or is not the program that was "
     "built; it does not start. Build it again"},
    {platform::SealState::Altered, false,
     "the program file does not match its seal: it is damaged or has been altered since it was built, so it does "
     "not start. Build or copy it again"},
    {platform::SealState::Unreadable, true, "the program file cannot be read back to check it, so it starts unchecked"},
};

void CheckProgramFile() {
    const platform::SealState state = platform::CheckOwnExecutable();
    for (const auto& outcome : SelfCheckOutcomes) {
        if (outcome.state != state) continue;
        if (outcome.sentence != nullptr) platform::TellUser(outcome.sentence);
        if (!outcome.runs) platform::Exit(1);
        return;
    }
}

// SelectedSize counts as -1 only when both of its halves are FFFFh.
bool NothingChosen() {
    const auto bits = static_cast<std::uint32_t>(selector::SelectedSize);
    return (bits & 0xFFFF) == 0xFFFF && (bits >> 16) == 0xFFFF;
}

void DrawMainScreen() {
    textui::SetTextMode28();
    textui::DrawDesktop();
    textui::DrawRaisedBox(8, 23, 64, 4);
    textui::PutCentred(24, HelpLine1, textui::AttrDarkGreyOnGrey);
    textui::PutCentred(25, HelpLine2, textui::AttrDarkGreyOnGrey);
    textui::SetCursorShape(0xFF, 0xFF);
}

}  // namespace

void StartUp() {
    LastPlayResult = 0;
    CheckProgramFile();
    if (DetectProcessor() < 286) platform::ConsolePrint("%s", ProcessorMessage);
    platform::RegisterExitHandler(&ExitHandler);
    selector::SelectedSize = 1;
}

namespace {

// A file plays as one named on the command line does; when it cannot, the
// user is told outside the screen too, under the name they gave it.
void PlayOpening(const char* dos_path, const char* name) {
    selector::SelectedSize = 1;
    selector::ChooseFile(BrowserPattern, dos_path);
    LastPlayResult = player::PlayFlick(selector::SelectedPath);
    if (LastPlayResult != 0) {
        // The dialog gives only the reason; a file named on the command
        // line is named back where the command was typed.
        const std::string sentence = std::string(name != nullptr ? name : dos_path) +
                                     " cannot be played: " + player::PlayFailureText(LastPlayResult);
        platform::TellUser(sentence.c_str());
    }
}

// What was handed to the program while it ran (a file or folder dropped on
// its window) ended the playback or the browser as a key would; it is
// served as the command line's PATH is: a file plays, and the browser then
// opens on its folder; a folder is browsed. True when one was served.
bool ServeOpenRequests() {
    bool served = false;
    platform::OpenRequest request;
    while (platform::TakeOpenRequest(request)) {
        served = true;
        if (request.folder) {
            selector::SelectedSize = 1;
            selector::ChooseFolder(request.dos_path);
            LastPlayResult = 0;
            return true;
        }
        PlayOpening(request.dos_path, nullptr);
    }
    return served;
}

}  // namespace

void MainLoop() {
    while (!NothingChosen()) {
        DrawMainScreen();
        if (LastPlayResult != 0) ShowPlayFailure(LastPlayResult);
        if (ServeOpenRequests()) continue;
        selector::BrowseFiles(BrowserPattern, FileBrowserTitle);
        if (ServeOpenRequests()) continue;
        if (!NothingChosen()) LastPlayResult = player::PlayFlick(selector::SelectedPath);
        ServeOpenRequests();
    }
}

void ProgramEntry(const char* opening_file, const char* opening_name) {
    StartUp();
    if (opening_file != nullptr) PlayOpening(opening_file, opening_name);
    ServeOpenRequests();
    MainLoop();
}

}  // namespace shell
