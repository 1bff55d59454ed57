// The browser dialog: a window of nine rows over DirectoryListing, the path
// line and the drive letters, driven by a table of keys taken in order.

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "selector/selector.h"
#include "textui/textui.h"

namespace selector {

char SelectedPath[PathBytes] = " -- NONE -- ";
std::int32_t SelectedSize = -1;
BrowserMemoryRecord BrowserMemory;

namespace {

using textui::KeyCode;

constexpr int WindowRows = 9;
constexpr int FirstListRow = 8;
constexpr int NameColumn = 23;
constexpr int SizeColumn = 42;
constexpr int NumberColumn = 45;
constexpr int PathColumn = 23;
constexpr int PathRow = 19;
constexpr int PathWidth = 35;
constexpr int DrivesRow = 20;
constexpr int DriveLettersColumn = 32;
constexpr int DriveCount = 26;
constexpr std::uint8_t DriveB = 2;  // by 1-based number; never offered
constexpr char Offered = 'Y';

constexpr std::uint8_t AttrFolderShift = 4;  // 7Fh to 7Bh, 3Fh to 3Bh
constexpr std::uint8_t FolderGlyph = 0xFE;
constexpr std::uint8_t ShadeGlyph = 0xB1;

constexpr char kBlankCell[] = "                ";
constexpr char kDirectoryLabel[] = "   Directory    ";
constexpr char kDrivesLabel[] = "Drives:";
constexpr char kShadedCell[] = "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1";
static_assert(sizeof kShadedCell == 17 && static_cast<std::uint8_t>(kShadedCell[0]) == ShadeGlyph);
constexpr char kBlankPath[] = "                                   ";
static_assert(sizeof kBlankPath == PathWidth + 1);

// Room for the current directory in a path buffer: with the drive in front
// and a backslash and an 8.3 name behind, the path still fits.
constexpr std::size_t DirectoryRoom = PathBytes - 3 - 1 - 12;

// The state of one call.
struct Browser {
    const char* pattern = nullptr;
    std::uint8_t entry_drive = 0;
    char entry_directory[PathBytes] = {};
    char DriveTable[DriveCount + 1] = {};
    char path[PathBytes] = {};
    int count = 0;
    int top = 0;
    int cursor = 0;
    bool done = false;
};

Browser browser;

// Appends as much of text as the buffer holds; the result is always terminated.
void AppendBounded(char* buffer, std::size_t size, const char* text) {
    const std::size_t length = std::min(std::strlen(buffer), size - 1);
    const std::size_t taken = std::min(std::strlen(text), size - 1 - length);
    std::memcpy(buffer + length, text, taken);
    buffer[length + taken] = '\0';
}

void CopyBounded(char* buffer, std::size_t size, const char* text) {
    buffer[0] = '\0';
    AppendBounded(buffer, size, text);
}

bool InSubdirectory() { return DirectoryListing.name[0][0] == '.'; }
int Chosen() { return browser.top + browser.cursor; }
bool IsDirectoryEntry(int entry) { return (DirectoryListing.attribute[entry] & platform::AttributeDirectory) != 0; }

// X:\ and the current directory of the current drive as the system gives it.
void BuildPath() {
    browser.path[0] = static_cast<char>('A' + platform::GetCurrentDrive());
    browser.path[1] = ':';
    browser.path[2] = '\\';
    browser.path[3] = '\0';
    platform::GetCurrentDirectory(0, browser.path + 3, DirectoryRoom);
}

void ListAnew() {
    browser.count = ListDirectory(browser.pattern);
    browser.top = 0;
    browser.cursor = 0;
}

// ---------------------------------------------------------------------------
// Drawing

void DrawWindowRow(int row_index) {
    const int row = FirstListRow + row_index;
    const int entry = browser.top + row_index;
    if (entry >= browser.count) {
        textui::PutText(kShadedCell, NameColumn, row, textui::AttrBlackOnGrey);
        textui::PutText(kShadedCell, SizeColumn, row, textui::AttrBlackOnGrey);
        return;
    }
    const std::uint8_t attribute = row_index == browser.cursor ? textui::AttrWhiteOnCyan : textui::AttrWhiteOnGrey;
    textui::PutText(kBlankCell, NameColumn, row, attribute);
    textui::PutText(DirectoryListing.name[entry], NameColumn + 2, row, attribute);
    if (IsDirectoryEntry(entry)) {
        const char folder[] = {static_cast<char>(FolderGlyph), '\0'};
        textui::PutText(folder, NameColumn, row, static_cast<std::uint8_t>(attribute - AttrFolderShift));
    }
    textui::PutText(kBlankCell, SizeColumn, row, attribute);
    if (IsDirectoryEntry(entry)) {
        textui::PutText(kDirectoryLabel, SizeColumn, row, attribute);
    } else if (DirectoryListing.size[entry] == NoFileSize) {
        textui::PutText(kShadedCell, SizeColumn, row, textui::AttrBlackOnGrey);
    } else {
        textui::PutNumber(NumberColumn, row, DirectoryListing.size[entry], attribute);
    }
}

void DrawFrames() {
    textui::DrawRaisedBox(20, 6, 41, 17);
    textui::DrawSunkenBox(22, 7, 18, 11);
    textui::DrawSunkenBox(41, 7, 18, 11);
    textui::DrawSunkenBox(22, 18, 37, 4);
    textui::PutText(kDrivesLabel, 23, DrivesRow, textui::AttrBlackOnGrey);
}

// The offered letters through the console library, as the runtime writes text.
void DrawDriveLetters() {
    platform::ConsoleSetAttribute(textui::AttrDarkGreyOnGrey);
    platform::ConsoleGotoXY(DriveLettersColumn, DrivesRow);
    for (int index = 0; index <= DriveCount; ++index) {
        if (browser.DriveTable[index] == Offered) platform::ConsolePutChar(static_cast<char>('@' + index));
    }
}

// ---------------------------------------------------------------------------
// Changes of drive and directory

void ChangeDrive(std::uint8_t letter) {
    CriticalErrorCode.store(0);
    const std::uint8_t previous = platform::GetCurrentDrive();
    platform::SelectDrive(static_cast<std::uint8_t>(letter - 'A'));
    BuildPath();
    if (CriticalErrorCode.load() != 0) {
        ShowCriticalError();
        platform::SelectDrive(previous);
        BuildPath();
        return;
    }
    DrawPathLine(browser.path);
    ListAnew();
}

void EnterDirectory() {
    const int entry = Chosen();
    if (InSubdirectory()) AppendBounded(browser.path, sizeof browser.path, "\\");
    AppendBounded(browser.path, sizeof browser.path, DirectoryListing.name[entry]);
    platform::ChangeDirectory(browser.path);
    BuildPath();
    ListAnew();
    DrawPathLine(browser.path);
}

void GoToRoot() {
    platform::ChangeDirectory("\\");
    BuildPath();
    ListAnew();
    DrawPathLine(browser.path);
}

// ---------------------------------------------------------------------------
// The keys, tested in this order. A rule that applies spends the key unless
// its effect hands on another key for the rules after it.

struct KeyRule {
    bool (*matches)(KeyCode key);
    bool (*applies)(KeyCode key);
    KeyCode (*effect)(KeyCode key);  // the key as the later rules see it; 0 when spent
};

constexpr KeyCode Spent = 0;

bool IsLetter(KeyCode key) { return key >= textui::KeyLetterA && key <= textui::KeyLetterZ; }
bool DriveOffered(KeyCode key) { return browser.DriveTable[key - 0xC0] == Offered; }
template <KeyCode Wanted>
bool Is(KeyCode key) {
    return key == Wanted;
}
bool Always(KeyCode) { return true; }

const KeyRule kKeyRules[] = {
    {IsLetter, DriveOffered,
     [](KeyCode key) {
         ChangeDrive(static_cast<std::uint8_t>(key - 0x80));
         return Spent;
     }},
    {Is<textui::KeyPeriod>, [](KeyCode) { return InSubdirectory(); },
     [](KeyCode) {
         browser.top = 0;
         browser.cursor = 1;
         return textui::KeyEnter;
     }},
    {Is<textui::KeyExtraBackslash>, Always,
     [](KeyCode) {
         GoToRoot();
         return Spent;
     }},
    {Is<textui::KeyEnter>, [](KeyCode) { return IsDirectoryEntry(Chosen()); },
     [](KeyCode) {
         EnterDirectory();
         return Spent;
     }},
    // The cut mark of a listing too long to hold is no choice: Enter on it does nothing.
    {Is<textui::KeyEnter>, [](KeyCode) { return !IsCutMark(Chosen()); },
     [](KeyCode) {
         browser.done = true;
         return Spent;
     }},
    {Is<textui::KeyEscape>, Always,
     [](KeyCode) {
         browser.done = true;
         browser.top = browser.count;  // the sentinel, right after the last entry
         browser.cursor = 0;
         return Spent;
     }},
    {Is<textui::KeyDown>, [](KeyCode) { return browser.cursor != browser.count - 1; },
     [](KeyCode) {
         if (++browser.cursor == WindowRows) {
             browser.cursor = WindowRows - 1;
             if (++browser.top + WindowRows - 1 == browser.count) --browser.top;
         }
         return Spent;
     }},
    {Is<textui::KeyUp>, Always,
     [](KeyCode) {
         if (--browser.cursor == -1) {
             browser.cursor = 0;
             if (--browser.top == -1) browser.top = 0;
         }
         return Spent;
     }},
    {Is<textui::KeyHome>, Always,
     [](KeyCode) {
         browser.cursor = 0;
         return Spent;
     }},
    {Is<textui::KeyEnd>, Always,
     [](KeyCode) {
         browser.cursor = WindowRows - 1;
         if (browser.count >= 1 && browser.count <= WindowRows - 1) browser.cursor = browser.count - 1;
         return Spent;
     }},
    {Is<textui::KeyPageUp>, Always,
     [](KeyCode) {
         browser.top -= WindowRows - 1;
         if (browser.top < 0) {
             browser.top = 0;
             browser.cursor = 0;
         }
         return Spent;
     }},
    {Is<textui::KeyPageDown>, Always,
     [](KeyCode) {
         browser.top += WindowRows - 1;
         if (browser.count <= WindowRows - 1) {
             browser.top = 0;
             browser.cursor = browser.count - 1;
         } else if (browser.top + WindowRows > browser.count) {
             browser.top = browser.count - WindowRows;
             browser.cursor = WindowRows - 1;
         }
         return Spent;
     }},
};

void HandleKey(KeyCode key) {
    for (const KeyRule& rule : kKeyRules) {
        if (!rule.matches(key) || !rule.applies(key)) continue;
        key = rule.effect(key);
        if (key == Spent) return;
    }
}

// A remembered window may lie beyond a listing that has since become
// shorter. It is brought back the least way that keeps what the keys keep:
// the cursor stays on the remembered entry, or on the last one when that
// has gone, and the window moves only as far as it must to show it without
// running past the end of a full window.
void KeepWindowInsideListing() {
    const int entry = std::clamp(browser.top + browser.cursor, 0, browser.count - 1);
    const int lowest_top = std::max(browser.count - WindowRows, 0);
    int top = std::clamp(browser.top, 0, lowest_top);
    top = std::clamp(top, std::max(entry - (WindowRows - 1), 0), entry);
    browser.top = top;
    browser.cursor = entry - top;
}

// ---------------------------------------------------------------------------

void Enter(const char* pattern, const char* title) {
    browser = Browser{};
    browser.pattern = pattern;
    browser.entry_drive = platform::GetCurrentDrive();
    HookCriticalError();
    textui::PushScreen();
    textui::DrawTitleBar(title);
    browser.entry_directory[0] = '\\';
    platform::GetCurrentDirectory(0, browser.entry_directory + 1, sizeof browser.entry_directory - 1);

    // A drive is there when selecting it makes it current.
    const std::uint8_t noted = platform::GetCurrentDrive();
    for (int drive = 1; drive <= DriveCount; ++drive) {
        platform::SelectDrive(static_cast<std::uint8_t>(drive - 1));
        if (platform::GetCurrentDrive() == drive - 1) browser.DriveTable[drive] = Offered;
    }
    platform::SelectDrive(noted);
    browser.DriveTable[DriveB] = '\0';

    if (BrowserMemory.drive != 0xFF) {
        platform::SelectDrive(BrowserMemory.drive);
        platform::ChangeDirectory(BrowserMemory.directory);
    }
    BuildPath();
    DrawFrames();
    DrawDriveLetters();
    browser.top = BrowserMemory.top;
    browser.cursor = BrowserMemory.cursor;
    browser.count = ListDirectory(pattern);
    KeepWindowInsideListing();
    DrawPathLine(browser.path);
}

void Leave() {
    SelectedSize = DirectoryListing.size[Chosen()];
    if (SelectedSize == NoFileSize) {
        CopyBounded(SelectedPath, sizeof SelectedPath, NoneName);
    } else {
        BuildPath();
        CopyBounded(SelectedPath, sizeof SelectedPath, browser.path);
        if (InSubdirectory()) AppendBounded(SelectedPath, sizeof SelectedPath, "\\");
        AppendBounded(SelectedPath, sizeof SelectedPath, DirectoryListing.name[Chosen()]);
        CopyBounded(BrowserMemory.directory, sizeof BrowserMemory.directory, SelectedPath + 2);
        char* last_backslash = std::strrchr(BrowserMemory.directory, '\\');
        if (last_backslash != nullptr) *last_backslash = '\0';
        if (BrowserMemory.directory[0] == '\0')
            CopyBounded(BrowserMemory.directory, sizeof BrowserMemory.directory, "\\");
        BrowserMemory.drive = platform::GetCurrentDrive();
        BrowserMemory.cursor = static_cast<std::int16_t>(browser.cursor);
        BrowserMemory.top = browser.top;
    }
    platform::SelectDrive(browser.entry_drive);
    platform::ChangeDirectory(browser.entry_directory);
    UnhookCriticalError();
    textui::PopScreen();
}

}  // namespace

void DrawPathLine(const char* path) {
    // Room for the whole path and the "...\" put in after its drive.
    char text[PathBytes + 4];
    if (std::strlen(path) <= PathWidth) {
        CopyBounded(text, sizeof text, path);
    } else {
        std::memcpy(text, path, 3);
        text[3] = '\0';
        AppendBounded(text, sizeof text, "...\\");
        AppendBounded(text, sizeof text, path + 3);
        char* const kept = text + 7;
        while (std::strlen(text) > PathWidth) {
            char* const backslash = std::strchr(kept, '\\');
            if (backslash == nullptr) break;
            std::memmove(kept, backslash + 1, std::strlen(backslash + 1) + 1);
        }
        // Names come in 8.3 form, so the loop always ends short enough; the
        // line stays in its box all the same.
        text[PathWidth] = '\0';
    }
    textui::PutText(kBlankPath, PathColumn, PathRow, textui::AttrWhiteOnGrey);
    textui::PutText(text, PathColumn, PathRow, textui::AttrWhiteOnGrey);
}

void ChooseFile(const char* pattern, const char* dos_path) {
    const char* const last_backslash = std::strrchr(dos_path, '\\');
    if (std::strlen(dos_path) < 3 || dos_path[1] != ':' || last_backslash == nullptr) return;
    CopyBounded(SelectedPath, sizeof SelectedPath, dos_path);
    const char* const name = last_backslash + 1;

    BrowserMemoryRecord memory;
    memory.drive = static_cast<std::uint8_t>((dos_path[0] & ~0x20) - 'A');
    const auto directory_length = static_cast<std::size_t>(last_backslash - (dos_path + 2));
    if (directory_length == 0 || directory_length >= sizeof memory.directory) {
        CopyBounded(memory.directory, sizeof memory.directory, "\\");
    } else {
        std::memcpy(memory.directory, dos_path + 2, directory_length);
        memory.directory[directory_length] = '\0';
    }

    // The position comes from the listing the browser will take there.
    const std::uint8_t entry_drive = platform::GetCurrentDrive();
    char entry_directory[PathBytes] = "\\";
    platform::GetCurrentDirectory(0, entry_directory + 1, sizeof entry_directory - 1);
    HookCriticalError();
    platform::SelectDrive(memory.drive);
    platform::ChangeDirectory(memory.directory);
    const int count = ListDirectory(pattern);
    for (int entry = 0; entry < count; ++entry) {
        if (std::strcmp(DirectoryListing.name[entry], name) != 0 || IsDirectoryEntry(entry)) continue;
        SelectedSize = DirectoryListing.size[entry];
        memory.cursor = static_cast<std::int16_t>(std::min(entry, WindowRows - 1));
        memory.top = entry - memory.cursor;
        break;
    }
    platform::SelectDrive(entry_drive);
    platform::ChangeDirectory(entry_directory);
    UnhookCriticalError();
    BrowserMemory = memory;
}

void ChooseFolder(const char* dos_path) {
    if (std::strlen(dos_path) < 3 || dos_path[1] != ':' || dos_path[2] != '\\') return;
    BrowserMemoryRecord memory;
    memory.drive = static_cast<std::uint8_t>((dos_path[0] & ~0x20) - 'A');
    CopyBounded(memory.directory, sizeof memory.directory, dos_path + 2);
    BrowserMemory = memory;
}

void BrowseFiles(const char* pattern, const char* title) {
    Enter(pattern, title);
    while (!browser.done) {
        textui::WaitRetrace();
        for (int row_index = 0; row_index < WindowRows; ++row_index) DrawWindowRow(row_index);
        HandleKey(textui::ReadKey());
    }
    Leave();
}

}  // namespace selector
