// The five decoders on hand-built chunk data: what they draw, what they
// leave alone and where they leave the cursor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/vga_tables.h"
#include "platform/simd.h"
#include "player/chunk_decoders.h"
#include "player/flick_reader.h"
#include "test_machine.h"
#include "tools/flick_encoder/flick_bytes.h"

namespace {

using namespace flick_encoder;

// Not 0, so that a pixel which was cleared can be told from one that was left alone.
constexpr std::uint8_t Background = 0xAA;

// A run of pixels the decoder must have written; every other byte of the
// window must still hold Background.
struct PixelRun {
    // Counted from the start of the window. A run that reaches the window's end goes on at offset
    // 0, as the decoders' own offsets do.
    std::uint32_t offset;
    std::string pixels;
};

// The colours 3 x count bytes, distinct and inside the DAC's six bits.
std::string Colours(std::size_t count, int seed = 1) {
    std::string out;
    // Staying below 64 means that the DAC's six-bit mask changes nothing, and the bytes sent can
    // be compared directly with the bytes found.
    for (std::size_t i = 0; i < 3 * count; ++i) out += static_cast<char>((seed + i) % 64);
    return out;
}

// A pattern that repeats every 251 bytes is out of step with both 256 and the row of 320. Bytes
// 256 apart differ by 5, so a block copied from a wrapped or shifted place does not pass for the
// right one.
std::string Ramp(std::size_t count, int seed = 0) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>((seed + i) % 251);
    return out;
}

// The decoders work on globals of player, not on arguments. This fixture points them at a
// FrameData of its own and at the machine's display memory, and gives the tests one way to start
// afresh, load a chunk and check the window.
class DecoderTest : public movarix_test::MachineTest {
protected:
    DecoderTest() : data_(player::FrameDataBytes, 0) { Fresh(); }

    // Called by the constructor and again before each row of a table, so that pixels, colours and
    // spent work do not pass from one row to the next. It overwrites FrameData, so it has to come
    // before Load.
    void Fresh() {
        // The mode set comes first because it clears the display memory and would wipe out the
        // background laid down below. It also brings back the default palette, from which the
        // colour test starts.
        platform::SetVideoMode(platform::ModeGraphics320x200);
        std::memset(platform::DisplayMemory(), Background, platform::DisplayMemoryBytes);
        std::fill(data_.begin(), data_.end(), std::uint8_t{0x5C});
        player::FrameData = data_.data();
        player::FrameBuffer = platform::DisplayMemory();
        // Work adds up from chunk to chunk. Without the reset, a later row could be cut short by
        // what the earlier ones spent.
        player::ResetWorkBudget();
    }

    // Puts bytes into FrameData from at on, wrapping at its end, and the cursor there.
    void Load(std::uint16_t at, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            data_[(at + i) % player::FrameDataBytes] = static_cast<std::uint8_t>(bytes[i]);
        }
        player::ReadCursor = at;
    }

    // The whole window is compared, the part below the 200 rows included, so a stray write
    // anywhere fails. A later run overwrites an earlier one where they overlap.
    void ExpectWindow(const std::vector<PixelRun>& runs, const char* name) {
        std::vector<std::uint8_t> expected(platform::DisplayMemoryBytes, Background);
        for (const PixelRun& run : runs) {
            for (std::size_t i = 0; i < run.pixels.size(); ++i) {
                expected[(run.offset + i) % platform::DisplayMemoryBytes] = static_cast<std::uint8_t>(run.pixels[i]);
            }
        }
        const std::uint8_t* window = platform::DisplayMemory();
        for (std::size_t at = 0; at < expected.size(); ++at) {
            // Stops at the first wrong byte, or one shifted row would give thousands of messages.
            // The assertion leaves this helper only, and the caller goes on with its next row.
            ASSERT_EQ(window[at], expected[at]) << name << ": window offset " << at;
        }
    }

    // The storage behind player::FrameData. It keeps its size for the life of the fixture, so the
    // pointer taken in Fresh stays valid.
    std::vector<std::uint8_t> data_;
};

