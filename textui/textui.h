#pragma once
// The text screen toolkit: cells and frames written straight into the text
// page, the screen stack, the 80x28 mode with the program's own font, keys,
// the cursor, the retrace wait and the grouped number field.
// Positions are 1-based, column first; nothing is clipped or checked.

#include <cstdint>

namespace textui {

constexpr int ScreenRows = 28;

// Attributes the screens share.
constexpr std::uint8_t AttrWhiteOnGrey = 0x7F;
constexpr std::uint8_t AttrDarkGreyOnGrey = 0x78;
constexpr std::uint8_t AttrGreyOnGrey = 0x77;
constexpr std::uint8_t AttrBlackOnGrey = 0x70;
constexpr std::uint8_t AttrRedOnGrey = 0x74;
constexpr std::uint8_t AttrWhiteOnCyan = 0x3F;

// Text cells and boxes
void PutText(const char* text, int column, int row, std::uint8_t attribute);
void DrawSunkenBox(int column, int row, int width, int height);
void DrawRaisedBox(int column, int row, int width, int height);
void PutCentred(int row, const char* text, std::uint8_t attribute);
void DrawTitleBar(const char* text);
void DrawDesktop();
void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);

// Screen stack: up to four saved screens of 28 rows.
void PushScreen();
void PopScreen();
[[noreturn]] void ScreenFatal(const char* message);
// 1 when nothing is saved, 5 when four screens are.
std::int16_t ScreenDepth();

// Everything textui keeps for the whole run (the screen stack) as the
// program starts with it; for tests and tools that run the program again.
void ResetProgramState();

// 80x28 text mode in the program's font.
void SetTextMode28();

// Keys, cursor, retrace, numbers
using KeyCode = std::uint8_t;
constexpr KeyCode KeyEscape = 0x01;
constexpr KeyCode KeyEnter = 0x1C;
constexpr KeyCode KeyUp = 0x48;
constexpr KeyCode KeyDown = 0x50;
constexpr KeyCode KeyHome = 0x47;
constexpr KeyCode KeyEnd = 0x4F;
constexpr KeyCode KeyPageUp = 0x49;
constexpr KeyCode KeyPageDown = 0x51;
constexpr KeyCode KeyPeriod = 0x34;
constexpr KeyCode KeyExtraBackslash = 0x56;
constexpr KeyCode KeyLetterA = 0xC1;  // 80h plus the capital letter
constexpr KeyCode KeyLetterZ = 0xDA;

// Waits for a key. A key that types "\" gives KeyExtraBackslash on every
// layout, whatever its scan code.
KeyCode ReadKey();
// Waits for a key and reads all of it through DOS: an extended key reads as
// 0 and then its scan code, and a scan code left behind would count as the
// next key pressed (the next playback would end before its first frame).
void WaitForWholeKey();
void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line);
void WaitRetrace();
// A 13-cell field shaped like 2,147,483,647.
void PutNumber(int column, int row, std::int32_t value, std::uint8_t attribute);

}  // namespace textui
