#include "platform/host/terminal/terminal_cells.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/host/terminal/terminal_colours.h"
#include "platform/shared/cp437.h"
#include "platform/shared/standard_font.h"
#include "platform/shared/vga_tables.h"

namespace platform::terminal {

namespace {

// The program's own glyphs at DCh to FEh, by the Unicode symbol nearest to
// each shape that the common monospace fonts all have (DejaVu Sans Mono,
// Liberation Mono, Noto Sans Mono). Codes E2h to EEh keep the code page's
// letters.
constexpr char32_t ProgramGlyphFirst = 0xDC;
constexpr std::array<char32_t, 35> kProgramGlyphs = {
    0x2584,  // DC  left end of a framed bar in the lower half
    0x2584,  // DD  its right end
    0x2550,  // DE  two horizontal lines
    0x2557,  // DF  the double top-right corner
    0x25AB,  // E0  small square outline
    0x25E6,  // E1  small ring
    0x0393,  // E2  (code page 437)
    0x03C0,  // E3
    0x03A3,  // E4
    0x03C3,  // E5
    0x00B5,  // E6
    0x03C4,  // E7
    0x03A6,  // E8
    0x0398,  // E9
    0x03A9,  // EA
    0x03B4,  // EB
    0x221E,  // EC
    0x03C6,  // ED
    0x03B5,  // EE
    0x25A1,  // EF  dotted square outline: an outline
    0x25A1,  // F0  solid square outline
    0x02D9,  // F1  small marks at the top of the cell
    0x02D9,  // F2
    0x02D9,  // F3
    // Bars of one to eight pixels from the left: the eighths between a half
    // and a whole cell are missing from Liberation Mono, so up to four is
    // half a cell and more a whole one.
    0x258C,  // F4
    0x258C,  // F5
    0x258C,  // F6
    0x258C,  // F7
    0x2588,  // F8
    0x2588,  // F9
    0x2588,  // FA
    0x2588,  // FB
    0x25BA,  // FC  mark pointing right
    0x25A1,  // FD  thin frame
    0x25A0,  // FE  the folder
};

// The 16 VGA text colours among the ANSI ones: blue and red, cyan and
// yellow (brown) trade places.
constexpr std::array<std::uint8_t, 16> kAnsiOfVga = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

void AppendNumber(std::string& out, unsigned value) {
    char digits[12];
    const int length = std::snprintf(digits, sizeof digits, "%u", value);
    out.append(digits, static_cast<std::size_t>(length));
}

// SGR parameters for a colour; base 30 for foreground, 40 for background.
void AppendColour(std::string& out, std::uint32_t colour, unsigned base) {
    if (colour == DefaultColour) {
        AppendNumber(out, base + 9);
    } else if (colour & RgbColour) {
        AppendNumber(out, base + 8);
        out += ";2;";
        AppendNumber(out, (colour >> 16) & 0xFF);
        out += ';';
        AppendNumber(out, (colour >> 8) & 0xFF);
        out += ';';
        AppendNumber(out, colour & 0xFF);
    } else if (colour < 8) {
        AppendNumber(out, base + colour);
    } else if (colour < 16) {
        AppendNumber(out, base + 60 + colour - 8);
    } else {
        AppendNumber(out, base + 8);
        out += ";5;";
        AppendNumber(out, colour & 0xFF);
    }
}

// The Linux console's 512-glyph fonts lack the half blocks, most of the
// geometric shapes and the code page's pictures at 01h to 1Fh: each becomes
// the nearest character those fonts have.
constexpr std::pair<char32_t, char32_t> kConsoleStandIns[] = {
    {0x263A, 'o'},    {0x263B, 'o'},    {0x2665, 0x2666}, {0x2663, 0x2666}, {0x2660, 0x2666}, {0x25D8, 0x2588},
    {0x25CB, 'o'},    {0x25D9, 0x2588}, {0x2642, 'm'},    {0x2640, 'f'},    {0x266A, 'd'},    {0x266B, 'd'},
    {0x263C, '*'},    {0x25BA, '>'},    {0x25C4, '<'},    {0x2195, '|'},    {0x25AC, 0x25A0}, {0x21A8, '|'},
    {0x221F, 0x2514}, {0x2194, '-'},    {0x2302, '^'},    {0x2593, 0x2592}, {0x2584, 0x2588}, {0x258C, 0x2588},
    {0x2590, 0x2588}, {0x2580, 0x2588}, {0x25AB, 0x00B7}, {0x25E6, 0x00B0}, {0x25A1, 0x25A0},
};

bool BlankCell(std::uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

}  // namespace

void AppendGlyph(std::string& out, char32_t glyph) { AppendUtf8(out, glyph); }

char32_t ShownGlyph(char32_t glyph, GlyphSet set) {
    if (set != GlyphSet::LinuxConsole || glyph < 0x80) return glyph;
    for (const auto& [wanted, stand_in] : kConsoleStandIns) {
        if (glyph == wanted) return stand_in;
    }
    return glyph;
}

void CellGrid::Resize(int new_columns, int new_rows, Cell fill) {
    columns = std::max(new_columns, 0);
    rows = std::max(new_rows, 0);
    cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), fill);
}

