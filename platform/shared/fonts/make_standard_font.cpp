// Build step: turns the console's VGA font (a PSF file with a Unicode table,
// gzip-compressed, as Debian's console-setup-linux ships it) into the 8x16
// standard font of text mode 3, laid out by code page 437.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/shared/cp437.h"

namespace {

bool ReadGzip(const char* path, std::vector<std::uint8_t>& bytes) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) return false;
    std::uint8_t chunk[8192];
    int got = 0;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    gzclose(file);
    return got == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_standard_font FONT.psf.gz OUT.cpp\n");
        return 2;
    }
    std::vector<std::uint8_t> psf;
    if (!ReadGzip(argv[1], psf) || psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) {
        std::fprintf(stderr, "make_standard_font: %s is not a readable PSF1 font\n", argv[1]);
        return 1;
    }
    const unsigned mode = psf[2];
    const unsigned height = psf[3];
    const unsigned glyphs = (mode & 1) ? 512 : 256;
    const std::size_t table = 4 + std::size_t{glyphs} * height;
    if (height != 16 || !(mode & 2) || psf.size() < table) {
        std::fprintf(stderr, "make_standard_font: %s has no 8x16 glyphs with a Unicode table\n", argv[1]);
        return 1;
    }
    // Unicode table: per glyph, code points as 16-bit words; FFFEh starts a
    // sequence (ignored), FFFFh ends the glyph.
    std::map<char32_t, unsigned> glyph_of;
    unsigned glyph = 0;
    bool in_sequence = false;
    for (std::size_t at = table; at + 1 < psf.size() && glyph < glyphs; at += 2) {
        const unsigned word = psf[at] | (psf[at + 1] << 8);
        if (word == 0xFFFF) {
            ++glyph;
            in_sequence = false;
        } else if (word == 0xFFFE) {
            in_sequence = true;
        } else if (!in_sequence) {
            glyph_of.emplace(word, glyph);
        }
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "// Generated from %s by make_standard_font; do not edit.\n", argv[1]);
    std::fprintf(out, "#include \"platform/shared/standard_font.h\"\n\nnamespace platform {\n\n");
    std::fprintf(out, "const std::uint8_t StandardFont8x16[256 * 16] = {\n");
    int missing = 0;
    for (unsigned code = 0; code < 256; ++code) {
        char32_t wanted = platform::Cp437ToUnicode[code];
        if (code == 0) wanted = 0x20;
        if (code == 0xFF) wanted = 0xA0;
        auto found = glyph_of.find(wanted);
        if (found == glyph_of.end() && code == 0xFF) found = glyph_of.find(0x20);
        std::fprintf(out, "   ");
        for (unsigned line = 0; line < 16; ++line) {
            const unsigned value = found == glyph_of.end() ? 0 : psf[4 + found->second * 16 + line];
            std::fprintf(out, " 0x%02X,", value);
        }
        std::fprintf(out, "  // %02X\n", code);
        if (found == glyph_of.end()) ++missing;
    }
    std::fprintf(out, "};\n\n}  // namespace platform\n");
    std::fclose(out);
    if (missing > 0) std::fprintf(stderr, "make_standard_font: %d codes have no glyph in %s\n", missing, argv[1]);
    return 0;
}
