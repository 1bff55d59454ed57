// The real movarix program, run on the headless host with key scripts over
// fixture trees mapped as drives, its screens compared with golden ones.

#include <elf.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "test_machine.h"

namespace {

using e2e::Animation;
using e2e::ExpectGolden;
using e2e::RunMovarix;
using e2e::RunOptions;
using e2e::RunResult;
namespace fs = std::filesystem;

// C: holds folders of animations, broken files and a long folder; D: a
// second tree; E: is mapped to a folder that does not exist.
class MovarixTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        const std::string c = root_.path() + "/c";
        e2e::WriteFile(c + "/ANIMS/DEEP/WAVE.FLI", Animation(3, 7));
        e2e::WriteFile(c + "/ANIMS/ONE.FLI", Animation(1, 0));
        e2e::WriteFile(c + "/ANIMS/TWO.FLI", Animation(4, 3));
        e2e::WriteFile(c + "/ANIMS/a rather long name.fli", Animation(2, 5));
        e2e::WriteFile(c + "/BROKEN/FLC.FLI", Animation(2, 1, {.magic = 0xAF12, .speed = 5}));
        e2e::Bytes truncated = Animation(2, 2);
        truncated.resize(128 + 5);  // into the first frame's magic
        e2e::WriteFile(c + "/BROKEN/TRUNC.FLI", truncated);
        e2e::WriteFile(c + "/BROKEN/WIDE.FLI", Animation(1, 4, {.width = 640, .speed = 5}));
        for (int i = 1; i <= 20; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/LOTS/F%02d.FLI", i);
            e2e::WriteFile(c + name, Animation(1 + i % 3, i));
        }
        e2e::WriteFile(c + "/DEMO.FLI", Animation(2, 9));
        e2e::WriteFile(c + "/NOTES.TXT", {'h', 'i', '\n'});
        const std::string d = root_.path() + "/d";
        e2e::WriteFile(d + "/CLIPS/X.FLI", Animation(1, 11));
        e2e::WriteFile(d + "/CLIPS/Y.FLI", Animation(1, 12));
        e2e::WriteFile(d + "/Z.FLI", Animation(1, 13));
        drives_ = "C=" + c + ";D=" + d + ";E=" + root_.path() + "/not-there";
    }
    RunResult Movarix(const std::string& keys) {
        RunOptions options;
        options.keys = keys;
        options.drives = drives_;
        return Movarix(options);
    }
    RunResult Movarix(const RunOptions& options) {
        const std::string directory = root_.path() + "/run" + std::to_string(++runs_);
        fs::create_directories(directory);
        return RunMovarix(options, directory);
    }
    const std::string& root() const { return root_.path(); }

private:
    movarix_test::TempDir root_;
    std::string drives_;
    int runs_ = 0;
};

TEST_F(MovarixTest, TheFirstScreen) {
    // A key script is a list of words carried out from left to right: key names, snap=NAME to save
    // the screen under that name, and wait=SECONDS. It has to end by leaving the program, here
    // with esc, since a script that runs out gives status 3.
    const RunResult run = Movarix("snap=first esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectGolden(run, "first");
}

TEST_F(MovarixTest, MovingAndScrolling) {
    // LOTS holds "." and ".." and twenty files: 22 entries for a window of nine.
    const RunResult run = Movarix(
        "down down enter snap=lots "
        "down down down down down down down down down snap=scrolled "
        "pgdn snap=pagedown pgdn snap=pagedown2 pgdn snap=pagedown3 "
        "home snap=home end snap=end "
        "pgup snap=pageup pgup snap=pageup2 pgup snap=pageup3 "
        "up snap=up esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectGolden(run, {"lots", "scrolled", "pagedown", "pagedown2", "pagedown3", "home", "end", "pageup", "pageup2",
                       "pageup3", "up"});
}

