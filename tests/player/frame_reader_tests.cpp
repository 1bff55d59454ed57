// The readers, the frame loader and the chunk walk with its dispatch table
// and its guard against frames that would take hours.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "player/chunk_decoders.h"
#include "player/flick_reader.h"
#include "player_fixture.h"
#include "test_machine.h"
#include "tools/flick_encoder/flick_bytes.h"

namespace {

using namespace flick_encoder;

// Puts bytes into FrameData by hand or from a small built file, lets the player read them through
// the global ReadCursor, and checks what comes out. The walk tests load chunks, set
// FrameHeader.Chunks and call WalkChunks, then look at the screen, the cursor and what the two
// callbacks noted. The player's state and the notes are global, so they must be put back before
// another walk can be judged alone. The loader tests open built files, read headers or frames, and
// close the file and free FrameData before they end.
struct Reported {
    std::uint16_t chunk;
    std::uint16_t frame;
    std::uint16_t offset;
    std::uint32_t file_position;
    std::uint32_t bytes;
    std::uint16_t type;
};
// The callbacks are free functions with no test object to write to, so their notes collect in
// globals until Fresh empties them.
std::vector<Reported> g_reports;
std::vector<std::uint16_t> g_seen;

void RecordReport(std::uint16_t chunk, std::uint16_t frame, std::uint16_t offset, std::uint32_t file_position) {
    // Bytes and Type are copied from ChunkHeader during the call, because the header of the next
    // chunk overwrites them.
    g_reports.push_back({chunk, frame, offset, file_position, player::ChunkHeader.Bytes, player::ChunkHeader.Type});
}
void RecordSeen(std::uint16_t chunk) { g_seen.push_back(chunk); }

// FrameData of our own, filled by hand, with the window of the current machine.
class WalkTest : public movarix_test::MachineTest {
protected:
    // The base class is constructed first, so the machine whose display memory Fresh takes is
    // already there. FrameData starts as all zeros.
    WalkTest() : data_(player::FrameDataBytes, 0) { Fresh(); }

    // Leaves the contents of data_ and FrameHeader.Chunks as they are; a test that needs zeros
    // behind its chunks after an earlier load must clear data_ itself.
    void Fresh() {
        platform::SetVideoMode(platform::ModeGraphics320x200);
        player::FrameData = data_.data();
        player::FrameBuffer = platform::DisplayMemory();
        player::ReadCursor = 0;
        // An arbitrary mark: the walk hands it on unchanged as the file position of a report,
        // where the tests look for it.
        player::NextFramePos = 4242;
        g_reports.clear();
        g_seen.clear();
    }
    void Load(std::uint16_t at, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The index wraps as the cursor does, so a chunk may be laid across the end of
            // FrameData.
            data_[(at + i) % player::FrameDataBytes] = static_cast<std::uint8_t>(bytes[i]);
        }
    }
    // The frame's chunks from offset 0.
    player::WalkEnd Walk(const std::string& chunks, std::uint16_t count, std::uint16_t frame = 0) {
        // ReadCursor is not reset here. A second walk in the same test needs Fresh or a cursor set
        // to 0 first, or it starts where the last one ended.
        Load(0, chunks);
        player::FrameHeader.Chunks = count;
        return player::WalkChunks(frame, &RecordReport, &RecordSeen);
    }
    // A byte per pixel and 320 per row: (3, 4) is byte 4 * 320 + 3 = 1283. Coordinates are not
    // checked.
    std::uint8_t Pixel(int x, int y) const { return platform::DisplayMemory()[y * 320 + x]; }

    std::vector<std::uint8_t> data_;
};

