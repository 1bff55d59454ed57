// The 80x28 text mode in the program's own font.

#include "platform/platform.h"
#include "textui/font/screen_font.h"
#include "textui/textui.h"

namespace textui {

namespace {
constexpr std::uint16_t GlyphsLoaded = 255;  // code 255 keeps the standard font's blank
constexpr std::uint8_t GlyphLines = 14;      // 400 scan lines / 14 = 28 rows
}  // namespace

void SetTextMode28() {
    platform::SetVideoMode(platform::ModeText80x25);
    platform::LoadUserFont(ScreenFont, GlyphsLoaded, 0, GlyphLines, 0);
}

}  // namespace textui