TEST_F(DecoderTest, ColorDefinesTheEntriesItsPacketsName) {
    struct Case {
        const char* name;
        std::uint16_t at;
        std::string data;
        std::uint16_t cursor_after;
        std::vector<int> entries;  // defined by the chunk's colours, in file order
    };
    std::vector<int> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = i;
    // The cursor of the first row: 2 bytes for the packet count, 2 + 6 and 2 + 3 for the packets
    // make 15, and the pad makes 16. Its entries are 0 and 1, then 2 + 3 = 5. Across the end of
    // FrameData, 65530 + 16 comes round to 10.
    const Case cases[] = {
        {"two packets, the second skipping 3", 0, ColorData({{0, Colours(2)}, {3, Colours(1, 9)}}), 16, {0, 1, 5}},
        {"count 0 is 256 colours", 0, ColorData({{0, Colours(256)}}), 772, all},
        {"the index wraps past 255",
         0,
         ColorData({{250, Colours(10)}}),
         34,
         {250, 251, 252, 253, 254, 255, 0, 1, 2, 3}},
        {"one colour takes 7 bytes and the pad", 100, ColorData({{0, Colours(1)}}), 108, {0}},
        {"skip counts from where the last packet ended",
         0,
         ColorData({{2, Colours(1)}, {0, Colours(1, 5)}}),
         12,
         {2, 3}},
        {"no packets", 0, Le16(0), 2, {}},
        {"colours across the end of FrameData", 65530, ColorData({{0, Colours(4)}}), 10, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Fresh();
        Load(c.at, c.data);
        player::DecodeColorChunk();
        EXPECT_EQ(player::ReadCursor, c.cursor_after) << c.name;

        // The colour bytes in file order are every packet's bytes behind its two header bytes.
        std::string colours;
        // Starts behind the packet count; each pass then steps over one packet's skip and count
        // bytes.
        std::size_t at = 2;
        while (at < c.data.size()) {
            // The byte has to be made unsigned before it is widened, or a count of 128 and more
            // would turn negative where char is signed.
            const std::size_t count_byte = static_cast<std::uint8_t>(c.data[at + 1]);
            const std::size_t count = count_byte == 0 ? 256 : count_byte;
            colours += c.data.substr(at + 2, 3 * count);
            at += 2 + 3 * count;
        }
        // Starting from the default palette means the entries that no packet names are checked as
        // well.
        auto expected = platform::DefaultPalette();
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                expected[static_cast<std::size_t>(c.entries[i]) * 3 + k] =
                    static_cast<std::uint8_t>(colours[i * 3 + k]);
            }
        }
        EXPECT_EQ(machine().Dac(), expected) << c.name;
        // No runs are expected: a colour chunk must not touch a single pixel.
        ExpectWindow({}, c.name);
    }
}

TEST_F(DecoderTest, LcChangesOnlyThePixelsItsPacketsReach) {
    struct Case {
        const char* name;
        std::uint16_t at;
        std::string data;
        std::uint16_t cursor_after;
        std::vector<PixelRun> runs;
    };
    // In LC a size above 0 copies that many pixels and a negative one repeats a single pixel. The
    // first row starts at 2 x 320 + 5 = 645, and its cursor is 4 header bytes + 1 packet count + 2
    // + 3 = 10. Offsets are cut to 16 bits: row 204 from column 250 is 65,530, and row 65,534
    // comes out at 64,896. With first 65,535 and 2 lines the end wraps to 1, so no line is drawn.
    const Case cases[] = {
        {"a copied run", 0, LcData(2, {{{5, 3, Bytes({7, 8, 9})}}}), 10, {{645, Bytes({7, 8, 9})}}},
        {"a repeated pixel", 0, LcData(0, {{{10, -4, Bytes({9})}}}), 8, {{10, Bytes({9, 9, 9, 9})}}},
        {"size 0 takes its pixel byte and draws nothing",
         0,
         LcData(0, {{{4, 0, Bytes({9})}, {1, 1, Bytes({7})}}}),
         12,
         {{5, Bytes({7})}}},
        {"size -128 draws 128 and the next packet starts behind them",
         0,
         LcData(1, {{{0, -128, Bytes({3})}, {0, 1, Bytes({4})}}}),
         12,
         {{320, Repeat(3, 128) + Bytes({4})}}},
        {"lines 0", 0, Le16(5) + Le16(0) + Bytes({1, 0, 1, 7}), 4, {}},
        {"first + lines wraps to below first", 0, Le16(65535) + Le16(2) + Bytes({1, 0, 1, 7}), 4, {}},
        {"each line starts at column 0 of its own row",
         0,
         LcData(10, {{{100, 1, Bytes({1})}}, {{2, 1, Bytes({2})}}}),
         12,
         {{3300, Bytes({1})}, {3522, Bytes({2})}}},
        {"skips add up along the row",
         0,
         LcData(0, {{{200, 1, Bytes({1})}, {100, 1, Bytes({2})}}}),
         12,
         {{200, Bytes({1})}, {301, Bytes({2})}}},
        {"a run past the end of its row goes on in the next",
         0,
         LcData(3, {{{255, 0, Bytes({0})}, {63, -4, Bytes({6})}}}),
         12,
         {{1278, Bytes({6, 6, 6, 6})}}},
        {"below the picture into the hidden part, then on at offset 0",
         0,
         LcData(204, {{{250, -10, Bytes({5})}}}),
         8,
         {{65530, Repeat(5, 10)}}},
        {"row 65,534 lies at offset 64,896", 0, LcData(65534, {{{0, -2, Bytes({8})}}}), 8, {{64896, Bytes({8, 8})}}},
        {"pixels across the end of FrameData",
         65530,
         LcData(0, {{{0, 5, Bytes({1, 2, 3, 4, 5})}}}),
         6,
         {{0, Bytes({1, 2, 3, 4, 5})}}},
        {"no packets on a line", 0, LcData(7, {{}, {{1, 1, Bytes({3})}}}), 10, {{2561, Bytes({3})}}},
    };
    for (const Case& c : cases) {
        Fresh();
        Load(c.at, c.data);
        player::DecodeLcChunk();
        EXPECT_EQ(player::ReadCursor, c.cursor_after) << c.name;
        ExpectWindow(c.runs, c.name);
    }
}

