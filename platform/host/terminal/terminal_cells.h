#pragma once
// The PC's text page as terminal cells, and the writer that brings the
// terminal from what it shows to what it should show with as few bytes as it
// can: only changed cells, colours only when they change. Pure: strings of
// escape sequences out, nothing written anywhere, so it can be tested.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port/video_state.h"

namespace platform::terminal {

// What a terminal's font can show: the common monospace fonts, or the Linux
// console's 512-glyph fonts.
enum class GlyphSet { Unicode, LinuxConsole };

// The glyph written for one the program wants, in that set.
char32_t ShownGlyph(char32_t glyph, GlyphSet set);

// What the terminal can show: the 16 ANSI colours in a palette like xterm's,
// the 16 in the VGA's own palette (the Linux console), the xterm 256, or any
// red-green-blue (terminal_colours.h says which a terminal gets).
enum class ColourDepth { Ansi16, Ansi16Vga, Indexed256, TrueColour };

// A terminal colour: a palette index (0 to 255), RgbColour with red, green
// and blue in bits 16 to 23, 8 to 15 and 0 to 7, or the terminal's default.
constexpr std::uint32_t RgbColour = 0x01000000;
constexpr std::uint32_t DefaultColour = 0x02000000;

struct Cell {
    char32_t glyph = ' ';  // 0: unknown, the terminal may show anything there
    std::uint32_t foreground = DefaultColour;
    std::uint32_t background = DefaultColour;
    bool blink = false;

    bool operator==(const Cell&) const = default;
};

struct CellGrid {
    int columns = 0;
    int rows = 0;
    std::vector<Cell> cells;

    void Resize(int new_columns, int new_rows, Cell fill);
    Cell& At(int column, int row) { return cells[static_cast<std::size_t>(row * columns + column)]; }
    const Cell& At(int column, int row) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
    // Writes text from a cell on, cut at the right edge.
    void Put(int column, int row, const std::string& ascii, Cell pen);
};

// The character a terminal shows for a code of the text page. With the
// program's own font loaded (program_font), codes DCh to FEh are its own
// symbols, the folder mark among them; otherwise they are code page 437's.
char32_t TerminalGlyph(std::uint8_t code, bool program_font);
// Whether the loaded font is not the standard one, so its glyphs at DCh to FEh are the program's.
bool ProgramFontLoaded(const VideoState& video);

// One of the 16 text colours (VGA order) as the terminal is told it.
std::uint32_t TextColour(int vga_colour, ColourDepth depth);

// The screen's text page drawn into the grid with its top-left cell at
// (left, top); cells that fall outside the grid are left out.
void DrawTextPage(const VideoState& video, ColourDepth depth, int left, int top, CellGrid& grid);

// The cursor as the text cell shows it: hidden when bit 5 of the start line
// is set or the start line lies below the end line; a block when it covers
// half the cell or more, else an underline.
enum class CursorShape { Hidden, Underline, Block };
CursorShape CursorShapeOf(const VideoState& video);

// Whether a window of this many cells shows the screen: a text screen
// needs 80 columns and its rows, a picture is scaled to any size.
bool ScreenFits(const VideoState& video, int columns, int rows);

// The one-line notice for a window that is too small for the screen.
std::string SmallWindowNotice(int columns_needed, int rows_needed, int columns, int rows);

// The final text screen as lines for the user's normal screen: the rows down
// to the last one that holds something (or the cursor), trailing blanks cut,
// colours kept where they are not the plain light grey on black, which
// becomes the terminal's own colours. Every line ends in CR LF.
std::string FarewellText(const VideoState& video, ColourDepth depth, GlyphSet set = GlyphSet::Unicode);

// Brings the terminal from what it shows to a wanted grid of the same size.
class CellWriter {
public:
    // Forgets everything: the next Update writes every cell.
    void Reset(int columns, int rows);
    void Forget() { Reset(shown_.columns, shown_.rows); }
    // Cells an image was drawn over: unknown from now on.
    void ForgetArea(int left, int top, int columns, int rows);
    void Update(const CellGrid& wanted, std::string& out);
    // Shows or hides the cursor and puts it at a cell.
    void PlaceCursor(CursorShape shape, int column, int row, bool shapes_supported, std::string& out);
    // Something else wrote to the terminal: the pen, cursor position and
    // visibility are no longer known.
    void ForgetPen();
    // Something else moved the terminal's cursor.
    void ForgetPosition() {
        at_column_ = -1;
        at_row_ = -1;
    }

    int columns() const { return shown_.columns; }
    int rows() const { return shown_.rows; }

    void set_glyphs(GlyphSet glyphs) { glyphs_ = glyphs; }

private:
    void MoveTo(int column, int row, std::string& out);
    void SetPen(const Cell& cell, std::string& out);

    CellGrid shown_;
    Cell pen_;
    bool pen_known_ = false;
    int at_column_ = -1;  // where the terminal's cursor is, -1 when not known
    int at_row_ = -1;
    int cursor_visible_ = -1;  // -1 unknown, 0 hidden, 1 shown
    CursorShape cursor_shape_ = CursorShape::Hidden;
    GlyphSet glyphs_ = GlyphSet::Unicode;
};

// Appends a code point as UTF-8 (the terminal's encoding).
void AppendGlyph(std::string& out, char32_t glyph);

}  // namespace platform::terminal
