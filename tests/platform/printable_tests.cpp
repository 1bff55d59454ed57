/*
 * Checks the text platform::Printable makes of a string before it is shown on a terminal. A table
 * pairs inputs with their exact output: letters in well-formed UTF-8 stand, while control
 * characters and malformed bytes become visible escapes. A second test feeds it every byte value
 * and looks for any raw control left in the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/shared/printable.h"

namespace {

struct Case {
    const char* what;
    std::string text;
    std::string shown;
};

TEST(Printable, EscapesWhatATerminalWouldActOn) {
    const Case cases[] = {
        {"plain text", "demo.fli", "demo.fli"},
        {"a DOS path keeps its backslashes", "C:\\FLI\\DEMO.FLI", "C:\\FLI\\DEMO.FLI"},
        {"a title sequence", "\x1b]0;owned\a", "\\e]0;owned\\x07"},
        {"a clear screen", "\x1b[2J", "\\e[2J"},
        {"tab and newline", "a\tb\nc", "a\\tb\\nc"},
        {"a carriage return and DEL", "x\ry\x7f", "x\\x0dy\\x7f"},
        {"an embedded NUL", std::string("a\0b", 3), "a\\x00b"},
        {"UTF-8 letters stand", "d\xc3\xa9mo \xe2\x82\xac \xf0\x9f\x8e\x9e",
         "d\xc3\xa9mo \xe2\x82\xac \xf0\x9f\x8e\x9e"},
        {"a C1 control in UTF-8 (CSI)",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        {"a single-byte CSI",
         "\x9b"
         "2J",
         "\\x9b2J"},
        {"a Latin-1 name", "caf\xe9.fli", "caf\\xe9.fli"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"a cut sequence at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Printable(c.text), c.shown) << c.what;
    }
}

TEST(Printable, NothingItWritesIsAControl) {
    std::string every_byte;
    for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
    // In ascending order no lead byte is followed by a continuation byte, not even where the two
    // copies meet (0xff, then 0x00). Nothing forms a UTF-8 letter, so the output must be plain
    // ASCII.
    const std::string shown = platform::Printable(every_byte + every_byte);
    for (unsigned char c : shown) {
        EXPECT_TRUE(c >= 0x20 && c != 0x7f && c < 0x80) << "byte " << int(c);
    }
}

}  // namespace
