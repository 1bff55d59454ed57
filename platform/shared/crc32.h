#pragma once
// CRC-32 as zip and PNG compute it (polynomial EDB88320h, reflected).

#include <cstddef>
#include <cstdint>

#include "platform/simd.h"

namespace platform {

// Continues a CRC over more bytes; start with 0. Takes the fastest way of
// the path in use.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);

// The ways of computing it, all giving the same CRC: byte tables, and folds
// with carry-less multiplication of 128, 256 and 512 bits at a time.
enum class Crc32Way : std::uint8_t { Tables, Fold128, Fold256, Fold512 };
constexpr Crc32Way Crc32Ways[] = {Crc32Way::Tables, Crc32Way::Fold128, Crc32Way::Fold256, Crc32Way::Fold512};
bool Crc32WayAvailable(Crc32Way way);
// The fastest way a path may take on this processor.
Crc32Way Crc32WayOf(SimdPath path);
// Crc32 by the given way, which must be available.
std::uint32_t Crc32By(Crc32Way way, std::uint32_t crc, const void* data, std::size_t length);

}  // namespace platform
