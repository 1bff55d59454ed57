#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/sdl/sdl_keys.h"
#include "platform/shared/cp437.h"

namespace {

using platform::KeyStroke;
using platform::sdl::KeyModifiers;
using platform::sdl::KeyTranslator;

std::string Hex(const std::vector<KeyStroke>& strokes) {
    std::string out;
    char pair[8];
    for (const auto& stroke : strokes) {
        std::snprintf(pair, sizeof pair, "%s%02X%02X", out.empty() ? "" : " ", stroke.scan_code, stroke.character);
        out += pair;
    }
    return out;
}

KeyModifiers Held(const std::string& names) {
    KeyModifiers held;
    held.shift = names.find("shift") != std::string::npos;
    held.ctrl = names.find("ctrl") != std::string::npos;
    held.alt = names.find("lalt") != std::string::npos;
    held.alt_graph = names.find("ralt") != std::string::npos;
    held.caps_lock = names.find("caps") != std::string::npos;
    held.num_lock = names.find("num") != std::string::npos;
    return held;
}

// The table as the BIOS's standard call reports keys, without typed text.
TEST(BiosKeyTable, ReportsWhatTheStandardCallReports) {
    struct Case {
        SDL_Scancode key;
        const char* held;
        const char* expected;  // scan and character in hex, or "" for nothing
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, "", "1E61"},
        {SDL_SCANCODE_A, "shift", "1E41"},
        {SDL_SCANCODE_A, "caps", "1E41"},
        {SDL_SCANCODE_A, "shift caps", "1E61"},
        {SDL_SCANCODE_A, "ctrl", "1E01"},
        {SDL_SCANCODE_A, "lalt", "1E00"},
        {SDL_SCANCODE_A, "lalt ctrl shift", "1E00"},
        {SDL_SCANCODE_Z, "ctrl", "2C1A"},
        {SDL_SCANCODE_1, "caps", "0231"},
        {SDL_SCANCODE_1, "shift", "0221"},
        {SDL_SCANCODE_0, "lalt", "8100"},
        {SDL_SCANCODE_MINUS, "lalt", "8200"},
        {SDL_SCANCODE_EQUALS, "lalt", "8300"},
        {SDL_SCANCODE_2, "ctrl", "0300"},
        {SDL_SCANCODE_ESCAPE, "", "011B"},
        {SDL_SCANCODE_ESCAPE, "lalt", ""},
        {SDL_SCANCODE_RETURN, "", "1C0D"},
        {SDL_SCANCODE_RETURN, "ctrl", "1C0A"},
        {SDL_SCANCODE_KP_ENTER, "", "1C0D"},
        {SDL_SCANCODE_BACKSPACE, "ctrl", "0E7F"},
        {SDL_SCANCODE_TAB, "shift", "0F00"},
        {SDL_SCANCODE_SPACE, "lalt", "3920"},
        {SDL_SCANCODE_PERIOD, "", "342E"},
        {SDL_SCANCODE_PERIOD, "shift", "343E"},
        {SDL_SCANCODE_BACKSLASH, "", "2B5C"},
        {SDL_SCANCODE_NONUSBACKSLASH, "", "565C"},
        {SDL_SCANCODE_F1, "", "3B00"},
        {SDL_SCANCODE_F10, "shift", "5D00"},
        {SDL_SCANCODE_F1, "ctrl", "5E00"},
        {SDL_SCANCODE_F10, "lalt", "7100"},
        {SDL_SCANCODE_F12, "", ""},
        // The grey keys carry E0h; Ctrl+Page Up is the one above 80h.
        {SDL_SCANCODE_UP, "", "48E0"},
        {SDL_SCANCODE_DOWN, "shift", "50E0"},
        {SDL_SCANCODE_HOME, "", "47E0"},
        {SDL_SCANCODE_END, "", "4FE0"},
        {SDL_SCANCODE_PAGEUP, "ctrl", "84E0"},
        {SDL_SCANCODE_PAGEDOWN, "", "51E0"},
        {SDL_SCANCODE_UP, "lalt", ""},
        // The keypad: movement without Num Lock, digits with it, Shift
        // turning either into the other.
        {SDL_SCANCODE_KP_8, "", "4800"},
        {SDL_SCANCODE_KP_8, "num", "4838"},
        {SDL_SCANCODE_KP_8, "num shift", "4800"},
        {SDL_SCANCODE_KP_8, "shift", "4838"},
        {SDL_SCANCODE_KP_9, "ctrl", "8400"},
        {SDL_SCANCODE_KP_5, "", ""},
        {SDL_SCANCODE_KP_5, "num", "4C35"},
        {SDL_SCANCODE_KP_PERIOD, "", "5300"},
        {SDL_SCANCODE_KP_PERIOD, "num", "532E"},
        {SDL_SCANCODE_KP_MINUS, "", "4A2D"},
        {SDL_SCANCODE_KP_DIVIDE, "", "352F"},
        {SDL_SCANCODE_LSHIFT, "", ""},
        {SDL_SCANCODE_CAPSLOCK, "", ""},
    };
    for (const auto& c : cases) {
        const auto stroke = platform::sdl::BiosKeyFor(c.key, Held(c.held));
        EXPECT_EQ(stroke ? Hex({*stroke}) : "", c.expected)
            << SDL_GetScancodeName(c.key) << " with \"" << c.held << "\"";
    }
}

