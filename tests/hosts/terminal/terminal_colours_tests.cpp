// Which colours a terminal gets, from COLORTERM, TERM and its compiled
// terminfo entry, and the text colours in each: readable pairs in the 16
// colours of xterm's palette, the VGA's own on the Linux console, the
// nearest of the 256.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/host/terminal/terminal_colours.h"
#include "test_machine.h"

namespace {

using namespace platform::terminal;
using movarix_test::TempDir;

bool HaveTic() { return std::system("tic -V > /dev/null 2>&1") == 0; }

// Entries compiled by ncurses' own tic into a folder of their own.
class TerminfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTic()) GTEST_SKIP() << "tic is not installed";
        const std::string source = folder_.Write("entries.src",
                                                 "movarix-eight|eight colours,\n\tcolors#8, use=vt100,\n"
                                                 "movarix-many|256 colours,\n\tcolors#256, use=vt100,\n"
                                                 "movarix-rgb|RGB flag,\n\tcolors#256, RGB, use=vt100,\n"
                                                 "movarix-tc|Tc flag,\n\tcolors#8, Tc, use=vt100,\n"
                                                 "movarix-wide|2^24 colours,\n\tcolors#0x1000000, use=vt100,\n"
                                                 "movarix-liar-256color|eight whatever the name says,\n"
                                                 "\tcolors#8, use=vt100,\n");
        const std::string command =
            "TERMINFO='" + folder_.path() + "' tic -x -o '" + folder_.path() + "' '" + source + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The settings say where to look first, as TERMINFO would.
        settings_.terminfo = folder_.path();
    }
    std::string Entry(const std::string& name) {
        std::ifstream file(folder_.path() + "/m/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    TempDir folder_;
    platform::StartSettings settings_;
};

TEST_F(TerminfoTest, TheDepthComesFromColortermTheEntryAndThenTheName) {
    struct Case {
        const char* colour_term;
        const char* term;
        ColourDepth depth;
    };
    const Case cases[] = {
        {"", "movarix-eight", ColourDepth::Ansi16},
        {"", "movarix-many", ColourDepth::Indexed256},
        {"", "movarix-rgb", ColourDepth::TrueColour},
        {"", "movarix-tc", ColourDepth::TrueColour},
        {"", "movarix-wide", ColourDepth::TrueColour},
        {"truecolor", "movarix-eight", ColourDepth::TrueColour},
        {"24bit", "movarix-eight", ColourDepth::TrueColour},
        {"yes", "movarix-eight", ColourDepth::Ansi16},
        // The entry says more than the name.
        {"", "movarix-liar-256color", ColourDepth::Ansi16},
        // No entry: the name alone.
        {"", "movarix-missing-256color", ColourDepth::Indexed256},
        {"", "movarix-missing-direct", ColourDepth::TrueColour},
        {"", "movarix-missing", ColourDepth::Ansi16},
        {"", "", ColourDepth::Ansi16},
        // The Linux console's 16 are the VGA's own.
        {"", "linux", ColourDepth::Ansi16Vga},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseColourDepth(c.colour_term, c.term, FindTerminfo(c.term, settings_)), c.depth)
            << "COLORTERM=" << c.colour_term << " TERM=" << c.term;
    }
}

TEST_F(TerminfoTest, EntriesAreReadInBothFormatsAndAnyCutOffOneIsRefusedOrReadSafely) {
    const std::string wide = Entry("movarix-wide");
    const std::string rgb = Entry("movarix-rgb");
    ASSERT_FALSE(wide.empty());
    ASSERT_FALSE(rgb.empty());
    const auto wide_colours = ParseTerminfo(wide);
    ASSERT_TRUE(wide_colours);
    EXPECT_EQ(wide_colours->colours, 1 << 24) << "32-bit numbers";
    const auto rgb_colours = ParseTerminfo(rgb);
    ASSERT_TRUE(rgb_colours);
    EXPECT_EQ(rgb_colours->colours, 256) << "16-bit numbers";
    EXPECT_TRUE(rgb_colours->direct) << "the extended RGB flag";
    // Every cut of the entries: no read past the end (the sanitized build
    // watches), never more than the whole entry says.
    for (const std::string* entry : {&wide, &rgb}) {
        for (std::size_t size = 0; size < entry->size(); ++size) {
            const auto colours = ParseTerminfo(std::string_view(*entry).substr(0, size));
            if (colours && colours->direct) {
                EXPECT_EQ(entry, &rgb) << size;
            }
        }
    }
    EXPECT_FALSE(ParseTerminfo("not a terminfo entry at all"));
}

