// The text page as terminal cells, the cell writer, and where pictures go.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/host/terminal/terminal_cells.h"
#include "platform/host/terminal/terminal_picture.h"
#include "platform/platform.h"
#include "test_machine.h"

namespace {

using namespace platform;
using namespace platform::terminal;
using movarix_test::MachineTest;

// A terminal that understands what the cell writer says: cursor positions,
// colours, blink, cursor visibility and shape, UTF-8 characters. Anything
// else fails the test, so the writer cannot lean on more than this.
class ModelTerminal {
public:
    // Every cell starts as '?', a glyph that RandomGrid never picks, so a cell the writer fails to
    // send shows up as a mismatch instead of passing for a blank.
    ModelTerminal(int columns, int rows) {
        Cell garbage;
        garbage.glyph = U'?';
        grid.Resize(columns, rows, garbage);
    }

    // Consumes the bytes one escape sequence or one character at a time. Pen, position and cursor
    // state carry over from one call to the next, as on a real terminal, so a test can feed it
    // successive updates that hold only changes. A failed ASSERT ends this call alone; the calling
    // test runs on with the failure recorded.
    void Apply(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
                // A CSI sequence runs up to its first byte from 0x40 to 0x7E. For "\x1b[4;11H" Csi
                // gets the parameters "4;11" and the final byte 'H'.
                std::size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
                ASSERT_LT(end, bytes.size());
                Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
                continue;
            }
            char32_t glyph = byte;
            // The lead byte tells how many continuation bytes follow, and the shifted mask keeps
            // its payload bits: 0x1F, 0x0F or 0x07 for one, two or three. U+2502 comes as E2 94
            // 82: 0xE2 & 0x0F is 2, then (2 << 6) | 0x14 is 0x94, then (0x94 << 6) | 0x02 is
            // 0x2502.
            int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
            if (extra) glyph = byte & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) glyph = (glyph << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            i += static_cast<std::size_t>(extra) + 1;
            ASSERT_GE(byte, 0x20) << "no control bytes expected";
            ASSERT_TRUE(column >= 0 && column < grid.columns && row >= 0 && row < grid.rows);
            Cell cell = pen;
            cell.glyph = glyph;
            grid.At(column, row) = cell;
            // At the right edge the column stays put, so a further character overwrites the last
            // cell. A writer that counted on wrapping to the next row would leave the grid wrong.
            if (column + 1 < grid.columns) ++column;  // autowrap off
        }
    }

    CellGrid grid;
    // Colours and blink for the characters that follow; its glyph is replaced by the one being
    // written.
    Cell pen;
    int column = 0;
    int row = 0;
    bool cursor_visible = true;
    int cursor_style = 0;

private:
    // Reads one colour starting at p[k], with base 30 for foreground and 40 for background. It
    // leaves k on the last parameter it used, because the loop in Csi steps past that one itself.
    // Codes base to base + 7 give 0 to 7, and the bright ones give 8 to 15: 97 becomes 97 - 30 -
    // 60 + 8 = 15.
    static std::uint32_t Colour(const std::vector<int>& p, std::size_t& k, int base) {
        const int code = p[k];
        if (code == base + 9) return DefaultColour;
        if (code >= base && code < base + 8) return static_cast<std::uint32_t>(code - base);
        if (code >= base + 60 && code < base + 68) return static_cast<std::uint32_t>(code - base - 60 + 8);
        EXPECT_EQ(code, base + 8);
        if (p[k + 1] == 5) {
            k += 2;
            return static_cast<std::uint32_t>(p[k]);
        }
        EXPECT_EQ(p[k + 1], 2);
        // From the 38 or 48, four steps on is the blue term, with red and green just before it:
        // 38;2;170;85;0 gives RgbColour | 0xAA5500.
        k += 4;
        return RgbColour | static_cast<std::uint32_t>(p[k - 2] << 16 | p[k - 1] << 8 | p[k]);
    }

    void Csi(const std::string& parameters, char final_byte) {
        if (parameters == "?25" && (final_byte == 'h' || final_byte == 'l')) {
            cursor_visible = final_byte == 'h';
            return;
        }
        // The cursor shape sequence has a space before its 'q', which arrives here at the end of
        // the parameters; atoi stops at it, so "3 " reads as 3.
        if (final_byte == 'q') {
            cursor_style = std::atoi(parameters.c_str());
            return;
        }
        // Splits at the semicolons. An empty list still yields a single 0, so p[0] exists below
        // and a bare "\x1b[m" counts as a reset.
        std::vector<int> p;
        std::size_t start = 0;
        while (start <= parameters.size()) {
            const std::size_t end = std::min(parameters.find(';', start), parameters.size());
            p.push_back(std::atoi(parameters.substr(start, end - start).c_str()));
            start = end + 1;
        }
        if (final_byte == 'H') {
            // The sequence gives the row first and counts from 1; the grid counts from 0.
            row = p[0] - 1;
            column = p.size() > 1 ? p[1] - 1 : 0;
            return;
        }
        ASSERT_EQ(final_byte, 'm') << parameters;
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int code = p[k];
            if (code == 0) {
                pen = Cell{};
            } else if (code == 5 || code == 25) {
                pen.blink = code == 5;
            } else if ((code >= 30 && code <= 39) || (code >= 90 && code <= 97)) {
                pen.foreground = Colour(p, k, 30);
            } else {
                // Any code not matched above ends up here as well. Bold (1), for instance, is no
                // background code, so it fails the check for 48 in Colour.
                pen.background = Colour(p, k, 40);
            }
        }
    }
};