TEST(Cp437Of, MapsWhatTheScreenCanShow) {
    EXPECT_EQ(platform::Cp437Of(U'a'), 0x61);
    EXPECT_EQ(platform::Cp437Of(U'\\'), 0x5C);
    EXPECT_EQ(platform::Cp437Of(U'é'), 0x82);
    EXPECT_EQ(platform::Cp437Of(U'ß'), 0xE1);
    EXPECT_EQ(platform::Cp437Of(U'€'), 0);
    EXPECT_EQ(platform::Cp437Of(U'\r'), 0);
    EXPECT_EQ(platform::Cp437Of(U'\x7F'), 0);
}

// SDL's events in the order it sends them, each press paired with the text
// it typed: one press, one BIOS key.
class KeyTranslatorTest : public ::testing::Test {
protected:
    void Down(SDL_Scancode key, SDL_Keycode layout_key, const std::string& held = "") {
        keys_.KeyDown(key, layout_key, Held(held), now_);
    }
    void Up(SDL_Scancode key) { keys_.KeyUp(key); }
    void Text(const char* utf8) { keys_.Text(utf8); }
    void Later(std::int64_t ns) {
        now_ += ns;
        keys_.Tick(now_);
    }
    std::string Taken() { return Hex(keys_.TakeStrokes()); }

    KeyTranslator keys_;
    std::int64_t now_ = 1'000'000'000;
};

TEST_F(KeyTranslatorTest, APressAndItsTextAreOneKey) {
    Down(SDL_SCANCODE_A, SDLK_a);
    EXPECT_EQ(Taken(), "");  // waits for the text
    Text("a");
    Up(SDL_SCANCODE_A);
    EXPECT_EQ(Taken(), "1E61");
    Down(SDL_SCANCODE_A, SDLK_a, "shift");
    Text("A");
    EXPECT_EQ(Taken(), "1E41");
}

TEST_F(KeyTranslatorTest, TypedCharactersTakeTheUsKeyThatHasThem) {
    // A German layout: Z where a US keyboard has Y, "." where it has ".",
    // "\" on AltGr with the key right of 0.
    Down(SDL_SCANCODE_Y, SDLK_z);
    Text("z");
    Down(SDL_SCANCODE_PERIOD, SDLK_PERIOD);
    Text(".");
    Down(SDL_SCANCODE_MINUS, 0xDF, "ralt");
    Text("\\");
    // A French layout: "." is Shift with the key that has "," and ";" here.
    Down(SDL_SCANCODE_COMMA, SDLK_SEMICOLON, "shift");
    Text(".");
    EXPECT_EQ(Taken(), "2C7A 342E 2B5C 342E");
}

