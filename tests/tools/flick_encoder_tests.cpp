// The LC encoder's skips past 255 unchanged pixels: both ways of writing one
// must decode to the picture meant, and the way meant for other players must
// hold no packet of size 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/flick_encoder/picture_encoders.h"

namespace {

using namespace flick_encoder;

// The sizes of an LC chunk's packets, line by line, as a decoder walks them.
std::vector<int> PacketSizes(const std::string& data) {
    std::vector<int> sizes;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(data.at(at)); };
    const int lines = byte(2) | byte(3) << 8;
    std::size_t at = 4;
    for (int line = 0; line < lines; ++line) {
        const int packets = byte(at++);
        for (int p = 0; p < packets; ++p) {
            const auto size = static_cast<std::int8_t>(byte(at + 1));
            sizes.push_back(size);
            at += 2 + (size > 0 ? static_cast<std::size_t>(size) : 1);
        }
    }
    EXPECT_EQ(at, data.size()) << "the packets end where the data ends";
    return sizes;
}

struct Case {
    const char* what;
    std::vector<int> changed;  // pixels of row 7 that change
    bool long_skip;            // some skip is past 255 pixels
};

TEST(FlickEncoderTest, LongSkipsDecodeToThePictureAndOthersGetNoEmptyPackets) {
    const Case cases[] = {
        {"a skip of 255 fits its byte", {255}, false},
        {"a skip of 256", {256}, true},
        {"a skip of 257", {257}, true},
        {"the last pixel", {319}, true},
        {"a long skip after a changed pixel", {0, 300}, true},
        {"a long skip between two spans", {3, 4, 5, 270, 271}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture before{};
        for (int i = 0; i < PictureBytes; ++i) before[i] = static_cast<std::uint8_t>(i * 7 % 251);
        Picture after = before;
        for (int x : c.changed)
            after[7 * PictureWidth + x] = static_cast<std::uint8_t>(before[7 * PictureWidth + x] ^ 0x80);

        std::size_t sizes_seen[2] = {};
        for (LongSkip way : {LongSkip::EmptyRepeat, LongSkip::ResentPixel}) {
            const Encoded lc = EncodeLc(before, after, {.long_skip = way});
            Picture shown = before;
            Palette palette{};
            ASSERT_TRUE(DecodeFrame(Frame({Chunk(ChunkLc, lc.data)}), shown, palette));
            EXPECT_EQ(shown, after);
            const std::vector<int> sizes = PacketSizes(lc.data);
            const bool empty = std::find(sizes.begin(), sizes.end(), 0) != sizes.end();
            EXPECT_EQ(empty, way == LongSkip::EmptyRepeat && c.long_skip);
            sizes_seen[way == LongSkip::ResentPixel] = lc.data.size();
        }
        EXPECT_EQ(sizes_seen[0], sizes_seen[1]) << "a pixel sent again costs what an empty repeat does";
    }
}

}  // namespace
