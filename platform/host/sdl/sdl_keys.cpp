#include "platform/host/sdl/sdl_keys.h"

#include "platform/cp437.h"

namespace platform::sdl {

namespace {

enum class KeyKind {
    Plain,      // reports the same pair whatever the layout types
    Character,  // types a character of the layout's choosing
    Letter,     // a character key that Caps Lock shifts
    Keypad,     // Num Lock turns its movement into a digit; Shift undoes that
};

// One key of the PC keyboard and what the BIOS's standard call reports for
// it, as scan code << 8 | character; 0 where it reports nothing.
struct KeyRow {
    SDL_Scancode key;
    KeyKind kind;
    std::uint16_t normal;
    std::uint16_t shift;
    std::uint16_t ctrl;
    std::uint16_t alt;
    std::uint16_t num_lock = 0;  // keypad keys: the digit Num Lock gives
};

constexpr KeyRow Letter(SDL_Scancode key, std::uint8_t scan, char lower) {
    const auto pair = [scan](int character) { return static_cast<std::uint16_t>(scan << 8 | character); };
    return {key, KeyKind::Letter, pair(lower), pair(lower - 0x20), pair(lower - 0x60), pair(0)};
}

constexpr KeyRow Function(SDL_Scancode key, int number) {
    const auto pair = [](int scan) { return static_cast<std::uint16_t>(scan << 8); };
    return {key, KeyKind::Plain, pair(0x3A + number), pair(0x53 + number), pair(0x5D + number), pair(0x67 + number)};
}

constexpr KeyKind C = KeyKind::Character;
constexpr KeyKind P = KeyKind::Plain;
constexpr KeyKind K = KeyKind::Keypad;

// F11 and Alt+Enter belong to the host; F12 and the keys that only the
// enhanced call knows are not here, so they give nothing.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, P, 0x011B, 0x011B, 0x011B, 0},
    {SDL_SCANCODE_1, C, 0x0231, 0x0221, 0, 0x7800},
    {SDL_SCANCODE_2, C, 0x0332, 0x0340, 0x0300, 0x7900},
    {SDL_SCANCODE_3, C, 0x0433, 0x0423, 0, 0x7A00},
    {SDL_SCANCODE_4, C, 0x0534, 0x0524, 0, 0x7B00},
    {SDL_SCANCODE_5, C, 0x0635, 0x0625, 0, 0x7C00},
    {SDL_SCANCODE_6, C, 0x0736, 0x075E, 0x071E, 0x7D00},
    {SDL_SCANCODE_7, C, 0x0837, 0x0826, 0, 0x7E00},
    {SDL_SCANCODE_8, C, 0x0938, 0x092A, 0, 0x7F00},
    {SDL_SCANCODE_9, C, 0x0A39, 0x0A28, 0, 0x8000},
    {SDL_SCANCODE_0, C, 0x0B30, 0x0B29, 0, 0x8100},
    {SDL_SCANCODE_MINUS, C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS, C, 0x0D3D, 0x0D2B, 0, 0x8300},
    {SDL_SCANCODE_BACKSPACE, P, 0x0E08, 0x0E08, 0x0E7F, 0},
    {SDL_SCANCODE_TAB, P, 0x0F09, 0x0F00, 0, 0},
    Letter(SDL_SCANCODE_Q, 0x10, 'q'),
    Letter(SDL_SCANCODE_W, 0x11, 'w'),
    Letter(SDL_SCANCODE_E, 0x12, 'e'),
    Letter(SDL_SCANCODE_R, 0x13, 'r'),
    Letter(SDL_SCANCODE_T, 0x14, 't'),
    Letter(SDL_SCANCODE_Y, 0x15, 'y'),
    Letter(SDL_SCANCODE_U, 0x16, 'u'),
    Letter(SDL_SCANCODE_I, 0x17, 'i'),
    Letter(SDL_SCANCODE_O, 0x18, 'o'),
    Letter(SDL_SCANCODE_P, 0x19, 'p'),
    {SDL_SCANCODE_LEFTBRACKET, C, 0x1A5B, 0x1A7B, 0x1A1B, 0},
    {SDL_SCANCODE_RIGHTBRACKET, C, 0x1B5D, 0x1B7D, 0x1B1D, 0},
    {SDL_SCANCODE_RETURN, P, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    Letter(SDL_SCANCODE_A, 0x1E, 'a'),
    Letter(SDL_SCANCODE_S, 0x1F, 's'),
    Letter(SDL_SCANCODE_D, 0x20, 'd'),
    Letter(SDL_SCANCODE_F, 0x21, 'f'),
    Letter(SDL_SCANCODE_G, 0x22, 'g'),
    Letter(SDL_SCANCODE_H, 0x23, 'h'),
    Letter(SDL_SCANCODE_J, 0x24, 'j'),
    Letter(SDL_SCANCODE_K, 0x25, 'k'),
    Letter(SDL_SCANCODE_L, 0x26, 'l'),
    {SDL_SCANCODE_SEMICOLON, C, 0x273B, 0x273A, 0, 0},
    {SDL_SCANCODE_APOSTROPHE, C, 0x2827, 0x2822, 0, 0},
    {SDL_SCANCODE_GRAVE, C, 0x2960, 0x297E, 0, 0},
    {SDL_SCANCODE_BACKSLASH, C, 0x2B5C, 0x2B7C, 0x2B1C, 0},
    {SDL_SCANCODE_NONUSHASH, C, 0x2B5C, 0x2B7C, 0x2B1C, 0},  // the same place on an ISO keyboard
    Letter(SDL_SCANCODE_Z, 0x2C, 'z'),
    Letter(SDL_SCANCODE_X, 0x2D, 'x'),
    Letter(SDL_SCANCODE_C, 0x2E, 'c'),
    Letter(SDL_SCANCODE_V, 0x2F, 'v'),
    Letter(SDL_SCANCODE_B, 0x30, 'b'),
    Letter(SDL_SCANCODE_N, 0x31, 'n'),
    Letter(SDL_SCANCODE_M, 0x32, 'm'),
    {SDL_SCANCODE_COMMA, C, 0x332C, 0x333C, 0, 0},
    {SDL_SCANCODE_PERIOD, C, 0x342E, 0x343E, 0, 0},
    {SDL_SCANCODE_SLASH, C, 0x352F, 0x353F, 0, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, C, 0x565C, 0x567C, 0, 0},
    {SDL_SCANCODE_SPACE, P, 0x3920, 0x3920, 0x3920, 0x3920},
    Function(SDL_SCANCODE_F1, 1),
    Function(SDL_SCANCODE_F2, 2),
    Function(SDL_SCANCODE_F3, 3),
    Function(SDL_SCANCODE_F4, 4),
    Function(SDL_SCANCODE_F5, 5),
    Function(SDL_SCANCODE_F6, 6),
    Function(SDL_SCANCODE_F7, 7),
    Function(SDL_SCANCODE_F8, 8),
    Function(SDL_SCANCODE_F9, 9),
    Function(SDL_SCANCODE_F10, 10),
    // The keypad: movement keys, or digits with Num Lock.
    {SDL_SCANCODE_KP_7, K, 0x4700, 0, 0x7700, 0, 0x4737},
    {SDL_SCANCODE_KP_8, K, 0x4800, 0, 0, 0, 0x4838},
    {SDL_SCANCODE_KP_9, K, 0x4900, 0, 0x8400, 0, 0x4939},
    {SDL_SCANCODE_KP_4, K, 0x4B00, 0, 0x7300, 0, 0x4B34},
    {SDL_SCANCODE_KP_5, K, 0, 0, 0, 0, 0x4C35},
    {SDL_SCANCODE_KP_6, K, 0x4D00, 0, 0x7400, 0, 0x4D36},
    {SDL_SCANCODE_KP_1, K, 0x4F00, 0, 0x7500, 0, 0x4F31},
    {SDL_SCANCODE_KP_2, K, 0x5000, 0, 0, 0, 0x5032},
    {SDL_SCANCODE_KP_3, K, 0x5100, 0, 0x7600, 0, 0x5133},
    {SDL_SCANCODE_KP_0, K, 0x5200, 0, 0, 0, 0x5230},
    {SDL_SCANCODE_KP_PERIOD, K, 0x5300, 0, 0, 0, 0x532E},
    {SDL_SCANCODE_KP_MINUS, P, 0x4A2D, 0x4A2D, 0, 0},
    {SDL_SCANCODE_KP_PLUS, P, 0x4E2B, 0x4E2B, 0, 0},
    {SDL_SCANCODE_KP_MULTIPLY, P, 0x372A, 0x372A, 0, 0},
    // Keypad / and Enter as the standard call gives them: like their
    // main-block twins.
    {SDL_SCANCODE_KP_DIVIDE, P, 0x352F, 0x352F, 0, 0},
    {SDL_SCANCODE_KP_ENTER, P, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    // The grey keys of the enhanced keyboard.
    {SDL_SCANCODE_HOME, P, 0x47E0, 0x47E0, 0x77E0, 0},
    {SDL_SCANCODE_UP, P, 0x48E0, 0x48E0, 0, 0},
    {SDL_SCANCODE_PAGEUP, P, 0x49E0, 0x49E0, 0x84E0, 0},
    {SDL_SCANCODE_LEFT, P, 0x4BE0, 0x4BE0, 0x73E0, 0},
    {SDL_SCANCODE_RIGHT, P, 0x4DE0, 0x4DE0, 0x74E0, 0},
    {SDL_SCANCODE_END, P, 0x4FE0, 0x4FE0, 0x75E0, 0},
    {SDL_SCANCODE_DOWN, P, 0x50E0, 0x50E0, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, P, 0x51E0, 0x51E0, 0x76E0, 0},
    {SDL_SCANCODE_INSERT, P, 0x52E0, 0x52E0, 0, 0},
    {SDL_SCANCODE_DELETE, P, 0x53E0, 0x53E0, 0, 0},
};

const KeyRow* RowOf(SDL_Scancode key) {
    for (const auto& row : kKeys) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

bool TypesCharacter(const KeyRow& row) { return row.kind == KeyKind::Character || row.kind == KeyKind::Letter; }

// With Ctrl or Alt a character key types nothing, so its layout's key code
// says which key it is: the US key that has that character.
const KeyRow* RowByLayout(const KeyRow* row, SDL_Keycode layout_key) {
    if (row == nullptr || !TypesCharacter(*row) || layout_key < 0x20 || layout_key > 0x7E) return row;
    for (const auto& candidate : kKeys) {
        if (TypesCharacter(candidate) && (candidate.normal & 0xFF) == layout_key) return &candidate;
    }
    return row;
}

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

KeyStroke StrokeOf(std::uint16_t pair) {
    return {static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair & 0xFF)};
}

// The code points of a UTF-8 text; a broken sequence ends it.
std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) break;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
            if ((next & 0xC0) != 0x80) return out;
            code = code << 6 | (next & 0x3F);
        }
        out.push_back(code);
        at += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace

KeyModifiers ModifiersOf(std::uint16_t sdl_modifiers) {
    KeyModifiers held;
    held.shift = (sdl_modifiers & KMOD_SHIFT) != 0;
    held.ctrl = (sdl_modifiers & KMOD_CTRL) != 0;
    held.alt = (sdl_modifiers & KMOD_LALT) != 0;
    held.alt_graph = (sdl_modifiers & (KMOD_RALT | KMOD_MODE)) != 0;
    held.caps_lock = (sdl_modifiers & KMOD_CAPS) != 0;
    held.num_lock = (sdl_modifiers & KMOD_NUM) != 0;
    return held;
}

std::optional<KeyStroke> BiosKeyFor(SDL_Scancode key, KeyModifiers held) {
    const KeyRow* row = RowOf(key);
    if (row == nullptr) return std::nullopt;
    const std::uint16_t pair = Pick(*row, held);
    if (pair == 0) return std::nullopt;
    return StrokeOf(pair);
}

void KeyTranslator::KeyDown(SDL_Scancode key, SDL_Keycode layout_key, KeyModifiers held, std::int64_t now_ns) {
    const KeyRow* row = RowOf(key);
    // Shift, Ctrl, Alt and the locks are no keys of their own, and neither
    // are keys a PC keyboard does not have.
    if (row == nullptr) return;
    if (waiting_) Resolve();
    text_spent_ = false;
    if (TypesCharacter(*row) && !held.ctrl && !held.alt) {
        waiting_ = true;
        waiting_key_ = key;
        waiting_layout_key_ = layout_key;
        waiting_held_ = held;
        waiting_since_ns_ = now_ns;
        return;
    }
    if (const std::uint16_t pair = Pick(*RowByLayout(row, layout_key), held)) strokes_.push_back(StrokeOf(pair));
    text_spent_ = true;
}

void KeyTranslator::KeyUp(SDL_Scancode key) {
    if (waiting_ && key == waiting_key_) Resolve();
}

void KeyTranslator::Tick(std::int64_t now_ns) {
    if (waiting_ && now_ns - waiting_since_ns_ >= TextWaitNs) Resolve();
}

void KeyTranslator::HostKeyDown() {
    if (waiting_) Resolve();
    text_spent_ = true;
}

// The press that typed no text is reported from the table.
void KeyTranslator::Resolve() {
    waiting_ = false;
    text_spent_ = true;
    const KeyRow* row = RowByLayout(RowOf(waiting_key_), waiting_layout_key_);
    if (row == nullptr) return;
    if (const std::uint16_t pair = Pick(*row, waiting_held_)) strokes_.push_back(StrokeOf(pair));
}

void KeyTranslator::Text(std::string_view utf8) {
    const std::vector<char32_t> code_points = DecodeUtf8(utf8);
    if (code_points.empty()) return;
    std::size_t next = 0;
    if (waiting_) {
        EmitText(code_points[0], true);
        next = 1;
    } else if (text_spent_) {
        return;
    }
    for (; next < code_points.size(); ++next) EmitText(code_points[next], false);
}

void KeyTranslator::EmitText(char32_t code_point, bool paired) {
    const std::uint8_t character = Cp437Of(code_point);
    if (!paired) {
        if (character == 0) return;
        const auto us_key = character < 0x80 ? KeyForCharacter(static_cast<char>(character)) : std::nullopt;
        strokes_.push_back({us_key ? us_key->scan_code : std::uint8_t{0}, character});
        return;
    }
    const KeyRow* row = RowOf(waiting_key_);
    // Right Alt that types what the key types anyway is Alt, not AltGr; a
    // character the screen cannot show is the key's table entry.
    const bool plain_alt =
        waiting_held_.alt_graph && (code_point == static_cast<char32_t>(waiting_layout_key_) ||
                                    (waiting_layout_key_ >= 'a' && waiting_layout_key_ <= 'z' &&
                                     code_point == static_cast<char32_t>(waiting_layout_key_ - 0x20)));
    if (character == 0 || plain_alt || row == nullptr) {
        Resolve();
        return;
    }
    waiting_ = false;
    text_spent_ = true;
    std::uint8_t scan = static_cast<std::uint8_t>(row->normal >> 8);
    const bool own = (row->normal & 0xFF) == character || (row->shift & 0xFF) == character;
    if (!own && character < 0x80) {
        if (const auto us_key = KeyForCharacter(static_cast<char>(character))) scan = us_key->scan_code;
    }
    strokes_.push_back({scan, character});
}

std::vector<KeyStroke> KeyTranslator::TakeStrokes() {
    std::vector<KeyStroke> taken;
    taken.swap(strokes_);
    return taken;
}

}  // namespace platform::sdl