TEST_F(MovarixTest, EnteringADirectoryAndBackWithPeriodAndToTheRootWithBackslash) {
    // In ANIMS the entries start with ".", ".." and DEEP, so each "down down enter" opens DEEP.
    // The jump to the root is made from two levels down with both backslash keys, and the last two
    // snapshots press backslash and period at the root itself, where there is no parent to go to.
    const RunResult run = Movarix(
        "enter snap=anims down down enter snap=deep "
        "period snap=parent "
        "down down enter backslash snap=root "
        "enter down down enter backslash102 snap=root102 "
        "down backslash snap=rootagain down period snap=rootperiod esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectGolden(run, {"anims", "deep", "parent", "root", "root102", "rootagain", "rootperiod"});
}

TEST_F(MovarixTest, ChoosingAndPlayingAFileReturnsToTheBrowserOnTheSameEntry) {
    const RunResult run = Movarix("enter down down down enter wait=1 snap=playing wait=0.5 space snap=back esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    // A single frame: whenever the snapshot is taken, it shows that picture.
    const e2e::Picture picture = e2e::Bands(0);
    const std::string shown = e2e::GraphicsPixels(run, "playing");
    ASSERT_EQ(shown.size(), picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), reinterpret_cast<const std::uint8_t*>(shown.data())));
    const std::string dac = e2e::Slurp(run.snapshots + "/playing.pal");
    const e2e::Palette palette = e2e::RainbowPalette();
    ASSERT_EQ(dac.size(), palette.size());
    EXPECT_TRUE(std::equal(palette.begin(), palette.begin() + 48, reinterpret_cast<const std::uint8_t*>(dac.data())));
    ExpectGolden(run, "back");
}

TEST_F(MovarixTest, AFileThatFailsIsReportedInADialog) {
    // BROKEN lists ".", "..", FLC.FLI, TRUNC.FLI and WIDE.FLI. Two downs reach the first of the
    // files, and two more from there reach WIDE.FLI, which works only if the browser comes back on
    // FLC.FLI. The first dialog is answered with space, the second with down.
    const RunResult run = Movarix(
        "down enter down down enter snap=flc space snap=afterflc "
        "down down enter snap=wide down snap=afterwide esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectGolden(run, {"flc", "afterflc", "wide", "afterwide"});
}

TEST_F(MovarixTest, ATruncatedFileIsReportedInADialog) {
    // The first playback of the run: no earlier file has left a frame header behind.
    const RunResult run = Movarix("down enter down down down enter wait=0.5 snap=truncated space snap=after esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectGolden(run, {"truncated", "after"});
}

TEST_F(MovarixTest, ADriveThatIsNotReadyIsReportedAndTheBrowserStays) {
    // The key e asks for drive E:, whose folder is missing. The snapshot before it is taken inside
    // ANIMS, so a browser that fell back to the root would be noticed.
    const RunResult run = Movarix("enter snap=before e snap=notready space snap=after esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectGolden(run, {"notready", "after"});
    // The dialog has to put back what it covered, characters and colours alike, so the text and
    // the attributes are each compared with the snapshot from before it.
    EXPECT_EQ(e2e::Slurp(run.snapshots + "/after.txt"), e2e::Slurp(run.snapshots + "/before.txt"));
    EXPECT_EQ(e2e::Slurp(run.snapshots + "/after.attr"), e2e::Slurp(run.snapshots + "/before.attr"));
}

// Whether every pixel of a rectangle of an RGB PNG has one colour.
bool PngAreaIs(const std::string& path, int x0, int y0, int width, int height, std::uint8_t grey) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set between the two libpng calls because it decides both the conversion and
    // the result of PNG_IMAGE_SIZE: three bytes a pixel, whatever the file itself holds.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for rows packed without padding, which the index (y * width + x) * 3
    // below relies on.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    for (int y = y0; y < y0 + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            const std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
            if (pixel[0] != grey || pixel[1] != grey || pixel[2] != grey) return false;
        }
    }
    return true;
}

