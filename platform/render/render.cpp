#include "platform/render/render.h"

#include <png.h>

#include <cstdio>

#include "platform/vga_tables.h"

namespace platform {

namespace {

void PutPixel(Image& image, int x, int y, const std::uint8_t rgb[3]) {
    std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    p[3] = 255;
}

void RenderGraphics(const VideoState& video, Image& image) {
    image.width = 320;
    image.height = 200;
    image.rgba.assign(320u * 200u * 4u, 0);
    std::uint8_t colours[256][3];
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) colours[i][c] = DacToEightBit(video.dac[i * 3 + c]);
    }
    for (int at = 0; at < 64000; ++at) PutPixel(image, at % 320, at / 320, colours[video.display_memory[at]]);
}

// The BIOS scales a cursor given for 8-line cells to the cell it has.
void CursorLines(const VideoState& video, int& first, int& last) {
    first = video.cursor_start & 0x1F;
    last = video.cursor_end & 0x1F;
    if (video.char_height > 8 && first < 8 && last < 8) {
        first = first * video.char_height / 8;
        last = (last + 1) * video.char_height / 8 - 1;
    }
}

void RenderText(const VideoState& video, Image& image, RenderPhase phase) {
    image.width = 720;
    image.height = 400;
    image.rgba.assign(720u * 400u * 4u, 0);
    std::uint8_t colours[16][3];
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) colours[i][c] = DacToEightBit(TextPalette[i][c]);
    }
    const int height = video.char_height;
    int cursor_first = 0;
    int cursor_last = 0;
    CursorLines(video, cursor_first, cursor_last);
    const bool cursor_shown = phase.cursor_on && !video.CursorHidden() && cursor_first <= cursor_last;
    for (int row = 0; row < video.rows && (row + 1) * height <= 400; ++row) {
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t code = video.text_page[(row * 80 + column) * 2];
            const std::uint8_t attribute = video.text_page[(row * 80 + column) * 2 + 1];
            const bool blinking = (attribute & 0x80) != 0;
            const int background = (attribute >> 4) & 0x07;
            const int foreground = (blinking && !phase.blink_on) ? background : attribute & 0x0F;
            const std::uint8_t* glyph = video.font + code * 32;
            const bool line_graphics = code >= 0xC0 && code <= 0xDF;
            const bool cursor_here = cursor_shown && row == video.cursor_row && column == video.cursor_column;
            for (int line = 0; line < height; ++line) {
                const std::uint8_t bits = glyph[line];
                const bool cursor_line = cursor_here && line >= cursor_first && line <= cursor_last;
                for (int dot = 0; dot < 9; ++dot) {
                    bool on = dot < 8 ? (bits & (0x80 >> dot)) != 0 : line_graphics && (bits & 1) != 0;
                    if (cursor_line) on = true;
                    PutPixel(image, column * 9 + dot, row * height + line, colours[on ? foreground : background]);
                }
            }
        }
    }
}

}  // namespace

void Render(const VideoState& video, Image& image, RenderPhase phase) {
    if (video.Graphics()) {
        RenderGraphics(video, image);
    } else {
        RenderText(video, image, phase);
    }
}

bool WritePng(const std::string& path, const Image& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace platform