TEST(TerminalGlyphTest, CodePage437WithTheProgramsOwnSymbolsWhenItsFontIsLoaded) {
    struct Case {
        std::uint8_t code;
        bool program_font;
        char32_t glyph;
    };
    // Letters, line drawing and 0xFE keep their code page 437 glyph under either font. The
    // program's font gives other codes a new meaning: 0xFB, the root sign in code page 437, has to
    // come out as a full block. Codes 0x00 and 0xFF both come out as a space.
    const Case cases[] = {
        {0x41, false, U'A'}, {0x41, true, U'A'},  {0xB3, true, U'│'},  {0xC4, true, U'─'},  {0xDA, true, U'┌'},
        {0xB1, true, U'▒'},  {0xFE, false, U'■'}, {0xFE, true, U'■'},  {0xDC, false, U'▄'}, {0xFB, true, U'█'},
        {0xF4, true, U'▌'},  {0xF8, true, U'█'},  {0xE3, true, U'π'},  {0xE0, false, U'α'}, {0xFC, true, U'►'},
        {0xFF, false, U' '}, {0x00, true, U' '},  {0x01, false, U'☺'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalGlyph(c.code, c.program_font), c.glyph)
            << std::hex << int(c.code) << (c.program_font ? " program font" : " standard font");
    }
}

TEST_F(MachineTest, TheProgramsFontIsToldFromTheStandardOne) {
    EXPECT_FALSE(ProgramFontLoaded(machine().Video()));
    // 255 glyphs of 14 bytes, all blank: loading them is enough for the font to count as the
    // program's, and setting a text mode has to bring the standard one back.
    std::uint8_t glyphs[255 * 14] = {};
    LoadUserFont(glyphs, 255, 0, 14, 0);
    EXPECT_TRUE(ProgramFontLoaded(machine().Video()));
    SetVideoMode(ModeText80x25);
    EXPECT_FALSE(ProgramFontLoaded(machine().Video()));
}

TEST(TextColourTest, ExactVgaColoursInTrueColourTheNearestOfThe256AndTheirAnsiPlaces) {
    struct Case {
        int vga;
        std::uint32_t rgb;
        std::uint32_t ansi;
        std::uint32_t index256;  // from the cube and the grey ramp, never the user's 16
    };
    // VGA numbers have blue in bit 0 and red in bit 2, ANSI the other way round, so 1 maps to 4
    // and 6 to 3, while the bright bit stays. In the 256 colours, 0xAA5500 is nearest to cube
    // levels 3, 1, 0: 16 + 3 * 36 + 1 * 6 = 130. Grey 0xAA (170) is nearer to the ramp's 168,
    // index 248, than to the cube's 175.
    const Case cases[] = {
        {0, 0x000000, 0, 16},   {1, 0x0000AA, 4, 19},    {3, 0x00AAAA, 6, 37},    {4, 0xAA0000, 1, 124},
        {6, 0xAA5500, 3, 130},  {7, 0xAAAAAA, 7, 248},   {8, 0x555555, 8, 240},   {9, 0x5555FF, 12, 63},
        {11, 0x55FFFF, 14, 87}, {14, 0xFFFF55, 11, 227}, {15, 0xFFFFFF, 15, 231},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextColour(c.vga, ColourDepth::TrueColour), RgbColour | c.rgb) << c.vga;
        EXPECT_EQ(TextColour(c.vga, ColourDepth::Ansi16), c.ansi) << c.vga;
        EXPECT_EQ(TextColour(c.vga, ColourDepth::Ansi16Vga), c.ansi) << c.vga;
        EXPECT_EQ(TextColour(c.vga, ColourDepth::Indexed256), c.index256) << c.vga;
    }
}