TEST_F(MovarixTest, EscapeEndsWithTheFarewellAndItsCursor) {
    const RunResult run = Movarix("down esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    // Only the start's warning about E:, whose folder is not there.
    EXPECT_EQ(run.errors, "movarix: MOVARIX_DRIVES: the folder " + root() +
                              "/not-there of E: does not exist, so E: is not ready\n");
    ExpectGolden(run, "exit");
    // The cursor of scan lines 4 to 5 at the start of row 3: on a 16-line cell
    // the BIOS draws it over lines 8 to 11, nine dots wide, in light grey.
    const std::string png = run.snapshots + "/exit.png";
    EXPECT_TRUE(PngAreaIs(png, 0, 2 * 16 + 8, 9, 4, 0xAA));
    EXPECT_TRUE(PngAreaIs(png, 0, 2 * 16, 9, 8, 0x00));
    EXPECT_TRUE(PngAreaIs(png, 0, 2 * 16 + 12, 9, 4, 0x00));
    EXPECT_TRUE(PngAreaIs(png, 9, 2 * 16, 720 - 9, 16, 0x00));
}

TEST_F(MovarixTest, TheNextBrowserCallOpensOnTheRememberedDriveAndDirectory) {
    // On D:, enter opens CLIPS, and three downs pass ".." and X.FLI to play Y.FLI. The up that
    // follows reaches X.FLI only if the browser has come back in D:\CLIPS on Y.FLI. The key c then
    // changes back to the first drive.
    const RunResult run = Movarix(
        "d snap=drived enter down down down enter wait=1 space snap=remembered "
        "up enter wait=1 space snap=rememberedagain c snap=driveC esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectGolden(run, {"drived", "remembered", "rememberedagain", "driveC"});
}

TEST_F(MovarixTest, AScriptThatRunsDryEndsTheRunWithStatusThree) {
    // There is no esc here, so the program asks for another key after the script has ended. Status
    // 3 keeps this apart from a normal end, which is 0, and from a refused command line, which is
    // 2.
    const RunResult run = Movarix("down");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.errors.find("key script exhausted"), std::string::npos) << run.errors;
}

TEST_F(MovarixTest, AnOldProcessorIsOnlyAWarning) {
    RunOptions options;
    options.keys = "snap=first esc";
    options.drives = "C=" + root() + "/c";
    options.processor = "8086";
    const RunResult run = Movarix(options);
    EXPECT_EQ(run.status, 0) << run.errors;
    // The compared bytes are a space and the first two of the three UTF-8 bytes of a box-drawing
    // character between U+2500 and U+253F. The third byte, which picks the exact shape, is left
    // open.
    EXPECT_EQ(e2e::Slurp(run.snapshots + "/first.txt").substr(0, 3), " \xE2\x94");  // the title bar's frame
}

// The file offset of the first byte of a function of the program, found
// with binutils' nm and the program headers.
std::size_t FunctionOffset(const std::string& program, const std::string& name) {
    // With -C nm prints demangled names with their parameter lists, so a function's name is
    // followed by a bracket. Searching for " name(" therefore passes over longer names that merely
    // begin or end the same way.
    std::FILE* listing = popen(("nm -C --defined-only '" + program + "'").c_str(), "r");
    if (listing == nullptr) return 0;
    char line[4096];
    std::uint64_t address = 0;
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        // The line starts with the address in hexadecimal, and strtoull stops at the space after
        // it. If several lines match, the last one counts; if none does, the address stays 0.
        if (std::strstr(line, (" " + name + "(").c_str()) != nullptr) address = std::strtoull(line, nullptr, 16);
    }
    pclose(listing);
    const std::string bytes = e2e::Slurp(program);
    Elf64_Ehdr header;
    // The headers are copied out with memcpy because the string's bytes need not be aligned for
    // the ELF structures.
    std::memcpy(&header, bytes.data(), sizeof header);
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // A symbol's address is where the byte is loaded, not where it lies in the file. In a
        // segment loaded at 2000h from file offset 1000h, address 2345h is file offset 1345h. The
        // bound is p_filesz, not the size in memory, because bytes beyond it have no place in the
        // file.
        if (segment.p_type == PT_LOAD && segment.p_vaddr <= address && address < segment.p_vaddr + segment.p_filesz) {
            return static_cast<std::size_t>(address - segment.p_vaddr + segment.p_offset);
        }
    }
    return 0;
}