TEST_F(TerminfoTest, OnlyARegularFileInsideTheFoldersIsReadAndNothingIsWaitedFor) {
    // A pipe, a folder and a file too large stand where entries would be:
    // none is read, and the pipe is not waited for.
    ASSERT_EQ(mkfifo((folder_.path() + "/m/movarix-pipe").c_str(), 0600), 0);
    folder_.MakeDir("m/movarix-folder");
    folder_.Write("m/movarix-huge", std::string(70000, 'x'));
    const auto start = std::chrono::steady_clock::now();
    for (const char* name :
         {"movarix-pipe", "movarix-folder", "movarix-huge", "../m/movarix-many", "m/movarix-many", ".hidden", ""}) {
        EXPECT_FALSE(FindTerminfo(name, settings_)) << name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "nothing blocked";
    // A link is followed (the system's folders are full of them), and the
    // folders named by the first letter in hexadecimal count too.
    ASSERT_EQ(symlink((folder_.path() + "/m/movarix-many").c_str(), (folder_.path() + "/m/movarix-link").c_str()), 0);
    EXPECT_TRUE(FindTerminfo("movarix-link", settings_));
    folder_.Write("6d/movarix-hex", Entry("movarix-many"));
    const auto hex = FindTerminfo("movarix-hex", settings_);
    ASSERT_TRUE(hex);
    EXPECT_EQ(ParseTerminfo(*hex)->colours, 256);
}

TEST(TextColoursTest, TheProgramsPairsStayReadableInXtermsSixteenColours) {
    struct Case {
        std::uint8_t attribute;
        std::uint32_t foreground, background;  // ANSI colours
    };
    // White and light cyan cannot be lighter than xterm's light grey
    // (229,229,229): they become black and blue.
    const Case cases[] = {
        {0x7F, 0, 7}, {0x78, 8, 7}, {0x77, 7, 7}, {0x70, 0, 7},  {0x74, 1, 7},
        {0x7B, 4, 7}, {0x3F, 0, 6}, {0x3B, 4, 6}, {0x0F, 15, 0}, {0x07, 7, 0},
    };
    for (const Case& c : cases) {
        const CellColours colours = TextColours(c.attribute, ColourDepth::Ansi16);
        EXPECT_EQ(colours.foreground, c.foreground) << std::hex << int{c.attribute};
        EXPECT_EQ(colours.background, c.background) << std::hex << int{c.attribute};
    }
}

TEST(TextColoursTest, EveryPairKeepsTheVgasContrastUpToThreeToOneInEachDepth) {
    auto index256 = [](std::uint32_t index) -> std::uint32_t {
        if (index >= 232) return 0x010101 * (8 + 10 * (index - 232));
        auto level = [](std::uint32_t i) -> std::uint32_t { return i == 0 ? 0 : 55 + 40 * i; };
        const std::uint32_t cube = index - 16;
        return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
    };
    for (int attribute = 0; attribute < 0x80; ++attribute) {
        const auto a = static_cast<std::uint8_t>(attribute);
        const double vga = Contrast(VgaTextColour(a & 0x0F), VgaTextColour(a >> 4));
        const CellColours ansi = TextColours(a, ColourDepth::Ansi16);
        EXPECT_GE(Contrast(XtermDefaultColour(static_cast<int>(ansi.foreground)),
                           XtermDefaultColour(static_cast<int>(ansi.background))),
                  std::min(vga, 3.0) - 0.01)
            << std::hex << attribute;
        // The console's palette is the VGA's: its pairs are the VGA's own.
        const CellColours console = TextColours(a, ColourDepth::Ansi16Vga);
        EXPECT_EQ(console.foreground, TextColour(a & 0x0F, ColourDepth::Ansi16)) << std::hex << attribute;
        EXPECT_EQ(console.background, TextColour(a >> 4, ColourDepth::Ansi16)) << std::hex << attribute;
        // The 256 are near enough to the VGA's to keep its look.
        const CellColours indexed = TextColours(a, ColourDepth::Indexed256);
        ASSERT_GE(indexed.foreground, 16u);
        ASSERT_GE(indexed.background, 16u);
        const double contrast = Contrast(index256(indexed.foreground), index256(indexed.background));
        EXPECT_NEAR(contrast, vga, vga * 0.15) << std::hex << attribute;
    }
}

}  // namespace