TEST_F(DecoderTest, BrunDrawsTwoHundredRowsEachFromItsOwnColumnZero) {
    struct Case {
        const char* name;
        std::uint16_t at;
        // Given as row number and packets. A row left out still costs one byte in the chunk, its
        // packet count of 0.
        std::vector<std::pair<int, BrunLine>> rows;  // the others have no packets
        std::uint16_t cursor_after;
        std::vector<PixelRun> runs;
    };
    const std::string ramp128 = Ramp(128, 3);
    const std::string ramp100 = Ramp(100, 40);
    // The signs are the reverse of LC's: above 0 repeats, below 0 copies. The first row's cursor
    // is 200 packet counts + 2 + 3 = 205, padded to 206. In the row that overruns, 127 + 127 + 76
    // = 330 pixels reach 10 into row 1, whose two own pixels then cover the first 2 and leave 8.
    const Case cases[] = {
        {"a repeated and a copied run",
         0,
         {{0, {{3, Bytes({5})}, {-2, Bytes({7, 8})}}}},
         206,
         {{0, Bytes({5, 5, 5, 7, 8})}}},
        {"size -128 copies 128, the next size byte behind them",
         0,
         {{1, {{-128, ramp128}, {2, Bytes({9})}}}},
         332,
         {{320, ramp128 + Bytes({9, 9})}}},
        {"size 0 takes only its size byte", 0, {{0, {{0, {}}, {1, Bytes({4})}}}}, 204, {{0, Bytes({4})}}},
        {"the last row spills into the hidden part",
         0,
         {{199, {{127, {1}}, {127, {1}}, {127, {1}}}}},
         206,
         {{63680, Repeat(1, 381)}}},
        {"the next row starts at its column 0 whatever the last one drew",
         0,
         {{0, {{127, {1}}, {127, {1}}, {76, {1}}}}, {1, {{2, Bytes({2})}}}},
         208,
         {{0, Repeat(1, 320) + Bytes({2, 2}) + Repeat(1, 8)}}},
        {"pixels across the end of FrameData", 65500, {{0, {{-100, ramp100}}}}, 266, {{0, ramp100}}},
    };
    for (const Case& c : cases) {
        Fresh();
        // BRUN carries no line count, so all 200 rows must be in the data. Those without an entry
        // stay empty.
        std::vector<BrunLine> rows(200);
        for (const auto& [row, line] : c.rows) rows[static_cast<std::size_t>(row)] = line;
        Load(c.at, BrunData(rows));
        player::DecodeBrunChunk();
        EXPECT_EQ(player::ReadCursor, c.cursor_after) << c.name;
        ExpectWindow(c.runs, c.name);
    }
}

// A reading of LC and BRUN one pixel and one byte at a time, every offset
// wrapping at 65,536, to hold the decoders' block moves against.
struct PixelByPixel {
    // A copy of its own, so drawing here leaves the caller's start picture as it was for the runs
    // of the decoders.
    std::vector<std::uint8_t> window;
    // Held by reference: the data must outlive the reading and have 65,536 bytes, as the cursor
    // can take any 16-bit value.
    const std::vector<std::uint8_t>& data;
    std::uint16_t cursor;