// The program checks its own file at start: a copy with a byte of code or
// data changed, or never sealed, does not start; what packagers do to a
// program (strip it, split its debugging information off) leaves it whole.
TEST_F(MovarixTest, AnAlteredProgramFileDoesNotStartAStrippedOneDoes) {
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
        int status;
        const char* sentence;  // on standard error, or null for none
    };
    const Case cases[] = {
        {"one byte of code changed",
         [](const std::string& path) {
             // A function that start-up does not run, so the program gets as far as its check.
             const std::size_t at = FunctionOffset(path, "shell::ShowPlayFailure");
             ASSERT_GT(at, 0u);
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekg(static_cast<std::streamoff>(at + 4));
             const char old_byte = static_cast<char>(file.get());
             file.seekp(static_cast<std::streamoff>(at + 4));
             file.put(static_cast<char>(old_byte ^ 0x01));
         },
         1, "does not match its seal"},
        {"one byte of the title changed",
         [](const std::string& path) {
             std::string bytes = e2e::Slurp(path);
             const std::size_t at = bytes.find("By Quorvane");
             ASSERT_NE(at, std::string::npos);
             bytes[at] = 'b';
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         },
         1, "does not match its seal"},
        {"stripped", [](const std::string& path) { ASSERT_EQ(std::system(("strip '" + path + "'").c_str()), 0); }, 0,
         nullptr},
        {"debugging information split off",
         [](const std::string& path) {
             ASSERT_EQ(std::system(("objcopy --only-keep-debug '" + path + "' '" + path + ".debug'").c_str()), 0);
             ASSERT_EQ(
                 std::system(("objcopy --strip-debug --add-gnu-debuglink='" + path + ".debug' '" + path + "'").c_str()),
                 0);
         },
         0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string copy = root() + "/movarix-copy";
        fs::copy_file(MOVARIX_BINARY, copy, fs::copy_options::overwrite_existing);
        c.change(copy);
        RunOptions options;
        options.keys = "snap=first esc";
        options.drives = "C=" + root() + "/c";
        options.program = copy;
        const RunResult run = Movarix(options);
        EXPECT_EQ(run.status, c.status) << run.errors;
        if (c.sentence == nullptr) {
            EXPECT_EQ(run.errors, "");
            EXPECT_TRUE(fs::exists(run.snapshots + "/first.txt")) << "the browser was shown";
            continue;
        }
        EXPECT_NE(run.errors.find(c.sentence), std::string::npos) << run.errors;
        // Nothing was drawn: the screen is the one the machine powered on with.
        std::string blank;
        for (int row = 0; row < 25; ++row) blank += std::string(80, ' ') + "\n";
        EXPECT_EQ(e2e::Slurp(run.snapshots + "/exit.txt"), blank);
    }
}

// Every bundled sample plays with the real player and shows a picture; the
// samples are what the generator makes.
TEST(BundledSamplesTest, EverySamplePlays) {
    struct Case {
        const char* keys;  // from the samples' root: MORE, COPYBLK, PLASMA, SHAPES, SMALL
        const char* name;
        bool quarter;  // a 160x100 animation draws only the top-left quarter
    };
    // The samples' root has no "." or "..", so one down from MORE is COPYBLK.FLI. Inside MORE
    // those two entries come first, and RIPPLE.FLI is two downs away. A sample added in between
    // shifts the key counts of those after it.
    const Case cases[] = {
        {"down enter", "COPYBLK.FLI", false},
        {"down down enter", "PLASMA.FLI", false},
        {"down down down enter", "SHAPES.FLI", false},
        {"down down down down enter", "SMALL.FLI", true},
        {"enter down down enter", "MORE\\RIPPLE.FLI", false},
        {"enter down down down enter", "MORE\\STARS.FLI", false},
    };
    movarix_test::TempDir directory;
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.keys = std::string(c.keys) + " wait=1.5 snap=playing space esc";
        options.drives = std::string("C=") + MOVARIX_SAMPLES;
        const std::string run_directory = directory.path() + "/run" + std::to_string(++runs);
        fs::create_directories(run_directory);
        const RunResult run = RunMovarix(options, run_directory);
        EXPECT_EQ(run.status, 0) << run.errors;
        const std::string pixels = e2e::GraphicsPixels(run, "playing");
        // 64000 is 320 times 200, one byte a pixel. The loop below indexes that many bytes, so the
        // size is asserted and not merely expected.
        ASSERT_EQ(pixels.size(), 64000u) << "no picture while it played";
        int lit = 0, lit_outside_quarter = 0;
        for (int at = 0; at < 64000; ++at) {
            if (pixels[at] == 0) continue;
            ++lit;
            // The remainder by 320 is the column and the quotient the row. Offset 32160 is column
            // 160 of row 100, the first pixel past the quarter in both directions.
            if (at % 320 >= 160 || at / 320 >= 100) ++lit_outside_quarter;
        }
        EXPECT_GT(lit, 50);
        if (c.quarter) {
            EXPECT_EQ(lit_outside_quarter, 0);
        }
    }
}