void CellGrid::Put(int column, int row, const std::string& ascii, Cell pen) {
    if (row < 0 || row >= rows) return;
    for (char c : ascii) {
        if (column >= columns) break;
        if (column >= 0) {
            pen.glyph = static_cast<unsigned char>(c);
            At(column, row) = pen;
        }
        ++column;
    }
}

char32_t TerminalGlyph(std::uint8_t code, bool program_font) {
    // Blanks stay plain spaces: no-break space and NUL show as nothing anyway.
    if (BlankCell(code)) return ' ';
    if (program_font && code >= ProgramGlyphFirst && code < ProgramGlyphFirst + kProgramGlyphs.size()) {
        return kProgramGlyphs[code - ProgramGlyphFirst];
    }
    return Cp437ToUnicode[code];
}

bool ProgramFontLoaded(const VideoState& video) {
    if (video.font == nullptr) return false;
    if (video.char_height != 16) return true;
    for (std::size_t code = ProgramGlyphFirst; code < ProgramGlyphFirst + kProgramGlyphs.size(); ++code) {
        if (std::memcmp(video.font + code * 32, StandardFont8x16 + code * 16, 16) != 0) return true;
    }
    return false;
}

std::uint32_t TextColour(int vga_colour, ColourDepth depth) {
    const int index = vga_colour & 0x0F;
    switch (depth) {
        case ColourDepth::TrueColour:
            return RgbColour | VgaTextColour(index);
        case ColourDepth::Indexed256:
            return Nearest256(VgaTextColour(index));
        case ColourDepth::Ansi16:
        case ColourDepth::Ansi16Vga:
            break;
    }
    return kAnsiOfVga[static_cast<std::size_t>(index)];
}

void DrawTextPage(const VideoState& video, ColourDepth depth, int left, int top, CellGrid& grid) {
    const bool program_font = ProgramFontLoaded(video);
    for (int row = 0; row < video.rows; ++row) {
        const int y = top + row;
        if (y < 0 || y >= grid.rows) continue;
        for (int column = 0; column < 80; ++column) {
            const int x = left + column;
            if (x < 0 || x >= grid.columns) continue;
            const std::uint8_t code = video.text_page[(row * 80 + column) * 2];
            const std::uint8_t attribute = video.text_page[(row * 80 + column) * 2 + 1];
            Cell& cell = grid.At(x, y);
            cell.glyph = TerminalGlyph(code, program_font);
            const CellColours colours = TextColours(attribute, depth);
            cell.foreground = colours.foreground;
            cell.background = colours.background;
            cell.blink = (attribute & 0x80) != 0;
        }
    }
}

CursorShape CursorShapeOf(const VideoState& video) {
    if (video.CursorHidden()) return CursorShape::Hidden;
    int first = video.cursor_start & 0x1F;
    int last = video.cursor_end & 0x1F;
    int height = video.char_height > 0 ? video.char_height : 16;
    // The BIOS scales a cursor given for 8-line cells to the cell it has.
    if (height > 8 && first < 8 && last < 8) height = 8;
    if (first > last || first >= height) return CursorShape::Hidden;
    last = std::min(last, height - 1);
    return (last - first + 1) * 2 >= height ? CursorShape::Block : CursorShape::Underline;
}

bool ScreenFits(const VideoState& video, int columns, int rows) {
    return video.Graphics() || (columns >= 80 && rows >= video.rows);
}

std::string SmallWindowNotice(int columns_needed, int rows_needed, int columns, int rows) {
    char text[160];
    std::snprintf(text, sizeof text, "Please make this window at least %dx%d (it is %dx%d).", columns_needed,
                  rows_needed, columns, rows);
    return text;
}

