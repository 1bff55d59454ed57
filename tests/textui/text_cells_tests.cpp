#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_machine.h"
#include "textui/textui.h"

namespace {

using movarix_test::MachineTest;

struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
};

class TextCellsTest : public MachineTest {
protected:
    Cell At(int column, int row) {
        const std::uint8_t* page = machine().TextPage();
        const int offset = (row - 1) * 160 + (column - 1) * 2;
        return {page[offset], page[offset + 1]};
    }
    // The characters of a row from column first to last, as text.
    std::string Characters(int row, int first, int last) {
        std::string text;
        for (int column = first; column <= last; ++column) text += static_cast<char>(At(column, row).character);
        return text;
    }
    // Marks the whole page so that untouched cells can be told apart.
    void FillPage() {
        std::uint8_t* page = machine().TextPage();
        for (std::size_t at = 0; at < platform::TextPageBytes; at += 2) {
            page[at] = '#';
            page[at + 1] = 0x1E;
        }
    }
};

// The frames of width 6 and height 4 at column 2, row 2, cell by cell.
struct FrameCase {
    const char* name;
    void (*draw)(int, int, int, int);
    // Rows 2 to 5: left corner or edge, the four middle cells, right corner or edge.
    Cell expected[4][3];
};

const FrameCase kFrameCases[] = {
    {"sunken",
     &textui::DrawSunkenBox,
     {{{0xDA, 0x78}, {0xC4, 0x78}, {0xBF, 0x7F}},
      {{0xB3, 0x78}, {0x20, 0x7F}, {0xB3, 0x7F}},
      {{0xB3, 0x78}, {0x20, 0x7F}, {0xB3, 0x7F}},
      {{0xC0, 0x78}, {0xC4, 0x7F}, {0xD9, 0x7F}}}},
    {"raised",
     &textui::DrawRaisedBox,
     {{{0xDA, 0x7F}, {0xC4, 0x7F}, {0xBF, 0x78}},
      {{0xB3, 0x7F}, {0x20, 0x78}, {0xB3, 0x78}},
      {{0xB3, 0x7F}, {0x20, 0x78}, {0xB3, 0x78}},
      {{0xC0, 0x7F}, {0xC4, 0x78}, {0xD9, 0x78}}}},
};

TEST_F(TextCellsTest, FramesReadCellByCell) {
    for (const auto& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        FillPage();
        c.draw(2, 2, 6, 4);
        for (int row = 2; row <= 5; ++row) {
            for (int column = 2; column <= 7; ++column) {
                const Cell want = c.expected[row - 2][column == 2 ? 0 : column == 7 ? 2 : 1];
                const Cell got = At(column, row);
                EXPECT_EQ(got.character, want.character) << "column " << column << ", row " << row;
                EXPECT_EQ(got.attribute, want.attribute) << "column " << column << ", row " << row;
            }
        }
        // Nothing around the frame is touched.
        for (int column = 1; column <= 8; ++column) {
            EXPECT_EQ(At(column, 1).character, '#');
            EXPECT_EQ(At(column, 6).character, '#');
        }
        for (int row = 2; row <= 5; ++row) {
            EXPECT_EQ(At(1, row).character, '#');
            EXPECT_EQ(At(8, row).character, '#');
        }
    }
}

