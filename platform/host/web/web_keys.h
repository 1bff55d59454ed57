#pragma once
// The web page's keyboard: a browser's key event turned into the (scan
// code, character) pair a PC BIOS puts into its buffer, by the rules of the
// window host.
//
// The key's place comes from KeyboardEvent.code, which names the key by its
// position on a US keyboard whatever the layout, so scan codes are set 1 at
// the US positions. The character comes from KeyboardEvent.key, what the
// user's own layout typed; a character that a US keyboard has on another key
// gets that key's scan code, so letters, "." and "\" work on every layout.
// Shift, Caps Lock and Num Lock apply as the BIOS applies them; Alt and Ctrl
// combinations read as the BIOS's standard call reports them (Alt+A 1E00h,
// Ctrl+A 1E01h), and one it does not know is not reported at all. The grey
// cursor keys carry character E0h, as the enhanced call gives them.
//
// The keys and what the BIOS reports for them are the PC keyboard's table
// (pc_keyboard.h), shared with the window host: KeyboardEvent.code names
// the same USB usages as SDL's scancodes. Pure: no browser in sight, so
// every rule is tested natively.

#include <optional>
#include <string_view>

#include "platform/shared/pc_keyboard.h"
#include "platform/shared/pc_keys.h"

namespace platform::web {

// The modifiers of the event (getModifierState for the locks); AltGraph is
// what most layouts put on right Alt.
using platform::KeyModifiers;

struct KeyEvent {
    std::string_view code;  // KeyboardEvent.code: "KeyA", "ArrowUp", "Numpad7"
    std::string_view key;   // KeyboardEvent.key: "a", "\u00e9", "Enter", "Dead"
    KeyModifiers held;
};

// What the BIOS reports for the key, or nothing.
std::optional<KeyStroke> BiosKeyFor(const KeyEvent& event);

// Keys the page keeps for itself: F11 and Alt+Enter toggle fullscreen.
bool IsFullscreenKey(const KeyEvent& event);

}  // namespace platform::web
