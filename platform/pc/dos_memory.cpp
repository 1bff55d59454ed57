/*
 * Hands out paragraph runs of one arena, first fit; the block list alone says what is taken, and
 * freeing erases the record, not the bytes.
 */
#include "platform/pc/dos_memory.h"

#include <algorithm>

namespace platform {

DosMemory::DosMemory(std::uint32_t limit_paragraphs)
    : arena_(std::size_t{ArenaParagraphs} * 16, 0), limit_paragraphs_(std::min(limit_paragraphs, ArenaParagraphs)) {}

std::uint8_t* DosMemory::Allocate(std::uint16_t paragraphs) {
    if (paragraphs == 0) return nullptr;
    // The walk below needs address order, but new blocks are appended at the end.
    std::sort(blocks_.begin(), blocks_.end(),
              [](const Block& a, const Block& b) { return a.first_paragraph < b.first_paragraph; });
    std::uint32_t candidate = 0;
    // With blocks at 0 to 9 and 20 to 29, a request for 10 stops at the second and gets paragraph
    // 10.
    for (const Block& block : blocks_) {
        if (block.first_paragraph >= candidate + paragraphs) break;
        candidate = block.first_paragraph + block.paragraphs;
    }
    if (candidate + paragraphs > std::min(limit_paragraphs_, ArenaParagraphs)) return nullptr;
    blocks_.push_back({candidate, paragraphs});
    allocated_paragraphs_ += paragraphs;
    return arena_.data() + std::size_t{candidate} * 16;
}

void DosMemory::Free(std::uint8_t* pointer) {
    const auto found = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& block) {
        return arena_.data() + std::size_t{block.first_paragraph} * 16 == pointer;
    });
    if (found == blocks_.end()) return;
    allocated_paragraphs_ -= found->paragraphs;
    blocks_.erase(found);
}

}  // namespace platform
