#pragma once
// Code page 437, the character set of the PC's text screens, in Unicode.

#include <cstdint>
#include <string>

namespace platform {

// The Unicode code point of each CP437 code; 00h reads as a blank.
extern const char32_t Cp437ToUnicode[256];

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace platform
