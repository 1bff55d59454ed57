#pragma once
// The keys of the PC keyboard and what the BIOS's standard call (INT 16h,
// AH=00h) reports for each, as scan code (set 1, US positions) and
// character, by the modifiers held. One table for every host with a real
// keyboard: keys are named by their USB HID usage (keyboard page 07h), the
// numbering that SDL's scancodes and the browser's KeyboardEvent.code both
// follow, so a host only names its keys.
//
// Pure, and table-tested through each host's keyboard.

#include <cstdint>

#include "platform/shared/pc_keys.h"

namespace platform {

// The usages of the keys the table knows.
enum class KeyUsage : std::uint16_t {
    A = 0x04,
    B = 0x05,
    C = 0x06,
    D = 0x07,
    E = 0x08,
    F = 0x09,
    G = 0x0A,
    H = 0x0B,
    I = 0x0C,
    J = 0x0D,
    K = 0x0E,
    L = 0x0F,
    M = 0x10,
    N = 0x11,
    O = 0x12,
    P = 0x13,
    Q = 0x14,
    R = 0x15,
    S = 0x16,
    T = 0x17,
    U = 0x18,
    V = 0x19,
    W = 0x1A,
    X = 0x1B,
    Y = 0x1C,
    Z = 0x1D,
    Digit1 = 0x1E,
    Digit2 = 0x1F,
    Digit3 = 0x20,
    Digit4 = 0x21,
    Digit5 = 0x22,
    Digit6 = 0x23,
    Digit7 = 0x24,
    Digit8 = 0x25,
    Digit9 = 0x26,
    Digit0 = 0x27,
    Enter = 0x28,
    Escape = 0x29,
    Backspace = 0x2A,
    Tab = 0x2B,
    Space = 0x2C,
    Minus = 0x2D,
    Equals = 0x2E,
    LeftBracket = 0x2F,
    RightBracket = 0x30,
    Backslash = 0x31,
    NonUsHash = 0x32,
    Semicolon = 0x33,
    Apostrophe = 0x34,
    Grave = 0x35,
    Comma = 0x36,
    Period = 0x37,
    Slash = 0x38,
    F1 = 0x3A,
    F2 = 0x3B,
    F3 = 0x3C,
    F4 = 0x3D,
    F5 = 0x3E,
    F6 = 0x3F,
    F7 = 0x40,
    F8 = 0x41,
    F9 = 0x42,
    F10 = 0x43,
    Insert = 0x49,
    Home = 0x4A,
    PageUp = 0x4B,
    Delete = 0x4C,
    End = 0x4D,
    PageDown = 0x4E,
    Right = 0x4F,
    Left = 0x50,
    Down = 0x51,
    Up = 0x52,
    KeypadDivide = 0x54,
    KeypadMultiply = 0x55,
    KeypadMinus = 0x56,
    KeypadPlus = 0x57,
    KeypadEnter = 0x58,
    Keypad1 = 0x59,
    Keypad2 = 0x5A,
    Keypad3 = 0x5B,
    Keypad4 = 0x5C,
    Keypad5 = 0x5D,
    Keypad6 = 0x5E,
    Keypad7 = 0x5F,
    Keypad8 = 0x60,
    Keypad9 = 0x61,
    Keypad0 = 0x62,
    KeypadPeriod = 0x63,
    NonUsBackslash = 0x64,
};

// The modifiers as the BIOS sees them. Right Alt is Alt on a US keyboard and
// AltGr on most others: it counts as Alt unless the key types a character.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;        // left Alt
    bool alt_graph = false;  // right Alt or the layout's mode switch
    bool caps_lock = false;
    bool num_lock = false;
};

enum class BiosKeyKind {
    Plain,      // reports the same pair whatever the layout types
    Character,  // types a character of the layout's choosing
    Letter,     // a character key that Caps Lock shifts
    Keypad,     // Num Lock turns its movement into a digit; Shift undoes that
};

// One key and what the standard call reports for it, as scan code << 8 |
// character; 0 where it reports nothing.
struct BiosKey {
    KeyUsage usage;
    BiosKeyKind kind;
    std::uint16_t normal;
    std::uint16_t shift;
    std::uint16_t ctrl;
    std::uint16_t alt;
    std::uint16_t num_lock = 0;  // keypad keys: the digit Num Lock gives

    bool TypesCharacter() const { return kind == BiosKeyKind::Character || kind == BiosKeyKind::Letter; }
};

// The key of a usage; null for one the BIOS does not report (the modifiers,
// the locks, F11, F12 and the keys only the enhanced call knows).
const BiosKey* BiosKeyOf(std::uint16_t usage);

// With Ctrl or Alt a character key types nothing, so the character its
// layout puts on it says which key it is: the US key that has that
// character (printable ASCII; any other leaves the key as it is).
const BiosKey& BiosKeyByLayout(const BiosKey& key, char32_t layout_character);

// The pair the standard call reports with these modifiers, 0 for none.
std::uint16_t BiosPairOf(const BiosKey& key, KeyModifiers held);

inline KeyStroke StrokeOf(std::uint16_t pair) {
    return {static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair & 0xFF)};
}

}  // namespace platform
