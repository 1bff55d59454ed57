#include "platform/shared/vga_tables.h"

namespace platform {

const std::uint8_t TextPalette[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

namespace {

// The default palette: the 16 text colours, 16 greys, then nine rings of 24
// hues (three intensities, each at three saturations), then black.
std::array<std::uint8_t, 768> BuildDefaultPalette() {
    std::array<std::uint8_t, 768> palette{};
    int index = 0;
    auto put = [&](int r, int g, int b) {
        palette[index * 3 + 0] = static_cast<std::uint8_t>(r);
        palette[index * 3 + 1] = static_cast<std::uint8_t>(g);
        palette[index * 3 + 2] = static_cast<std::uint8_t>(b);
        ++index;
    };
    for (const auto& colour : TextPalette) put(colour[0], colour[1], colour[2]);
    for (int grey : {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63}) put(grey, grey, grey);
    // Levels low to high for each intensity and saturation.
    static constexpr int kLevels[3][3][5] = {
        {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
        {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
        {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}},
    };
    // Around the colour wheel from blue: each step raises or lowers one
    // component by one level (0 = lowest, 4 = highest).
    static constexpr int kHues[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    };
    for (const auto& intensity : kLevels) {
        for (const auto& levels : intensity) {
            for (const auto& hue : kHues) put(levels[hue[0]], levels[hue[1]], levels[hue[2]]);
        }
    }
    while (index < 256) put(0, 0, 0);
    return palette;
}

}  // namespace

const std::array<std::uint8_t, 768>& DefaultPalette() {
    static const std::array<std::uint8_t, 768> palette = BuildDefaultPalette();
    return palette;
}

}  // namespace platform
