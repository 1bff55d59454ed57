#pragma once
// Sixel read back as a terminal that keeps its images would: each image is
// decoded and painted at the cursor's cell over what the screen had, so a
// screen fed a run of frames shows what a user would see. Colours are kept
// on the registers' scale of 0 to 100.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace movarix_test {

struct SixelImage {
    int row = -1;  // the cell of its corner, from 0
    int column = -1;
    int declared_width = -1;  // the raster attributes
    int declared_height = -1;
    int width = 0;  // as far as its sixels reach
    int height = 0;
    std::vector<int> pixels;  // width * height: a register, or -1 where no bit was set
    std::array<std::array<int, 3>, 256> registers{};
    std::array<bool, 256> defined{};
};

// Every sixel image in the bytes, in order; other escape sequences and text
// are passed over, but a cursor position is kept for the image that follows.
inline std::vector<SixelImage> DecodeSixels(const std::string& out) {
    std::vector<SixelImage> images;
    int row = -1;
    int column = -1;
    auto number = [&out](std::size_t& i) {
        int value = 0;
        bool any = false;
        while (i < out.size() && out[i] >= '0' && out[i] <= '9') {
            value = value * 10 + (out[i++] - '0');
            any = true;
        }
        return any ? value : -1;
    };
    for (std::size_t i = 0; i < out.size();) {
        if (out.compare(i, 2, "\x1b[") == 0) {
            std::size_t j = i + 2;
            const int r = number(j);
            int c = 1;
            if (j < out.size() && out[j] == ';') {
                ++j;
                c = number(j);
            }
            if (j < out.size() && out[j] == 'H') {
                row = (r < 1 ? 1 : r) - 1;
                column = (c < 1 ? 1 : c) - 1;
            }
            i = j;
            continue;
        }
        if (out.compare(i, 2, "\x1bP") != 0) {
            ++i;
            continue;
        }
        const std::size_t q = out.find('q', i);
        const std::size_t end = out.find("\x1b\\", i);
        EXPECT_NE(end, std::string::npos) << "an image left unfinished";
        if (q == std::string::npos || end == std::string::npos || q > end) return images;
        SixelImage image;
        image.row = row;
        image.column = column;
        int colour = 0;
        int x = 0;
        int band = 0;
        auto paint = [&image](int px, int py, int reg) {
            if (px >= image.width || py >= image.height) {
                const int width = std::max(image.width, px + 1);
                const int height = std::max(image.height, py + 1);
                std::vector<int> grown(static_cast<std::size_t>(width * height), -1);
                for (int y = 0; y < image.height; ++y) {
                    for (int xx = 0; xx < image.width; ++xx) grown[y * width + xx] = image.pixels[y * image.width + xx];
                }
                image.pixels.swap(grown);
                image.width = width;
                image.height = height;
            }
            image.pixels[py * image.width + px] = reg;
        };
        std::size_t j = q + 1;
        while (j < end) {
            const char c = out[j];
            if (c == '"') {
                ++j;
                number(j);  // the aspect ratio's two terms
                ++j;
                number(j);
                ++j;
                image.declared_width = number(j);
                ++j;
                image.declared_height = number(j);
            } else if (c == '#') {
                ++j;
                colour = number(j);
                EXPECT_GE(colour, 0);
                EXPECT_LT(colour, 256);
                if (j < end && out[j] == ';') {
                    ++j;
                    EXPECT_EQ(number(j), 2) << "colours are given as RGB";
                    for (int k = 0; k < 3; ++k) {
                        ++j;
                        image.registers[colour][k] = number(j);
                    }
                    image.defined[colour] = true;
                }
            } else if (c == '!') {
                ++j;
                const int count = number(j);
                const int bits = out[j++] - '?';
                EXPECT_GE(count, 1);
                for (int n = 0; n < count; ++n, ++x) {
                    for (int k = 0; k < 6; ++k) {
                        if (bits >> k & 1) paint(x, band * 6 + k, colour);
                    }
                }
            } else if (c == '$') {
                x = 0;
                ++j;
            } else if (c == '-') {
                x = 0;
                ++band;
                ++j;
            } else if (c >= '?' && c <= '~') {
                const int bits = c - '?';
                for (int k = 0; k < 6; ++k) {
                    if (bits >> k & 1) paint(x, band * 6 + k, colour);
                }
                ++x;
                ++j;
            } else {
                ADD_FAILURE() << "a byte no sixel has: " << static_cast<int>(static_cast<unsigned char>(c));
                ++j;
            }
            if (colour >= 0 && colour < 256 && c != '#' && c != '"' && c != '$' && c != '-') {
                EXPECT_TRUE(image.defined[colour]) << "register " << colour << " drawn before it was given";
            }
        }
        images.push_back(std::move(image));
        i = end + 2;
    }
    return images;
}

// A terminal's pixels: every image painted where its cell puts it.
struct SixelScreen {
    SixelScreen(int columns, int rows, int cell_width_px, int cell_height_px)
        : cell_width(cell_width_px),
          cell_height(cell_height_px),
          width(columns * cell_width_px),
          height(rows * cell_height_px),
          rgb(static_cast<std::size_t>(width * height), {-1, -1, -1}) {}

    // Paints the images in the bytes; the images, for a look at their sizes.
    std::vector<SixelImage> Feed(const std::string& out) {
        std::vector<SixelImage> images = DecodeSixels(out);
        for (const SixelImage& image : images) {
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const int reg = image.pixels[y * image.width + x];
                    if (reg < 0) continue;  // transparent
                    const int sx = image.column * cell_width + x;
                    const int sy = image.row * cell_height + y;
                    EXPECT_TRUE(sx < width && sy < height) << "a pixel off the screen at " << sx << "," << sy;
                    if (sx >= width || sy >= height) continue;
                    rgb[sy * width + sx] = image.registers[reg];
                }
            }
        }
        return images;
    }
    const std::array<int, 3>& At(int x, int y) const { return rgb[y * width + x]; }

    int cell_width;
    int cell_height;
    int width;
    int height;
    std::vector<std::array<int, 3>> rgb;  // -1 where nothing was painted
};

}  // namespace movarix_test
