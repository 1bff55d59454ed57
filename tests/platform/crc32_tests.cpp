// CRC-32 as zip and PNG compute it, whichever way the processor lets us.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shared/crc32.h"

namespace {

// One bit at a time, straight from the polynomial.
std::uint32_t BitByBit(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(platform::Crc32(0, "", 0), 0u);
    EXPECT_EQ(platform::Crc32(0, "123456789", 9), 0xCBF43926u);
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(platform::Crc32(0, fox.data(), fox.size()), 0x414FA339u);
}

TEST(Crc32, EveryLengthAndAlignmentAgreesWithTheBitwiseSum) {
    std::vector<std::uint8_t> bytes(70000);
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 23);
    }
    for (std::size_t offset = 0; offset < 16; offset += 5) {
        for (std::size_t length = 0; length < 300; ++length) {
            ASSERT_EQ(platform::Crc32(0, bytes.data() + offset, length), BitByBit(bytes.data() + offset, length))
                << "offset " << offset << ", length " << length;
        }
    }
    for (std::size_t length : {64000u, 64768u, 65536u, 69999u}) {
        EXPECT_EQ(platform::Crc32(0, bytes.data() + 1, length), BitByBit(bytes.data() + 1, length)) << length;
    }
}

// Every way this processor has (the byte tables always; folds of 128, 256
// and 512 bits where it can), on the same bytes: the lengths where the folds
// hand over to one another and to the tables, and a whole frame's picture
// and palette.
TEST(Crc32, EveryWayGivesTheSameCrc) {
    std::vector<std::uint8_t> bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 509);
    const std::size_t lengths[] = {0, 15, 16, 63, 64, 127, 128, 129, 255, 256, 257, 511, 1000, 64768, 69990};
    for (const platform::Crc32Way way : platform::Crc32Ways) {
        if (!platform::Crc32WayAvailable(way)) continue;
        for (std::size_t offset : {0u, 3u}) {
            for (std::size_t length : lengths) {
                EXPECT_EQ(platform::Crc32By(way, 0x1234, bytes.data() + offset, length),
                          platform::Crc32By(platform::Crc32Way::Tables, 0x1234, bytes.data() + offset, length))
                    << "way " << static_cast<int>(way) << ", offset " << offset << ", length " << length;
            }
        }
    }
}

// A path never takes a way the processor lacks, and the portable one none
// that needs more than SSE4.1 and PCLMULQDQ.
TEST(Crc32, EachPathTakesAWayTheProcessorHas) {
    for (const platform::SimdPath path : platform::SimdPaths) {
        const platform::Crc32Way way = platform::Crc32WayOf(path);
        EXPECT_TRUE(platform::Crc32WayAvailable(way)) << platform::SimdPathName(path);
        if (path == platform::SimdPath::Portable) {
            EXPECT_LE(way, platform::Crc32Way::Fold128);
        }
    }
}

TEST(Crc32, ContinuesOverPieces) {
    std::vector<std::uint8_t> bytes(64768);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::uint32_t whole = platform::Crc32(0, bytes.data(), bytes.size());
    for (std::size_t cut : {0u, 1u, 63u, 64u, 100u, 64000u, 64767u}) {
        const std::uint32_t first = platform::Crc32(0, bytes.data(), cut);
        EXPECT_EQ(platform::Crc32(first, bytes.data() + cut, bytes.size() - cut), whole) << "cut at " << cut;
    }
}

}  // namespace