TEST_F(MachineTest, TextPageCellsCarryCharacterColoursAndBlink) {
    std::uint8_t* page = TextPage();
    page[0] = 'M';
    page[1] = 0x1F;  // white on blue
    // Each cell is a character byte and then an attribute byte, 80 cells to a row. The attribute
    // holds the foreground in its low four bits, the background in the next three and blink in the
    // top one: 0xCE is blink, 4 and 14.
    page[(2 * 80 + 79) * 2] = 0xB1;
    page[(2 * 80 + 79) * 2 + 1] = 0xCE;  // blinking yellow on red
    CellGrid grid;
    // One cell larger than the page on every side. Drawn at 1, 1, the page's column 79 of row 2
    // lands at column 80 of row 3, and the outer cells must stay untouched.
    grid.Resize(82, 27, Cell{});
    DrawTextPage(machine().Video(), ColourDepth::TrueColour, 1, 1, grid);
    EXPECT_EQ(grid.At(0, 0), Cell{}) << "the border is left alone";
    const Cell& first = grid.At(1, 1);
    EXPECT_EQ(first.glyph, U'M');
    EXPECT_EQ(first.foreground, RgbColour | 0xFFFFFF);
    EXPECT_EQ(first.background, RgbColour | 0x0000AA);
    EXPECT_FALSE(first.blink);
    const Cell& shade = grid.At(80, 3);
    EXPECT_EQ(shade.glyph, U'▒');
    EXPECT_EQ(shade.foreground, RgbColour | 0xFFFF55);
    EXPECT_EQ(shade.background, RgbColour | 0xAA0000);
    EXPECT_TRUE(shade.blink);
    EXPECT_EQ(grid.At(1, 26), Cell{}) << "below the 25 rows nothing is drawn";
}

TEST(CursorShapeTest, FollowsTheBiosCursorType) {
    struct Case {
        std::uint8_t start, end;
        int char_height;
        CursorShape shape;
    };
    // Start and end are scan lines within the character. A range given for 8 lines has to be
    // judged by its place in the real height: 6 to 7 is the bottom quarter, an underline, even
    // when the character has 16 lines.
    const Case cases[] = {
        {0x06, 0x07, 16, CursorShape::Underline},  // the BIOS default, scaled from 8 lines
        {0x0E, 0x0F, 16, CursorShape::Underline},
        {0x0B, 0x0C, 14, CursorShape::Underline},
        {0x00, 0x07, 16, CursorShape::Block},  // all 8 lines, scaled
        {0x00, 0x0D, 14, CursorShape::Block},
        {0x04, 0x0F, 16, CursorShape::Block},
        {0x20, 0x07, 16, CursorShape::Hidden},  // bit 5: no cursor
        {0x26, 0x07, 16, CursorShape::Hidden},
        {0x08, 0x07, 16, CursorShape::Hidden},  // start below end: no cursor on a VGA
    };
    for (const Case& c : cases) {
        VideoState video;
        video.cursor_start = c.start;
        video.cursor_end = c.end;
        video.char_height = c.char_height;
        EXPECT_EQ(CursorShapeOf(video), c.shape) << std::hex << int(c.start) << "-" << int(c.end);
    }
}

