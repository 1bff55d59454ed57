#pragma once
// The VGA BIOS's 8x16 font of text mode 3, by code page 437 code.

#include <cstdint>

namespace platform {

extern const std::uint8_t StandardFont8x16[256 * 16];

}  // namespace platform
