#pragma once
// The file selector: the directory listing, the browser dialog in which the
// user chooses the file to play, and the critical-error hook with its dialog.
//
// It owns the entry table (DirectoryListing), the browser's results
// (SelectedPath, SelectedSize), the position it remembers between calls
// (BrowserMemory) and the last device error (CriticalErrorCode). All of it is
// static and lives for the whole run.

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace selector {

// ---------------------------------------------------------------------------
// Directory listing

constexpr int ListingCapacity = 200;
constexpr int ListingSentinel = ListingCapacity;  // the element beyond every count
constexpr std::int32_t NoFileSize = -1;           // placeholder and sentinel
// Blank, two hyphens, blank, NONE, blank, two hyphens, blank.
inline constexpr char NoneName[] = " -- NONE -- ";

// Three parallel arrays: 200 entries and the sentinel.
struct DirectoryListingTable {
    char name[ListingCapacity + 1][13];
    std::int32_t size[ListingCapacity + 1];
    std::uint8_t attribute[ListingCapacity + 1];
};
extern DirectoryListingTable DirectoryListing;

// Rebuilds DirectoryListing from the current directory of the current drive:
// the plain directories, then what matches the pattern; a placeholder when
// there is nothing. Returns the count, 1 to 200.
std::uint16_t ListDirectory(const char* pattern);

// ---------------------------------------------------------------------------
// File browser

constexpr std::size_t PathBytes = 230;

// The browser's result: the chosen file's path and size, or -1 when nothing was chosen.
extern char SelectedPath[PathBytes];
extern std::int32_t SelectedSize;

// Where the last choice was made; the next call starts there.
struct BrowserMemoryRecord {
    std::uint8_t drive = 0xFF;  // 0 for A; FFh: nothing chosen yet
    char directory[PathBytes - 1] = " -- NONE -- ";
    std::int16_t top = 0;
    std::int16_t cursor = 0;
};
extern BrowserMemoryRecord BrowserMemory;

// Shows the browser over the desktop until a file is chosen or Escape is pressed.
void BrowseFiles(const char* pattern, const char* title);
// A file chosen outside the browser (named when the program was started):
// SelectedPath, SelectedSize and BrowserMemory as if it had been chosen in
// the browser, so that the next call opens on its directory with the cursor
// on it. dos_path is a full path, X:\DIR\NAME. The current drive and
// directory are the same afterwards as before.
void ChooseFile(const char* pattern, const char* dos_path);
// The path on the browser's path line, its first directories left out when
// it is longer than the line.
void DrawPathLine(const char* path);

// ---------------------------------------------------------------------------
// Critical-error hook and dialog

// The last device error the hook recorded; 0 for none.
extern std::atomic<std::uint16_t> CriticalErrorCode;

// Installed by the browser; the exit handler removes it once more.
void HookCriticalError();
void UnhookCriticalError();
// Whether HookCriticalError has been called in this run.
bool CriticalErrorHooked();
// Interrupt 24h while the browser runs: records DI and answers Fail.
void CriticalErrorHandler(platform::Registers& registers);
// The message the dialog shows for a code.
const char* CriticalErrorText(std::uint16_t code);
// The dialog for CriticalErrorCode; waits for a key and clears the code.
void ShowCriticalError();

}  // namespace selector
