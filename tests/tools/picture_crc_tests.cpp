// flidump's CRC of a picture made from the last frame's, held against the
// CRC of the whole picture over a run of frames that change some rows, none,
// nearly all and all, on every path (the folds that go the whole way too).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/shared/crc32.h"
#include "platform/simd.h"
#include "tools/flidump/picture_crc.h"

namespace {

constexpr std::uint32_t Width = flidump::PictureCrc::Width;
constexpr std::uint32_t Height = flidump::PictureCrc::Height;

using Picture = std::vector<std::uint8_t>;

void ChangeRows(Picture& picture, std::uint32_t first, std::uint32_t end, std::uint32_t step, std::uint8_t by) {
    for (std::uint32_t y = first; y < end; y += step) picture[Width * y + (y * 37) % Width] ^= by;
}

struct Step {
    const char* what;
    std::function<void(Picture&)> change;
};

const Step Steps[] = {
    {"the first picture", [](Picture&) {}},
    {"one pixel of the first row", [](Picture& p) { p[5] ^= 0x40; }},
    {"one pixel of the last row", [](Picture& p) { p[Width * Height - 1] ^= 1; }},
    {"nothing", [](Picture&) {}},
    {"rows far apart, and two that abut",
     [](Picture& p) {
         ChangeRows(p, 3, 4, 1, 9);
         ChangeRows(p, 90, 92, 1, 9);
         ChangeRows(p, 150, 151, 1, 9);
     }},
    {"a pixel changed back", [](Picture& p) { p[5] ^= 0x40; }},
    {"every other row", [](Picture& p) { ChangeRows(p, 0, Height, 2, 0x81); }},
    {"160 rows", [](Picture& p) { ChangeRows(p, 20, 180, 1, 3); }},
    {"161 rows", [](Picture& p) { ChangeRows(p, 19, 180, 1, 5); }},
    {"one row, while frames go whole", [](Picture& p) { ChangeRows(p, 7, 8, 1, 2); }},
    {"every row", [](Picture& p) { ChangeRows(p, 0, Height, 1, 0xFF); }},
    {"one row, looked at again", [](Picture& p) { ChangeRows(p, 60, 61, 1, 4); }},
    {"every row, a run of them", [](Picture& p) { ChangeRows(p, 0, Height, 1, 0x21); }},
    {"every row, the run longer", [](Picture& p) { ChangeRows(p, 0, Height, 1, 0x42); }},
    {"every row, longer still", [](Picture& p) { ChangeRows(p, 0, Height, 1, 0x84); }},
    {"two rows, after the run", [](Picture& p) { ChangeRows(p, 100, 102, 1, 8); }},
};

TEST(PictureCrc, EveryFrameGivesTheWholePicturesCrc) {
    const platform::SimdPath was = platform::ActiveSimdPath();
    for (const platform::SimdPath path : platform::SimdPaths) {
        if (path > platform::BestSimdPath()) continue;
        platform::UseSimdPath(path);
        Picture picture(Width * Height);
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7 + i / 311);
        flidump::PictureCrc crc;
        // Twice through, and then a run of small changes: the frames taken
        // whole after "every row" must leave the last picture known again.
        for (int round = 0; round < 2; ++round) {
            for (const Step& step : Steps) {
                step.change(picture);
                ASSERT_EQ(crc.Of(picture.data()), platform::Crc32(0, picture.data(), picture.size()))
                    << platform::SimdPathName(path) << ", round " << round << ": " << step.what;
            }
        }
        for (std::uint32_t frame = 0; frame < 20; ++frame) {
            ChangeRows(picture, frame, frame + 1, 1, 0x11);
            ASSERT_EQ(crc.Of(picture.data()), platform::Crc32(0, picture.data(), picture.size()))
                << platform::SimdPathName(path) << ", small change " << frame;
        }
    }
    platform::UseSimdPath(was);
}

}  // namespace
