// DOS memory on its own: first fit in address order, blocks that keep what
// they held, and the limit.

#include <gtest/gtest.h>

#include "platform/pc/dos_memory.h"

namespace {

using platform::DosMemory;

// Sizes are in paragraphs of 16 bytes, so pointer distances are paragraphs times 16. The blocks
// cover 0 to 0x100, 0x100 to 0x300 and 0x300 to 0x400. Freeing the middle one leaves a hole of
// 0x200, which 0x300 cannot use but 0x180 can.
TEST(DosMemoryTest, BlocksGoFirstFitAndAFreedOneIsReusedWithItsBytes) {
    DosMemory memory(0x1000);
    std::uint8_t* a = memory.Allocate(0x100);
    std::uint8_t* b = memory.Allocate(0x200);
    std::uint8_t* c = memory.Allocate(0x100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 0x100 * 16);
    EXPECT_EQ(c - b, 0x200 * 16);
    b[0] = 0x5A;
    memory.Free(b);
    EXPECT_EQ(memory.AllocatedParagraphs(), 0x200u);
    EXPECT_EQ(memory.Allocate(0x300), c + 0x100 * 16) << "too big for the hole: after the last block";
    std::uint8_t* again = memory.Allocate(0x180);
    EXPECT_EQ(again, b) << "the first hole that fits";
    EXPECT_EQ(again[0], 0x5A) << "a block keeps what it held";
}

TEST(DosMemoryTest, TheLimitAndNonsenseAreRefused) {
    DosMemory memory(0x1000);
    EXPECT_EQ(memory.Allocate(0), nullptr);
    EXPECT_EQ(memory.Allocate(0x1001), nullptr);
    EXPECT_NE(memory.Allocate(0x1000), nullptr);
    EXPECT_EQ(memory.Allocate(1), nullptr);
    std::uint8_t stranger = 0;
    // A pointer that Allocate never gave out is ignored, and the count of allocated paragraphs
    // stays as it was.
    memory.Free(&stranger);
    EXPECT_EQ(memory.AllocatedParagraphs(), 0x1000u);

    DosMemory whole(0xFFFFF);
    whole.SetLimit(0xFFFFF);
    // 0x8000 and 0x2000 make 0xA000 paragraphs, which times 16 is 640 KiB.
    ASSERT_NE(whole.Allocate(0x8000), nullptr);
    ASSERT_NE(whole.Allocate(0x2000), nullptr);
    EXPECT_EQ(whole.Allocate(1), nullptr) << "no more than the 640 KiB there are, whatever the limit says";
}

}  // namespace
