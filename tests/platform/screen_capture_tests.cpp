// Screenshots and recordings: the animated PNG's chunks and delays, and the
// names the captures take in the pictures folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/screen_capture.h"
#include "platform/render/apng_file.h"
#include "platform/render/render.h"
#include "test_files.h"
#include "test_machine.h"

namespace {

using namespace platform;

constexpr std::int64_t Ms = 1000000;

// A PNG chunk without its length and checksum.
struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Reads four bytes, highest first: 00 00 01 40 is 320. The caller must have that many.
std::uint32_t Be32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

// Splits a PNG file into its chunks, in file order. A file that is missing, too short or without
// the PNG mark gives an empty list. The checksums are stepped over, not verified.
std::vector<Chunk> ChunksOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<Chunk> chunks;
    if (bytes.size() < 8 || bytes.compare(1, 3, "PNG") != 0) return chunks;
    // Starts behind the 8-byte signature. A chunk has 12 bytes around its data: length, type and
    // checksum, 4 each. IHDR with its 13 data bytes takes 25, so the second chunk starts at 33.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        const std::uint32_t size = Be32(p);
        // A chunk that claims more bytes than are left ends the walk, so a cut file shows by its
        // missing IEND.
        if (at + 12 + size > bytes.size()) break;
        chunks.push_back({bytes.substr(at + 4, 4), std::vector<std::uint8_t>(p + 8, p + 8 + size)});
        at += 12 + size;
    }
    return chunks;
}

// Each frame's delay in nanoseconds and its rectangle's size, as the fcTL chunks say.
struct Frame {
    std::int64_t delay_ns;
    std::uint32_t width, height;
};
std::vector<Frame> FramesOf(const std::vector<Chunk>& chunks) {
    std::vector<Frame> frames;
    for (const Chunk& chunk : chunks) {
        if (chunk.type != "fcTL") continue;
        // An fcTL chunk holds the sequence number at 0, width at 4, height at 8, the offsets at 12
        // and 16, then the delay as a 16-bit numerator at 20 and denominator at 22, in seconds.
        const std::uint8_t* d = chunk.data.data();
        const int num = d[20] << 8 | d[21];
        const int den = d[22] << 8 | d[23];
        // Widened before multiplying, since even a numerator of 3 times 1000000000 does not fit in
        // 32 bits.
        frames.push_back({static_cast<std::int64_t>(num) * 1000000000 / den, Be32(d + 4), Be32(d + 8)});
    }
    return frames;
}

// A uniform, opaque grey picture: every byte gets the shade, then every fourth, the alpha, is set
// to 255. Two of them with different shades differ in every pixel.
Image Filled(int width, int height, std::uint8_t shade) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, shade);
    for (std::size_t at = 3; at < image.rgba.size(); at += 4) image.rgba[at] = 255;
    return image;
}