TEST(BundledSamplesTest, TheSamplesAreWhatTheGeneratorMakes) {
    movarix_test::TempDir directory;
    const std::string out = directory.path() + "/samples";
    const std::string command = std::string(SAMPLEGEN_BINARY) + " " + out + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name :
         {"SHAPES.FLI", "PLASMA.FLI", "COPYBLK.FLI", "SMALL.FLI", "MORE/STARS.FLI", "MORE/RIPPLE.FLI"}) {
        SCOPED_TRACE(name);
        const std::string made = e2e::Slurp(out + "/" + name);
        // Two empty strings would compare equal below, so a file the generator failed to write has
        // to be caught here.
        EXPECT_FALSE(made.empty());
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both binary
        // files.
        EXPECT_TRUE(made == e2e::Slurp(std::string(MOVARIX_SAMPLES) + "/" + name))
            << "samples/ is out of date: run \"ninja samples\" and commit the result";
    }
}

// What stands at a sample's name is replaced by a new file or refused, never
// written through or waited on; a refusal names the file and its reason.
TEST(BundledSamplesTest, TheGeneratorNeitherWritesThroughNorWaitsOnWhatStandsAtAName) {
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"a link to someone's file",
         [](const std::string& name) { fs::create_symlink(fs::path(name).parent_path() / "precious", name); },
         "it is a symbolic link, left as it is"},
        {"a named pipe without a reader", [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); },
         "it is not a plain file"},
        {"a folder", [](const std::string& name) { fs::create_directory(name); }, "it is not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        movarix_test::TempDir directory;
        const std::string precious = directory.Write("precious", "keep me");
        c.plant(directory.path() + "/SHAPES.FLI");
        const std::string errors = directory.path() + "/errors";
        const std::string command =
            "timeout 60 " + std::string(SAMPLEGEN_BINARY) + " " + directory.path() + " > /dev/null 2> " + errors;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "124 is a generator that waited";
        EXPECT_EQ(e2e::Slurp(errors),
                  "samplegen: cannot write " + directory.path() + "/SHAPES.FLI: " + c.reason + ".\n");
        EXPECT_EQ(e2e::Slurp(precious), "keep me");
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The command line: movarix FILE plays it at once and then browses its
// folder on it; movarix DIR browses that folder; a bad one ends before any
// screen.

class CommandLineTest : public MovarixTest {
protected:
    RunResult MovarixWith(std::vector<std::string> arguments, const std::string& keys) {
        RunOptions options;
        options.keys = keys;
        // E: is left out on purpose of the mapping, so no warning about it mixes with the messages
        // on standard error that these tests compare in full.
        options.drives = "C=" + root() + "/c;D=" + root() + "/d";
        options.arguments = std::move(arguments);
        return Movarix(options);
    }
};

// The name on the highlighted row of the browser's list, or empty.
std::string HighlightedName(const RunResult& run, const std::string& snapshot) {
    const e2e::TextScreen screen = e2e::ReadScreen(run.snapshots, snapshot);
    // Rows 7 to 15, counted from 0, are the nine lines of the list window.
    for (std::size_t row = 7; row < 16 && row < screen.attributes.size(); ++row) {
        // An attribute row holds two hexadecimal digits for each cell, so column 23 starts at
        // character 46. 3F is bright white on cyan, the colours of the highlight.
        if (screen.attributes[row].substr(2 * 23, 2) != "3F") continue;
        // The snapshot is UTF-8: take the characters of columns 25 to 36 one code point at a time.
        std::vector<std::string> cells;
        for (const char c : screen.text[row]) {
            // UTF-8 continuation bytes have the form 10xxxxxx and join the cell before them. The
            // frame's vertical line, the bytes E2 94 82, thus becomes one cell, and the column
            // numbers below stay right.
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !cells.empty()) {
                cells.back() += c;
            } else {
                cells.emplace_back(1, c);
            }
        }
        std::string name;
        for (std::size_t column = 24; column < 36 && column < cells.size(); ++column) name += cells[column];
        // Twelve columns hold a full DOS name, 8 + 1 + 3, and shorter ones are padded with blanks.
        // On an all-blank field find_last_not_of gives npos, which plus one wraps to 0 and yields
        // an empty name.
        return name.substr(0, name.find_last_not_of(' ') + 1);
    }
    return "";
}

TEST_F(CommandLineTest, AFilePlaysAtOnceAndTheBrowserComesBackOnIt) {
    const RunResult run =
        MovarixWith({root() + "/c/ANIMS/ONE.FLI"}, "wait=0.5 snap=playing wait=0.5 space snap=back esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    // The file's first (and only) frame is on the screen before any key.
    const e2e::Picture picture = e2e::Bands(0);
    const std::string shown = e2e::GraphicsPixels(run, "playing");
    ASSERT_EQ(shown.size(), picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), reinterpret_cast<const std::uint8_t*>(shown.data())));
    ExpectGolden(run, "back");
    EXPECT_EQ(HighlightedName(run, "back"), "ONE.FLI");
}

