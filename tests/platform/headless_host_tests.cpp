// The headless host as scripts drive it: the key names, snapshots and their
// files, the final screen, and the trace.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "platform/platform.h"
#include "test_files.h"
#include "test_machine.h"

namespace {

using movarix_test::MachineTest;
using namespace platform;
using namespace platform::headless;

using movarix_test::Slurp;
using movarix_test::SplitLines;

// All the tokens go into one script, so the reads also check order: a key that was dropped or
// doubled would shift the ones after it.
TEST_F(MachineTest, EveryScriptTokenGivesTheKeyItNames) {
    struct Case {
        const char* token;
        std::uint16_t key;  // scan code << 8 | character, as the BIOS reads it
    };
    // In 0x011B the high byte 01h is the scan code and the low byte 1Bh the character. Keys
    // without a character have 00h there. The key= form takes both halves in hex, so key=56:5C
    // gives the same 565Ch as backslash102, and key=1:d shows that one digit will do for either
    // half.
    const Case cases[] = {
        {"esc", 0x011B},       {"enter", 0x1C0D},  {"up", 0x4800},        {"down", 0x5000},
        {"left", 0x4B00},      {"right", 0x4D00},  {"home", 0x4700},      {"end", 0x4F00},
        {"pgup", 0x4900},      {"pgdn", 0x5100},   {"space", 0x3920},     {"tab", 0x0F09},
        {"backspace", 0x0E08}, {"period", 0x342E}, {"backslash", 0x2B5C}, {"backslash102", 0x565C},
        {"f1", 0x3B00},        {"f10", 0x4400},    {"a", 0x1E61},         {"Z", 0x2C5A},
        {"0", 0x0B30},         {"9", 0x0A39},      {"key=56:5C", 0x565C}, {"key=1:d", 0x010D},
    };
    std::string script;
    for (const Case& c : cases) script += std::string(c.token) + " ";
    Keys(script);
    for (const Case& c : cases) EXPECT_EQ(BiosReadKey(), c.key) << c.token;
    EXPECT_TRUE(host().ScriptDone());
}

// Each wait is bounded and so is their sum, so that the script's clock can
// never wrap: a key due centuries away must not come at once.
TEST(HeadlessScript, WaitsAddingUpToMoreThanAYearAreRefusedInOneSentence) {
    // Repeats a token, each with a space behind it, so that the next token can be appended
    // directly.
    auto waits = [](int count, const char* token) {
        std::string script;
        for (int i = 0; i < count; ++i) script += std::string(token) + " ";
        return script;
    };
    struct Case {
        const char* what;
        std::string script;
        bool accepted;
    };
    // The limit is 365 days, 31,536,000 s, and is itself accepted: 31 x 1,000,000 + 536,000 meets
    // it exactly. So does 365 x 86,400, which the nanosecond then passes. The last case makes
    // 9.3e18 ns, more than the 9.22e18 a signed 64-bit count holds, so a sum checked only after it
    // was added up could wrap and look small.
    const Case cases[] = {
        {"a year to the second", waits(31, "wait=1000000") + "wait=536000 esc", true},
        {"a year and a second", waits(31, "wait=1000000") + "wait=536001 esc", false},
        {"a year and a nanosecond, in small steps", waits(365, "wait=86400") + "wait=0.000000001 esc", false},
        {"enough to wrap a 64-bit count of nanoseconds", waits(9300, "wait=1000000") + "esc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case, so that no waits are carried over from the script before.
        HeadlessHost host;
        std::string error;
        EXPECT_EQ(host.SetScript(c.script, error), c.accepted) << error;
        if (!c.accepted) {
            // rfind from position 0 can match only at the start, so this asks what the message
            // begins with and leaves open which wait it quotes.
            EXPECT_EQ(error.rfind("the key script's waits add up to more than a year at \"wait=", 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

// Points the host's snapshots at a temporary folder of the test's own, where File and Has then
// look for them by name.
class SnapshotTest : public MachineTest {
protected:
    // The base and dir_ are built before this body runs, so both the host and the path are there
    // to use.
    SnapshotTest() { host().SetSnapshotDirectory(dir_.path()); }
    std::string File(const std::string& name) const { return Slurp(dir_.path() + "/" + name); }
    bool Has(const std::string& name) const { return std::filesystem::exists(dir_.path() + "/" + name); }
    movarix_test::TempDir dir_;
};

// The snapshot token stands between two keys. The first read returns a and leaves the snapshot
// pending, and it is taken only when the program asks for b, so it shows what was printed between
// the two reads.
TEST_F(SnapshotTest, ATextScreenGivesItsCharactersAsUtf8AndItsAttributesInHex) {
    Keys("a snap=text b");
    EXPECT_EQ(BiosReadKey() & 0xFF, 'a');
    ConsoleSetAttribute(0x3F);
    ConsoleGotoXY(1, 2);
    ConsolePrint("%c%s", '\xC9', "Hi");  // a double frame's corner, then two letters
    EXPECT_EQ(BiosReadKey() & 0xFF, 'b') << "the snapshot comes first, once the program asks again";

    const auto text = SplitLines(File("text.txt"));
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text[0], std::string(80, ' '));
    // The screen holds code page 437, where C9h is the corner that Unicode has at U+2554; three
    // printed cells and 77 blanks fill the 80 columns.
    EXPECT_EQ(text[1], "\u2554Hi" + std::string(77, ' '));
    const auto attributes = SplitLines(File("text.attr"));
    ASSERT_EQ(attributes.size(), 25u);
    // Two hex digits a cell make 160 for a row. The three printed cells carry 3Fh, and the fourth
    // still has the 07h it had before.
    EXPECT_EQ(attributes[1].substr(0, 8), "3F3F3F07");
    EXPECT_EQ(attributes[1].size(), 160u);
    EXPECT_TRUE(Has("text.png"));
    EXPECT_FALSE(Has("text.idx"));
}

TEST_F(SnapshotTest, AGraphicsScreenGivesItsPixelsAndItsPalette) {
    Keys("snap=picture a");
    SetVideoMode(ModeGraphics320x200);
    // The last of 320 x 200 = 64,000 pixels, at the bottom right; a file cut short or shifted
    // would lose it.
    DisplayMemory()[63999] = 7;
    OutPort(PortDacWriteIndex, 255);
    OutPort(PortDacData, 1);
    // The snapshot is taken inside this wait, so the pixel and the colour have to be written
    // before it.
    BiosReadKey();

    const std::string pixels = File("picture.idx");
    ASSERT_EQ(pixels.size(), 64000u);
    EXPECT_EQ(pixels[63999], 7);
    const std::string palette = File("picture.pal");
    ASSERT_EQ(palette.size(), 768u);
    // Colour 255 begins at byte 255 x 3 = 765 of the 768. The red written as 1 is still 1 in the
    // file, not scaled up to eight bits.
    EXPECT_EQ(palette[765], 1);
    EXPECT_TRUE(Has("picture.png"));
    EXPECT_FALSE(Has("picture.txt"));
}

TEST_F(SnapshotTest, TheEndOfTheProcessLeavesTheFinalScreenAsExit) {
    ConsolePrint("%s", "Farewell");
    // Exit throws here instead of ending the process, which lets the test go on and look at the
    // files it left.
    EXPECT_THROW(Exit(0), MachineExit);
    EXPECT_EQ(SplitLines(File("exit.txt")).at(0), "Farewell" + std::string(72, ' '));
    EXPECT_TRUE(Has("exit.attr"));
    EXPECT_TRUE(Has("exit.png"));
}

TEST_F(SnapshotTest, AScriptThatRunsDryEndsWithStatusThreeAndSaysSo) {
    host().SetExitWhenExhausted(true);
    Keys("a");
    BiosReadKey();
    ::testing::internal::CaptureStderr();
    // ADD_FAILURE does not leave the test as FAIL would, so the captured stderr is still collected
    // below if the wait returns.
    try {
        BiosReadKey();
        ADD_FAILURE() << "the key wait returned";
    } catch (const MachineExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "movarix: key script exhausted\n");
    EXPECT_TRUE(Has("exit.txt"));
}

// A link planted in the snapshot folder is not followed: the snapshot is
// said to be missing, once, and the run does not end as a good one.
TEST_F(SnapshotTest, ASnapshotThatCannotBeWrittenIsSaidOnceAndTheRunEndsWithStatusTwo) {
    const std::string victim = dir_.path() + "/victim";
    std::FILE* file = std::fopen(victim.c_str(), "w");
    std::fputs("precious", file);
    std::fclose(file);
    // The link bears the name of one of the files the snapshot is about to write, and leads to the
    // file that must stay as it is.
    ASSERT_EQ(symlink(victim.c_str(), (dir_.path() + "/shot.attr").c_str()), 0);
    Keys("snap=shot a");
    ::testing::internal::CaptureStderr();
    BiosReadKey();
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The whole of stderr is compared, so a second message about the same snapshot would fail here
    // too.
    EXPECT_EQ(said, "movarix: cannot write the snapshot " + dir_.path() +
                        "/shot.attr: it is a symbolic link, left as it is.\n");
    EXPECT_EQ(Slurp(victim), "precious");
    EXPECT_FALSE(Has("shot.png")) << "the files after the one that failed are not tried";
    // The program asks for status 0 and the run ends with 2, because a snapshot was lost on the
    // way.
    EXPECT_EQ(movarix_test::ExitCodeOf([] { Exit(0); }), 2);
    EXPECT_TRUE(Has("exit.txt")) << "the final screen is still written";
    EXPECT_EQ(Slurp(victim), "precious");
}

TEST(HeadlessTrace, LinesAreMicrosecondsEventAndDetails) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream's buffer and size can be relied on only after a flush or close. So the machine
    // goes first, at the end of the block, then the stream is closed, and only then is the text
    // read; the buffer is the caller's to free.
    std::FILE* trace = open_memstream(&buffer, &size);
    {
        auto settings = movarix_test::TestSettings();
        settings.trace = trace;
        movarix_test::TestMachine pc(settings);
        pc.Keys("wait=0.5 key=50:E0");  // a grey arrow, read as its keypad twin
        SetVideoMode(ModeGraphics320x200);
        OutPort(PortTimerControl, 0x36);
        OutPort(PortTimerChannel0, 0x00);
        OutPort(PortTimerChannel0, 0x40);
        const InterruptHandler system = GetVector(VectorTimer);
        // The handler must send 20h to the interrupt controller, or no further timer interrupt
        // would be delivered. Its own address is what makes the trace say "program", and putting
        // the old one back makes it say "system".
        SetVector(VectorTimer, [](Registers&) { OutPort(PortPicCommand, 0x20); });
        BiosReadKey();
        SetVector(VectorTimer, system);
        EXPECT_THROW(Exit(4), MachineExit);
    }
    std::fclose(trace);
    const std::string text(buffer, size);
    std::free(buffer);

    std::vector<std::string> events;
    long long last_micros = -1;
    for (const std::string& line : SplitLines(text)) {
        std::istringstream in(line);
        long long micros = -1;
        std::string event;
        ASSERT_TRUE(in >> micros >> event) << line;
        EXPECT_GE(micros, last_micros) << line;
        last_micros = micros;
        std::string details;
        std::getline(in, details);
        // The rest of the line still has its leading space, so event and details join up as they
        // were written. Lines for shown frames are left out of the list and looked for separately
        // below.
        if (event != "present") events.push_back(event + details);
    }
    // Mode 03 comes from the machine's start, before the test sets mode 13h. The bytes 00h and 40h
    // make 4000h, which is 16384, and the key's E0h has become 00h.
    const std::vector<std::string> expected = {"mode 03",  "mode 13",          "divisor 16384", "vector 08 program",
                                               "key 5000", "vector 08 system", "exit 4"};
    EXPECT_EQ(events, expected) << text;
    EXPECT_NE(text.find(" present "), std::string::npos) << "the graphics screen was shown";
    EXPECT_GE(last_micros, 500000) << "the key came half a second in";
}

// A port nothing answers, or that answers only the other way, reads FFh and
// takes what is written without effect; the trace says so once for each
// port and way, however often the program comes back to it.
TEST(HeadlessTrace, APortNothingAnswersIsSaidOnceEachWay) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* trace = open_memstream(&buffer, &size);
    std::vector<int> read;
    {
        auto settings = movarix_test::TestSettings();
        settings.trace = trace;
        movarix_test::TestMachine pc(settings);
        // Three rounds of two reads, and the one after them, make the seven FFh expected below.
        for (int round = 0; round < 3; ++round) {
            read.push_back(InPort(0x61));
            read.push_back(InPort(PortTimerChannel0));  // the timer's count is not read back here
            OutPort(0x61, static_cast<std::uint8_t>(round));
            OutPort(0x80, 0x5A);
            OutPort(PortInputStatus, 0x00);
        }
        read.push_back(InPort(0xFFFF));
        EXPECT_EQ(pc.machine.TimerDivisor(), 65536u) << "nothing written reached the timer";
    }
    std::fclose(trace);
    const std::string text(buffer, size);
    std::free(buffer);

    EXPECT_EQ(read, std::vector<int>(7, 0xFF));
    std::vector<std::string> events;
    for (const std::string& line : SplitLines(text)) {
        const std::size_t space = line.find(' ');
        if (line.compare(space + 1, 5, "port ") == 0) events.push_back(line.substr(space + 1));
    }
    // Only the first round shows: port 61h is later written with 01 and 02, yet just the 00 is
    // listed. Its read and its write count separately, so it appears twice.
    const std::vector<std::string> expected = {"port read 0061",     "port read 0040",     "port write 0061 00",
                                               "port write 0080 5A", "port write 03DA 00", "port read FFFF"};
    EXPECT_EQ(events, expected) << text;
}

}  // namespace