TEST_F(KeyTranslatorTest, CharactersBeyondUsKeysKeepTheirOwnScanCode) {
    Down(SDL_SCANCODE_2, 0xE9);  // French é on the 2 key
    Text("é");
    Down(SDL_SCANCODE_MINUS, 0xDF);  // German ß
    Text("ß");
    Down(SDL_SCANCODE_NONUSBACKSLASH, SDLK_BACKSLASH);  // UK: the extra key types "\" itself
    Text("\\");
    EXPECT_EQ(Taken(), "0382 0CE1 565C");
}

TEST_F(KeyTranslatorTest, AltAndCtrlCombinationsIgnoreTheTextThatFollows) {
    Down(SDL_SCANCODE_X, SDLK_x, "lalt");
    Text("x");  // X11 types the letter even with Alt held
    Down(SDL_SCANCODE_C, SDLK_c, "ctrl");
    Down(SDL_SCANCODE_Z, SDLK_y, "ctrl");  // German layout: the key says Y
    EXPECT_EQ(Taken(), "2D00 2E03 1519");
}

TEST_F(KeyTranslatorTest, RightAltIsAltUnlessItTypesSomethingElse) {
    Down(SDL_SCANCODE_F, SDLK_f, "ralt");  // US: right Alt, and X11 types "f"
    Text("f");
    Down(SDL_SCANCODE_Q, SDLK_q, "ralt");  // German AltGr+Q
    Text("@");
    Down(SDL_SCANCODE_E, SDLK_e, "ralt");  // AltGr+E: a euro sign the screen cannot show
    Text("€");
    Down(SDL_SCANCODE_G, SDLK_g, "ralt");  // no text at all
    Up(SDL_SCANCODE_G);
    EXPECT_EQ(Taken(), "2100 0340 1200 2200");
}

TEST_F(KeyTranslatorTest, KeysThatTypeNothingAreReportedFromTheTable) {
    Down(SDL_SCANCODE_Q, SDLK_q);
    Up(SDL_SCANCODE_Q);  // a dead key, or no text input: released without text
    Down(SDL_SCANCODE_W, SDLK_w, "caps");
    Later(KeyTranslator::TextWaitNs - 1);
    EXPECT_EQ(Taken(), "1071");
    Later(1);
    EXPECT_EQ(Taken(), "1157");
    Text("W");  // too late: that press is spent
    EXPECT_EQ(Taken(), "");
    Down(SDL_SCANCODE_E, SDLK_e);
    Down(SDL_SCANCODE_R, SDLK_r);  // the next press ends the wait of the one before
    Text("r");
    EXPECT_EQ(Taken(), "1265 1372");
}

TEST_F(KeyTranslatorTest, KeypadAndPlainKeysSwallowTheirText) {
    Down(SDL_SCANCODE_KP_7, SDLK_KP_7, "num");
    Text("7");
    Down(SDL_SCANCODE_KP_7, SDLK_KP_7);
    Down(SDL_SCANCODE_SPACE, SDLK_SPACE);
    Text(" ");
    Down(SDL_SCANCODE_UP, SDLK_UP);
    Down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, "shift");
    EXPECT_EQ(Taken(), "4737 4700 3920 48E0");
}

TEST_F(KeyTranslatorTest, HostKeysAndTheirTextNeverReachTheProgram) {
    Down(SDL_SCANCODE_A, SDLK_a);
    keys_.HostKeyDown();  // the press before is reported as it stands
    Text("\r");
    EXPECT_EQ(Taken(), "1E61");
}

TEST_F(KeyTranslatorTest, TextWithoutAPressIsTypedAsItCame) {
    Text("ok!");   // an input method's commit
    Text("\xC3");  // broken UTF-8 gives nothing
    EXPECT_EQ(Taken(), "186F 256B 0221");
    Down(SDL_SCANCODE_A, SDLK_a);
    Text("ab");
    EXPECT_EQ(Taken(), "1E61 3062");
}

}  // namespace