CellGrid RandomGrid(std::mt19937& random, int columns, int rows, ColourDepth depth) {
    // The glyphs take one, two, three and four bytes in UTF-8, so each length the model terminal
    // decodes is put to use.
    static const char32_t glyphs[] = {U' ', U'A', U'z', U'│', U'▒', U'\U0001F5C0', U'é'};
    CellGrid grid;
    grid.Resize(columns, rows, Cell{});
    for (Cell& cell : grid.cells) {
        cell.glyph = glyphs[random() % 7];
        cell.foreground = TextColour(static_cast<int>(random() % 16), depth);
        cell.background = random() % 5 == 0 ? DefaultColour : TextColour(static_cast<int>(random() % 8), depth);
        // Stays within 16 to 255, the cube and the grey ramp, beyond the 16 places TextColour
        // gives for the Ansi depths.
        if (depth == ColourDepth::Indexed256 && random() % 3 == 0)
            cell.foreground = static_cast<std::uint32_t>(16 + random() % 240);
        cell.blink = random() % 7 == 0;
    }
    return grid;
}

TEST(CellWriterTest, WhatItWritesMakesTheTerminalShowTheGridInEveryColourDepth) {
    for (ColourDepth depth : {ColourDepth::Ansi16, ColourDepth::Indexed256, ColourDepth::TrueColour}) {
        // The fixed seed makes each run draw the same grids, so a failing round can be repeated.
        std::mt19937 random(7);
        ModelTerminal terminal(20, 6);
        CellWriter writer;
        writer.Reset(20, 6);
        CellGrid wanted = RandomGrid(random, 20, 6, depth);
        for (int round = 0; round < 30; ++round) {
            std::string out;
            // The writer and the terminal both keep their state through the rounds. If the
            // writer's idea of the screen, pen or position drifts from what the terminal holds, a
            // later round shows it.
            writer.Update(wanted, out);
            terminal.Apply(out);
            ASSERT_EQ(terminal.grid.cells, wanted.cells) << "round " << round;
            // Change a few cells, or now and then all of them.
            CellGrid next = RandomGrid(random, 20, 6, depth);
            // After rounds 4, 9, 14 and so on the whole grid is replaced. After the others at most
            // four cells change, fewer when an index is drawn twice or the new cell equals the
            // old.
            if (round % 5 != 4) {
                CellGrid mixed = wanted;
                for (int k = 0; k < 4; ++k) {
                    const std::size_t at = random() % mixed.cells.size();
                    mixed.cells[at] = next.cells[at];
                }
                next = mixed;
            }
            wanted = next;
        }
    }
}

TEST(CellWriterTest, OnlyChangedCellsAreWritten) {
    CellWriter writer;
    writer.Reset(80, 25);
    CellGrid grid;
    Cell plain;
    plain.foreground = 7;
    plain.background = 0;
    grid.Resize(80, 25, plain);
    std::string out;
    writer.Update(grid, out);
    EXPECT_GE(out.size(), 80u * 25u) << "the first picture writes every cell";

    out.clear();
    writer.Update(grid, out);
    EXPECT_EQ(out, "") << "nothing changed, nothing written";

    grid.At(10, 3).glyph = U'X';
    grid.At(11, 3).glyph = U'Y';
    out.clear();
    writer.Update(grid, out);
    // Row 3, column 10 is sent as 4;11. Writing X moves the cursor on to Y's cell, so no second
    // move is needed.
    EXPECT_EQ(out, "\x1b[4;11HXY") << "one move, then the two cells in the pen already set";

    // A blank cell with a new foreground looks the same, yet it counts as changed. Only the
    // foreground is sent, 0xAA5500 as 170;85;0, since the background in the pen still fits.
    grid.At(0, 24).foreground = RgbColour | 0xAA5500;
    out.clear();
    writer.Update(grid, out);
    EXPECT_EQ(out, "\x1b[25;1H\x1b[38;2;170;85;0m ");
}

TEST(CellWriterTest, TheCursorIsShownAndShapedOnlyWhenItChanges) {
    CellWriter writer;
    writer.Reset(80, 25);
    ModelTerminal terminal(80, 25);
    std::string out;
    writer.PlaceCursor(CursorShape::Underline, 5, 2, true, out);
    terminal.Apply(out);
    EXPECT_TRUE(terminal.cursor_visible);
    // Shape 3 is the underline and 1, further down, the block.
    EXPECT_EQ(terminal.cursor_style, 3);
    EXPECT_EQ(terminal.column, 5);
    EXPECT_EQ(terminal.row, 2);

    out.clear();
    writer.PlaceCursor(CursorShape::Underline, 5, 2, true, out);
    EXPECT_EQ(out, "");

    writer.PlaceCursor(CursorShape::Block, 6, 2, true, out);
    terminal.Apply(out);
    EXPECT_EQ(terminal.cursor_style, 1);

    out.clear();
    // Hiding sends nothing but the hide sequence: neither a move to 0, 0 nor a shape.
    writer.PlaceCursor(CursorShape::Hidden, 0, 0, true, out);
    EXPECT_EQ(out, "\x1b[?25l");

    out.clear();
    writer.PlaceCursor(CursorShape::Block, 1, 1, false, out);
    EXPECT_EQ(out.find(" q"), std::string::npos) << "no shapes where the terminal has none";
}