    std::uint8_t Byte() { return data[cursor++]; }
    // A chunk ends on an even offset, so an odd cursor steps over one pad byte.
    void Align() {
        if (cursor & 1) ++cursor;
    }
    void Lc() {
        const std::uint16_t first = static_cast<std::uint16_t>(Byte() | Byte() << 8);
        const std::uint16_t lines = static_cast<std::uint16_t>(Byte() | Byte() << 8);
        // The end of the loop is cut to 16 bits, which gives no lines at all when first + lines
        // passes 65,535. The row number itself is wider, so that it can be multiplied by 320
        // without loss.
        for (std::uint32_t y = first; y < static_cast<std::uint16_t>(first + lines); ++y) {
            // Each line starts from its own number and not from where the last one stopped, so an
            // overrun does not shift the lines below.
            auto at = static_cast<std::uint16_t>(320 * y);
            for (int packets = Byte(); packets > 0; --packets) {
                at = static_cast<std::uint16_t>(at + Byte());
                // The byte is read as signed, then held in an int so that -size is a good 128 for
                // the byte 80h.
                const int size = static_cast<std::int8_t>(Byte());
                if (size > 0) {
                    for (int i = 0; i < size; ++i) window[at++] = Byte();
                } else {
                    // Read before the count is looked at: an LC packet of size 0 still uses up its
                    // pixel byte and draws nothing.
                    const std::uint8_t value = Byte();
                    for (int i = 0; i < -size; ++i) window[at++] = value;
                }
            }
        }
        Align();
    }
    void Brun() {
        for (std::uint32_t y = 0; y < 200; ++y) {
            auto at = static_cast<std::uint16_t>(320 * y);
            for (int packets = Byte(); packets > 0; --packets) {
                const int size = static_cast<std::int8_t>(Byte());
                if (size > 0) {
                    const std::uint8_t value = Byte();
                    for (int i = 0; i < size; ++i) window[at++] = value;
                } else {
                    // With size 0 this loop reads nothing, so in BRUN such a packet is its size
                    // byte alone, unlike in LC.
                    for (int i = 0; i < -size; ++i) window[at++] = Byte();
                }
            }
        }
        Align();
    }
};

