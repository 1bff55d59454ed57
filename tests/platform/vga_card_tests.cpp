// The VGA card on its own: the DAC's index and components, the input
// status with its retrace latch, and what a mode set and a font leave.

#include <gtest/gtest.h>

#include <vector>

#include "device_test_support.h"
#include "platform/pc/vga_card.h"
#include "platform/shared/vga_tables.h"

namespace {

using platform::VgaCard;

TEST(VgaCardTest, DacDataFillsRedGreenBlueAndMovesOnByItself) {
    // index is where the writing starts and entry where the looking starts. They differ in the row
    // that follows the wrap from colour 255 to colour 0.
    struct Case {
        const char* what;
        std::uint8_t index;
        std::vector<std::uint8_t> data;
        int entry;  // the first of the colours to look at
        std::vector<std::uint8_t> expected;
    };
    // Six bits are kept by dropping the upper two: 0xFF becomes 0x3F and 0x40 becomes 0, while
    // 0x3F stays.
    const Case cases[] = {
        {"one colour", 5, {10, 20, 30}, 5, {10, 20, 30}},
        {"the index moves on after blue", 5, {1, 2, 3, 4, 5, 6}, 5, {1, 2, 3, 4, 5, 6}},
        {"only six bits are kept", 0, {0xFF, 0x40, 0x3F}, 0, {0x3F, 0x00, 0x3F}},
        {"colour 255 is followed by colour 0", 255, {7, 8, 9, 10, 11, 12}, 255, {7, 8, 9}},
        {"colour 255 is followed by colour 0, which takes the rest", 255, {7, 8, 9, 10, 11, 12}, 0, {10, 11, 12}},
        {"a partial colour leaves the rest of it",
         9,
         {33},
         9,
         {33, platform::DefaultPalette()[28], platform::DefaultPalette()[29]}},
    };
    for (const Case& c : cases) {
        // A new card for each row brings the default palette back, which the row with a partial
        // colour needs for its two untouched bytes.
        VgaCard vga;
        vga.WriteDacIndex(c.index);
        vga.WriteDacData(c.data.data(), c.data.size());
        // The DAC is a flat array with three bytes a colour. Colour 9 starts at byte 27, so a lone
        // 33 lands there and bytes 28 and 29 keep their defaults.
        const std::vector<std::uint8_t> got(vga.Dac().begin() + c.entry * 3,
                                            vga.Dac().begin() + c.entry * 3 + static_cast<long>(c.expected.size()));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(VgaCardTest, AnIndexWriteStartsAgainAtRed) {
    VgaCard vga;
    const std::uint8_t red_green[] = {1, 2};
    vga.WriteDacIndex(3);
    // Two bytes leave the card waiting for blue. If the index write below did not go back to red,
    // 40 would land in byte 11 and 41 in byte 12, the red of colour 4, which the last check looks
    // at.
    vga.WriteDacData(red_green, 2);
    vga.WriteDacIndex(3);
    const std::uint8_t whole[] = {40, 41, 42};
    vga.WriteDacData(whole, 3);
    EXPECT_EQ(vga.Dac()[9], 40);
    EXPECT_EQ(vga.Dac()[10], 41);
    EXPECT_EQ(vga.Dac()[11], 42);
    EXPECT_EQ(vga.Dac()[12], platform::DefaultPalette()[12]) << "colour 4 is untouched";
}

TEST(VgaCardTest, InputStatusShowsTheRetraceAndALatchedOneOnce) {
    constexpr std::int64_t Period = platform::RetracePeriodNs;
    constexpr std::int64_t Active = platform::RetraceActiveNs;
    struct Step {
        const char* what;
        bool latch;
        std::int64_t at_ns;
        std::uint8_t status;
    };
    // The steps run in order on one card, since a latch set in one step has to be gone in the
    // next. A retrace covers the first Active nanoseconds of each period, so Active - 1 is still
    // inside and Active is already the picture.
    const Step steps[] = {
        {"in the retrace at power-on", false, 0, 0x08},
        {"its last moment", false, Active - 1, 0x08},
        {"the picture", false, Active, 0x00},
        {"the next retrace", false, 3 * Period + 10, 0x08},
        {"a latched retrace reads as begun in the picture", true, 3 * Period + Active + 5, 0x08},
        {"once", false, 3 * Period + Active + 6, 0x00},
    };
    VgaCard vga;
    for (const Step& step : steps) {
        if (step.latch) vga.LatchRetrace();
        EXPECT_EQ(vga.ReadInputStatus(step.at_ns), step.status) << step.what;
    }
    // The edge returned lies strictly after the given time: asked at Active, the end of the
    // retrace, it gives the start of the next one.
    EXPECT_EQ(VgaCard::NextRetraceEdgeNs(0), Active);
    EXPECT_EQ(VgaCard::NextRetraceEdgeNs(Active), Period);
    EXPECT_EQ(VgaCard::NextRetraceEdgeNs(Period - 1), Period);
}

TEST(VgaCardTest, AFontSetsTheRowsAndAModeSetPutsThemBack) {
    struct Case {
        std::uint8_t height;
        int rows;
    };
    // Room for 256 glyphs of 32 lines, the tallest case. They stay blank because only the height
    // is under test.
    std::uint8_t glyphs[32 * 256] = {};
    // The rows are 400 lines divided by the height, rounded down: 400 / 14 gives 28 and 400 / 32
    // gives 12. Height 4 would give 100 but stops at 50.
    for (const Case c : {Case{16, 25}, Case{14, 28}, Case{8, 50}, Case{4, 50}, Case{32, 12}}) {
        VgaCard vga;
        device_test::KeptTrace trace;
        vga.LoadUserFont(glyphs, 256, 0, c.height, 0, trace);
        EXPECT_EQ(vga.Rows(), c.rows) << int{c.height} << " lines a glyph";
        EXPECT_EQ(vga.State().char_height, c.height);
        vga.SetVideoMode(platform::ModeText80x25, trace);
        EXPECT_EQ(vga.Rows(), 25);
    }
    VgaCard graphics;
    device_test::KeptTrace trace;
    graphics.SetVideoMode(platform::ModeGraphics320x200, trace);
    graphics.LoadUserFont(glyphs, 256, 0, 8, 0, trace);
    EXPECT_EQ(graphics.Rows(), 25) << "no text font in mode 13h";
    // The font load adds no line to the trace; the mode set is all it holds.
    EXPECT_EQ(trace.lines, std::vector<std::string>{"mode 13"});
}

TEST(VgaCardTest, ModeSetClearsUnlessBitSevenSaysKeep) {
    device_test::KeptTrace trace;
    VgaCard vga;
    vga.SetVideoMode(platform::ModeGraphics320x200, trace);
    vga.DisplayMemory()[100] = 9;
    // Bit 7 is a request to keep the memory and no part of the mode number, so the 9 written above
    // must survive this call and fall to the next one.
    vga.SetVideoMode(platform::ModeGraphics320x200 | 0x80, trace);
    EXPECT_EQ(vga.DisplayMemory()[100], 9);
    vga.SetVideoMode(platform::ModeGraphics320x200, trace);
    EXPECT_EQ(vga.DisplayMemory()[100], 0);
    vga.SetVideoMode(0x12, trace);
    EXPECT_EQ(vga.Mode(), platform::ModeGraphics320x200) << "a mode the card does not have changes nothing";
}

}  // namespace
