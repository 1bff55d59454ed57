#pragma once
// The window host's keyboard: SDL's key and text events turned into the
// (scan code, character) pairs that a PC BIOS puts into its buffer.
//
// Scan codes are set 1 at the US positions. Characters come from the user's
// own layout through SDL's text input, so a key gives what its cap says; a
// typed character that a US keyboard has on another key gets that key's
// scan code, so letters, "." and "\" work on every layout. Shift, Caps Lock
// and Num Lock apply as the BIOS applies them, and Alt and Ctrl combinations
// read as the BIOS's standard call reports them: Alt+A is 1E00h, Ctrl+A is
// 1E01h, a combination that call does not know is not reported at all. The
// grey cursor keys carry character E0h, as the enhanced call gives them; the
// machine's standard read turns it into 0.
//
// Pure: no window and no SDL calls, so every rule is tested without a display.

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/shared/pc_keyboard.h"
#include "platform/shared/pc_keys.h"

namespace platform::sdl {

// The table of keys is the PC keyboard's (pc_keyboard.h); SDL's scancodes
// are its USB usages.
using platform::KeyModifiers;

KeyModifiers ModifiersOf(std::uint16_t sdl_modifiers);

// The BIOS's report of a key from its table alone, as if it typed what it
// types on a US keyboard; empty for a key the BIOS does not report.
std::optional<KeyStroke> BiosKeyFor(SDL_Scancode key, KeyModifiers held);

// Pairs each key press with the text it typed, so that one press gives one
// BIOS key. SDL reports a press first and the text it typed right after; a
// press of a character key waits for that text, briefly, and is reported
// from the table when none comes (a dead key, a layout without text).
class KeyTranslator {
public:
    // How long a character key waits for its text.
    static constexpr std::int64_t TextWaitNs = 50'000'000;

    // A key went down (repeats too). layout_key is SDL's key code: the
    // character the user's layout puts on the key, unshifted.
    void KeyDown(SDL_Scancode key, SDL_Keycode layout_key, KeyModifiers held, std::int64_t now_ns);
    void KeyUp(SDL_Scancode key);
    // Text that SDL's text input delivered, as UTF-8.
    void Text(std::string_view utf8);
    // Ends a wait for text that has not come in time.
    void Tick(std::int64_t now_ns);
    // A key the host keeps for itself went down: what it might type is not a key.
    void HostKeyDown();

    // The keys ready for the BIOS buffer, oldest first; taking them empties the list.
    std::vector<KeyStroke> TakeStrokes();

private:
    void Resolve();
    void EmitText(char32_t code_point, bool paired);

    bool waiting_ = false;
    SDL_Scancode waiting_key_ = SDL_SCANCODE_UNKNOWN;
    SDL_Keycode waiting_layout_key_ = SDLK_UNKNOWN;
    KeyModifiers waiting_held_;
    std::int64_t waiting_since_ns_ = 0;
    // Text that belongs to a press already reported is not a key of its own.
    bool text_spent_ = false;
    std::vector<KeyStroke> strokes_;
};

}  // namespace platform::sdl