TEST_F(TextCellsTest, SmallestFramesHaveOnlyTheirEdges) {
    FillPage();
    textui::DrawRaisedBox(10, 10, 5, 2);  // height 2: top and bottom edges only
    EXPECT_EQ(Characters(10, 10, 14), "\xDA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(Characters(11, 10, 14), "\xC0\xC4\xC4\xC4\xD9");
    EXPECT_EQ(Characters(12, 10, 14), "#####");

    textui::DrawSunkenBox(20, 10, 2, 3);  // width 2: corners and vertical edges, no horizontal line
    EXPECT_EQ(Characters(10, 20, 21), "\xDA\xBF");
    EXPECT_EQ(Characters(11, 20, 21), "\xB3\xB3");
    EXPECT_EQ(Characters(12, 20, 21), "\xC0\xD9");
    EXPECT_EQ(At(22, 11).character, '#');
}

TEST_F(TextCellsTest, PutTextWritesConsecutiveCellsAndWrapsIntoTheNextRow) {
    FillPage();
    textui::PutText("", 5, 5, 0x70);
    EXPECT_EQ(At(5, 5).character, '#');

    textui::PutText("ABCDE", 78, 3, 0x74);
    EXPECT_EQ(Characters(3, 78, 80), "ABC");
    EXPECT_EQ(Characters(4, 1, 2), "DE");
    EXPECT_EQ(At(3, 4).character, '#');  // the terminating zero is not written
    EXPECT_EQ(At(78, 3).attribute, 0x74);
    EXPECT_EQ(At(2, 4).attribute, 0x74);
    EXPECT_EQ(At(77, 3).character, '#');
}

TEST_F(TextCellsTest, PutTextAtTheEndOfThePageStoresNothingBeyondIt) {
    // Offsets past the 32 KiB page go nowhere, as on the card.
    textui::PutText("XYZ", 64, 205, 0x70);  // the page's last cell, then two beyond it
    EXPECT_EQ(machine().TextPage()[platform::TextPageBytes - 2], 'X');
    EXPECT_EQ(machine().TextPage()[platform::TextPageBytes - 1], 0x70);
    textui::PutText("Q", 1, 0, 0x70);  // row 0 wraps to the top of the segment, far beyond the page
    EXPECT_EQ(machine().TextPage()[0], ' ');
}

TEST_F(TextCellsTest, PutCentredStartsAtColumnFortyLessHalfTheLength) {
    struct Case {
        std::string text;
        int first_column;
    };
    const Case cases[] = {
        {"0123456789", 35},
        {"0123456789A", 35},
        {"X", 40},
        {std::string(79, 'W'), 1},
        {"Use up and down to move,  enter to select and escape to exit", 10},
        {"Press drive letter to change drives and \\ to got to root", 12},
        {"Invalid frame ID number. (Is is really a FLC?)", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FillPage();
        textui::PutCentred(7, c.text.c_str(), 0x78);
        const int last = c.first_column + static_cast<int>(c.text.size()) - 1;
        EXPECT_EQ(Characters(7, c.first_column, last), c.text);
        EXPECT_EQ(At(c.first_column, 7).attribute, 0x78);
        if (c.first_column > 1) {
            EXPECT_EQ(At(c.first_column - 1, 7).character, '#');
        }
        if (last < 80) {
            EXPECT_EQ(At(last + 1, 7).character, '#');
        }
    }
    FillPage();
    textui::PutCentred(7, "", 0x78);
    EXPECT_EQ(Characters(7, 1, 80), std::string(80, '#'));
}

TEST_F(TextCellsTest, TitleBarIsARaisedFrameWithItsTextOnRowTwo) {
    FillPage();
    textui::DrawTitleBar("An oopsy has occurred... SORRY");
    EXPECT_EQ(At(2, 1).character, 0xDA);
    EXPECT_EQ(At(79, 3).character, 0xD9);
    EXPECT_EQ(At(1, 2).character, '#');
    EXPECT_EQ(At(80, 2).character, '#');
    EXPECT_EQ(Characters(2, 25, 54), "An oopsy has occurred... SORRY");
    EXPECT_EQ(At(25, 2).attribute, 0x70);
    EXPECT_EQ(At(24, 2).attribute, 0x78);  // the raised frame's interior
    EXPECT_EQ(At(24, 2).character, ' ');
}

TEST_F(TextCellsTest, DesktopFillsTwentyEightRowsAndDrawsItsTwoFrames) {
    FillPage();
    textui::DrawDesktop();
    for (int row = 1; row <= 3; ++row) {
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(At(column, row).character, ' ');
            ASSERT_EQ(At(column, row).attribute, 0x77);
        }
    }
    EXPECT_EQ(At(1, 28).attribute, 0x77);
    EXPECT_EQ(At(80, 28).attribute, 0x77);
    // Beyond the 2,240 cells the page is untouched.
    EXPECT_EQ(machine().TextPage()[4480], '#');
    // The sunken frame over columns 2 to 79, rows 4 to 28, and the raised one inside it.
    EXPECT_EQ(At(2, 4).character, 0xDA);
    EXPECT_EQ(At(2, 4).attribute, 0x78);
    EXPECT_EQ(At(79, 28).character, 0xD9);
    EXPECT_EQ(At(79, 28).attribute, 0x7F);
    EXPECT_EQ(At(4, 5).character, 0xDA);
    EXPECT_EQ(At(4, 5).attribute, 0x7F);
    EXPECT_EQ(At(77, 27).character, 0xD9);
    EXPECT_EQ(At(77, 27).attribute, 0x78);
    EXPECT_EQ(At(3, 10).attribute, 0x7F);   // between the frames: the sunken frame's interior
    EXPECT_EQ(At(40, 16).attribute, 0x78);  // inside the raised frame
    // The console's own output now uses the desktop colour.
    platform::ConsolePutChar('x');
    EXPECT_EQ(At(1, 1).attribute, 0x77);
}

TEST_F(TextCellsTest, PokeAndPeekReachTheTextPage) {
    textui::PokeByte(platform::SegmentText, 4321, 0xAB);
    EXPECT_EQ(machine().TextPage()[4321], 0xAB);
    EXPECT_EQ(textui::PeekByte(platform::SegmentText, 4321), 0xAB);
}

}  // namespace