TEST(ApngWriterTest, EveryPictureStandsForItsTimeAndTheFileIsWhole) {
    movarix_test::TempDir temp;
    const std::string path = temp.path() + "/shown.png";
    ApngWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Start(path, 320, 200, DisplayAspectOf(320, 200), error)) << error;
    // Pictures of one and two retraces, one like the one before (which only
    // lengthens it), one that changes a single pixel, and one that stood
    // for a hundred seconds, longer than one delay can say.
    const std::int64_t t0 = 5 * RetracePeriodNs;
    // In retraces after t0 the pictures start at 0, 1, 3, 4 and 5. The one at 4 equals the one at
    // 3, so the first three frames should last 1, 2 and 2 retraces. That t0 is not zero shows that
    // times count from the first picture.
    std::vector<std::int64_t> starts = {t0, t0 + RetracePeriodNs, t0 + 3 * RetracePeriodNs, t0 + 4 * RetracePeriodNs,
                                        t0 + 5 * RetracePeriodNs};
    ASSERT_TRUE(writer.Add(Filled(320, 200, 10), starts[0], error)) << error;
    ASSERT_TRUE(writer.Add(Filled(320, 200, 20), starts[1], error)) << error;
    ASSERT_TRUE(writer.Add(Filled(320, 200, 30), starts[2], error)) << error;
    ASSERT_TRUE(writer.Add(Filled(320, 200, 30), starts[3], error)) << error;
    Image dot = Filled(320, 200, 30);
    // The red byte of the pixel at column 9, row 7.
    dot.rgba[(7 * 320 + 9) * 4] = 99;
    // Replaced by the next call before any time has passed. The dot must then be compared with the
    // shade 30 picture, from which it differs in one pixel; compared with this one it would need a
    // full-size frame.
    ASSERT_TRUE(writer.Add(Filled(320, 200, 40), starts[4], error)) << error;
    ASSERT_TRUE(writer.Add(dot, starts[4], error)) << "a picture at the same time replaces the one before";
    const std::int64_t end = starts[4] + 100000 * Ms;
    // The refusal must not spoil the recording: Finish has to succeed after it.
    ASSERT_FALSE(writer.Add(Filled(720, 400, 0), end, error)) << "a picture of another size is refused";
    ASSERT_TRUE(writer.Finish(end, error)) << error;

    const std::vector<Chunk> chunks = ChunksOf(path);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    // fcTL and fdAT chunks share one numbering, which runs from 0 without gaps in file order.
    std::uint32_t sequence = 0;
    std::uint32_t frames_said = 0;
    bool physical = false;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "acTL") frames_said = Be32(chunk.data.data());
        if (chunk.type == "pHYs") {
            physical = true;
            // pHYs gives pixels per unit, the inverse of a pixel's size: pixels 5 wide and 6 tall
            // fit 6 across where 5 fit down.
            EXPECT_EQ(Be32(chunk.data.data()), 6u) << "pixels 5:6 wide to tall";
            EXPECT_EQ(Be32(chunk.data.data() + 4), 5u);
        }
        if (chunk.type == "fcTL" || chunk.type == "fdAT") {
            EXPECT_EQ(Be32(chunk.data.data()), sequence++);
        }
    }
    EXPECT_TRUE(physical);
    const std::vector<Frame> frames = FramesOf(chunks);
    ASSERT_EQ(frames_said, frames.size());
    // An ASSERT, since the checks below index frames 0 to 3.
    ASSERT_GE(frames.size(), 5u) << "four pictures and what continues the last";
    EXPECT_EQ(frames[0].width, 320u);
    EXPECT_EQ(frames[3].width, 1u) << "the changed pixel alone";
    // The running time keeps to the times given, within half a ten-thousandth.
    const std::int64_t stood_until[] = {starts[1], starts[2], starts[4]};
    std::int64_t played = 0;
    for (int i = 0; i < 3; ++i) {
        // Summed before comparing, so rounding each delay on its own would show once the errors
        // add up. The tolerance of 50000 ns is half of a ten-thousandth of a second.
        played += frames[i].delay_ns;
        EXPECT_NEAR(static_cast<double>(played), static_cast<double>(stood_until[i] - t0), 50000.0) << i;
    }
    // The dot's picture is spread over all the remaining frames, whose delays must together reach
    // the end, 100 seconds after it appeared.
    for (std::size_t i = 3; i < frames.size(); ++i) played += frames[i].delay_ns;
    EXPECT_NEAR(static_cast<double>(played), static_cast<double>(end - t0), 50000.0);
    for (std::size_t i = 4; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].width, 1u) << "a continuation changes nothing";
    }
}

TEST(ApngWriterTest, AFileNeverFinishedNeverTakesItsName) {
    movarix_test::TempDir temp;
    const std::string path = temp.path() + "/unfinished.png";
    std::string error;
    {
        // Destroyed at the end of the block without Finish; the folder is checked only after that.
        ApngWriter writer;
        ASSERT_TRUE(writer.Start(path, 320, 200, {}, error)) << error;
        ASSERT_TRUE(writer.Add(Filled(320, 200, 1), 0, error)) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "nothing is left beside it either";
}

TEST(DisplayAspectTest, AFourToThreeScreenGivesEachModeItsPixelShape) {
    struct Case {
        int width, height;
        std::uint32_t wide, tall;
    };
    // On a 4:3 screen a pixel's width to height is 4 * height / (3 * width), in lowest terms: 800
    // / 960 is 5:6 for 320x200, and 1600 / 2160 is 20:27 for 720x400. A width of 0 has no shape
    // and gives 0:0.
    for (const Case& c : {Case{320, 200, 5, 6}, Case{720, 400, 20, 27}, Case{640, 480, 1, 1}, Case{0, 200, 0, 0}}) {
        const PixelAspect aspect = DisplayAspectOf(c.width, c.height);
        EXPECT_EQ(aspect.wide, c.wide) << c.width << "x" << c.height;
        EXPECT_EQ(aspect.tall, c.tall) << c.width << "x" << c.height;
    }
}

class ScreenCaptureTest : public movarix_test::MachineTest {
protected:
    void SetUp() override {
        movarix_test::MachineTest::SetUp();
        folder_ = temp_.MakeDir("pictures");
        capture_.SetFolder(folder_);
    }
    // Sorted, because a directory is read in no promised order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    movarix_test::TempDir temp_;
    std::string folder_;
    ScreenCapture capture_;
};

// Whatever stands at a name (a link, a folder, a named pipe) is left as it
// is and the next name taken.
TEST_F(ScreenCaptureTest, AnAnimationsPictureIsNamedAfterItAndATakenNameIsPassedBy) {
    temp_.Write("FLIGHT.FLI", "not read");
    const std::string target = temp_.Write("someone-else.txt", "mine");
    platform::MachineSettings settings = movarix_test::TestSettings();
    // Lets the machine open FLIGHT.FLI by its bare name. The setting takes effect with the
    // restart.
    settings.working_directory = temp_.path();
    Restart(settings);
    // Opening the file is enough to give the picture its name; the content is no real animation.
    ASSERT_TRUE(OpenForReading("FLIGHT.FLI").has_value());
    // Takes the plain name; the folder and the pipe below take the suffixes -2 and -3, so -4 is
    // the first one free. Writing through this link would change someone-else.txt.
    ASSERT_EQ(symlink(target.c_str(), (folder_ + "/FLIGHT-0000.png").c_str()), 0);
    ASSERT_EQ(mkdir((folder_ + "/FLIGHT-0000-2.png").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder_ + "/FLIGHT-0000-3.png").c_str(), 0644), 0);
    const std::string said = capture_.Screenshot(Filled(320, 200, 7), machine().port());
    EXPECT_EQ(said, "saved the screen as " + folder_ + "/FLIGHT-0000-4.png.");
    EXPECT_EQ(movarix_test::Slurp(target), "mine");
    EXPECT_EQ(ChunksOf(folder_ + "/FLIGHT-0000-4.png").front().type, "IHDR");
}