TEST_F(CommandLineTest, AFileIsFoundUnderItsDosNameAndByARelativePath) {
    struct Case {
        std::string path;
        const char* highlighted;
        const char* path_line;
    };
    const Case cases[] = {
        {root() + "/c/ANIMS/a rather long name.fli", "ARATHE~1.FLI", "C:\\ANIMS"},
        {"../c/ANIMS/TWO.FLI", "TWO.FLI", "C:\\ANIMS"},
        {root() + "/d/CLIPS/Y.FLI", "Y.FLI", "D:\\CLIPS"},
        {root() + "/c/DEMO.FLI", "DEMO.FLI", "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult run = MovarixWith({c.path}, "wait=0.5 space snap=back esc");
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(HighlightedName(run, "back"), c.highlighted);
        // The path is looked for between the frame's vertical line and a blank, so that "C:\"
        // cannot be satisfied by a screen that shows "C:\ANIMS".
        EXPECT_NE(e2e::Slurp(run.snapshots + "/back.txt").find(std::string("\xE2\x94\x82") + c.path_line + " "),
                  std::string::npos);
    }
}

TEST_F(CommandLineTest, AFileThatCannotBePlayedIsReportedAndTheBrowserComesBackOnIt) {
    const RunResult run = MovarixWith({root() + "/c/BROKEN/FLC.FLI"}, "snap=failed space snap=back esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(e2e::Slurp(run.snapshots + "/failed.txt").find("FATAL FLI ERROR"), std::string::npos);
    EXPECT_EQ(HighlightedName(run, "back"), "FLC.FLI");
    EXPECT_NE(run.errors.find("movarix: " + root() +
                              "/c/BROKEN/FLC.FLI cannot be played: Invalid FLI file. (Is is "
                              "really a FLC?)"),
              std::string::npos)
        << run.errors;
}

TEST_F(CommandLineTest, AFolderOpensTheBrowserThere) {
    const RunResult run = MovarixWith({root() + "/c/LOTS"}, "snap=lots esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectGolden(run, "lots");
    EXPECT_EQ(HighlightedName(run, "lots"), ".");
}

TEST_F(CommandLineTest, ABadPathOrOptionEndsBeforeAnyScreen) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* sentence;
    };
    const Case cases[] = {
        {{"nowhere.fli"}, 2, "movarix: cannot open nowhere.fli: No such file or directory.\n"},
        {{"--frobnicate"}, 2, "movarix: there is no option \"--frobnicate\" (movarix --help lists them).\n"},
        {{"--video=vga"}, 2, "movarix: --video must be sdl, terminal or headless, not \"vga\".\n"},
        {{"/dev/null"}, 2, "movarix: cannot open /dev/null: it is neither a file nor a folder.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const RunResult run = MovarixWith(c.arguments, "esc");
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.sentence);
        // The host saves an exit snapshot when a started machine ends, so its absence shows that
        // the command line was refused before that.
        EXPECT_FALSE(fs::exists(run.snapshots + "/exit.txt")) << "the machine never started";
    }
    // A folder that no drive holds is found once the drives are known: the machine starts, shows nothing.
    const RunResult run = MovarixWith({"/"}, "esc");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("no drive holds /"), std::string::npos) << run.errors;
}

