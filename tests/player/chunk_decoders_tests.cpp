// The five decoders on hand-built chunk data: what they draw, what they
// leave alone and where they leave the cursor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fli_builder.h"
#include "platform/platform.h"
#include "platform/vga_tables.h"
#include "player/chunk_decoders.h"
#include "player/flick_reader.h"
#include "test_machine.h"

namespace {

using namespace fli_test;

constexpr std::uint8_t Background = 0xAA;

// A run of pixels the decoder must have written; every other byte of the
// window must still hold Background.
struct PixelRun {
    std::uint32_t offset;
    std::string pixels;
};

// The colours 3 x count bytes, distinct and inside the DAC's six bits.
std::string Colours(std::size_t count, int seed = 1) {
    std::string out;
    for (std::size_t i = 0; i < 3 * count; ++i) out += static_cast<char>((seed + i) % 64);
    return out;
}

std::string Ramp(std::size_t count, int seed = 0) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += static_cast<char>((seed + i) % 251);
    return out;
}

class DecoderTest : public movarix_test::MachineTest {
protected:
    DecoderTest() : data_(player::FrameDataBytes, 0) { Fresh(); }

    void Fresh() {
        platform::SetVideoMode(platform::ModeGraphics320x200);
        std::memset(platform::DisplayMemory(), Background, platform::DisplayMemoryBytes);
        std::fill(data_.begin(), data_.end(), std::uint8_t{0x5C});
        player::FrameData = data_.data();
        player::FrameBuffer = platform::DisplayMemory();
        player::ResetWorkBudget();
    }