TEST_F(WalkTest, ReadersTakeLittleEndianValuesAndWrapAtTheEndOfFrameData) {
    // The seven bytes lie at 65533 to 65535 and 0 to 3. A long at 65534 therefore takes 34 12 from
    // the end and 78 56 from the start, giving 0x56781234 and leaving the cursor at 2.
    Load(65533, Bytes({0x9A, 0x34, 0x12, 0x78, 0x56, 0x0C, 0x00}));
    player::ReadCursor = 65534;
    EXPECT_EQ(player::FetchLong(), 0x56781234u);
    EXPECT_EQ(player::ReadCursor, 2);
    EXPECT_EQ(player::FetchWord(), 0x000C);
    player::ReadCursor = 65535;
    EXPECT_EQ(player::FetchByte(), 0x12);
    EXPECT_EQ(player::ReadCursor, 0);

    player::ReadCursor = 65533;
    // The header is six bytes, a long and then a word, so from 65533 the cursor comes to 65539 -
    // 65536 = 3.
    player::ReadChunkHeader();
    EXPECT_EQ(player::ChunkHeader.Bytes, 0x7812349Au);
    EXPECT_EQ(player::ChunkHeader.Type, 0x0C56);
    EXPECT_EQ(player::ReadCursor, 3);
}

TEST_F(WalkTest, AlignCursorMovesOnlyAnOddCursor) {
    struct Case {
        std::uint16_t before;
        std::uint16_t after;
    };
    // The last case is the wrap: 65535 is odd, and one more is 0 in 16 bits.
    for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{64000, 64000}, Case{64001, 64002}, Case{65535, 0}}) {
        player::ReadCursor = c.before;
        player::AlignCursor();
        EXPECT_EQ(player::ReadCursor, c.after) << c.before;
    }
}

TEST_F(WalkTest, DispatchHandsTypes11To16ToTheirDecodersAndEveryOtherTypeToTheReport) {
    struct Case {
        std::uint16_t type;
        std::string data;
        bool reported;
        std::uint16_t cursor_after;
    };
    // For a decoded type the cursor ends behind the header and the data used: 6 + 2 for a COLOR
    // chunk of no packets, 6 + 200 for type 15 with one zero byte for each of 200 lines.
    const Case cases[] = {
        {11, Le16(0), false, 8},
        {12, Le16(0) + Le16(0), false, 10},
        {13, {}, false, 6},
        {15, std::string(200, '\0'), false, 206},
        {16, std::string(64000, '\x01'), false, 64006},
        {14, {}, true, 6},
        {10, {}, true, 6},
        {17, {}, true, 6},
        {0, {}, true, 6},
        {1, {}, true, 6},
        {0xFFFF, {}, true, 6},
    };
    for (const Case& c : cases) {
        Fresh();
        // Bytes claims 6 whatever the data, so a cursor beyond 6 can only come from the decoder
        // having read on.
        Walk(ChunkClaiming(6, c.type, c.data), 1);
        EXPECT_EQ(g_reports.size(), c.reported ? 1u : 0u) << "type " << c.type;
        EXPECT_EQ(player::ReadCursor, c.cursor_after) << "type " << c.type;
    }
}

TEST_F(WalkTest, AReportedChunkIsPassedOverByItsBytesAndTheWalkGoesOn) {
    const std::string chunks =
        ChunkClaiming(10, 14, "abcd") + ChunkClaiming(6, 14) + ChunkClaiming(8, 17, "xy") + SetPixel(3, 4, 9);
    EXPECT_EQ(Walk(chunks, 4, 7), player::WalkEnd::Complete);
    ASSERT_EQ(g_reports.size(), 3u);
    // The chunks start at 0, 10 and 16, each start being the last one plus its Bytes; with six
    // bytes of header the reported offsets are 6, 16 and 22. The pixel chunk then starts at 24.
    const Reported expected[] = {{0, 7, 6, 4242, 10, 14}, {1, 7, 16, 4242, 6, 14}, {2, 7, 22, 4242, 8, 17}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_reports[i].chunk, expected[i].chunk);
        EXPECT_EQ(g_reports[i].frame, expected[i].frame);
        EXPECT_EQ(g_reports[i].offset, expected[i].offset) << "just behind the chunk's header";
        EXPECT_EQ(g_reports[i].file_position, expected[i].file_position);
        EXPECT_EQ(g_reports[i].bytes, expected[i].bytes);
        EXPECT_EQ(g_reports[i].type, expected[i].type);
    }
    EXPECT_EQ(Pixel(3, 4), 9) << "the chunk behind the reported ones is decoded";
    EXPECT_EQ(g_seen, (std::vector<std::uint16_t>{0, 1, 2, 3}));
}