// PATH is found as the kernel finds it: ".." after a link leaves the folder
// the link leads to, and a backslash is a character of a host name, so a
// folder or file with one in its name is opened itself, not its parent.
TEST_F(CommandLineTest, APathIsFoundAsTheKernelFindsItAndKeepsItsBackslashes) {
    const std::string paths = root() + "/c/PATHS";
    e2e::WriteFile(paths + "/REAL/SMALL.FLI", Animation(1, 2));
    e2e::WriteFile(paths + "/REAL/INNER/IN.FLI", Animation(1, 3));
    e2e::WriteFile(paths + "/dir\\x.fli/IN.FLI", Animation(1, 4));
    e2e::WriteFile(paths + "/a\\b.fli", Animation(1, 5));
    fs::create_directories(paths + "/ODD");
    fs::create_directory_symlink("../REAL/INNER", paths + "/ODD/TOLINK");
    struct Case {
        std::string path;
        const char* highlighted;
        const char* path_line;
    };
    const Case cases[] = {
        {paths + "/ODD/TOLINK/../SMALL.FLI", "SMALL.FLI", "C:\\PATHS\\REAL"},
        {paths + "/ODD/TOLINK/IN.FLI", "IN.FLI", "C:\\PATHS\\REAL\\INNER"},
        {paths + "/dir\\x.fli/IN.FLI", "IN.FLI", "C:\\PATHS\\DIR_X~1.FLI"},
        {paths + "/dir\\x.fli", ".", "C:\\PATHS\\DIR_X~1.FLI"},
        {paths + "/a\\b.fli", "A_B~1.FLI", "C:\\PATHS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult run = MovarixWith({c.path}, "wait=0.3 space snap=back esc");
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(HighlightedName(run, "back"), c.highlighted);
        EXPECT_NE(e2e::Slurp(run.snapshots + "/back.txt").find(std::string("\xE2\x94\x82") + c.path_line + " "),
                  std::string::npos);
    }
    // The browser lists the file with a backslash under its alias and plays it.
    const RunResult run = MovarixWith({paths}, "end snap=listed enter wait=0.3 snap=playing space esc");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(HighlightedName(run, "listed"), "A_B~1.FLI");
    const e2e::Picture picture = e2e::Bands(5);
    const std::string shown = e2e::GraphicsPixels(run, "playing");
    ASSERT_EQ(shown.size(), picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), reinterpret_cast<const std::uint8_t*>(shown.data())));
}

// A PATH whose DOS name cannot be found because a folder on the way cannot be
// read is refused with the system's reason, for a file and for a folder.
TEST_F(CommandLineTest, APathBehindAFolderThatCannotBeReadSaysWhy) {
    const std::string secret = root() + "/c/SECRET";
    e2e::WriteFile(secret + "/ANIMS/A.FLI", Animation(1, 6));
    // The tree is open to all but SECRET, which may be passed through and not read.
    for (fs::path at = secret; at != fs::path(root()).parent_path(); at = at.parent_path()) {
        fs::permissions(at, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                fs::perms::group_read | fs::perms::others_read);
    }
    fs::permissions(secret, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const std::string& path : {secret + "/ANIMS/A.FLI", secret + "/ANIMS"}) {
        SCOPED_TRACE(path);
        RunOptions options;
        options.keys = "wait=0.3 esc esc";
        options.drives = "C=" + root() + "/c";
        options.arguments = {path};
        options.unprivileged = true;
        const RunResult run = Movarix(options);
        if (run.status == 125) GTEST_SKIP() << "this system does not let a test run as nobody";
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors, "movarix: cannot reach " + path + ": the folder " + fs::canonical(secret).string() +
                                  " cannot be read (Permission denied)\n");
    }
}

// A name or value from outside that a message repeats reaches the terminal
// with its control characters escaped: it cannot retitle or clear it.
TEST_F(CommandLineTest, OutsideTextInAMessageCannotActOnTheTerminal) {
    const std::string title = "\x1B]0;owned\x07";
    const std::string outside = root() + "/out\x1B[2J";
    fs::create_directories(outside);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string shown;  // how the outside text stands in the message
    };
    const Case cases[] = {
        {{title}, {}, "cannot open \\e]0;owned\\x07: "},
        {{"\x1B[2J"}, {}, "cannot open \\e[2J: "},
        {{"--video=\x1B[2J"}, {}, "not \"\\e[2J\""},
        {{"--frobnicate\x9B"
          "2J"},
         {},
         "\"--frobnicate\\x9b2J\""},
        {{outside}, {}, "no drive holds " + root() + "/out\\e[2J"},
        {{}, {"MOVARIX_CPU=\x1B[2J"}, "not \"\\e[2J\""},
        {{}, {"MOVARIX_KEYS=\x1B[2J"}, "\"\\e[2J\""},
        {{}, {"MOVARIX_DRIVES=" + title}, "\"\\e]0\""},
        {{}, {"MOVARIX_DRIVES=D=/nowhere\x1B[2J"}, "/nowhere\\e[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        RunOptions options;
        options.keys = "esc";
        options.drives = "C=" + root() + "/c";
        options.arguments = c.arguments;
        options.environment = c.environment;
        const RunResult run = Movarix(options);
        EXPECT_NE(run.errors.find(c.shown), std::string::npos) << run.errors;
        const bool raw = std::any_of(run.errors.begin(), run.errors.end(), [](char ch) {
            const auto byte = static_cast<unsigned char>(ch);
            return (byte < 0x20 && byte != '\n') || byte == 0x7F || byte == 0x9B;
        });
        EXPECT_FALSE(raw) << run.errors;
    }
}

