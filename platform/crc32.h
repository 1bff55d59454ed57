#pragma once
// CRC-32 as zip and PNG compute it (polynomial EDB88320h, reflected).

#include <cstddef>
#include <cstdint>

namespace platform {

// Continues a CRC over more bytes; start with 0.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);

}  // namespace platform
