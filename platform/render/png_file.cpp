// Pictures as PNG, in memory and in files: the one place libpng is used, so
// that a host that writes neither (the web page) builds the renderer without it.

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/render/render.h"

namespace platform {

namespace {

void AppendToBytes(png_structp png, png_bytep data, png_size_t size) {
    // The pointer is the one given to png_set_write_fn, here the caller's vector; libpng delivers
    // the stream in order, so appending builds the PNG.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Given no flush function, libpng would use its own, which takes the pointer for a FILE.
void FlushNothing(png_structp) {}

}  // namespace

bool EncodePng(const Image& image, std::vector<std::uint8_t>& out, PixelAspect aspect) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, &AppendToBytes, &FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // pHYs counts pixels a unit across and down: a pixel's width to its
    // height is the second count to the first.
    if (aspect.wide != 0 && aspect.tall != 0) png_set_pHYs(png, info, aspect.tall, aspect.wide, PNG_RESOLUTION_UNKNOWN);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const std::string& path, const Image& image) {
    std::vector<std::uint8_t> bytes;
    if (!EncodePng(image, bytes)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so that it happens even after a short write; buffered bytes may also
    // fail only here.
    return std::fclose(file) == 0 && written;
}

}  // namespace platform