TEST_F(WalkTest, PassingOverWrapsAtTheEndOfFrameData) {
    // The header fills the last six bytes exactly. Passing over counts from the chunk's start:
    // 65530 + 20 = 65550, which wraps to 14, where the pixel chunk lies.
    Load(65530, ChunkClaiming(20, 14));
    Load(14, SetPixel(1, 1, 5));
    player::ReadCursor = 65530;
    player::FrameHeader.Chunks = 2;
    player::WalkChunks(0, &RecordReport);
    EXPECT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(Pixel(1, 1), 5);
}

TEST_F(WalkTest, DecodedChunksEndWhereTheirDataEndsNotWhereTheirBytesSay) {
    // Six bytes of header, two of packet count, two of skip and colour count, three of colour make
    // 13. The next chunk is found at 14 after alignment; going by Bytes would look for it at 1000.
    std::string color = ChunkClaiming(1000, 11, ColorData({{0, Bytes({1, 2, 3})}}));  // 13 bytes
    color += '\xEE';                                                                  // the pad byte, skipped
    Walk(color + SetPixel(2, 0, 6), 2);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(Pixel(2, 0), 6);
}

TEST_F(WalkTest, AFrameOfNoChunksDrawsNothing) {
    // A valid chunk waits at offset 0, and walking an empty string does not overwrite it, so only
    // the count of 0 keeps it from being drawn.
    Load(0, SetPixel(0, 0, 1));
    EXPECT_EQ(Walk({}, 0), player::WalkEnd::Complete);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(Pixel(0, 0), 0);
}

// The guard against garbage: frames no animation holds end early, real ones never do.

