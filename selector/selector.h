#pragma once
// The file selector: the directory listing, the browser dialog in which the
// user chooses the file to play, and the critical-error hook with its dialog.
//
// It owns the entry table (DirectoryListing), the browser's results
// (SelectedPath, SelectedSize), the position it remembers between calls
// (BrowserMemory) and the last device error (CriticalErrorCode). All of it is
// static and lives for the whole run.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace selector {

// ---------------------------------------------------------------------------
// Directory listing

// The most entries a listing holds: every count its 16-bit fields can give.
constexpr int ListingCapacity = 65535;
constexpr std::int32_t NoFileSize = -1;  // placeholder, cut mark and sentinel
// Blank, two hyphens, blank, NONE, blank, two hyphens, blank.
inline constexpr char NoneName[] = " -- NONE -- ";
// The last row of a directory with more entries than the listing holds.
inline constexpr char CutName[] = " -- MORE -- ";

// One column of entry names; each a zero-terminated 8.3 name in 13 bytes.
class ListingNames {
public:
    char* operator[](std::size_t index) { return names_[index].data(); }
    const char* operator[](std::size_t index) const { return names_[index].data(); }
    void resize(std::size_t count) { names_.resize(count); }

private:
    std::vector<std::array<char, 13>> names_;
};

// Three parallel columns: the entries, then the sentinel right after the
// last one, which stands for no file. They grow with the directory.
struct DirectoryListingTable {
    ListingNames name;
    std::vector<std::int32_t> size;
    std::vector<std::uint8_t> attribute;
    // The directory had more entries than the listing holds: its last row is the cut mark.
    bool cut = false;
};
extern DirectoryListingTable DirectoryListing;

// Rebuilds DirectoryListing from the current directory of the current drive:
// the plain directories, then what matches the pattern; a placeholder when
// there is nothing. Returns the count, 1 to ListingCapacity; the sentinel is
// the element at the count.
std::uint16_t ListDirectory(const char* pattern);
// Whether an entry is the cut mark of a listing that could not hold everything.
bool IsCutMark(int entry);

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
    std::int32_t top = 0;  // wide enough for every top of a listing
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
// A folder chosen outside the browser (handed to the program as it runs):
// the next call opens on it, the cursor on its first entry. dos_path is a
// full path, X:\DIR or X:\.
void ChooseFolder(const char* dos_path);
// The path on the browser's path line, its first directories left out when
// it is longer than the line.
void DrawPathLine(const char* path);

// ---------------------------------------------------------------------------
// Critical-error hook and dialog

// The last device error the hook recorded; 0 for none.
extern std::atomic<std::uint16_t> CriticalErrorCode;
// The vector as it was before the hook; empty until the first hook.
extern std::optional<platform::InterruptHandler> SavedCriticalVector;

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

// ---------------------------------------------------------------------------
// The whole run

// Everything above that lives for the whole run, as the program starts with
// it; for tests and tools that run the program again.
void ResetProgramState();

}  // namespace selector