TEST_F(MachineTest, FarewellIsTheFinalScreensLinesInTheTerminalsOwnColours) {
    ConsoleTextMode3();
    ConsolePrint("Exiting Program Due to User Request\r\n");
    ConsolePrint("Bye bye, my friend.   \r\n");
    // Spaces at the end of a line and empty rows below the text are dropped. Text in the ordinary
    // attribute carries no colour sequence, even at TrueColour, so it takes the terminal's own
    // colours.
    EXPECT_EQ(FarewellText(machine().Video(), ColourDepth::TrueColour),
              "Exiting Program Due to User Request\r\nBye bye, my friend.\r\n");

    std::uint8_t* page = TextPage();
    page[(3 * 80) * 2] = 'X';
    // Foreground 15 and background 4 become 97 and 41. The empty row above the X is kept as a
    // blank line because text follows it, and the colours are reset before the line ends.
    page[(3 * 80) * 2 + 1] = 0x4F;  // white on red
    EXPECT_EQ(FarewellText(machine().Video(), ColourDepth::Ansi16),
              "Exiting Program Due to User Request\r\nBye bye, my friend.\r\n\r\n\x1b[0;97;41mX\x1b[0m\r\n");

    // In a graphics mode there are no lines of text to leave behind, so the result is empty.
    SetVideoMode(ModeGraphics320x200);
    EXPECT_EQ(FarewellText(machine().Video(), ColourDepth::Ansi16), "");
}

TEST(SmallWindowNoticeTest, SaysWhatIsNeededAndWhatThereIs) {
    // The needed size comes first, then the window's. Just the two sizes are checked, which leaves
    // the wording free to change.
    const std::string notice = SmallWindowNotice(80, 28, 70, 20);
    EXPECT_NE(notice.find("80x28"), std::string::npos) << notice;
    EXPECT_NE(notice.find("70x20"), std::string::npos) << notice;
}

TEST(FitPictureTest, TheLargestCentredFourToThreeBox) {
    struct Case {
        int columns, rows, cell_width, cell_height;
        GraphicsKind kind;
        PictureBox box;
    };
    // The 4:3 shape is measured in pixels, not cells. 24 rows of 20 pixels are 480 high, so 640
    // wide: 64 columns of 10, with (80 - 64) / 2 = 8 to the left. In 80x40 the width limits
    // instead: 800 pixels allow 600, or 30 rows, with 5 above. An odd remainder rounds down, (200
    // - 133) / 2 = 33. Sixel gives up the last row, except in a window of one row, which still
    // gets a picture. No columns give an all-zero box.
    const Case cases[] = {
        {80, 24, 10, 20, GraphicsKind::Symbols, {8, 0, 64, 24}},  // limited by the rows
        {80, 40, 10, 20, GraphicsKind::Symbols, {0, 5, 80, 30}},  // limited by the columns
        {200, 50, 10, 20, GraphicsKind::Kitty, {33, 0, 133, 50}},
        {80, 24, 8, 8, GraphicsKind::Symbols, {24, 0, 32, 24}},  // square cells
        {80, 25, 10, 20, GraphicsKind::Sixel, {8, 0, 64, 24}},   // sixel keeps off the last row
        {3, 1, 10, 20, GraphicsKind::Sixel, {0, 0, 3, 1}},
        {0, 24, 10, 20, GraphicsKind::Symbols, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PictureBox box = FitPicture(c.columns, c.rows, c.cell_width, c.cell_height, c.kind);
        EXPECT_EQ(box, c.box) << c.columns << "x" << c.rows << ": got " << box.left << "," << box.top << " "
                              << box.columns << "x" << box.rows;
    }
}

}  // namespace
