#include "platform/host/web/web_keys.h"

#include <cstdint>

#include "platform/cp437.h"

namespace platform::web {

namespace {

enum class KeyKind {
    Plain,      // reports the same pair whatever the layout types
    Character,  // types a character of the layout's choosing
    Letter,     // a character key that Caps Lock shifts
    Keypad,     // Num Lock turns its movement into a digit; Shift undoes that
};

// One key by its KeyboardEvent.code and what the BIOS's standard call
// reports for it, as scan code << 8 | character; 0 where it reports nothing.
struct KeyRow {
    std::string_view code;
    KeyKind kind;
    std::uint16_t normal;
    std::uint16_t shift;
    std::uint16_t ctrl;
    std::uint16_t alt;
    std::uint16_t num_lock = 0;  // keypad keys: the digit Num Lock gives
};

constexpr KeyRow Letter(std::string_view code, std::uint8_t scan, char lower) {
    const auto pair = [scan](int character) { return static_cast<std::uint16_t>(scan << 8 | character); };
    return {code, KeyKind::Letter, pair(lower), pair(lower - 0x20), pair(lower - 0x60), pair(0)};
}

constexpr KeyRow Function(std::string_view code, int number) {
    const auto pair = [](int scan) { return static_cast<std::uint16_t>(scan << 8); };
    return {code, KeyKind::Plain, pair(0x3A + number), pair(0x53 + number), pair(0x5D + number), pair(0x67 + number)};
}

constexpr KeyKind C = KeyKind::Character;
constexpr KeyKind P = KeyKind::Plain;
constexpr KeyKind K = KeyKind::Keypad;

// F11 and Alt+Enter belong to the page; F12 and the keys that only the
// enhanced call knows are not here, so they give nothing.
constexpr KeyRow kKeys[] = {
    {"Escape", P, 0x011B, 0x011B, 0x011B, 0},
    {"Digit1", C, 0x0231, 0x0221, 0, 0x7800},
    {"Digit2", C, 0x0332, 0x0340, 0x0300, 0x7900},
    {"Digit3", C, 0x0433, 0x0423, 0, 0x7A00},
    {"Digit4", C, 0x0534, 0x0524, 0, 0x7B00},
    {"Digit5", C, 0x0635, 0x0625, 0, 0x7C00},
    {"Digit6", C, 0x0736, 0x075E, 0x071E, 0x7D00},
    {"Digit7", C, 0x0837, 0x0826, 0, 0x7E00},
    {"Digit8", C, 0x0938, 0x092A, 0, 0x7F00},
    {"Digit9", C, 0x0A39, 0x0A28, 0, 0x8000},
    {"Digit0", C, 0x0B30, 0x0B29, 0, 0x8100},
    {"Minus", C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"Equal", C, 0x0D3D, 0x0D2B, 0, 0x8300},
    {"Backspace", P, 0x0E08, 0x0E08, 0x0E7F, 0},
    {"Tab", P, 0x0F09, 0x0F00, 0, 0},
    Letter("KeyQ", 0x10, 'q'),
    Letter("KeyW", 0x11, 'w'),
    Letter("KeyE", 0x12, 'e'),
    Letter("KeyR", 0x13, 'r'),
    Letter("KeyT", 0x14, 't'),
    Letter("KeyY", 0x15, 'y'),
    Letter("KeyU", 0x16, 'u'),
    Letter("KeyI", 0x17, 'i'),
    Letter("KeyO", 0x18, 'o'),
    Letter("KeyP", 0x19, 'p'),
    {"BracketLeft", C, 0x1A5B, 0x1A7B, 0x1A1B, 0},
    {"BracketRight", C, 0x1B5D, 0x1B7D, 0x1B1D, 0},
    {"Enter", P, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    Letter("KeyA", 0x1E, 'a'),
    Letter("KeyS", 0x1F, 's'),
    Letter("KeyD", 0x20, 'd'),
    Letter("KeyF", 0x21, 'f'),
    Letter("KeyG", 0x22, 'g'),
    Letter("KeyH", 0x23, 'h'),
    Letter("KeyJ", 0x24, 'j'),
    Letter("KeyK", 0x25, 'k'),
    Letter("KeyL", 0x26, 'l'),
    {"Semicolon", C, 0x273B, 0x273A, 0, 0},
    {"Quote", C, 0x2827, 0x2822, 0, 0},
    {"Backquote", C, 0x2960, 0x297E, 0, 0},
    {"Backslash", C, 0x2B5C, 0x2B7C, 0x2B1C, 0},
    Letter("KeyZ", 0x2C, 'z'),
    Letter("KeyX", 0x2D, 'x'),
    Letter("KeyC", 0x2E, 'c'),
    Letter("KeyV", 0x2F, 'v'),
    Letter("KeyB", 0x30, 'b'),
    Letter("KeyN", 0x31, 'n'),
    Letter("KeyM", 0x32, 'm'),
    {"Comma", C, 0x332C, 0x333C, 0, 0},
    {"Period", C, 0x342E, 0x343E, 0, 0},
    {"Slash", C, 0x352F, 0x353F, 0, 0},
    {"IntlBackslash", C, 0x565C, 0x567C, 0, 0},
    {"Space", P, 0x3920, 0x3920, 0x3920, 0x3920},
    Function("F1", 1),
    Function("F2", 2),
    Function("F3", 3),
    Function("F4", 4),
    Function("F5", 5),
    Function("F6", 6),
    Function("F7", 7),
    Function("F8", 8),
    Function("F9", 9),
    Function("F10", 10),
    // The keypad: movement keys, or digits with Num Lock.
    {"Numpad7", K, 0x4700, 0, 0x7700, 0, 0x4737},
    {"Numpad8", K, 0x4800, 0, 0, 0, 0x4838},
    {"Numpad9", K, 0x4900, 0, 0x8400, 0, 0x4939},
    {"Numpad4", K, 0x4B00, 0, 0x7300, 0, 0x4B34},
    {"Numpad5", K, 0, 0, 0, 0, 0x4C35},
    {"Numpad6", K, 0x4D00, 0, 0x7400, 0, 0x4D36},
    {"Numpad1", K, 0x4F00, 0, 0x7500, 0, 0x4F31},
    {"Numpad2", K, 0x5000, 0, 0, 0, 0x5032},
    {"Numpad3", K, 0x5100, 0, 0x7600, 0, 0x5133},
    {"Numpad0", K, 0x5200, 0, 0, 0, 0x5230},
    {"NumpadDecimal", K, 0x5300, 0, 0, 0, 0x532E},
    {"NumpadSubtract", P, 0x4A2D, 0x4A2D, 0, 0},
    {"NumpadAdd", P, 0x4E2B, 0x4E2B, 0, 0},
    {"NumpadMultiply", P, 0x372A, 0x372A, 0, 0},
    // Keypad / and Enter as the standard call gives them: like their
    // main-block twins.
    {"NumpadDivide", P, 0x352F, 0x352F, 0, 0},
    {"NumpadEnter", P, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    // The grey keys of the enhanced keyboard.
    {"Home", P, 0x47E0, 0x47E0, 0x77E0, 0},
    {"ArrowUp", P, 0x48E0, 0x48E0, 0, 0},
    {"PageUp", P, 0x49E0, 0x49E0, 0x84E0, 0},
    {"ArrowLeft", P, 0x4BE0, 0x4BE0, 0x73E0, 0},
    {"ArrowRight", P, 0x4DE0, 0x4DE0, 0x74E0, 0},
    {"End", P, 0x4FE0, 0x4FE0, 0x75E0, 0},
    {"ArrowDown", P, 0x50E0, 0x50E0, 0, 0},
    {"PageDown", P, 0x51E0, 0x51E0, 0x76E0, 0},
    {"Insert", P, 0x52E0, 0x52E0, 0, 0},
    {"Delete", P, 0x53E0, 0x53E0, 0, 0},
};

const KeyRow* RowOf(std::string_view code) {
    for (const auto& row : kKeys) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

bool TypesCharacter(const KeyRow& row) { return row.kind == KeyKind::Character || row.kind == KeyKind::Letter; }

std::uint16_t Pick(const KeyRow& row, KeyModifiers held) {
    if (held.alt || held.alt_graph) return row.alt;
    if (held.ctrl) return row.ctrl;
    switch (row.kind) {
        case KeyKind::Keypad:
            return held.num_lock != held.shift ? row.num_lock : row.normal;
        case KeyKind::Letter:
            return held.shift != held.caps_lock ? row.shift : row.normal;
        default:
            return held.shift ? row.shift : row.normal;
    }
}

// With Ctrl or Alt a character key still names what the layout puts on it:
// that says which key it is, the US key that has that character.
const KeyRow* RowByLayout(const KeyRow* row, char32_t typed) {
    if (!TypesCharacter(*row) || typed < 0x20 || typed > 0x7E) return row;
    const char32_t lower = typed >= 'A' && typed <= 'Z' ? typed + 0x20 : typed;
    for (const auto& candidate : kKeys) {
        if (TypesCharacter(candidate) && static_cast<char32_t>(candidate.normal & 0xFF) == lower) return &candidate;
    }
    return row;
}

KeyStroke StrokeOf(std::uint16_t pair) {
    return {static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair & 0xFF)};
}

// The one code point of a key's text, or 0 when it is a name ("Enter",
// "Dead") or not UTF-8.
char32_t SingleCodePoint(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || text.size() != length) return 0;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    return code;
}

// The CP437 code of a typed character, or 0 when the screen has none.
std::uint8_t Cp437Of(char32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
    for (int code = 0x80; code < 0x100; ++code) {
        if (Cp437ToUnicode[code] == code_point) return static_cast<std::uint8_t>(code);
    }
    return 0;
}

}  // namespace

std::optional<KeyStroke> BiosKeyFor(const KeyEvent& event) {
    const KeyRow* row = RowOf(event.code);
    // Shift, Ctrl, Alt, the locks and keys a PC keyboard does not have are
    // no keys of their own.
    if (row == nullptr) return std::nullopt;
    KeyModifiers held = event.held;
    const char32_t typed = SingleCodePoint(event.key);
    // Right Alt that types what the key types anyway is Alt, not AltGr.
    if (held.alt_graph && TypesCharacter(*row) && typed != 0 &&
        (typed == static_cast<char32_t>(row->normal & 0xFF) || typed == static_cast<char32_t>(row->shift & 0xFF))) {
        held.alt = true;
    }
    if (TypesCharacter(*row) && !held.ctrl && !held.alt) {
        const std::uint8_t character = Cp437Of(typed);
        // A dead key, or a character the screen cannot show: the key's own entry.
        if (character != 0) {
            std::uint8_t scan = static_cast<std::uint8_t>(row->normal >> 8);
            const bool own = (row->normal & 0xFF) == character || (row->shift & 0xFF) == character;
            if (!own && character < 0x80) {
                if (const auto us_key = KeyForCharacter(static_cast<char>(character))) scan = us_key->scan_code;
            }
            return KeyStroke{scan, character};
        }
    }
    if (held.ctrl || held.alt) row = RowByLayout(row, typed);
    const std::uint16_t pair = Pick(*row, held);
    if (pair == 0) return std::nullopt;
    return StrokeOf(pair);
}

bool IsFullscreenKey(const KeyEvent& event) {
    return event.code == "F11" || (event.held.alt && (event.code == "Enter" || event.code == "NumpadEnter"));
}

}  // namespace platform::web
