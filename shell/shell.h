#pragma once
// The application shell: the program entry with its start-up order and the
// main loop that alternates browsing and playing, the processor check, the
// exit handler and the playback failure dialog. It owns the last PlayResult.

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "player/player.h"

namespace shell {

// Texts of the entry.
extern const char BrowserPattern[];
extern const char FileBrowserTitle[];
extern const char HelpLine1[];
extern const char HelpLine2[];
extern const char ProcessorMessage[];

// The player's last result, kept until the failure dialog has shown it.
extern player::PlayResult LastPlayResult;

// Start-up, then the main loop until the browser is left with Escape. With
// an opening file (a full DOS path), that file plays first, as if it had
// been chosen in the browser, which then opens on it; when it cannot be
// played, the user is also told outside the screen, under the name they
// gave it (`opening_name`, printable), with the dialog's reason.
void ProgramEntry(const char* opening_file = nullptr, const char* opening_name = nullptr);
// Start-up steps: the result reset, the self-check of the program file, the
// processor check, the exit handler's registration, SelectedSize 1.
void StartUp();
void MainLoop();
// Everything the shell keeps for the whole run as the program starts with
// it; for tests that run the program again.
void ResetProgramState();

// Processor check: 0 for a processor that pushes SP after the decrement
// (8086 to 80188), else 88, 186, 286, 386 or 486.
using ProcessorClass = std::int16_t;
ProcessorClass DetectProcessor();
std::int16_t PushSpTest();
std::int16_t Probe486();
std::int16_t Probe386();
std::int16_t Probe286();
std::int16_t Probe186();
void HookInvalidOpcode();
void UnhookInvalidOpcode();
// Vector 6 during a probe: notes the trap and resumes behind the 3-byte instruction.
void InvalidOpcodeTrap(platform::Registers& registers);
extern std::atomic<std::uint16_t> ProbeExecuted;

// Registered at start-up; runs at every exit of the process from then on.
void ExitHandler();
extern const char FarewellLine1[];
extern const char FarewellLine2[];

// The failure dialog for a PlayResult other than 0, with its message
// (player::PlayFailureText).
void ShowPlayFailure(player::PlayResult code);
extern const char PlayFailureTitle[];
extern const char PlayFailureHeadline[];
extern const char PlayFailurePrompt[];

}  // namespace shell