// Rows of many packets in the shapes that matter: runs that end on the row's
// last pixel or pass it, size 0, the longest runs, skips, and plain garbage.
class ChunkMaker {
public:
    // The seed fixes everything that follows, so a failing chunk can be made again from its
    // number.
    explicit ChunkMaker(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next(std::uint32_t bound) {
        // The state wraps at 64 bits by design, and the result is taken from the upper bits
        // because the low bits of such a generator repeat quickly. A bound of 0 would divide by
        // zero.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }
    // Weighted towards the edges: one size in eight is 0, one is the longest of either sign, one
    // lies in -32 to 31, and the other five in -16 to 16.
    int Size() {
        switch (Next(8)) {
            case 0:
                return 0;
            case 1:
                return Next(2) ? 127 : -128;
            case 2:
                return static_cast<int>(Next(64)) - 32;
            default:
                return static_cast<int>(Next(33)) - 16;
        }
    }
    // Builds one line as the decoders read it, a packet count and then the packets. x follows the
    // column the packets have reached, so that the row can be made to end at width, pass it or
    // fall short.
    std::string Row(bool lc, std::uint32_t width) {
        std::string packets;
        int count = 0;
        // The packet count is one byte, so 255 is the most a row can have. That limit also ends a
        // row whose packets have no length and do not move x.
        for (std::uint32_t x = 0; x < width && count < 255; ++count) {
            // BRUN packets have no skip byte. In LC two out of three skips are 0, which puts many
            // runs directly side by side.
            const std::uint32_t skip = lc ? (Next(3) ? 0 : Next(40)) : 0;
            int size = Size();
            const std::uint32_t length = static_cast<std::uint32_t>(size < 0 ? -size : size);
            // Three overlong packets in four are cut to fit, the fourth runs past the end. At x =
            // 310 in a row of 320, a size of -16 with no skip becomes -10 and ends on pixel 319.
            if (Next(4) && x + skip + length > width) {
                // Mostly end on the row's last pixel, as a real picture does.
                const auto fit = static_cast<int>(width > x + skip ? width - x - skip : 0);
                size = size < 0 ? -std::min(fit, 128) : std::min(fit, 127);
            }
            // Copied runs are those above 0 in LC and below 0 in BRUN.
            const bool copied = lc ? size > 0 : size < 0;
            // A repeated run has one value byte. At size 0 the formats part: LC still has that
            // byte, BRUN has none, and a wrong count here would shift all the packets behind it.
            const std::uint32_t bytes = copied ? static_cast<std::uint32_t>(std::abs(size)) : (lc || size > 0 ? 1 : 0);
            if (lc) packets += static_cast<char>(skip);
            packets += static_cast<char>(size);
            for (std::uint32_t i = 0; i < bytes; ++i) packets += static_cast<char>(Next(256));
            x += skip + static_cast<std::uint32_t>(std::abs(size));
        }
        // The count goes in front last, since it is known only when the row is done.
        return static_cast<char>(count) + packets;
    }
    // Bytes without any packet structure, for chunks whose counts and sizes are whatever comes up.
    std::string Garbage(std::size_t bytes) {
        std::string out;
        for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>(Next(256));
        return out;
    }

private:
    std::uint64_t state_;
};

// The paths of this processor, portable first.
std::vector<platform::SimdPath> Paths() {
    std::vector<platform::SimdPath> paths;
    for (const platform::SimdPath path : platform::SimdPaths) {
        // Relies on the order of the enumeration: a path is usable when it does not come after the
        // best one. The first element serves the budget test as the path to compare with.
        if (path <= platform::BestSimdPath()) paths.push_back(path);
    }
    return paths;
}

// Makes a path the one in use for a scope.
class OnPath {
public:
    // The old path is noted in the initialiser, before the body switches, so the destructor has
    // the right one to go back to. This also works when an assertion leaves the scope early.
    explicit OnPath(platform::SimdPath path) : before_(platform::ActiveSimdPath()) { platform::UseSimdPath(path); }
    ~OnPath() { platform::UseSimdPath(before_); }
    // A copy would restore the path a second time, at the end of some other scope.
    OnPath(const OnPath&) = delete;
    OnPath& operator=(const OnPath&) = delete;

private:
    platform::SimdPath before_;
};

// Adds a second opinion to the fixture: the slow reading says what a chunk should draw, and each
// path of the processor has to agree with it.
class RowDecoderTest : public DecoderTest {
protected:
    // FrameData and the window filled with patterns of the seed, the chunk
    // put at at; then, on every path, the chunk decoded from the same start
    // and held against the pixel-by-pixel reading: every byte of the window
    // and the cursor.
    void ExpectEveryPathDrawsAsTheReading(const std::string& what, bool lc, std::uint16_t at, const std::string& chunk,
                                          std::uint32_t seed) {
        ChunkMaker make(seed);
        std::vector<std::uint8_t> data(player::FrameDataBytes), screen(platform::DisplayMemoryBytes);
        // Random bytes also fill the space around the chunk, so a decoder that reads a byte too
        // many or too few takes in something different and gives itself away.
        for (auto& byte : data) byte = static_cast<std::uint8_t>(make.Next(256));
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            data[(at + i) % player::FrameDataBytes] = static_cast<std::uint8_t>(chunk[i]);
        }
        // Pixels one row apart differ by 65 (320 x 13 + 1, cut to a byte), so a block move that
        // puts back pixels from the wrong row is seen.
        for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i * 13 + i / 320);
        // The reading takes a copy of the screen and runs once. Its result does not depend on the
        // path, so it serves them all.
        PixelByPixel reference{screen, data, at};
        if (lc) {
            reference.Lc();
        } else {
            reference.Brun();
        }
        for (const platform::SimdPath path : Paths()) {
            const OnPath on(path);
            // Fresh must come before the two copies, since it fills both FrameData and the window
            // with its own patterns.
            Fresh();
            std::copy(data.begin(), data.end(), data_.begin());
            std::copy(screen.begin(), screen.end(), platform::DisplayMemory());
            player::ReadCursor = at;
            if (lc) {
                player::DecodeLcChunk();
            } else {
                player::DecodeBrunChunk();
            }
            const std::string where = what + " on " + platform::SimdPathName(path);
            // The cursor is checked first: once it is off, the decoder has read the packets
            // differently, and the pixels are wrong as a consequence.
            ASSERT_EQ(player::ReadCursor, reference.cursor) << where;
            const std::uint8_t* window = platform::DisplayMemory();
            for (std::size_t i = 0; i < screen.size(); ++i) {
                ASSERT_EQ(window[i], reference.window[i]) << where << ", window offset " << i;
            }
        }
    }
};

