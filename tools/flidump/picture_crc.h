#pragma once
// The CRC-32 of each frame's picture for --crc, made from the last frame's
// where few of its rows changed. The CRC is linear: two pictures' registers
// differ by the CRC (from a register of 0) of their bytes' difference, which
// is zero but on the changed rows; a stretch of zeros only multiplies the
// register by a power of x. So the changed rows are the only bytes folded,
// and a frame that changes nearly all of them goes the whole way instead.
// Finding the changed rows costs about what folding 64,000 bytes costs with
// 256-bit or 512-bit carry-less multiplications, so on those ways every
// frame goes the whole way; the gain is on the 128-bit fold and the tables.

#include <array>
#include <cstdint>
#include <vector>

namespace flidump {

class PictureCrc {
public:
    static constexpr std::uint32_t Width = 320;
    static constexpr std::uint32_t Height = 200;

    PictureCrc();
    // The same as platform::Crc32(0, picture, Width * Height).
    std::uint32_t Of(const std::uint8_t* picture);

private:
    std::uint32_t Whole(const std::uint8_t* picture, bool keep);

    std::vector<std::uint8_t> last_;                         // the picture last seen, while known_
    std::vector<std::uint8_t> difference_;                   // one stretch of changed rows, scratch
    std::array<std::uint32_t, Height + 1> rows_of_zeros_{};  // x^(8 * Width * n) mod P
    std::uint32_t last_register_ = 0;                        // the CRC register after last_, not inverted
    bool known_ = false;
    std::uint32_t whole_frames_left_ = 0;  // frames to take whole before looking again
    std::uint32_t whole_run_ = 1;          // such frames after the next look that finds most rows changed
};

}  // namespace flidump