// MOVARIX_VIDEO in any case; the option wins over it.
TEST_F(CommandLineTest, TheVideoIsNamedInAnyCase) {
    RunOptions options;
    options.keys = "snap=first esc";
    options.drives = "C=" + root() + "/c";
    options.environment = {"MOVARIX_VIDEO=HeadLess"};
    const RunResult run = Movarix(options);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(fs::exists(run.snapshots + "/first.txt"));
    options.environment = {"MOVARIX_VIDEO=vga"};
    const RunResult refused = Movarix(options);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.errors, "movarix: MOVARIX_VIDEO must be sdl, terminal or headless, not \"vga\".\n");
    // MOVARIX_VIDEO still holds the value refused just above, so status 0 is possible only if the
    // option is taken in its place.
    options.arguments = {"--video=headless"};
    const RunResult option = Movarix(options);
    EXPECT_EQ(option.status, 0) << option.errors;
}

// Every variable of the program's own takes its words in any case and
// nothing else: another value ends the run before any screen, in one
// sentence that names the variable and what it takes.
TEST_F(CommandLineTest, AValueAVariableDoesNotTakeEndsBeforeAnyScreen) {
    struct Case {
        const char* entry;
        const char* sentence;
    };
    const Case cases[] = {
        {"MOVARIX_SIMD=foo", "movarix: MOVARIX_SIMD must be avx512, avx2 or portable, not \"foo\".\n"},
        {"MOVARIX_SCALE=foo", "movarix: MOVARIX_SCALE must be sharp or integer, not \"foo\".\n"},
        {"MOVARIX_TERMINAL_GRAPHICS=foo",
         "movarix: MOVARIX_TERMINAL_GRAPHICS must be symbols, sixel, kitty or auto, not \"foo\".\n"},
        {"MOVARIX_CPU=999", "movarix: MOVARIX_CPU must be 8086, 186, 286, 386 or 486, not \"999\".\n"},
        {"MOVARIX_SDL_PAINT=gpu", "movarix: MOVARIX_SDL_PAINT must be texture or pixels, not \"gpu\".\n"},
        {"MOVARIX_SDL_LINGER_MS=soon",
         "movarix: MOVARIX_SDL_LINGER_MS must be a whole number of milliseconds up to 600000, not \"soon\".\n"},
        {"MOVARIX_SIMD=\x1b]0;owned\x07",
         "movarix: MOVARIX_SIMD must be avx512, avx2 or portable, not \"\\e]0;owned\\x07\".\n"},
        {"MOVARIX_KEYS=down \x1b[2J esc", "movarix: the key script's \"\\e[2J\" is not a key name.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        RunOptions options;
        options.keys = "snap=first esc";
        options.drives = "C=" + root() + "/c";
        options.environment = {c.entry};
        const RunResult run = Movarix(options);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors, c.sentence);
        EXPECT_FALSE(fs::exists(run.snapshots + "/exit.txt")) << "the machine never started";
    }
    RunOptions options;
    options.keys = "snap=first esc";
    options.drives = "C=" + root() + "/c";
    options.environment = {"MOVARIX_SIMD=AVX2", "MOVARIX_SCALE=Integer",     "MOVARIX_TERMINAL_GRAPHICS=Sixel",
                           "MOVARIX_CPU=386",   "MOVARIX_SDL_PAINT=TEXTURE", "MOVARIX_SDL_LINGER_MS=10"};
    const RunResult run = Movarix(options);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
}

TEST_F(CommandLineTest, HelpAndVersionGoToStandardOutput) {
    const RunResult help = MovarixWith({"--help"}, "");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the rest of the text.
    EXPECT_EQ(help.output.rfind("Usage: movarix [OPTION]... [PATH]\n", 0), 0u) << help.output;
    EXPECT_EQ(help.errors, "");
    // The key script is empty, so a program that went on to the browser would end with status 3,
    // not 0.
    const RunResult version = MovarixWith({"-V"}, "");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("movarix 0.95\n", 0), 0u) << version.output;
}