// Runs that cross the ends, runs of over 64 pixels, rows of many packets and
// of few, rows that end short of their 320 pixels or run past them.
TEST_F(RowDecoderTest, EveryPathDrawsTheChunksAPixelByPixelReadingDraws) {
    const std::string long_copy = Ramp(100, 9);
    // The runs add up to a full row, 100 + 127 + 65 + 28 = 320, with sizes on both sides of 64 and
    // of both kinds.
    std::vector<BrunLine> long_runs(200, {{-100, long_copy}, {127, Bytes({3})}, {-65, Ramp(65, 1)}, {28, Bytes({4})}});
    std::vector<BrunLine> short_runs(200);
    for (int y = 0; y < 200; ++y) {
        // 64 packets of 5 pixels make the 320. Where x divides by 3 the run is copied, otherwise
        // repeated, so both kinds meet within a row.
        for (int x = 0; x < 320; x += 5) {
            short_runs[y].push_back(x % 3 ? BrunPacket{5, Bytes({y})} : BrunPacket{-5, Ramp(5, x)});
        }
    }
    std::vector<BrunLine> ending_short(200, {{4, Bytes({1})}, {-3, Ramp(3)}, {6, Bytes({2})}, {-2, Ramp(2)}, {5, {7}}});
    // 127 + 128 + 100 + 9 = 364 pixels, 44 more than the row has. The next row must draw over
    // them, and behind the last row they remain.
    std::vector<BrunLine> running_past(200, {{127, Bytes({1})}, {-128, Ramp(128)}, {100, Bytes({5})}, {-9, Ramp(9)}});
    LcLine gaps;
    // 18 packets of 9 skipped and 8 drawn pixels reach column 306. The gaps must keep the old
    // picture.
    for (int k = 0; k < 18; ++k) gaps.push_back(k % 2 ? LcPacket{9, 8, Ramp(8, k)} : LcPacket{9, -8, Bytes({k})});
    LcLine over_the_row;
    // 12 packets of 20 skipped and 30 drawn pixels make 600, so one line reaches well into the
    // next row, gaps included.
    for (int k = 0; k < 12; ++k) over_the_row.push_back({20, k % 2 ? 30 : -30, k % 2 ? Ramp(30) : Bytes({k})});
    const LcLine few = {{4, 6, Ramp(6)}, {200, -90, Bytes({8})}};
    // Rows of few packets far apart, each with what lies behind its run put
    // back: one row running past its end, one ending on its last pixel.
    const LcLine far_apart = {{40, 6, Ramp(6)}, {58, -5, Bytes({3})}, {100, 1, Ramp(1)}, {90, -70, Bytes({9})}};
    // 10 + 5 + 255 + 50 = 320, so the last fill ends exactly on the row's last pixel, while
    // far_apart comes to 370.
    const LcLine to_the_end = {{10, 5, Ramp(5)}, {255, -50, Bytes({7})}};
    std::vector<LcLine> sparse;
    // The two kinds alternate, so the 50 pixels by which far_apart overruns fall on the start of a
    // to_the_end row. That row draws only columns 10 to 14 there, and the rest of the overrun must
    // stay.
    for (int y = 0; y < 120; ++y) sparse.push_back(y % 2 ? far_apart : to_the_end);
    struct Case {
        const char* what;
        bool lc;
        std::uint16_t at;
        std::string chunk;
    };
    const Case cases[] = {
        {"BRUN runs of over 64 pixels", false, 0, BrunData(long_runs)},
        {"BRUN rows of 64 short packets", false, 100, BrunData(short_runs)},
        {"BRUN short packets across the end of FrameData", false, 65000, BrunData(short_runs)},
        {"BRUN rows that end short", false, 7, BrunData(ending_short)},
        {"BRUN rows that run past their end", false, 0, BrunData(running_past)},
        {"LC rows of 18 packets with gaps", true, 0, LcData(3, std::vector<LcLine>(150, gaps))},
        {"LC rows of packets past the row", true, 1, LcData(0, std::vector<LcLine>(60, over_the_row))},
        {"LC rows across the end of the window", true, 0, LcData(203, std::vector<LcLine>(4, gaps))},
        {"LC rows of two packets", true, 65500, LcData(10, std::vector<LcLine>(100, few))},
        {"LC rows of few packets far apart", true, 0, LcData(50, sparse)},
    };
    for (const Case& c : cases) ExpectEveryPathDrawsAsTheReading(c.what, c.lc, c.at, c.chunk, 7);
}

