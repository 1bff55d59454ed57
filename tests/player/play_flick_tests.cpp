// PlayFlick on the headless machine: its results and what it gives back on
// every way out, the pacing on the virtual clock, the key rules, the chunk
// report and what a break or a frame of garbage does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/vga_tables.h"
#include "player/chunk_report.h"
#include "player/flick_reader.h"
#include "player/player.h"
#include "player_fixture.h"
#include "tools/flick_encoder/flick_bytes.h"

namespace {

using namespace flick_encoder;
using player::PlayFlick;
using player_test::BreakingHost;

constexpr std::int64_t Millisecond = 1'000'000;
constexpr std::int64_t Second = 1'000'000'000;
constexpr double TickSeconds = 16384.0 / 1193182.0;

class PlayFlickTest : public player_test::FlickTest {
protected:
    std::uint8_t Pixel(int x, int y) { return platform::DisplayMemory()[y * 320 + x]; }
    std::string Play(const std::string& file) { return Put("ANIM.FLI", file); }
};

// The machine's trace, kept in memory and read back as (time, event, details).
class Trace {
public:
    struct Line {
        double seconds;
        std::string event;
        std::string details;
    };
    Trace() : file_(open_memstream(&buffer_, &size_)) {}
    ~Trace() {
        std::fclose(file_);
        std::free(buffer_);
    }
    std::FILE* file() { return file_; }
    // Every line of the events named, in the order they came.
    std::vector<Line> Lines(const std::vector<std::string>& events) {
        std::fflush(file_);
        std::istringstream in(std::string(buffer_, size_));
        std::vector<Line> lines;
        long long micros = 0;
        std::string name;
        while (in >> micros >> name) {
            std::string details;
            std::getline(in, details);
            if (std::find(events.begin(), events.end(), name) != events.end()) {
                lines.push_back({static_cast<double>(micros) / 1e6, name, details});
            }
        }
        return lines;
    }
    std::vector<Line> Lines(const std::string& event) { return Lines(std::vector<std::string>{event}); }
    // The events named, in the order they came, as "event details".
    std::vector<std::string> Sequence(const std::vector<std::string>& events) {
        std::vector<std::string> sequence;
        for (const Line& line : Lines(events)) sequence.push_back(line.event + line.details);
        return sequence;
    }
    // When the picture changed on the screen, from the first frame on: the
    // first present after mode 13h is the black screen the mode set gives.
    std::vector<double> FramePresents() {
        std::vector<double> times;
        for (const auto& line : Lines("present")) times.push_back(line.seconds);
        if (!times.empty()) times.erase(times.begin());
        return times;
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

// Every result, and on every way out the file closed, the clock stopped and FrameData free.
TEST_F(PlayFlickTest, EveryResultGivesBackWhatThePlaybackTook) {
    struct Case {
        const char* name;
        std::string file;  // empty: no file at all
        const char* keys;
        std::uint32_t memory_limit;
        player::PlayResult result;
        std::uint8_t mode_after;
    };
    FlickFields good;
    auto with = [](FlickFields fields, auto change) {
        change(fields);
        return fields;
    };
    const std::string frame = Frame({SetPixel(0, 0, 1)});
    const std::string bad_frame = Frame({}, {0xF1FB});
    const std::uint8_t text = platform::ModeText80x25;
    const std::uint8_t graphics = platform::ModeGraphics320x200;
    const Case cases[] = {
        {"missing file", "", "space", 0x8000, player::PlayOpenFailed, text},
        {"magic AF12h", Flick(with(good, [](auto& f) { f.magic = 0xAF12; }), {frame}), "space", 0x8000,
         player::PlayNotFlick, graphics},
        {"magic tested before width", Flick(with(good, [](auto& f) { f.magic = 0x11AF, f.width = 999; }), {frame}),
         "space", 0x8000, player::PlayNotFlick, graphics},
        {"width 321", Flick(with(good, [](auto& f) { f.width = 321; }), {frame}), "space", 0x8000, player::PlayTooWide,
         graphics},
        {"width tested before height", Flick(with(good, [](auto& f) { f.width = 321, f.height = 201; }), {frame}),
         "space", 0x8000, player::PlayTooWide, graphics},
        {"height 201", Flick(with(good, [](auto& f) { f.height = 201; }), {frame}), "space", 0x8000,
         player::PlayTooTall, graphics},
        {"no room for FrameData", Flick(good, {frame}), "space", 4095, player::PlayNoFileBuffer, graphics},
        {"bad frame magic", Flick(good, {frame, bad_frame}), "", 0x8000, player::PlayBadFrame, graphics},
        {"320 x 200 and a key", Flick(good, {frame}), "wait=0.1 space", 0x8000, player::PlayDone, text},
        {"160 x 100 and a key", Flick(with(good, [](auto& f) { f.width = 160, f.height = 100; }), {frame}),
         "wait=0.1 space", 0x8000, player::PlayDone, text},
        {"frames 0 and a key", Flick(good, {}), "wait=0.5 space", 0x8000, player::PlayDone, text},
    };
    for (const Case& c : cases) {
        Restart(Settings());
        machine().SetMemoryLimit(c.memory_limit);
        Keys(c.keys);
        const std::string path = c.file.empty() ? "F:\\NONE.FLI" : Play(c.file);
        EXPECT_EQ(PlayFlick(path.c_str()), c.result) << c.name;
        EXPECT_EQ(platform::VideoMode(), c.mode_after) << c.name;
        ExpectReleased(c.name);
    }
}

TEST_F(PlayFlickTest, ABadFrameLeavesTheFramesBeforeItOnTheScreen) {
    const std::string file = Flick({}, {Frame({SetPixel(1, 0, 1)}), Frame({SetPixel(2, 0, 2)}), Frame({}, {0x0000})});
    EXPECT_EQ(PlayFlick(Play(file).c_str()), player::PlayBadFrame);
    EXPECT_EQ(Pixel(1, 0), 1);
    EXPECT_EQ(Pixel(2, 0), 2);
    EXPECT_EQ(platform::VideoMode(), platform::ModeGraphics320x200);
    ExpectReleased();
}

TEST_F(PlayFlickTest, AnEndedKeyScriptEndsTheProgramWithTheClockStopped) {
    host().SetExitWhenExhausted(true);
    const std::string path = Play(Flick({}, {Frame({})}));
    EXPECT_THROW(PlayFlick(path.c_str()), platform::MachineExit);
    EXPECT_EQ(machine().TimerDivisor(), 65536u);
    EXPECT_EQ(platform::GetVector(platform::VectorTimer), machine().DefaultVector(platform::VectorTimer));
}

// Pacing, seen as the times the screen changed.

class PacingTest : public PlayFlickTest {
protected:
    PacingTest() {
        auto settings = Settings();
        settings.trace = trace_.file();
        Restart(settings);
    }
    Trace trace_;
};

// Frames that each change colour 0, which the whole black picture shows.
std::vector<std::string> ColourFrames(int count) {
    std::vector<std::string> frames;
    for (int i = 0; i < count; ++i) frames.push_back(Frame({SetColour(0, 10 + i, 20, 30)}));
    return frames;
}

// The clock programs the timer before it takes the vector, and gives the
// vector back before the standard rate, on both ways out of the passes.
TEST_F(PlayFlickTest, TheClockTakesTheRateThenTheVectorAndGivesBackTheVectorFirst) {
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        player::PlayResult result;
    };
    const Case cases[] = {
        {"a key", {Frame({})}, player::PlayDone},
        {"a bad frame", {Frame({}), Frame({}, {0x1234})}, player::PlayBadFrame},
    };
    for (const Case& c : cases) {
        Trace trace;
        auto settings = Settings();
        settings.trace = trace.file();
        Restart(settings);
        Keys("wait=0.1 space");
        ASSERT_EQ(PlayFlick(Play(Flick({}, c.frames)).c_str()), c.result) << c.name;
        const std::vector<std::string> expected = {"divisor 16384", "vector 08 program", "vector 08 system",
                                                   "divisor 65536"};
        EXPECT_EQ(trace.Sequence({"divisor", "vector"}), expected) << c.name;
    }
}

TEST_F(PacingTest, Speed73ShowsAboutAFrameASecond) {
    FlickFields fields;
    fields.speed = 73;
    Keys("wait=3.5 space");
    ASSERT_EQ(PlayFlick(Play(Flick(fields, ColourFrames(3))).c_str()), player::PlayDone);
    const auto presents = trace_.FramePresents();
    ASSERT_GE(presents.size(), 4u);
    EXPECT_NEAR(presents[0], 73 * TickSeconds, 0.03);
    for (std::size_t i = 1; i < presents.size(); ++i) {
        EXPECT_NEAR(presents[i] - presents[i - 1], 73 * TickSeconds, 0.02) << "frame " << i + 1;
    }
}

TEST_F(PacingTest, Speed0WaitsOnlyForTheRetrace) {
    Keys("wait=0.2 space");
    ASSERT_EQ(PlayFlick(Play(Flick({}, ColourFrames(4))).c_str()), player::PlayDone);
    const auto presents = trace_.FramePresents();
    ASSERT_GE(presents.size(), 10u);
    for (std::size_t i = 1; i < presents.size(); ++i) {
        EXPECT_NEAR(presents[i] - presents[i - 1], platform::RetracePeriodNs / 1e9, 0.001) << "frame " << i + 1;
    }
}

TEST_F(PacingTest, AFrameWithoutChunksIsStillPaced) {
    FlickFields fields;
    fields.speed = 73;
    Keys("wait=3.5 space");
    const std::string file = Flick(fields, {Frame({SetColour(0, 1, 2, 3)}), Frame({}), Frame({SetColour(0, 4, 5, 6)})});
    ASSERT_EQ(PlayFlick(Play(file).c_str()), player::PlayDone);
    const auto presents = trace_.FramePresents();
    ASSERT_GE(presents.size(), 2u);
    EXPECT_NEAR(presents[1] - presents[0], 2 * 73 * TickSeconds, 0.03) << "the empty frame took its turn";
}

// A frame that takes long to decode: colour 0 is set once, then set to the
// same value again in many packets (each a look at the clock, which costs
// time here) without changing what is shown.
std::string SlowFrame(int packets, int red) {
    std::vector<ColorPacket> again(static_cast<std::size_t>(packets), {0, Bytes({red, 0, 0})});
    for (auto& packet : again) packet.skip = 255;  // 255 + 1 wraps back to entry 0
    again.front().skip = 0;
    return Frame({SetColour(0, red, 0, 0), ColorChunk(again)});
}

TEST_F(PacingTest, TheTimeASlowFrameTakesCountsTowardTheNextWait) {
    struct Case {
        const char* name;
        int packets;             // how slow the first frame is
        double first_to_second;  // seconds between the first two frames on the screen
        double second_to_third;
    };
    const double turn = 73 * TickSeconds;
    const Case cases[] = {
        {"slower than nothing, faster than its turn", 1500, turn, turn},
        {"slower than its turn: the next does not wait", 6000, -1, turn},
    };
    for (const Case& c : cases) {
        Trace trace;
        auto settings = Settings();
        settings.trace = trace.file();
        Restart(settings);
        host().SetCostPerClockRead(100'000);  // 0.1 ms a look at the clock
        FlickFields fields;
        fields.speed = 73;
        Keys("wait=3.2 space");
        const std::string file = Flick(fields, {SlowFrame(c.packets, 10), Frame({SetColour(0, 20, 0, 0)})});
        ASSERT_EQ(PlayFlick(Play(file).c_str()), player::PlayDone) << c.name;
        const auto presents = trace.FramePresents();
        ASSERT_GE(presents.size(), 3u) << c.name;
        if (c.first_to_second > 0) {
            EXPECT_NEAR(presents[1] - presents[0], c.first_to_second, 0.03) << c.name;
        } else {
            EXPECT_GT(presents[1] - presents[0], turn + 0.1) << c.name << ": the slow frame took its own time";
        }
        EXPECT_NEAR(presents[2] - presents[1], c.second_to_third, 0.03) << c.name << ": no excess carried over";
    }
}

// The only frame waits its 65,535 ticks, which TickCount reaches without
// wrapping; the key that came meanwhile is seen at the next pass's start.
TEST_F(PlayFlickTest, Speed65535WaitsAQuarterOfAnHourForTheFrame) {
    FlickFields fields;
    fields.speed = 65535;
    Keys("wait=800 space");
    ASSERT_EQ(PlayFlick(Play(Flick(fields, ColourFrames(1))).c_str()), player::PlayDone);
    EXPECT_NEAR(static_cast<double>(machine().NowNs()) / Second, 65535 * TickSeconds, 0.05);
}

int g_system_ticks = 0;
void CountingSystemTimer(platform::Registers&) {
    ++g_system_ticks;
    platform::OutPort(platform::PortPicCommand, 0x20);
}

// The clock's handler does not call the one it replaced: the system's timer
// stands still while a file plays, and has its vector back afterwards.
TEST_F(PlayFlickTest, TheSystemTimerStandsStillDuringPlaybackAndGetsItsVectorBack) {
    const std::string path = Play(Flick({}, ColourFrames(2)));
    Keys("wait=2 space");
    const std::uint32_t time_of_day = platform::BiosTickCount();
    ASSERT_EQ(PlayFlick(path.c_str()), player::PlayDone);
    EXPECT_GT(machine().NowNs(), 2 * Second);
    EXPECT_LE(platform::BiosTickCount() - time_of_day, 1u) << "the time of day lags by the playback";

    platform::SetVector(platform::VectorTimer, &CountingSystemTimer);
    g_system_ticks = 0;
    Keys("wait=4.5 space");  // the script's clock started with the machine's
    ASSERT_EQ(PlayFlick(path.c_str()), player::PlayDone);
    EXPECT_EQ(platform::GetVector(platform::VectorTimer), &CountingSystemTimer);
    EXPECT_LE(g_system_ticks, 1);
    const std::int64_t until = machine().NowNs() + Second;
    while (machine().NowNs() < until) platform::Halt();
    EXPECT_NEAR(g_system_ticks, 18, 2) << "at the standard rate again";
}

// The key rules.

// Frame k draws pixel (k, 0) in colour k.
std::vector<std::string> CountingFrames(int count) {
    std::vector<std::string> frames;
    for (int k = 1; k <= count; ++k)
        frames.push_back(Frame({SetPixel(static_cast<std::uint16_t>(k), 0, static_cast<std::uint8_t>(k))}));
    return frames;
}

TEST_F(PlayFlickTest, AKeyWaitingAtTheStartEndsPlaybackBeforeAnyFrame) {
    machine().PressKey(0x39, ' ');
    EXPECT_EQ(PlayFlick(Play(Flick({}, CountingFrames(2))).c_str()), player::PlayDone);
    EXPECT_EQ(Pixel(1, 0), 0) << "no frame was drawn";
    EXPECT_FALSE(platform::KeyReady()) << "the key was consumed";
    EXPECT_EQ(platform::VideoMode(), platform::ModeText80x25);
    ExpectReleased();
}

TEST_F(PlayFlickTest, AKeyDuringAFrameLetsTheNextFrameRunThenEnds) {
    FlickFields fields;
    fields.speed = 73;
    Keys("wait=0.5 space");  // while frame 1 waits for its turn
    EXPECT_EQ(PlayFlick(Play(Flick(fields, CountingFrames(3))).c_str()), player::PlayDone);
    EXPECT_EQ(Pixel(1, 0), 1);
    EXPECT_EQ(Pixel(2, 0), 2) << "the frame after the key is still read, paced and drawn";
    EXPECT_EQ(Pixel(3, 0), 0);
    EXPECT_NEAR(static_cast<double>(machine().NowNs()) / Second, 2 * 73 * TickSeconds, 0.05);
    ExpectReleased();
}

TEST_F(PlayFlickTest, AKeyDuringThePassesLastFrameEndsPlaybackRightAfterIt) {
    FlickFields fields;
    fields.speed = 73;
    Keys("wait=1.5 space");  // during the second and last frame
    const std::string file = Flick(fields, {Frame({SetPixel(0, 0, 1)}), Frame({SetPixel(0, 0, 2)})});
    EXPECT_EQ(PlayFlick(Play(file).c_str()), player::PlayDone);
    EXPECT_EQ(Pixel(0, 0), 2) << "the next pass did not begin";
    EXPECT_NEAR(static_cast<double>(machine().NowNs()) / Second, 2 * 73 * TickSeconds, 0.05);
}

TEST_F(PlayFlickTest, With65535FramesAKeyStillEndsThePassAfterTheFrame) {
    FlickFields fields;
    fields.frames = 65535;  // one frame stored, the rest past the end of the file
    Keys("wait=0.1 space");
    EXPECT_EQ(PlayFlick(Play(Flick(fields, {Frame({SetPixel(0, 0, 1)})}, false)).c_str()), player::PlayDone);
    EXPECT_LT(machine().NowNs(), Second / 5);
    ExpectReleased();
}

TEST_F(PlayFlickTest, OnlyOneCharacterIsReadAfterPlayback) {
    machine().PressKey(0x48, 0x00);  // Up: 0, then its scan code
    EXPECT_EQ(PlayFlick(Play(Flick({}, {Frame({})})).c_str()), player::PlayDone);
    EXPECT_TRUE(platform::KeyReady());
    EXPECT_EQ(platform::ReadCharNoEcho(), 0x48);
}

TEST_F(PlayFlickTest, FramesPastTheEndOfTheFileDecodeTheLastOneAgain) {
    // One stored frame whose chunk is reported: every frame of the pass shows the report again.
    FlickFields fields;
    fields.frames = 3;
    fields.speed = 73;
    Trace trace;
    auto settings = Settings();
    settings.trace = trace.file();
    Restart(settings);
    Keys("wait=0.5 a wait=1 b wait=1 c wait=0.4 space");
    EXPECT_EQ(PlayFlick(Play(Flick(fields, {Frame({ChunkClaiming(6, 14)})}, false)).c_str()), player::PlayDone);
    // Behind the first mode 13h: a report's text mode for every frame, then the end's.
    int text_modes = 0;
    bool playing = false;
    for (const auto& line : trace.Lines("mode")) {
        playing = playing || line.details == " 13";
        text_modes += playing && line.details == " 03";
    }
    EXPECT_EQ(text_modes, 3 + 1);
}

// The report screen.

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Row(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

TEST_F(PlayFlickTest, TheReportShowsTheHeadersLineForLine) {
    const std::string snapshots = dir_.MakeDir("snaps");
    host().SetSnapshotDirectory(snapshots);
    Keys("wait=0.005 snap=first a snap=second b space");
    FlickFields fields;
    fields.size = 123456;
    fields.speed = 0;
    fields.flags = 3;
    fields.next = 70000;
    fields.frit = 768;
    fields.width = 319;
    fields.height = 199;
    const std::string frame = Frame({ChunkClaiming(10, 14, "abcd"), ChunkClaiming(6, 10), SetPixel(5, 5, 9)});
    EXPECT_EQ(PlayFlick(Play(Flick(fields, {frame})).c_str()), player::PlayDone);
    EXPECT_EQ(Pixel(5, 5), 9) << "the walk went on behind the reported chunks";

    const auto first = ReadLines(snapshots + "/first.txt");
    const std::vector<std::string> expected = {
        "Aaarg. You have found the DODGY FLI CHUNK ID screen. Do me a favour and",
        "Send me the FLI file.",
        "",
        "Error on Chunk: 0  Details are :",
        "   FrameHeader for frame 0:",
        "     Bytes =" + std::to_string(frame.size()) + "   (<65536)",
        "     Magic =F1FA    (F1FA)",
        "     Chunks=3",
        "   ChunkHeader for chunk 0:",
        "      Bytes =10",
        "      Type  =14",
        "   FlickHeader :",
        "      size  =123456",
        "      magic =AF11   (AF11)",
        "      frames=1   (less than 4000)",
        "      width =319   (320)",
        "      height=199   (200)",
        "      bpp   =8   (8)",
        "      flags =3   (0)",
        "      speed =0",
        "      next  =70000  (0)",
        "      frit  =768   (0)",
        " Filepos=" + std::to_string(128 + frame.size()) + " BufferOffset=6. Press any key to continue skipping chunk",
    };
    ASSERT_EQ(first.size(), 25u);
    for (std::size_t row = 0; row < 25; ++row) {
        EXPECT_EQ(first[row], Row(row < expected.size() ? expected[row] : "")) << "row " << row + 1;
    }
    const auto second = ReadLines(snapshots + "/second.txt");
    ASSERT_EQ(second.size(), 25u);
    EXPECT_EQ(second[3], Row("Error on Chunk: 1  Details are :"));
    EXPECT_EQ(second[9], Row("      Bytes =6"));
    EXPECT_EQ(second[10], Row("      Type  =10"));
    EXPECT_EQ(second[22], Row(" Filepos=" + std::to_string(128 + frame.size()) +
                              " BufferOffset=16. Press any key to continue skipping chunk"))
        << "the second chunk starts where the first one's Bytes end";
    ExpectReleased();
}

TEST_F(PlayFlickTest, TheReportsLastLineHasNoLineEnd) {
    machine().PressKey(0x39, ' ');
    player::ShowChunkReport(0, 0, 6, 70000);
    const std::string last = " Filepos=70000 BufferOffset=6. Press any key to continue skipping chunk";
    const platform::VideoState video = machine().Video();
    EXPECT_EQ(video.cursor_row, 22) << "the cursor stays on row 23";
    EXPECT_EQ(video.cursor_column, static_cast<int>(last.size())) << "behind the last word";
}

TEST_F(PlayFlickTest, TheReportLeavesGraphicsModeBlackWithTheBiosPalette) {
    const std::string snapshots = dir_.MakeDir("snaps");
    host().SetSnapshotDirectory(snapshots);
    Keys("wait=0.005 a snap=after space");  // the snapshot at the key test behind the report
    const std::string frame = Frame({SetColour(7, 1, 2, 3), SetPixel(0, 0, 7), ChunkClaiming(6, 14)});
    EXPECT_EQ(PlayFlick(Play(Flick({}, {frame})).c_str()), player::PlayDone);
    auto contents = [&](const char* name) {
        std::ifstream in(snapshots + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(contents("after.idx"), std::string(64000, '\0'));
    const auto palette = platform::DefaultPalette();
    EXPECT_EQ(contents("after.pal"), std::string(palette.begin(), palette.end()));
}

TEST_F(PlayFlickTest, TheReportOfAFrameMadeTheLastShowsFramesAsItsNumber) {
    const std::string snapshots = dir_.MakeDir("snaps");
    host().SetSnapshotDirectory(snapshots);
    // Up arrives before the second frame and makes it the last; its two
    // characters go to the first two reports, the third waits for a key.
    Keys("wait=0.5 up wait=0.1 snap=third a space");
    const std::string reported = ChunkClaiming(6, 14);
    FlickFields fields;
    fields.speed = 73;
    const std::string file = Flick(fields, {Frame({}), Frame({reported, reported, reported})});
    EXPECT_EQ(PlayFlick(Play(file).c_str()), player::PlayDone);
    const auto third = ReadLines(snapshots + "/third.txt");
    ASSERT_EQ(third.size(), 25u);
    EXPECT_EQ(third[3], Row("Error on Chunk: 2  Details are :"));
    EXPECT_EQ(third[4], Row("   FrameHeader for frame 2:"));
}

TEST_F(PlayFlickTest, TheSecondCharacterOfAKeyReadByTheReportEndsPlayback) {
    Keys("wait=0.005 up");  // read by the first frame's report as 0, its scan code left ready
    const std::string file =
        Flick({}, {Frame({ChunkClaiming(6, 14)}), Frame({SetPixel(2, 0, 2)}), Frame({SetPixel(3, 0, 3)})});
    EXPECT_EQ(PlayFlick(Play(file).c_str()), player::PlayDone);
    EXPECT_EQ(Pixel(2, 0), 2) << "the frame after the report is the last";
    EXPECT_EQ(Pixel(3, 0), 0);
    EXPECT_FALSE(platform::KeyReady()) << "the scan code was the character read at the end";
}

// Breaks and garbage.

// A frame of 65,535 chunks, the first an LC chunk of 65,535 lines of 128
// fills of 128 pixels; the chunks behind it are garbage too.
std::string GarbageFrame(std::uint16_t chunk_count = 65535) {
    std::string chunks = ChunkClaiming(6, 12, Le16(0) + Le16(65535));
    // The load takes the next frame's header too.
    chunks += Repeat(0x80, 65535 - 16 - chunks.size());
    FrameFields fields;
    fields.chunks = chunk_count;
    fields.bytes = 65535;
    return Frame({chunks}, fields);
}

TEST_F(PlayFlickTest, ABreakEndsPlaybackLikeAKeyEvenDuringAQuarterHourWait) {
    BreakingHost breaking(Second / 2);
    breaking.SetExitWhenExhausted(false);
    platform::Machine pc(breaking, Settings());
    platform::ScopedMachine scope(pc);
    FlickFields fields;
    fields.speed = 65535;
    EXPECT_EQ(PlayFlick(Play(Flick(fields, CountingFrames(2))).c_str()), player::PlayDone);
    EXPECT_LT(pc.NowNs(), Second);
    EXPECT_EQ(platform::VideoMode(), platform::ModeText80x25);
    EXPECT_EQ(pc.OpenFileCount(), 0u);
    EXPECT_EQ(pc.TimerDivisor(), 65536u);
    EXPECT_EQ(platform::GetVector(platform::VectorTimer), pc.DefaultVector(platform::VectorTimer));
    EXPECT_EQ(pc.AllocatedParagraphs(), 0u);
}

TEST_F(PlayFlickTest, ABreakEndsAFrameOfGarbage) {
    BreakingHost breaking(20 * Millisecond);
    breaking.SetExitWhenExhausted(false);
    breaking.SetCostPerClockRead(Millisecond / 10);
    platform::Machine pc(breaking, Settings());
    platform::ScopedMachine scope(pc);
    EXPECT_EQ(PlayFlick(Play(Flick({}, {GarbageFrame()})).c_str()), player::PlayDone);
    EXPECT_EQ(pc.TimerDivisor(), 65536u);
    EXPECT_EQ(pc.AllocatedParagraphs(), 0u);
}

TEST_F(PlayFlickTest, AKeyEndsPlaybackOfGarbageFrames) {
    // The LC chunk alone: the chunks of garbage behind it would show reports,
    // each waiting for a key of its own.
    Keys("wait=0.2 space");
    EXPECT_EQ(PlayFlick(Play(Flick({}, {GarbageFrame(1), GarbageFrame(1)})).c_str()), player::PlayDone);
    ExpectReleased();
}

}  // namespace
