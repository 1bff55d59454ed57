// The screen font: the glyphs whose bytes are fixed, and the rules of its style that hold
// for whole ranges of codes (where capitals sit, that small capitals never descend, that
// the line pieces meet on the same scan lines and cut their corners).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "textui/font/screen_font.h"

namespace {

constexpr int Lines = 14;
using GlyphBytes = std::array<std::uint8_t, Lines>;

GlyphBytes GlyphOf(int code) {
    GlyphBytes glyph{};
    for (int line = 0; line < Lines; ++line) glyph[line] = textui::ScreenFont[code * Lines + line];
    return glyph;
}

bool Pixel(int code, int line, int column) { return (GlyphOf(code)[line] & (0x80 >> column)) != 0; }

// The glyph as pixel art, so that a failure shows what is drawn.
std::string Drawing(int code) {
    std::string art;
    for (std::uint8_t bits : GlyphOf(code)) {
        art += '\n';
        for (int column = 0; column < 8; ++column) art += (bits & (0x80 >> column)) ? '#' : '.';
    }
    return art;
}

std::string Hex(int code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

GlyphBytes Repeated(std::uint8_t bits) {
    GlyphBytes glyph;
    glyph.fill(bits);
    return glyph;
}

struct FixedGlyph {
    int code;
    const char* shape;
    GlyphBytes bytes;
};

const FixedGlyph FixedGlyphs[] = {
    {0x00, "empty", Repeated(0x00)},
    {0x20, "blank", Repeated(0x00)},
    {0x41, "capital A", {0x00, 0x00, 0x7C, 0xFE, 0xEE, 0xEE, 0xEE, 0xFE, 0xFE, 0xEE, 0xEE, 0xEE, 0x00, 0x00}},
    {0x61, "small capital A", {0x00, 0x00, 0x00, 0x00, 0x7C, 0xFE, 0xEE, 0xFE, 0xFE, 0xEE, 0xEE, 0xEE, 0x00, 0x00}},
    {0x30,
     "zero with a diagonal stroke",
     {0x00, 0x00, 0x7E, 0xFA, 0xF6, 0xEE, 0xEE, 0xEE, 0xEE, 0xDE, 0xBE, 0xFC, 0x00, 0x00}},
    {0x2E, "full stop", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x38, 0x38, 0x38, 0x00, 0x00}},
    {0xB1, "medium shade", {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}},
    {0xB3, "vertical line", Repeated(0x18)},
    {0xC4, "horizontal line", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xBA, "double vertical line", Repeated(0x36)},
    {0xCD,
     "double horizontal line",
     {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xDA,
     "top-left corner, cut",
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {0xBF,
     "top-right corner, cut",
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
    {0xC0,
     "bottom-left corner, cut",
     {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xD9,
     "bottom-right corner, cut",
     {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xDC,
     "left end of a framed bar",
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x80, 0xBF, 0xBF, 0x80, 0x80, 0xFF}},
    {0xDD,
     "right end of a framed bar",
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x01, 0xFD, 0xFD, 0x01, 0x01, 0xFF}},
    {0xF1, "small pixel marks", {0x00, 0x74, 0x84, 0x64, 0x14, 0xE7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xF4, "bar one pixel wide", Repeated(0x80)},
    {0xF5, "bar two pixels wide", Repeated(0xC0)},
    {0xF6, "bar three pixels wide", Repeated(0xE0)},
    {0xF7, "bar four pixels wide", Repeated(0xF0)},
    {0xF8, "bar five pixels wide", Repeated(0xF8)},
    {0xF9, "bar six pixels wide", Repeated(0xFC)},
    {0xFA, "bar seven pixels wide", Repeated(0xFE)},
    {0xFB, "full bar", Repeated(0xFF)},
    {0xFD, "thin frame", {0x00, 0x00, 0x00, 0x00, 0xFF, 0x81, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xFE, "folder", {0x00, 0x00, 0x00, 0x78, 0xCF, 0x81, 0x81, 0x81, 0x81, 0xFF, 0x00, 0x00, 0x00, 0x00}},
    {0xFF, "blank, never loaded", Repeated(0x00)},
};

TEST(ScreenFont, FixedGlyphsHaveTheirExactBytes) {
    for (const FixedGlyph& fixed : FixedGlyphs) {
        EXPECT_EQ(GlyphOf(fixed.code), fixed.bytes)
            << Hex(fixed.code) << " " << fixed.shape << ":" << Drawing(fixed.code);
    }
}

// Lines a glyph draws on, as a mask with bit N for scan line N.
unsigned LinesUsed(int code) {
    unsigned used = 0;
    for (int line = 0; line < Lines; ++line) {
        if (GlyphOf(code)[line] != 0) used |= 1u << line;
    }
    return used;
}

TEST(ScreenFont, CapitalsAndDigitsFillLinesTwoToEleven) {
    const unsigned inside = 0b00'1111'1111'1100;  // lines 2 to 11
    auto check = [&](int code) {
        const unsigned used = LinesUsed(code);
        EXPECT_EQ(used & ~inside, 0u) << Hex(code) << " draws on lines 0, 1, 12 or 13:" << Drawing(code);
        EXPECT_TRUE((used & (1u << 2)) && (used & (1u << 11)))
            << Hex(code) << " does not reach from line 2 to 11:" << Drawing(code);
    };
    for (int code = 'A'; code <= 'Z'; ++code) check(code);
    for (int code = '0'; code <= '9'; ++code) check(code);
}

TEST(ScreenFont, SmallCapitalsStayOnLinesFourToElevenWithoutDescenders) {
    const unsigned inside = 0b00'1111'1111'0000;  // lines 4 to 11
    for (int code = 'a'; code <= 'z'; ++code) {
        const unsigned used = LinesUsed(code);
        EXPECT_EQ(used & ~inside, 0u) << Hex(code) << " leaves lines 4 to 11:" << Drawing(code);
        EXPECT_TRUE((used & (1u << 4)) && (used & (1u << 11)))
            << Hex(code) << " does not reach from line 4 to 11:" << Drawing(code);
        EXPECT_NE(GlyphOf(code), GlyphOf(code - 0x20)) << Hex(code) << " is the capital, not a small capital";
    }
}

// Where a corner piece would bend: the pixel left out, and which way its horizontal and its
// vertical stroke leave the cell. The pixels next to it on both strokes are drawn, which makes
// the one-pixel diagonal step.
enum class Across { Left = -1, Right = 1 };
enum class Along { Up = -1, Down = 1 };
struct Bend {
    int code;
    int line;
    int column;
    Across horizontal;
    Along vertical;
};

const Bend Bends[] = {
    {0xB7, 7, 6, Across::Left, Along::Down},  {0xB8, 5, 4, Across::Left, Along::Down},
    {0xBB, 5, 6, Across::Left, Along::Down},  {0xBB, 7, 3, Across::Left, Along::Down},
    {0xBC, 7, 6, Across::Left, Along::Up},    {0xBC, 5, 3, Across::Left, Along::Up},
    {0xBD, 7, 6, Across::Left, Along::Up},    {0xBE, 7, 4, Across::Left, Along::Up},
    {0xBF, 7, 4, Across::Left, Along::Down},  {0xC0, 7, 3, Across::Right, Along::Up},
    {0xC8, 7, 2, Across::Right, Along::Up},   {0xC8, 5, 5, Across::Right, Along::Up},
    {0xC9, 5, 2, Across::Right, Along::Down}, {0xC9, 7, 5, Across::Right, Along::Down},
    {0xD3, 7, 2, Across::Right, Along::Up},   {0xD4, 7, 3, Across::Right, Along::Up},
    {0xD5, 5, 3, Across::Right, Along::Down}, {0xD6, 7, 2, Across::Right, Along::Down},
    {0xD9, 7, 4, Across::Left, Along::Up},    {0xDA, 7, 3, Across::Right, Along::Down},
};

TEST(ScreenFont, CornerPiecesLeaveOutTheOuterBend) {
    for (const Bend& bend : Bends) {
        const std::string where = Hex(bend.code) + " at line " + std::to_string(bend.line) + ", column " +
                                  std::to_string(bend.column) + ":" + Drawing(bend.code);
        const int beside = bend.column + static_cast<int>(bend.horizontal);
        const int below_or_above = bend.line + static_cast<int>(bend.vertical);
        EXPECT_FALSE(Pixel(bend.code, bend.line, bend.column)) << "bend drawn in " << where;
        EXPECT_TRUE(Pixel(bend.code, bend.line, beside)) << "horizontal stroke stops short in " << where;
        EXPECT_TRUE(Pixel(bend.code, below_or_above, bend.column)) << "vertical stroke stops short in " << where;
        // Both strokes run on to the edge of the cell, where the next piece takes them up.
        EXPECT_TRUE(Pixel(bend.code, bend.line, bend.horizontal == Across::Left ? 0 : 7)) << where;
        EXPECT_TRUE(Pixel(bend.code, bend.vertical == Along::Up ? 0 : Lines - 1, bend.column)) << where;
    }
}

TEST(ScreenFont, LinePiecesMeetTheirNeighboursOnTheSameLines) {
    // Single strokes run through columns 3 and 4 and on line 7, double ones through columns
    // 2, 3 and 5, 6 and on lines 5 and 7, so any two pieces side by side or one above the
    // other join without a step.
    for (int code = 0xB3; code <= 0xDA; ++code) {
        const GlyphBytes glyph = GlyphOf(code);
        for (int line : {0, Lines - 1}) {
            const std::uint8_t edge = glyph[line];
            EXPECT_TRUE(edge == 0x00 || edge == 0x18 || edge == 0x36)
                << Hex(code) << " meets the piece " << (line == 0 ? "above" : "below")
                << " off the lines:" << Drawing(code);
        }
        for (int column : {0, 7}) {
            unsigned lines = 0;
            for (int line = 0; line < Lines; ++line) {
                if (Pixel(code, line, column)) lines |= 1u << line;
            }
            EXPECT_TRUE(lines == 0 || lines == (1u << 7) || lines == ((1u << 5) | (1u << 7)))
                << Hex(code) << " meets the piece to the " << (column == 0 ? "left" : "right")
                << " off the lines:" << Drawing(code);
        }
    }
}

TEST(ScreenFont, ShapesOfItsOwnKeepTheirPlaces) {
    // 0xDF is the cut double corner 0xBB with one more pixel at the far left of lines 11 to 13.
    GlyphBytes corner_with_foot = GlyphOf(0xBB);
    for (int line = 11; line <= 13; ++line) corner_with_foot[line] |= 0x80;
    EXPECT_EQ(GlyphOf(0xDF), corner_with_foot) << Drawing(0xDF);

    // 0xDE: the two lines of a double stroke and a short stroke in the right half of line 10.
    const GlyphBytes lines_and_stroke = GlyphOf(0xDE);
    EXPECT_EQ(lines_and_stroke[5], 0xFF) << Drawing(0xDE);
    EXPECT_EQ(lines_and_stroke[7], 0xFF) << Drawing(0xDE);
    EXPECT_NE(lines_and_stroke[10] & 0x0F, 0) << Drawing(0xDE);
    EXPECT_EQ(lines_and_stroke[10] & 0xF0, 0) << Drawing(0xDE);
    EXPECT_EQ(LinesUsed(0xDE), (1u << 5) | (1u << 7) | (1u << 10)) << Drawing(0xDE);

    struct Placed {
        int code;
        int first_line;
        int last_line;
    };
    const Placed placed[] = {
        {0xE0, 6, 9}, {0xE1, 6, 9}, {0xEF, 2, 11}, {0xF0, 2, 11}, {0xF2, 1, 5}, {0xF3, 1, 5}, {0xFC, 2, 10},
    };
    for (const Placed& glyph : placed) {
        const unsigned inside = ((1u << (glyph.last_line + 1)) - 1) & ~((1u << glyph.first_line) - 1);
        const unsigned used = LinesUsed(glyph.code);
        EXPECT_EQ(used & ~inside, 0u) << Hex(glyph.code) << " leaves its lines:" << Drawing(glyph.code);
        EXPECT_NE(used & (1u << glyph.first_line), 0u) << Hex(glyph.code) << Drawing(glyph.code);
    }
}

}  // namespace
