/*
 * Turns a key's usage number and the modifiers held into the 16-bit word a PC BIOS hands out, scan
 * code in the high byte and character in the low. One constant table holds a word per key for the
 * plain, Shift, Ctrl, Alt and, on the keypad, Num Lock cases. BiosKeyOf finds the entry,
 * BiosKeyByLayout may swap it for the one matching the host's layout, and BiosPairOf then picks
 * the word. Nothing here changes at run time, so the held state has to come in with each call.
 */
#include "platform/shared/pc_keyboard.h"

namespace platform {

namespace {

// Takes the lower-case ASCII letter and derives the rest: minus 20h is the capital, minus 60h the
// control code, and Alt keeps the scan code with a zero character. For 'a' with scan 1Eh this
// gives 1E61h, 1E41h, 1E01h and 1E00h.
constexpr BiosKey Letter(KeyUsage usage, std::uint8_t scan, char lower) {
    const auto pair = [scan](int character) { return static_cast<std::uint16_t>(scan << 8 | character); };
    return {usage, BiosKeyKind::Letter, pair(lower), pair(lower - 0x20), pair(lower - 0x60), pair(0)};
}

// Holds for F1 to F10 only, each state being a run of ten scan codes with a zero character. F1
// gives 3B00h, 5400h, 5E00h and 6800h; an 11 would give 5E00h with Shift, which is already
// Ctrl+F1.
constexpr BiosKey Function(KeyUsage usage, int number) {
    const auto pair = [](int scan) { return static_cast<std::uint16_t>(scan << 8); };
    return {
        usage, BiosKeyKind::Plain, pair(0x3A + number), pair(0x53 + number), pair(0x5D + number), pair(0x67 + number)};
}

// Short names for the table's second column. The kind decides which lock key counts in BiosPairOf.
constexpr BiosKeyKind C = BiosKeyKind::Character;
constexpr BiosKeyKind P = BiosKeyKind::Plain;
constexpr BiosKeyKind K = BiosKeyKind::Keypad;

// F11 and Alt+Enter belong to the hosts; F12 and the keys that only the
// enhanced call knows are not here, so they give nothing.
constexpr BiosKey kKeys[] = {
    {KeyUsage::Escape, P, 0x011B, 0x011B, 0x011B, 0},
    {KeyUsage::Digit1, C, 0x0231, 0x0221, 0, 0x7800},
    {KeyUsage::Digit2, C, 0x0332, 0x0340, 0x0300, 0x7900},
    {KeyUsage::Digit3, C, 0x0433, 0x0423, 0, 0x7A00},
    {KeyUsage::Digit4, C, 0x0534, 0x0524, 0, 0x7B00},
    {KeyUsage::Digit5, C, 0x0635, 0x0625, 0, 0x7C00},
    {KeyUsage::Digit6, C, 0x0736, 0x075E, 0x071E, 0x7D00},
    {KeyUsage::Digit7, C, 0x0837, 0x0826, 0, 0x7E00},
    {KeyUsage::Digit8, C, 0x0938, 0x092A, 0, 0x7F00},
    {KeyUsage::Digit9, C, 0x0A39, 0x0A28, 0, 0x8000},
    {KeyUsage::Digit0, C, 0x0B30, 0x0B29, 0, 0x8100},
    {KeyUsage::Minus, C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {KeyUsage::Equals, C, 0x0D3D, 0x0D2B, 0, 0x8300},
    {KeyUsage::Backspace, P, 0x0E08, 0x0E08, 0x0E7F, 0},
    {KeyUsage::Tab, P, 0x0F09, 0x0F00, 0, 0},
    Letter(KeyUsage::Q, 0x10, 'q'),
    Letter(KeyUsage::W, 0x11, 'w'),
    Letter(KeyUsage::E, 0x12, 'e'),
    Letter(KeyUsage::R, 0x13, 'r'),
    Letter(KeyUsage::T, 0x14, 't'),
    Letter(KeyUsage::Y, 0x15, 'y'),
    Letter(KeyUsage::U, 0x16, 'u'),
    Letter(KeyUsage::I, 0x17, 'i'),
    Letter(KeyUsage::O, 0x18, 'o'),
    Letter(KeyUsage::P, 0x19, 'p'),
    {KeyUsage::LeftBracket, C, 0x1A5B, 0x1A7B, 0x1A1B, 0},
    {KeyUsage::RightBracket, C, 0x1B5D, 0x1B7D, 0x1B1D, 0},
    {KeyUsage::Enter, P, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    Letter(KeyUsage::A, 0x1E, 'a'),
    Letter(KeyUsage::S, 0x1F, 's'),
    Letter(KeyUsage::D, 0x20, 'd'),
    Letter(KeyUsage::F, 0x21, 'f'),
    Letter(KeyUsage::G, 0x22, 'g'),
    Letter(KeyUsage::H, 0x23, 'h'),
    Letter(KeyUsage::J, 0x24, 'j'),
    Letter(KeyUsage::K, 0x25, 'k'),
    Letter(KeyUsage::L, 0x26, 'l'),
    {KeyUsage::Semicolon, C, 0x273B, 0x273A, 0, 0},
    {KeyUsage::Apostrophe, C, 0x2827, 0x2822, 0, 0},
    {KeyUsage::Grave, C, 0x2960, 0x297E, 0, 0},
    {KeyUsage::Backslash, C, 0x2B5C, 0x2B7C, 0x2B1C, 0},
    {KeyUsage::NonUsHash, C, 0x2B5C, 0x2B7C, 0x2B1C, 0},  // the same place on an ISO keyboard
    Letter(KeyUsage::Z, 0x2C, 'z'),
    Letter(KeyUsage::X, 0x2D, 'x'),
    Letter(KeyUsage::C, 0x2E, 'c'),
    Letter(KeyUsage::V, 0x2F, 'v'),
    Letter(KeyUsage::B, 0x30, 'b'),
    Letter(KeyUsage::N, 0x31, 'n'),
    Letter(KeyUsage::M, 0x32, 'm'),
    {KeyUsage::Comma, C, 0x332C, 0x333C, 0, 0},
    {KeyUsage::Period, C, 0x342E, 0x343E, 0, 0},
    {KeyUsage::Slash, C, 0x352F, 0x353F, 0, 0},
    {KeyUsage::NonUsBackslash, C, 0x565C, 0x567C, 0, 0},
    {KeyUsage::Space, P, 0x3920, 0x3920, 0x3920, 0x3920},
    Function(KeyUsage::F1, 1),
    Function(KeyUsage::F2, 2),
    Function(KeyUsage::F3, 3),
    Function(KeyUsage::F4, 4),
    Function(KeyUsage::F5, 5),
    Function(KeyUsage::F6, 6),
    Function(KeyUsage::F7, 7),
    Function(KeyUsage::F8, 8),
    Function(KeyUsage::F9, 9),
    Function(KeyUsage::F10, 10),
    // The keypad: movement keys, or digits with Num Lock.
    {KeyUsage::Keypad7, K, 0x4700, 0, 0x7700, 0, 0x4737},
    {KeyUsage::Keypad8, K, 0x4800, 0, 0, 0, 0x4838},
    {KeyUsage::Keypad9, K, 0x4900, 0, 0x8400, 0, 0x4939},
    {KeyUsage::Keypad4, K, 0x4B00, 0, 0x7300, 0, 0x4B34},
    {KeyUsage::Keypad5, K, 0, 0, 0, 0, 0x4C35},
    {KeyUsage::Keypad6, K, 0x4D00, 0, 0x7400, 0, 0x4D36},
    {KeyUsage::Keypad1, K, 0x4F00, 0, 0x7500, 0, 0x4F31},
    {KeyUsage::Keypad2, K, 0x5000, 0, 0, 0, 0x5032},
    {KeyUsage::Keypad3, K, 0x5100, 0, 0x7600, 0, 0x5133},
    {KeyUsage::Keypad0, K, 0x5200, 0, 0, 0, 0x5230},
    {KeyUsage::KeypadPeriod, K, 0x5300, 0, 0, 0, 0x532E},
    {KeyUsage::KeypadMinus, P, 0x4A2D, 0x4A2D, 0, 0},
    {KeyUsage::KeypadPlus, P, 0x4E2B, 0x4E2B, 0, 0},
    {KeyUsage::KeypadMultiply, P, 0x372A, 0x372A, 0, 0},
    // Keypad / and Enter as the standard call gives them: like their
    // main-block twins.
    {KeyUsage::KeypadDivide, P, 0x352F, 0x352F, 0, 0},
    {KeyUsage::KeypadEnter, P, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    // The grey keys of the enhanced keyboard.
    {KeyUsage::Home, P, 0x47E0, 0x47E0, 0x77E0, 0},
    {KeyUsage::Up, P, 0x48E0, 0x48E0, 0, 0},
    {KeyUsage::PageUp, P, 0x49E0, 0x49E0, 0x84E0, 0},
    {KeyUsage::Left, P, 0x4BE0, 0x4BE0, 0x73E0, 0},
    {KeyUsage::Right, P, 0x4DE0, 0x4DE0, 0x74E0, 0},
    {KeyUsage::End, P, 0x4FE0, 0x4FE0, 0x75E0, 0},
    {KeyUsage::Down, P, 0x50E0, 0x50E0, 0, 0},
    {KeyUsage::PageDown, P, 0x51E0, 0x51E0, 0x76E0, 0},
    {KeyUsage::Insert, P, 0x52E0, 0x52E0, 0, 0},
    {KeyUsage::Delete, P, 0x53E0, 0x53E0, 0, 0},
};

}  // namespace

// Null means the table has no such key, F12 for one, so test it before use. The entry found lives
// as long as the program.
const BiosKey* BiosKeyOf(std::uint16_t usage) {
    for (const auto& key : kKeys) {
        if (static_cast<std::uint16_t>(key.usage) == usage) return &key;
    }
    return nullptr;
}

// On a French layout the key in the Q place types 'a', so the entry for A comes back, scan code
// 1Eh included. The result may be the very key passed in, so that must outlive it.
const BiosKey& BiosKeyByLayout(const BiosKey& key, char32_t layout_character) {
    if (!key.TypesCharacter() || layout_character < 0x20 || layout_character > 0x7E) return key;
    // The table's plain words hold small letters, so a capital is folded before the search.
    const char32_t lower =
        layout_character >= 'A' && layout_character <= 'Z' ? layout_character + 0x20 : layout_character;
    // The first match wins: a backslash finds 2B5Ch, not the 565Ch further down.
    for (const auto& candidate : kKeys) {
        if (candidate.TypesCharacter() && static_cast<char32_t>(candidate.normal & 0xFF) == lower) return candidate;
    }
    // No plain word carries this character, as with '!', which the table has only under Shift; the
    // key keeps its own place.
    return key;
}

// A combination the table leaves at 0, such as Ctrl+1, returns 0.
std::uint16_t BiosPairOf(const BiosKey& key, KeyModifiers held) {
    // Alt is tested before Ctrl, and Ctrl before Shift and the locks, so Ctrl+Alt+1 gives 7800h.
    if (held.alt || held.alt_graph) return key.alt;
    if (held.ctrl) return key.ctrl;
    switch (key.kind) {
        case BiosKeyKind::Keypad:
            // Shift reverses Num Lock: Keypad7 gives 4737h with either one alone, 4700h with both
            // or neither. The shift column of keypad entries is never read.
            return held.num_lock != held.shift ? key.num_lock : key.normal;
        case BiosKeyKind::Letter:
            // Shift and Caps Lock cancel each other out, so both together type a small letter.
            return held.shift != held.caps_lock ? key.shift : key.normal;
        // Caps Lock has no effect here: the 1 key stays 0231h until Shift makes it 0221h.
        default:
            return held.shift ? key.shift : key.normal;
    }
}

}  // namespace platform
