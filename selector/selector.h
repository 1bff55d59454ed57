#pragma once
// The file selector: the directory listing, the browser dialog in which the
// user chooses the file to play, and the critical-error hook with its dialog.

#include <cstdint>

namespace selector {

// The browser's result: the chosen file's path and size, or -1 when nothing was chosen.
extern char SelectedPath[230];
extern std::int32_t SelectedSize;

// Shows the browser over the desktop until a file is chosen or Escape is pressed.
void BrowseFiles(const char* pattern, const char* title);

// Installed by the browser; the exit handler removes it once more.
void HookCriticalError();
void UnhookCriticalError();
// Whether HookCriticalError has been called in this run.
bool CriticalErrorHooked();

}  // namespace selector