    // Puts bytes into FrameData from at on, wrapping at its end, and the cursor there.
    void Load(std::uint16_t at, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            data_[(at + i) % player::FrameDataBytes] = static_cast<std::uint8_t>(bytes[i]);
        }
        player::ReadCursor = at;
    }

    void ExpectWindow(const std::vector<PixelRun>& runs, const char* name) {
        std::vector<std::uint8_t> expected(platform::DisplayMemoryBytes, Background);
        for (const PixelRun& run : runs) {
            for (std::size_t i = 0; i < run.pixels.size(); ++i) {
                expected[(run.offset + i) % platform::DisplayMemoryBytes] = static_cast<std::uint8_t>(run.pixels[i]);
            }
        }
        const std::uint8_t* window = platform::DisplayMemory();
        for (std::size_t at = 0; at < expected.size(); ++at) {
            ASSERT_EQ(window[at], expected[at]) << name << ": window offset " << at;
        }
    }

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
        std::size_t at = 2;
        while (at < c.data.size()) {
            const std::size_t count_byte = static_cast<std::uint8_t>(c.data[at + 1]);
            const std::size_t count = count_byte == 0 ? 256 : count_byte;
            colours += c.data.substr(at + 2, 3 * count);
            at += 2 + 3 * count;
        }
        auto expected = platform::DefaultPalette();
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                expected[static_cast<std::size_t>(c.entries[i]) * 3 + k] =
                    static_cast<std::uint8_t>(colours[i * 3 + k]);
            }
        }
        EXPECT_EQ(machine().Dac(), expected) << c.name;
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
        std::vector<std::pair<int, BrunLine>> rows;  // the others have no packets
        std::uint16_t cursor_after;
        std::vector<PixelRun> runs;
    };
    const std::string ramp128 = Ramp(128, 3);
    const std::string ramp100 = Ramp(100, 40);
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
    std::vector<std::uint8_t> window;
    const std::vector<std::uint8_t>& data;
    std::uint16_t cursor;

    std::uint8_t Byte() { return data[cursor++]; }
    void Align() {
        if (cursor & 1) ++cursor;
    }
    void Lc() {
        const std::uint16_t first = static_cast<std::uint16_t>(Byte() | Byte() << 8);
        const std::uint16_t lines = static_cast<std::uint16_t>(Byte() | Byte() << 8);
        for (std::uint32_t y = first; y < static_cast<std::uint16_t>(first + lines); ++y) {
            auto at = static_cast<std::uint16_t>(320 * y);
            for (int packets = Byte(); packets > 0; --packets) {
                at = static_cast<std::uint16_t>(at + Byte());
                const int size = static_cast<std::int8_t>(Byte());
                if (size > 0) {
                    for (int i = 0; i < size; ++i) window[at++] = Byte();
                } else {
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
    explicit ChunkMaker(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }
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
    std::string Row(bool lc, std::uint32_t width) {
        std::string packets;
        int count = 0;
        for (std::uint32_t x = 0; x < width && count < 255; ++count) {
            const std::uint32_t skip = lc ? (Next(3) ? 0 : Next(40)) : 0;
            int size = Size();
            const std::uint32_t length = static_cast<std::uint32_t>(size < 0 ? -size : size);
            if (Next(4) && x + skip + length > width) {
                // Mostly end on the row's last pixel, as a real picture does.
                const auto fit = static_cast<int>(width > x + skip ? width - x - skip : 0);
                size = size < 0 ? -std::min(fit, 128) : std::min(fit, 127);
            }
            const bool copied = lc ? size > 0 : size < 0;
            const std::uint32_t bytes = copied ? static_cast<std::uint32_t>(std::abs(size)) : (lc || size > 0 ? 1 : 0);
            if (lc) packets += static_cast<char>(skip);
            packets += static_cast<char>(size);
            for (std::uint32_t i = 0; i < bytes; ++i) packets += static_cast<char>(Next(256));
            x += skip + static_cast<std::uint32_t>(std::abs(size));
        }
        return static_cast<char>(count) + packets;
    }
    std::string Garbage(std::size_t bytes) {
        std::string out;
        for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>(Next(256));
        return out;
    }

private:
    std::uint64_t state_;
};

TEST_F(DecoderTest, LcAndBrunDrawWhatAPixelByPixelReadingDraws) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        ChunkMaker make(seed);
        const bool lc = seed % 2;
        std::string chunk;
        if (lc) {
            const auto first = static_cast<std::uint16_t>(make.Next(5) ? make.Next(200) : make.Next(65536));
            const auto lines = static_cast<std::uint16_t>(make.Next(5) ? make.Next(40) : make.Next(300));
            chunk = Le16(first) + Le16(lines);
            for (int line = 0; line < lines; ++line) chunk += make.Row(true, make.Next(4) ? 320 : 400);
        } else {
            for (int row = 0; row < 200; ++row) chunk += make.Row(false, make.Next(8) ? 320 : 330 + make.Next(300));
        }
        if (seed % 7 == 0) chunk = (lc ? chunk.substr(0, 4) : std::string()) + make.Garbage(60000);
        // Now and then from near the end of FrameData, so that runs wrap there.
        const auto at = static_cast<std::uint16_t>(seed % 5 == 0 ? 65536 - make.Next(3000) : make.Next(1000));
        Fresh();
        for (std::size_t i = 0; i < player::FrameDataBytes; ++i) data_[i] = static_cast<std::uint8_t>(make.Next(256));
        for (std::size_t at_screen = 0; at_screen < 65536; ++at_screen) {
            platform::DisplayMemory()[at_screen] = static_cast<std::uint8_t>(at_screen * 13 + at_screen / 320);
        }
        Load(at, chunk);
        PixelByPixel reference{std::vector<std::uint8_t>(platform::DisplayMemory(), platform::DisplayMemory() + 65536),
                               data_, at};
        if (lc) {
            reference.Lc();
            player::DecodeLcChunk();
        } else {
            reference.Brun();
            player::DecodeBrunChunk();
        }
        player::ResetWorkBudget();
        ASSERT_EQ(player::ReadCursor, reference.cursor) << "seed " << seed;
        const std::uint8_t* window = platform::DisplayMemory();
        for (std::size_t i = 0; i < 65536; ++i) {
            ASSERT_EQ(window[i], reference.window[i]) << "seed " << seed << ", window offset " << i;
        }
    }
}

TEST_F(DecoderTest, CopyMakesTheNext64000BytesThePicture) {
    struct Case {
        const char* name;
        std::uint16_t at;
        std::uint16_t cursor_after;
    };
    const std::string picture = Ramp(64000, 17);
    for (const Case& c : {Case{"from offset 0", 0, 64000}, Case{"across the end of FrameData", 10000, 8464}}) {
        Fresh();
        Load(c.at, picture);
        player::DecodeCopyChunk();
        EXPECT_EQ(player::ReadCursor, c.cursor_after) << c.name;
        ExpectWindow({{0, picture}}, c.name);
    }
}

TEST_F(DecoderTest, BlackClearsThePictureOnly) {
    platform::OutPort(platform::PortDacWriteIndex, 0);
    platform::OutPort(platform::PortDacData, 63);
    const auto palette = machine().Dac();
    player::ReadCursor = 1234;
    player::DecodeBlackChunk();
    EXPECT_EQ(player::ReadCursor, 1234);
    EXPECT_EQ(machine().Dac(), palette);
    ExpectWindow({{0, std::string(64000, '\0')}}, "black");
}

}  // namespace
