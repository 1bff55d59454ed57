#pragma once
// The report screen for a chunk of a type the player has no decoder for: the
// frame's, the chunk's and the file's headers on a text screen, a key, and
// graphics mode again (black, the BIOS palette). The clock keeps running.

#include <cstdint>

namespace player {

// chunk and frame number, ReadCursor just behind the chunk's header, and
// NextFramePos. Reads the header records as the walk left them.
void ShowChunkReport(std::uint16_t chunk, std::uint16_t frame, std::uint16_t buffer_offset,
                     std::uint32_t file_position);

}  // namespace player