TEST_F(RowDecoderTest, EveryPathDrawsRandomChunksAsAPixelByPixelReadingDoes) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        ChunkMaker make(seed);
        // Odd seeds make LC chunks and even ones BRUN, 150 of each.
        const bool lc = seed % 2;
        std::string chunk;
        if (lc) {
            // Four times in five the first line lies in the picture. The fifth takes any 16-bit
            // number, to reach the hidden part and the wrap of the window.
            const auto first = static_cast<std::uint16_t>(make.Next(5) ? make.Next(200) : make.Next(65536));
            const auto lines = static_cast<std::uint16_t>(make.Next(5) ? make.Next(40) : make.Next(300));
            chunk = Le16(first) + Le16(lines);
            // One row in four is built for 400 pixels, so its packets go on behind column 319.
            for (int line = 0; line < lines; ++line) chunk += make.Row(true, make.Next(4) ? 320 : 400);
        } else {
            for (int row = 0; row < 200; ++row) chunk += make.Row(false, make.Next(8) ? 320 : 330 + make.Next(300));
        }
        // An LC chunk keeps its 4 header bytes, so the number of lines stays the one drawn above.
        // A BRUN chunk has no header to keep and is garbage from its first packet count on.
        if (seed % 7 == 0) chunk = (lc ? chunk.substr(0, 4) : std::string()) + make.Garbage(60000);
        // Now and then from near the end of FrameData, so that runs wrap there.
        const auto at = static_cast<std::uint16_t>(seed % 5 == 0 ? 65536 - make.Next(3000) : make.Next(1000));
        // The seed stands in the message, which is all that is needed to repeat a failing chunk.
        ExpectEveryPathDrawsAsTheReading("seed " + std::to_string(seed), lc, at, chunk, seed);
    }
}

// A path of another build (the web build's on a PC, the PC's in the web
// build) is never the one in use: asked for, it gives the best this build has.
TEST(SimdPathTest, APathThisBuildLacksGivesTheBest) {
    // Asks for the path already in use, so nothing changes now. It is here for its destructor,
    // which undoes the switches of the loop.
    const OnPath keep(platform::ActiveSimdPath());
    // Written out by name, because SimdPaths lists this build's own paths and would leave out the
    // foreign ones this test is about.
    for (const platform::SimdPath path : {platform::SimdPath::Portable, platform::SimdPath::Wasm128,
                                          platform::SimdPath::Avx2, platform::SimdPath::Avx512}) {
        const bool own = std::find(std::begin(platform::SimdPaths), std::end(platform::SimdPaths), path) !=
                         std::end(platform::SimdPaths);
        // A path has to pass two tests, that the build has it and that the processor reaches it.
        // Failing either one gives the best path, not an error.
        const platform::SimdPath expected = own && path <= platform::BestSimdPath() ? path : platform::BestSimdPath();
        EXPECT_EQ(platform::UseSimdPath(path), expected) << platform::SimdPathName(path);
        EXPECT_EQ(platform::ActiveSimdPath(), expected) << platform::SimdPathName(path);
    }
}

// The work budget ends a chunk of garbage at the same row on every path.
TEST_F(RowDecoderTest, TheWorkBudgetCutsEveryPathAtTheSameRow) {
    struct Cut {
        // What a path had done when the budget ran out, copied out because the next path starts
        // with Fresh and overwrites it all.
        std::uint16_t cursor;
        std::uint32_t spent;
        std::vector<std::uint8_t> window;
    };
    std::vector<Cut> cuts;
    for (const platform::SimdPath path : Paths()) {
        const OnPath on(path);
        Fresh();
        // 65,535 lines, every byte 80h: 128 fills of 128 pixels a line.
        std::fill(data_.begin(), data_.end(), std::uint8_t{0x80});
        for (std::size_t i = 0; i < 65536; ++i) platform::DisplayMemory()[i] = static_cast<std::uint8_t>(i);
        // The chunk again and again, as a frame of such chunks would be walked.
        while (player::WorkStop == player::WorkVerdict::Going) {
            // Load puts the cursor back to 0, so each round reads the same lines. The budget is
            // not reset between rounds, which is why the loop comes to an end.
            Load(0, Le16(0) + Le16(65535));
            player::DecodeLcChunk();
        }
        // The loop ends on any verdict but Going, so the reason has to be checked as well.
        EXPECT_EQ(player::WorkStop, player::WorkVerdict::WorkLimit) << platform::SimdPathName(path);
        cuts.push_back({player::ReadCursor, player::WorkSpent,
                        std::vector<std::uint8_t>(platform::DisplayMemory(), platform::DisplayMemory() + 65536)});
    }
    // All are held against the first path, the portable one. Where a processor has no other, there
    // is nothing to compare.
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        EXPECT_EQ(cuts[i].cursor, cuts[0].cursor) << platform::SimdPathName(Paths()[i]);
        EXPECT_EQ(cuts[i].spent, cuts[0].spent) << platform::SimdPathName(Paths()[i]);
        // Compared as a plain truth value, so that a failure does not print two windows of 65,536
        // bytes.
        EXPECT_TRUE(cuts[i].window == cuts[0].window) << platform::SimdPathName(Paths()[i]);
    }
}