TEST_F(ScreenCaptureTest, ATextScreenIsNamedAfterTheTimeAndAFolderThatTakesNothingIsSaid) {
    // rfind with position 0 finds the text only at the very start, so it serves as a prefix test.
    // The rest of the name depends on the time and is not checked.
    EXPECT_EQ(capture_.Screenshot(Filled(720, 400, 7), machine().port())
                  .rfind("saved the screen as " + folder_ + "/movarix-", 0),
              0u);
    // An image without pixels, as before anything was shown, gets a sentence and no file.
    EXPECT_EQ(capture_.Screenshot(Image{}, machine().port()), "there is no picture to save yet.");
    ScreenCapture nowhere;
    nowhere.SetFolder(temp_.path() + "/missing");
    const std::string said = nowhere.Screenshot(Filled(720, 400, 7), machine().port());
    EXPECT_EQ(said.rfind("cannot save the screen as " + temp_.path() + "/missing/movarix-", 0), 0u) << said;
}

TEST_F(ScreenCaptureTest, ARecordingGoesOnInANewFileWhenTheScreenChangesItsSize) {
    // Halts until the clock enters the next retrace period: from 2.4 periods it waits for 3.
    // Without these waits two pictures could carry the same time, and the later one would replace
    // the earlier, upsetting the frame count at the end.
    const auto next_retrace = [&] {
        const std::int64_t retrace = machine().NowNs() / RetracePeriodNs + 1;
        while (machine().NowNs() / RetracePeriodNs < retrace) Halt();
    };
    ASSERT_EQ(capture_.ToggleRecording(Filled(720, 400, 1), machine().port()).rfind("recording the screen as ", 0), 0u);
    EXPECT_TRUE(capture_.Recording());
    next_retrace();
    EXPECT_EQ(capture_.Shown(Filled(720, 400, 2), machine().port()), "");
    next_retrace();
    // The new size closes the first file and opens a second, so one returned text must tell of
    // both.
    const std::string said = capture_.Shown(Filled(320, 200, 3), machine().port());
    EXPECT_NE(said.find("recorded the screen as "), std::string::npos) << said;
    EXPECT_NE(said.find("recording the screen as "), std::string::npos) << said;
    next_retrace();
    // Stops with the picture already shown, which only lengthens the last frame and adds none.
    EXPECT_EQ(capture_.ToggleRecording(Filled(320, 200, 3), machine().port()).rfind("recorded the screen as ", 0), 0u);
    EXPECT_FALSE(capture_.Recording());
    const auto names = Names();
    ASSERT_EQ(names.size(), 2u);
    // Two frames of 720x400 and one of 320x200. They are added up, so the test need not know which
    // name sorts first.
    EXPECT_EQ(FramesOf(ChunksOf(folder_ + "/" + names[0])).size() + FramesOf(ChunksOf(folder_ + "/" + names[1])).size(),
              3u);
}

}  // namespace
