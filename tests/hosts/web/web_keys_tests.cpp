#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host/web/web_keys.h"

namespace {

using platform::web::BiosKeyFor;
using platform::web::IsFullscreenKey;
using platform::web::KeyEvent;
using platform::web::KeyModifiers;

KeyModifiers Held(const std::string& names) {
    KeyModifiers held;
    held.shift = names.find("shift") != std::string::npos;
    held.ctrl = names.find("ctrl") != std::string::npos;
    held.alt = names.find("lalt") != std::string::npos;
    held.alt_graph = names.find("altgr") != std::string::npos;
    held.caps_lock = names.find("caps") != std::string::npos;
    held.num_lock = names.find("num") != std::string::npos;
    return held;
}

struct Case {
    const char* code;
    const char* key;
    const char* held;
    const char* expected;  // scan and character in hex, or "" for nothing
};

std::string Reported(const Case& c) {
    const auto stroke = BiosKeyFor(KeyEvent{c.code, c.key, Held(c.held)});
    if (!stroke) return "";
    char pair[8];
    std::snprintf(pair, sizeof pair, "%02X%02X", stroke->scan_code, stroke->character);
    return pair;
}

template <std::size_t N>
void CheckAll(const Case (&cases)[N]) {
    for (const auto& c : cases) {
        EXPECT_EQ(Reported(c), c.expected) << c.code << " \"" << c.key << "\" held \"" << c.held << "\"";
    }
}

// A US layout: what the BIOS's standard call reports for each kind of key.
TEST(WebKeys, ReportWhatTheStandardCallReportsOnAUsLayout) {
    const Case cases[] = {
        {"KeyA", "a", "", "1E61"},
        {"KeyA", "A", "shift", "1E41"},
        {"KeyA", "A", "caps", "1E41"},
        {"KeyA", "a", "ctrl", "1E01"},
        {"KeyA", "a", "lalt", "1E00"},
        {"KeyZ", "z", "ctrl", "2C1A"},
        {"Digit1", "!", "shift", "0221"},
        {"Digit0", "0", "lalt", "8100"},
        {"Digit2", "2", "ctrl", "0300"},
        {"Period", ".", "", "342E"},
        {"Backslash", "\\", "", "2B5C"},
        {"IntlBackslash", "\\", "", "565C"},
        {"Space", " ", "", "3920"},
        {"Escape", "Escape", "", "011B"},
        {"Escape", "Escape", "lalt", ""},
        {"Enter", "Enter", "", "1C0D"},
        {"Enter", "Enter", "ctrl", "1C0A"},
        {"NumpadEnter", "Enter", "", "1C0D"},
        {"Backspace", "Backspace", "", "0E08"},
        {"Tab", "Tab", "shift", "0F00"},
        {"F1", "F1", "", "3B00"},
        {"F1", "F1", "shift", "5400"},
        {"F10", "F10", "lalt", "7100"},
        {"F12", "F12", "", ""},
        {"ArrowUp", "ArrowUp", "", "48E0"},
        {"ArrowDown", "ArrowDown", "shift", "50E0"},
        {"Home", "Home", "ctrl", "77E0"},
        {"PageDown", "PageDown", "", "51E0"},
        {"Numpad7", "Home", "", "4700"},
        {"Numpad7", "7", "num", "4737"},
        {"Numpad7", "Home", "num shift", "4700"},
        {"Numpad5", "Clear", "", ""},
        {"NumpadDivide", "/", "", "352F"},
        {"ShiftLeft", "Shift", "shift", ""},
        {"ControlLeft", "Control", "ctrl", ""},
        {"MetaLeft", "Meta", "", ""},
    };
    CheckAll(cases);
}

// Other layouts: the character is the layout's, the scan code the US key's
// that has it, so letters, "." and "\" reach the program whatever the keyboard.
TEST(WebKeys, TakeTheCharacterFromTheLayoutAndTheScanCodeFromTheUsKey) {
    const Case cases[] = {
        {"KeyQ", "a", "", "1E61"},  // AZERTY's A sits where US has Q
        {"KeyQ", "A", "shift", "1E41"},
        {"KeyQ", "a", "ctrl", "1E01"},  // Ctrl+A on AZERTY is Ctrl+A
        {"KeyQ", "a", "lalt", "1E00"},
        {"KeyY", "z", "", "2C7A"},            // QWERTZ
        {"Comma", ";", "", "273B"},           // AZERTY's ";"
        {"Comma", ".", "shift", "342E"},      // AZERTY's "." is Shift+;
        {"Minus", "\\", "altgr", "2B5C"},     // QWERTZ's "\" is AltGr+ß
        {"IntlBackslash", "<", "", "333C"},   // the ISO key's "<"
        {"Minus", "\u00df", "", "0CE1"},      // "ß" is CP437 E1, on its own key
        {"Quote", "\u00e4", "", "2884"},      // "ä" is CP437 84
        {"KeyE", "\u20ac", "altgr", "1200"},  // no "€" in CP437: AltGr+E as Alt+E
        {"KeyX", "x", "altgr", "2D00"},       // right Alt that types x anyway is Alt
        {"BracketLeft", "Dead", "", "1A5B"},  // a dead key: the key's own entry
        {"KeyA", "Unidentified", "", "1E61"},
    };
    CheckAll(cases);
}

TEST(WebKeys, KeepFullscreenForThePage) {
    EXPECT_TRUE(IsFullscreenKey(KeyEvent{"F11", "F11", {}}));
    EXPECT_TRUE(IsFullscreenKey(KeyEvent{"Enter", "Enter", Held("lalt")}));
    EXPECT_TRUE(IsFullscreenKey(KeyEvent{"NumpadEnter", "Enter", Held("lalt")}));
    EXPECT_FALSE(IsFullscreenKey(KeyEvent{"Enter", "Enter", {}}));
    EXPECT_FALSE(BiosKeyFor(KeyEvent{"F11", "F11", {}}));
}

}  // namespace
