#pragma once
// The one interface between Movarix's logic and the PC it runs on.
//
// Logic code calls these free functions the way DOS code calls an interrupt.
// One current machine answers (see machine.h); nothing here names a host.
// Every call is a service point: hardware interrupts that have come due are
// delivered, in order, before the call does its work.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/pc_constants.h"

namespace platform {

// ---------------------------------------------------------------------------
// Files (DOS 3Dh open, 42h seek, 3Fh read, 3Eh close)

// Opens a DOS path ("C:\FLI\DEMO.FLI", or relative to the current drive and
// directory) for reading, untranslated. Empty when DOS refuses.
std::optional<FileHandle> OpenForReading(const char* dos_path);
// Seeks from the start of the file. False when the handle is not open.
bool SeekFromStart(FileHandle handle, std::uint32_t offset);
// Reads up to count bytes; returns how many arrived. A short read leaves the
// rest of the buffer as it was.
std::uint16_t ReadFile(FileHandle handle, void* buffer, std::uint16_t count);
void CloseFile(FileHandle handle);

// ---------------------------------------------------------------------------
// Memory (DOS 48h allocate, 49h free), counted in 16-byte paragraphs.

// Null when DOS cannot give the block. 4,096 paragraphs are 65,536 bytes.
std::uint8_t* AllocateParagraphs(std::uint16_t paragraphs);
void FreeBlock(std::uint8_t* block);

// ---------------------------------------------------------------------------
// Directory search (DOS 4Eh find first, 4Fh find next)

// With mask 10h: normal, read-only and archive files and directories; no
// hidden or system entries, no volume label. Required attributes, as the
// long-name search of later DOS versions has them, narrow the search to the
// entries that carry all of them: 10h gives only directories, which a big
// folder of files then lists without a look at any file.
bool FindFirst(const char* pattern, std::uint8_t attribute_mask, FindResult& result,
               std::uint8_t required_attributes = 0);
bool FindNext(FindResult& result);

// ---------------------------------------------------------------------------
// Drives and directories (DOS 19h, 0Eh, 47h, 3Bh)

std::uint8_t GetCurrentDrive();  // 0 for A
void SelectDrive(std::uint8_t drive);
// The current directory of a drive (0 the current one, 1 for A), without
// drive letter and leading backslash, empty in a root. False when it does
// not fit the buffer or the drive is not ready; the buffer is then empty.
bool GetCurrentDirectory(std::uint8_t drive, char* buffer, std::size_t buffer_size);
bool ChangeDirectory(const char* dos_path);

// ---------------------------------------------------------------------------
// Interrupt vectors (DOS 35h get, 25h set)

InterruptHandler GetVector(std::uint8_t number);
void SetVector(std::uint8_t number, InterruptHandler handler);

// ---------------------------------------------------------------------------
// Keyboard (DOS 0Bh, 07h; BIOS INT 16h)

bool KeyReady();                // DOS 0Bh: leaves the key where it is
std::uint8_t ReadCharNoEcho();  // DOS 07h: an extended key reads as 0, then its scan code
std::uint16_t BiosReadKey();    // INT 16h AH=00h: scan code << 8 | character
// Ctrl-C, SIGTERM, a closed window: once asked, every key read answers
// Escape and a key is always ready, so every loop leaves by its own path.
// A file or folder handed to the PC from outside (dropped on the window)
// asks for the same until the program takes it (TakeOpenRequest).
bool BreakRequested();

// A file or folder handed to the PC from outside, as the drives name it.
struct OpenRequest {
    bool folder = false;
    char dos_path[230] = {};  // X:\DIR\NAME for a file, X:\DIR (X:\ in a root) for a folder
};
// Takes the open request that waits, if one does: its folder becomes the
// current directory of its drive and that drive the current one, as when
// the program is started in it. False when none waits, once a break has
// been asked for, or when the drives cannot name what was handed (the user
// is told why); the request is gone all the same.
bool TakeOpenRequest(OpenRequest& request);

// ---------------------------------------------------------------------------
// Console library (the runtime's text output)

void ConsoleTextMode3();  // mode 3 unless the display already shows 80x25 mode 3
void ConsoleSetAttribute(std::uint8_t attribute);
void ConsoleClear();                        // blanks in the attribute, cursor home
void ConsoleGotoXY(int column, int row);    // 1-based
void ConsolePutChar(char character);        // at the cursor, which advances
void ConsolePrint(const char* format, ...)  // formatted output at the cursor
    __attribute__((format(printf, 1, 2)));
std::uint8_t ConsoleReadKey();                // read without echo
void RegisterExitHandler(void (*handler)());  // run last registered first; once each
[[noreturn]] void Exit(int code);

// ---------------------------------------------------------------------------
// Video BIOS (INT 10h) and VGA

void SetVideoMode(std::uint8_t mode);
// AX=1110h: load count glyphs from first on, bytes_per_glyph lines each,
// into a font block, and recompute the rows (400 scan lines / height).
void LoadUserFont(const std::uint8_t* glyphs, std::uint16_t count, std::uint16_t first, std::uint8_t bytes_per_glyph,
                  std::uint8_t block);
void SetCursorType(std::uint8_t start_line, std::uint8_t end_line);  // AH=01h
std::uint8_t VideoMode();
std::uint8_t ScreenRowCount();  // rows of the text screen as the BIOS keeps them

std::uint8_t* TextPage();       // B800:0000, written directly
std::uint8_t* DisplayMemory();  // A000:0000, written directly
// One byte of the video windows above; other segments read 0 and ignore stores.
void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);

void OutPort(std::uint16_t port, std::uint8_t value);
std::uint8_t InPort(std::uint16_t port);
void OutPortString(std::uint16_t port, const std::uint8_t* data, std::size_t count);  // REP OUTSB

// BIOS time of day (40:6C), advanced by the system's timer handler.
std::uint32_t BiosTickCount();

// ---------------------------------------------------------------------------
// Processor

// PUSH SP, then POP: true when the stored value is the one from before the push.
bool PushSpKeepsOldValue();
enum class ProbeInstruction { Xadd, MovFromCr0, Smsw, ShiftByImmediate };
// Executes one 3-byte probe; an instruction this processor does not know
// raises vector 6 with ip at the instruction, and execution resumes at the
// ip the handler leaves.
void ExecuteProbe(ProbeInstruction instruction);

// ---------------------------------------------------------------------------
// Waiting

// HLT: returns after the next machine event (timer tick, key, retrace edge).
void Halt();

}  // namespace platform