std::string FarewellText(const VideoState& video, ColourDepth depth, GlyphSet set) {
    std::string out;
    if (video.Graphics() || video.text_page == nullptr) return out;
    const bool program_font = ProgramFontLoaded(video);
    auto code_at = [&](int row, int column) { return video.text_page[(row * 80 + column) * 2]; };
    auto attribute_at = [&](int row, int column) { return video.text_page[(row * 80 + column) * 2 + 1]; };
    // A blank cell still shows when its background is not black.
    auto visible = [&](int row, int column) {
        return !BlankCell(code_at(row, column)) || (attribute_at(row, column) & 0x70) != 0;
    };
    int last_row = -1;
    for (int row = 0; row < video.rows; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (visible(row, column)) last_row = row;
        }
    }
    // The cursor's line counts: the prompt comes back where DOS would put it.
    if (video.cursor_row > last_row && video.cursor_column > 0) last_row = std::min(video.cursor_row, video.rows - 1);
    for (int row = 0; row <= last_row; ++row) {
        int end = 80;
        while (end > 0 && !visible(row, end - 1)) --end;
        int pen = 0x07;
        for (int column = 0; column < end; ++column) {
            const int attribute = attribute_at(row, column) & 0x7F;
            if (attribute != pen) {
                out += "\x1b[0";
                if (attribute != 0x07) {
                    out += ';';
                    const CellColours colours = TextColours(static_cast<std::uint8_t>(attribute), depth);
                    AppendColour(out, colours.foreground, 30);
                    out += ';';
                    AppendColour(out, colours.background, 40);
                }
                out += 'm';
                pen = attribute;
            }
            AppendGlyph(out, ShownGlyph(TerminalGlyph(code_at(row, column), program_font), set));
        }
        if (pen != 0x07) out += "\x1b[0m";
        out += "\r\n";
    }
    return out;
}

void CellWriter::Reset(int columns, int rows) {
    Cell unknown;
    unknown.glyph = 0;
    shown_.Resize(columns, rows, unknown);
    ForgetPen();
}

void CellWriter::ForgetPen() {
    pen_known_ = false;
    at_column_ = -1;
    at_row_ = -1;
    cursor_visible_ = -1;
}

void CellWriter::ForgetArea(int left, int top, int columns, int rows) {
    Cell unknown;
    unknown.glyph = 0;
    for (int y = std::max(top, 0); y < std::min(top + rows, shown_.rows); ++y) {
        for (int x = std::max(left, 0); x < std::min(left + columns, shown_.columns); ++x) shown_.At(x, y) = unknown;
    }
}

void CellWriter::MoveTo(int column, int row, std::string& out) {
    if (column == at_column_ && row == at_row_) return;
    out += "\x1b[";
    AppendNumber(out, static_cast<unsigned>(row + 1));
    out += ';';
    AppendNumber(out, static_cast<unsigned>(column + 1));
    out += 'H';
    at_column_ = column;
    at_row_ = row;
}

void CellWriter::SetPen(const Cell& cell, std::string& out) {
    const bool same_colours = pen_known_ && pen_.foreground == cell.foreground && pen_.background == cell.background;
    if (same_colours && pen_.blink == cell.blink) return;
    out += "\x1b[";
    if (!pen_known_) {
        out += "0;";
        if (cell.blink) out += "5;";
    } else if (pen_.blink != cell.blink) {
        out += cell.blink ? "5;" : "25;";
    }
    if (!pen_known_ || pen_.foreground != cell.foreground) {
        AppendColour(out, cell.foreground, 30);
        out += ';';
    }
    if (!pen_known_ || pen_.background != cell.background) {
        AppendColour(out, cell.background, 40);
        out += ';';
    }
    out.back() = 'm';
    pen_ = cell;
    pen_known_ = true;
}

void CellWriter::Update(const CellGrid& wanted, std::string& out) {
    if (wanted.columns != shown_.columns || wanted.rows != shown_.rows) Reset(wanted.columns, wanted.rows);
    for (int row = 0; row < wanted.rows; ++row) {
        for (int column = 0; column < wanted.columns; ++column) {
            const Cell& cell = wanted.At(column, row);
            Cell& shown = shown_.At(column, row);
            if (cell == shown) continue;
            MoveTo(column, row, out);
            SetPen(cell, out);
            AppendGlyph(out, cell.glyph == 0 ? U' ' : ShownGlyph(cell.glyph, glyphs_));
            shown = cell;
            // Autowrap is off: at the last column the cursor stays put.
            at_column_ = column + 1 < wanted.columns ? column + 1 : -1;
        }
    }
}

void CellWriter::PlaceCursor(CursorShape shape, int column, int row, bool shapes_supported, std::string& out) {
    const bool visible =
        shape != CursorShape::Hidden && column >= 0 && row >= 0 && column < shown_.columns && row < shown_.rows;
    if (visible) {
        MoveTo(column, row, out);
        if (shapes_supported && shape != cursor_shape_) {
            // DECSCUSR: 1 a blinking block, 3 a blinking underline, as the VGA blinks it.
            out += shape == CursorShape::Block ? "\x1b[1 q" : "\x1b[3 q";
            cursor_shape_ = shape;
        }
    }
    if (cursor_visible_ != (visible ? 1 : 0)) {
        out += visible ? "\x1b[?25h" : "\x1b[?25l";
        cursor_visible_ = visible ? 1 : 0;
    }
}

}  // namespace platform::terminal
