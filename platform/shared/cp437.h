#pragma once
// Code page 437, the character set of the PC's text screens, in Unicode.

#include <cstdint>
#include <string>

namespace platform {

// The Unicode code point of each CP437 code; 00h reads as a blank.
extern const char32_t Cp437ToUnicode[256];

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);
// Appends the characters of count text cells (character and attribute
// bytes, as in the text page) as UTF-8.
void AppendCellsUtf8(std::string& out, const std::uint8_t* cells, int count);

// The code a PC keyboard types for a code point: printable ASCII as itself,
// else the code of the upper half that shows it; 0 when there is none (the
// symbols of the control codes are shown, never typed).
std::uint8_t Cp437Of(char32_t code_point);

}  // namespace platform
