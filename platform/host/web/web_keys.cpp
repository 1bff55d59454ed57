#include "platform/host/web/web_keys.h"

#include <cstdint>

#include "platform/shared/cp437.h"

namespace platform::web {

namespace {

// KeyboardEvent.code by USB usage, for the keys that are not letters,
// digits, function keys or keypad digits ("KeyA", "Digit1", "F1",
// "Numpad1"), whose names count.
struct NamedUsage {
    std::string_view code;
    KeyUsage usage;
};

constexpr NamedUsage kNamedKeys[] = {
    {"Escape", KeyUsage::Escape},
    {"Minus", KeyUsage::Minus},
    {"Equal", KeyUsage::Equals},
    {"Backspace", KeyUsage::Backspace},
    {"Tab", KeyUsage::Tab},
    {"BracketLeft", KeyUsage::LeftBracket},
    {"BracketRight", KeyUsage::RightBracket},
    {"Enter", KeyUsage::Enter},
    {"Semicolon", KeyUsage::Semicolon},
    {"Quote", KeyUsage::Apostrophe},
    {"Backquote", KeyUsage::Grave},
    {"Backslash", KeyUsage::Backslash},
    {"Comma", KeyUsage::Comma},
    {"Period", KeyUsage::Period},
    {"Slash", KeyUsage::Slash},
    {"IntlBackslash", KeyUsage::NonUsBackslash},
    {"Space", KeyUsage::Space},
    {"NumpadDecimal", KeyUsage::KeypadPeriod},
    {"NumpadSubtract", KeyUsage::KeypadMinus},
    {"NumpadAdd", KeyUsage::KeypadPlus},
    {"NumpadMultiply", KeyUsage::KeypadMultiply},
    {"NumpadDivide", KeyUsage::KeypadDivide},
    {"NumpadEnter", KeyUsage::KeypadEnter},
    {"Home", KeyUsage::Home},
    {"ArrowUp", KeyUsage::Up},
    {"PageUp", KeyUsage::PageUp},
    {"ArrowLeft", KeyUsage::Left},
    {"ArrowRight", KeyUsage::Right},
    {"End", KeyUsage::End},
    {"ArrowDown", KeyUsage::Down},
    {"PageDown", KeyUsage::PageDown},
    {"Insert", KeyUsage::Insert},
    {"Delete", KeyUsage::Delete},
};

constexpr std::uint16_t UsageOf(KeyUsage usage) { return static_cast<std::uint16_t>(usage); }

// The usage of a code, 0 for a code the PC keyboard has no key for.
std::uint16_t UsageOfCode(std::string_view code) {
    const auto numbered = [&code](std::string_view prefix, char first, char last) {
        const bool one = code.size() == prefix.size() + 1 && code.substr(0, prefix.size()) == prefix;
        return one && code.back() >= first && code.back() <= last ? code.back() - first + 1 : 0;
    };
    if (const int letter = numbered("Key", 'A', 'Z'))
        return static_cast<std::uint16_t>(UsageOf(KeyUsage::A) + letter - 1);
    // Usages run 1 to 9, then 0.
    if (const int digit = numbered("Digit", '1', '9'))
        return static_cast<std::uint16_t>(UsageOf(KeyUsage::Digit1) + digit - 1);
    if (code == "Digit0") return UsageOf(KeyUsage::Digit0);
    if (const int digit = numbered("Numpad", '1', '9'))
        return static_cast<std::uint16_t>(UsageOf(KeyUsage::Keypad1) + digit - 1);
    if (code == "Numpad0") return UsageOf(KeyUsage::Keypad0);
    if (const int number = numbered("F", '1', '9'))
        return static_cast<std::uint16_t>(UsageOf(KeyUsage::F1) + number - 1);
    if (code == "F10") return UsageOf(KeyUsage::F10);
    for (const auto& named : kNamedKeys) {
        if (named.code == code) return UsageOf(named.usage);
    }
    return 0;
}

// The one code point of a key's text, or 0 when it is a name ("Enter",
// "Dead") or not UTF-8.
char32_t SingleCodePoint(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || text.size() != length) return 0;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    return code;
}

}  // namespace

std::optional<KeyStroke> BiosKeyFor(const KeyEvent& event) {
    const BiosKey* key = BiosKeyOf(UsageOfCode(event.code));
    // Shift, Ctrl, Alt, the locks and keys a PC keyboard does not have are
    // no keys of their own.
    if (key == nullptr) return std::nullopt;
    KeyModifiers held = event.held;
    const char32_t typed = SingleCodePoint(event.key);
    // Right Alt that types what the key types anyway is Alt, not AltGr.
    if (held.alt_graph && key->TypesCharacter() && typed != 0 &&
        (typed == static_cast<char32_t>(key->normal & 0xFF) || typed == static_cast<char32_t>(key->shift & 0xFF))) {
        held.alt = true;
    }
    if (key->TypesCharacter() && !held.ctrl && !held.alt) {
        const std::uint8_t character = Cp437Of(typed);
        // A dead key, or a character the screen cannot show: the key's own entry.
        if (character != 0) {
            std::uint8_t scan = static_cast<std::uint8_t>(key->normal >> 8);
            const bool own = (key->normal & 0xFF) == character || (key->shift & 0xFF) == character;
            if (!own && character < 0x80) {
                if (const auto us_key = KeyForCharacter(static_cast<char>(character))) scan = us_key->scan_code;
            }
            return KeyStroke{scan, character};
        }
    }
    if (held.ctrl || held.alt) key = &BiosKeyByLayout(*key, typed);
    const std::uint16_t pair = BiosPairOf(*key, held);
    if (pair == 0) return std::nullopt;
    return StrokeOf(pair);
}

bool IsFullscreenKey(const KeyEvent& event) {
    return event.code == "F11" || (event.held.alt && (event.code == "Enter" || event.code == "NumpadEnter"));
}

}  // namespace platform::web
