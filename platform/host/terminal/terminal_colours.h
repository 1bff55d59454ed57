#pragma once
// Which colours a terminal takes and how the VGA's text colours are told in
// them. Pure apart from FindTerminfo, which looks for the compiled terminfo
// entry where ncurses would: so the choice can be tested on entries built in
// memory.
//
// The choice, first match wins: COLORTERM=truecolor or 24bit, or a terminfo
// entry with the RGB or Tc capability or 2^24 colours, is 24-bit colour; an
// entry with 256 colours or more is the xterm 256; with no entry at all a
// TERM that ends in -256color is the 256 and one that ends in -direct is
// 24-bit; everything else has the 16 ANSI colours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/terminal/terminal_cells.h"
#include "platform/shared/start_settings.h"

namespace platform::terminal {

// What a compiled terminfo entry says about colour.
struct TerminfoColours {
    int colours = -1;     // the "colors" number; -1 when the entry has none
    bool direct = false;  // the RGB or Tc extension: any red-green-blue
};

// The colour capabilities of a compiled terminfo entry, in either of ncurses'
// formats (16-bit or 32-bit numbers); empty when the bytes are no entry.
std::optional<TerminfoColours> ParseTerminfo(std::string_view compiled);

// The compiled entry for a terminal name, looked for where the settings say
// ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, read once at start) and in the
// system's folders; empty when there is none (or the name could leave those
// folders). Only a regular file of at most 64 KiB is read, and never waited for.
std::optional<std::string> FindTerminfo(const std::string& term, const StartSettings& settings);

// The depth the environment and the terminfo entry allow (see above).
// entry is what FindTerminfo gave for term.
ColourDepth ChooseColourDepth(const char* colour_term, const char* term, const std::optional<std::string>& entry);
ColourDepth ColourDepthOf(const StartSettings& settings);

// The foreground and background a text attribute gets. In the 16 ANSI
// colours of a palette like xterm's, where light grey is nearly white, a
// foreground that would fade into its background gets a stand-in of its own
// hue that keeps at least the VGA's contrast (up to 3:1); the same colour on
// itself stays the same.
struct CellColours {
    std::uint32_t foreground;
    std::uint32_t background;
};
CellColours TextColours(std::uint8_t attribute, ColourDepth depth);

// The contrast of two colours (0xRRGGBB) as the web's guidelines measure it:
// 1 for the same luminance, 21 for black and white.
double Contrast(std::uint32_t rgb_a, std::uint32_t rgb_b);
// The colour xterm shows by default for one of the 16 ANSI colours, and
// the VGA for one of its 16 text colours (0xRRGGBB).
std::uint32_t XtermDefaultColour(int ansi);
std::uint32_t VgaTextColour(int vga_colour);
// The nearest of the xterm 256 to a colour (0xRRGGBB), from the colour cube
// and the grey ramp (16 to 255): the first 16 are the user's to redefine.
std::uint8_t Nearest256(std::uint32_t rgb);

}  // namespace platform::terminal