// A broken frame may need far more work than any animation: here an LC chunk
// of 5,836 lines of 85 fills of 128 pixels, its data read again and again as
// the cursor wraps (a line is 256 bytes, so every pass reads the same lines),
// the pixels of some 1,000 pictures. It is drawn whole, as the reading draws it.
TEST_F(RowDecoderTest, AnLcFrameOfAThousandPicturesWorthIsDrawnWhole) {
    std::vector<std::uint8_t> data(player::FrameDataBytes);
    // 1 count byte and 85 packets of 3 bytes make 256, so 256 such lines fill FrameData exactly
    // and the cursor meets a line's start after each wrap.
    for (std::size_t line = 0; line < 256; ++line) {
        data[line * 256] = 85;
        for (std::size_t k = 0; k < 85; ++k) {
            data[line * 256 + 1 + 3 * k] = 0;                                                 // skip
            data[line * 256 + 2 + 3 * k] = 0x80;                                              // fill 128
            data[line * 256 + 3 + 3 * k] = static_cast<std::uint8_t>(line * 7 + k * 13 + 1);  // value
        }
    }
    // The chunk's header just before the end of FrameData, so that the lines
    // start at offset 0; its bytes stand in the last line as fills too.
    const std::uint16_t lines = 5836;
    // Read as part of the last line, these ten bytes keep the rhythm of three: 00 is the value of
    // packet 81; 00 80 00 fills 128; 0C 00 00 skips 12 and draws nothing; 00 CC 16 fills 52, as
    // 5,836 is 16CCh.
    const std::string header = Le32(0x00800000) + Le16(12) + Le16(0) + Le16(lines);
    constexpr std::uint16_t header_at = 65536 - 10;
    std::copy(header.begin(), header.end(), data.begin() + header_at);
    std::vector<std::uint8_t> screen(platform::DisplayMemoryBytes, Background);
    // The reading knows nothing of chunk headers, so it starts 6 bytes in, at the first-line word.
    // Its four bytes end FrameData, and the first line begins at offset 0.
    PixelByPixel reference{screen, data, header_at + 6};
    reference.Lc();
    for (const platform::SimdPath path : Paths()) {
        const OnPath on(path);
        Fresh();
        std::copy(data.begin(), data.end(), data_.begin());
        // The decoders' side starts at the chunk header itself, since WalkChunks reads it and
        // picks the decoder.
        player::ReadCursor = header_at;
        player::FrameHeader.Chunks = 1;
        // The callback has nothing to do, as the result is judged by window and cursor. Complete
        // is the point of the check: the work budget must not have cut this frame.
        EXPECT_EQ(player::WalkChunks(0, [](std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t) {}),
                  player::WalkEnd::Complete)
            << platform::SimdPathName(path);
        EXPECT_EQ(player::ReadCursor, reference.cursor);
        EXPECT_TRUE(std::equal(reference.window.begin(), reference.window.end(), platform::DisplayMemory()))
            << platform::SimdPathName(path);
    }
}

TEST_F(DecoderTest, CopyMakesTheNext64000BytesThePicture) {
    struct Case {
        const char* name;
        std::uint16_t at;
        std::uint16_t cursor_after;
    };
    const std::string picture = Ramp(64000, 17);
    // 10,000 + 64,000 is 74,000, and less 65,536 that leaves the cursor at 8,464.
    for (const Case& c : {Case{"from offset 0", 0, 64000}, Case{"across the end of FrameData", 10000, 8464}}) {
        Fresh();
        Load(c.at, picture);
        player::DecodeCopyChunk();
        EXPECT_EQ(player::ReadCursor, c.cursor_after) << c.name;
        // The run ends at 64,000, so the 1,536 bytes behind the picture must still hold
        // Background.
        ExpectWindow({{0, picture}}, c.name);
    }
}

TEST_F(DecoderTest, BlackClearsThePictureOnly) {
    platform::OutPort(platform::PortDacWriteIndex, 0);
    // Makes colour 0 differ from its default, so that a decoder which reloaded the palette would
    // be noticed.
    platform::OutPort(platform::PortDacData, 63);
    const auto palette = machine().Dac();
    player::ReadCursor = 1234;
    player::DecodeBlackChunk();
    // A black chunk has no data, so the cursor must not move.
    EXPECT_EQ(player::ReadCursor, 1234);
    EXPECT_EQ(machine().Dac(), palette);
    ExpectWindow({{0, std::string(64000, '\0')}}, "black");
}

}  // namespace
