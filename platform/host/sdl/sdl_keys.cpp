/*
 * Turns key presses and the text they type into BIOS keystrokes, queued until TakeStrokes. KeyDown
 * either reports a press from the key table at once or, for a character key without Ctrl or left
 * Alt, parks it in the waiting_ fields. The parked press ends in Text, which pairs it with its
 * first character, or in Resolve, which falls back to the table. The caller must keep calling
 * Tick, on the same clock as KeyDown, or a press without text stays parked until another event
 * ends it.
 */
#include "platform/host/sdl/sdl_keys.h"

#include "platform/shared/cp437.h"

namespace platform::sdl {

namespace {

const BiosKey* RowOf(SDL_Scancode key) { return BiosKeyOf(static_cast<std::uint16_t>(key)); }

// SDL's key code of a character key is the character its layout puts on it.
const BiosKey* RowByLayout(const BiosKey* row, SDL_Keycode layout_key) {
    if (row == nullptr || layout_key < 0) return row;
    return &BiosKeyByLayout(*row, static_cast<char32_t>(layout_key));
}

std::uint16_t Pick(const BiosKey& row, KeyModifiers held) { return BiosPairOf(row, held); }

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
        // The shift leaves the lead byte's payload bits: 1Fh, 0Fh or 07h for lengths 2, 3 and 4.
        // C3h A9h gives 3, then 3 << 6 | 29h = E9h.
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
    // Only left Alt counts as Alt; right Alt may be AltGr and type characters, so KeyDown must
    // still wait for its text.
    held.alt = (sdl_modifiers & KMOD_LALT) != 0;
    held.alt_graph = (sdl_modifiers & (KMOD_RALT | KMOD_MODE)) != 0;
    held.caps_lock = (sdl_modifiers & KMOD_CAPS) != 0;
    held.num_lock = (sdl_modifiers & KMOD_NUM) != 0;
    return held;
}

std::optional<KeyStroke> BiosKeyFor(SDL_Scancode key, KeyModifiers held) {
    const BiosKey* row = RowOf(key);
    if (row == nullptr) return std::nullopt;
    const std::uint16_t pair = Pick(*row, held);
    if (pair == 0) return std::nullopt;
    return StrokeOf(pair);
}

void KeyTranslator::KeyDown(SDL_Scancode key, SDL_Keycode layout_key, KeyModifiers held, std::int64_t now_ns) {
    const BiosKey* row = RowOf(key);
    // Shift, Ctrl, Alt and the locks are no keys of their own, and neither
    // are keys a PC keyboard does not have.
    if (row == nullptr) return;
    // The older press goes into the queue first, which keeps strokes in typing order.
    if (waiting_) Resolve();
    text_spent_ = false;
    if (row->TypesCharacter() && !held.ctrl && !held.alt) {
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
    // A press at 0 still waits at 49,999,999 ns and is reported at 50,000,000.
    if (waiting_ && now_ns - waiting_since_ns_ >= TextWaitNs) Resolve();
}

void KeyTranslator::HostKeyDown() {
    // The parked press came before the host's key, so it is reported before further text is shut
    // out.
    if (waiting_) Resolve();
    text_spent_ = true;
}

// The press that typed no text is reported from the table.
void KeyTranslator::Resolve() {
    waiting_ = false;
    // Text arriving after this is dropped by Text; otherwise a late character would report the
    // same press twice.
    text_spent_ = true;
    const BiosKey* row = RowByLayout(RowOf(waiting_key_), waiting_layout_key_);
    if (row == nullptr) return;
    // Uses the modifiers saved at the press, since they may have changed during the wait.
    if (const std::uint16_t pair = Pick(*row, waiting_held_)) strokes_.push_back(StrokeOf(pair));
}

void KeyTranslator::Text(std::string_view utf8) {
    const std::vector<char32_t> code_points = DecodeUtf8(utf8);
    if (code_points.empty()) return;
    std::size_t next = 0;
    if (waiting_) {
        // Only the first code point belongs to the press; the rest of the text follows as strokes
        // without a key.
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
    const BiosKey* row = RowOf(waiting_key_);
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
    // A character from the key's own US pair keeps its scan code. If the US Y key types "z",
    // neither byte matches and the scan code comes from the US Z key. Characters from 80h up keep
    // the pressed key's code.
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