TEST_F(WalkTest, AFrameOfHoursIsCutShort) {
    // LC chunks of 65,526 lines without packets, each filling FrameData
    // exactly, so that the walk meets the same chunk again behind each one:
    // 65,535 of them would take some four seconds.
    std::string frame = ChunkClaiming(6, 12, Le16(0) + Le16(65526));
    // The zeros are packet counts, one per line: 6 + 4 + 65,526 = 65,536 bytes, which brings the
    // cursor back to 0.
    frame += std::string(player::FrameDataBytes - frame.size(), '\0');
    EXPECT_EQ(Walk(frame, 65535), player::WalkEnd::WorkLimit);
    EXPECT_GT(g_seen.size(), 1u);
    EXPECT_LT(g_seen.size(), 65535u);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(WalkTest, FramesOfManyCheapChunksAreWalkedWhole) {
    struct Case {
        const char* name;
        std::string frame;
        std::uint16_t chunks;
        std::size_t reports;
    };
    std::string unknown;
    while (unknown.size() < player::FrameDataBytes) unknown += ChunkClaiming(6, 14);
    // 10,923 headers of six bytes make 65,538, so the last is cut by two bytes. The 10,000 walked
    // end at 60,000 and never reach it.
    unknown.resize(player::FrameDataBytes);
    // An LC chunk of 100 lines without packets, then a chunk of an unknown
    // type whose Bytes lead back to it: 164 bytes of frame, as a file holds
    // it, which a report's worth of a whole picture cut before its end.
    const std::string turns =
        ChunkClaiming(110, 12, Le16(0) + Le16(100) + std::string(100, '\0')) + ChunkClaiming(0xFFFFFF92, 14);
    const Case cases[] = {
        {"a COLOR chunk of 65,535 whole palettes", ChunkClaiming(6, 11, Le16(65535)), 1, 0},
        {"10,000 chunks of an unknown type, each with its report", unknown, 10000, 10000},
        {"4,091 chunks, LC and an unknown type in turn", turns, 4091, 2045},
    };
    for (const Case& c : cases) {
        // Walk overwrites just the frame's own bytes. The COLOR case needs zeros behind its count,
        // since a colour count of 0 means 256.
        std::fill(data_.begin(), data_.end(), std::uint8_t{0});
        player::ReadCursor = 0;
        g_seen.clear();
        g_reports.clear();
        EXPECT_EQ(Walk(c.frame, c.chunks), player::WalkEnd::Complete) << c.name;
        EXPECT_EQ(g_seen.size(), c.chunks) << c.name;
        EXPECT_EQ(g_reports.size(), c.reports) << c.name;
    }
}

TEST_F(WalkTest, FramesTenTimesHeavierThanAnyAnimationAreWalkedWhole) {
    // A palette, twenty pictures drawn whole by LC, ten BLACKs, then one pixel.
    std::vector<LcLine> picture(200, {{0, -128, Bytes({7})}, {0, -128, Bytes({7})}, {0, -64, Bytes({7})}});
    std::string chunks = ColorChunk({{0, std::string(768, '\x11')}});
    for (int i = 0; i < 20; ++i) chunks += LcChunk(0, picture);
    for (int i = 0; i < 10; ++i) chunks += BlackChunk();
    chunks += SetPixel(9, 9, 3);
    ASSERT_LE(chunks.size(), 65535u);
    EXPECT_EQ(Walk(chunks, 32), player::WalkEnd::Complete);
    EXPECT_EQ(Pixel(9, 9), 3);
    // Still 7 here would mean that the BLACK chunks had not cleared the pictures.
    EXPECT_EQ(Pixel(8, 9), 0);
}

TEST_F(WalkTest, ABreakEndsTheWalkBeforeTheNextChunk) {
    machine().RequestBreak();
    EXPECT_EQ(Walk(SetPixel(0, 0, 1), 1), player::WalkEnd::BreakRequest);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(Pixel(0, 0), 0);
}

TEST(WalkBreak, ABreakDuringALongChunkEndsItWithinAPicturesWorth) {
    player_test::BreakingHost host(5'000'000);
    host.SetExitWhenExhausted(false);
    host.SetCostPerClockRead(1'000'000);  // every look at the clock takes a millisecond
    platform::Machine machine(host, movarix_test::TestSettings());
    platform::ScopedMachine scope(machine);
    // With 0xFF behind the header, the first line already claims 255 packets, so the single chunk
    // is long enough for the break to come while it is being decoded.
    std::vector<std::uint8_t> data(player::FrameDataBytes, 0xFF);
    const std::string header = ChunkClaiming(6, 12, Le16(0) + Le16(65535));
    std::memcpy(data.data(), header.data(), header.size());
    player::FrameData = data.data();
    player::FrameBuffer = platform::DisplayMemory();
    player::ReadCursor = 0;
    player::FrameHeader.Chunks = 65535;
    g_seen.clear();
    EXPECT_EQ(player::WalkChunks(0, &RecordReport, &RecordSeen), player::WalkEnd::BreakRequest);
    // One chunk seen out of 65,535 shows that the break was noticed inside the first, not between
    // two chunks.
    EXPECT_EQ(g_seen.size(), 1u);
    // Keeps the two ways of ending early apart: the work budget was far from used up, so it did
    // not stop the walk.
    EXPECT_LT(player::WorkSpent, player::FrameWorkBudget / 2);
}

// Loading frames from a file.

using ReaderTest = player_test::FlickTest;

TEST_F(ReaderTest, AHeaderShorterThan128BytesKeepsThePreviousFilesFields) {
    FlickFields first;
    first.speed = 33;
    first.height = 150;
    first.next = 99;
    first.frit = 7;
    ASSERT_EQ(player::OpenFlick(Put("FIRST.FLI", Flick(first, {Frame({})})).c_str()), player::PlayDone);
    player::CloseFlickFile();
    player::FreeFrameData();

    // Ten bytes: size, magic, frames and width; the rest is what the first file left.
    FlickFields second;
    second.frames = 2;
    second.width = 100;
    // Four bytes of size and two each of magic, frames and width make ten; height is the first
    // field left out.
    const std::string short_header = FlickHeaderBytes(second, 10).substr(0, 10);
    ASSERT_EQ(player::OpenFlick(Put("SHORT.FLI", short_header).c_str()), player::PlayDone);
    EXPECT_EQ(player::FlickHeader.frames, 2);
    EXPECT_EQ(player::FlickHeader.width, 100);
    EXPECT_EQ(player::FlickHeader.height, 150);
    EXPECT_EQ(player::FlickHeader.speed, 33);
    EXPECT_EQ(player::FlickHeader.next, 99u);
    EXPECT_EQ(player::FlickHeader.frit, 7);
    player::CloseFlickFile();
    player::FreeFrameData();
    ExpectReleased();
}

TEST_F(ReaderTest, AFrameOf65536BytesLoadsNothingAndTheNextIsFoundBehindIt) {
    const std::string first = Frame({SetPixel(1, 1, 1)});
    FrameFields big;
    // With the 16 bytes of its header the frame is one byte more than a 16-bit size can express.
    big.bytes = 65536;
    big.chunks = 1;
    const std::string second = Frame({Repeat(0x77, 65536 - 16)}, big);
    FrameFields third_fields;
    // A count that differs from the big frame's 1 shows below that the third header was really
    // read, though the frame holds no chunks.
    third_fields.chunks = 3;
    const std::string third = Frame({}, third_fields);
    ASSERT_EQ(player::OpenFlick(Put("BIG.FLI", Flick({}, {first, second, third})).c_str()), player::PlayDone);
    player::RewindFlick();
    player::ReadFrame();
    const std::vector<std::uint8_t> after_first(player::FrameData, player::FrameData + first.size());
    player::ReadFrame();
    EXPECT_EQ(player::FrameHeader.Bytes, 65536u);
    EXPECT_EQ(std::vector<std::uint8_t>(player::FrameData, player::FrameData + first.size()), after_first)
        << "FrameData keeps the first frame's bytes";
    // The position moves on by the frame's Bytes even though its data was not loaded; the next
    // read depends on this.
    EXPECT_EQ(player::NextFramePos, 128 + first.size() + 65536);
    player::ReadFrame();
    EXPECT_EQ(player::FrameHeader.Magic, player::FrameMagic);
    EXPECT_EQ(player::FrameHeader.Chunks, 3);
    EXPECT_EQ(player::ReadCursor, 0);
    player::CloseFlickFile();
    player::FreeFrameData();
}

TEST_F(ReaderTest, PastTheEndOfTheFileTheLastFrameIsLoadedAgain) {
    FlickFields fields;
    fields.frames = 3;
    const std::string frame = Frame({SetPixel(4, 4, 4)});
    ASSERT_EQ(player::OpenFlick(Put("SHORT.FLI", Flick(fields, {frame}, false)).c_str()), player::PlayDone);
    player::RewindFlick();
    player::ReadFrame();
    const player::FrameHeaderRecord header = player::FrameHeader;
    const std::vector<std::uint8_t> data(player::FrameData, player::FrameData + frame.size());
    // The file ends behind its one frame, so these reads bring no new bytes and the old header and
    // data stay. The kept Bytes is still added each time, so the position ends three frames behind
    // the 128-byte file header.
    for (int again = 0; again < 2; ++again) {
        player::ReadFrame();
        EXPECT_EQ(std::memcmp(&player::FrameHeader, &header, sizeof header), 0);
        EXPECT_EQ(std::vector<std::uint8_t>(player::FrameData, player::FrameData + frame.size()), data);
    }
    EXPECT_EQ(player::NextFramePos, 128 + 3 * frame.size());
    player::CloseFlickFile();
    player::FreeFrameData();
}

}  // namespace
