// DOS file handles: seeks and reads as the file holds them, whether a read
// is answered by the system or by the bytes a handle keeps from the last one.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/pc/dos_files.h"
#include "test_machine.h"

namespace {

std::string Numbered(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>(i * 7 + i / 256);
    return out;
}

struct Step {
    long at;  // -1: read on from where the last read ended
    std::uint16_t count;
};

// Opens a file of bytes and takes the steps in turn, each seeking (when at is
// given) and reading count bytes: each read must give what the file holds
// there.
void ExpectReadsGiveTheFilesBytes(const std::string& bytes, const std::vector<Step>& steps) {
    const movarix_test::TempDir dir;
    const std::string path = dir.Write("FILE.BIN", bytes);
    platform::DosFiles files;
    const auto handle = files.Open(path);
    ASSERT_TRUE(handle.has_value());
    std::vector<char> buffer(65536);
    std::size_t position = 0;
    for (const Step& step : steps) {
        if (step.at >= 0) {
            ASSERT_TRUE(files.SeekFromStart(*handle, static_cast<std::uint32_t>(step.at)));
            position = static_cast<std::size_t>(step.at);
        }
        const std::uint16_t got = files.Read(*handle, buffer.data(), step.count);
        const std::string expected = position < bytes.size() ? bytes.substr(position, step.count) : std::string();
        ASSERT_EQ(std::string(buffer.data(), got), expected) << "at " << position << ", " << step.count << " bytes";
        position += got;
    }
    files.Close(*handle);
    EXPECT_EQ(files.OpenCount(), 0u);
}

// As a frame loop reads: a header, its frame's bytes, the next header at
// their end or behind them, and reads elsewhere, at the end and past it.
TEST(DosFiles, ReadsGiveWhatTheFileHoldsWhereverTheyAre) {
    const std::vector<Step> steps = {
        {0, 16},   {-1, 100},  // a header, then its frame
        {100, 16},             // the last 16 bytes of that read
        {-1, 16},              // the 16 read behind it
        {-1, 16},              // past what was kept
        {10, 5},   {140, 30},  // elsewhere, and across the kept bytes' end
        {990, 16},             // over the end of the file: 10 bytes
        {-1, 16},  {5000, 8},  // at the end and past it: nothing
        {995, 3},              // the kept bytes at the end of the file
    };
    ExpectReadsGiveTheFilesBytes(Numbered(1000), steps);
}

// A file larger than the bytes a handle keeps, read as a playback of small
// frames and of large ones does, and at places that cross the end of what
// was kept.
TEST(DosFiles, ReadsOfAFileLargerThanWhatIsKeptGiveItsBytes) {
    const std::vector<Step> steps = {
        {0, 16},        {-1, 5000},  {-1, 16},    {-1, 5000},  // small frames, kept ahead
        {32000, 16},    {-1, 5000},                            // a frame across the end of the kept bytes
        {40000, 40000}, {-1, 16},                              // a large frame, then its next header
        {-1, 16384},    {-1, 16385}, {-1, 65535},              // either side of half of what is kept
        {199990, 100},  {-1, 16},    {10, 3},                  // the end of the file, then back at its start
    };
    ExpectReadsGiveTheFilesBytes(Numbered(200000), steps);
}

// A file that grows while it is open (one still being written): a read at
// the end it had gives nothing, and once it has grown, the new bytes.
TEST(DosFiles, AFileThatGrowsGivesItsNewBytes) {
    const movarix_test::TempDir dir;
    const std::string path = dir.Write("GROWING.BIN", Numbered(100));
    platform::DosFiles files;
    const auto handle = files.Open(path);
    ASSERT_TRUE(handle.has_value());
    char buffer[64];
    EXPECT_EQ(files.Read(*handle, buffer, 64), 64);
    EXPECT_EQ(files.Read(*handle, buffer, 64), 36);
    EXPECT_EQ(files.Read(*handle, buffer, 64), 0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "grown";
    }
    ASSERT_EQ(files.Read(*handle, buffer, 64), 5);
    EXPECT_EQ(std::string(buffer, 5), "grown");
    files.Close(*handle);
}

}  // namespace
