#pragma once
// DOS memory (48h allocate, 49h free) from the machine's 640 KiB of
// conventional memory, counted in 16-byte paragraphs. Blocks are placed
// first fit in address order, as DOS walks its chain, and a block keeps
// what it held: one handed out again holds the bytes it held before, as
// under DOS, and every run is the same.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class DosMemory {
public:
    static constexpr std::uint32_t ArenaParagraphs = 0xA000;

    // The program may have limit paragraphs at most (no more than there are).
    explicit DosMemory(std::uint32_t limit_paragraphs);

    // Null when no free run of that many paragraphs lies below the limit.
    std::uint8_t* Allocate(std::uint16_t paragraphs);
    // A pointer that no block starts at is ignored.
    void Free(std::uint8_t* block);
    std::uint32_t AllocatedParagraphs() const { return allocated_paragraphs_; }
    void SetLimit(std::uint32_t paragraphs) { limit_paragraphs_ = paragraphs; }

private:
    struct Block {
        std::uint32_t first_paragraph = 0;
        std::uint32_t paragraphs = 0;
    };

    std::vector<std::uint8_t> arena_;
    std::vector<Block> blocks_;
    std::uint32_t limit_paragraphs_;
    std::uint32_t allocated_paragraphs_ = 0;
};

}  // namespace platform
