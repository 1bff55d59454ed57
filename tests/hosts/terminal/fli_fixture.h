#pragma once
// A small animation for the runs of the real program: a colour gradient with
// a square that moves from frame to frame, every frame a full copy.

#include <cstdint>
#include <string>

namespace movarix_test {

inline void PutLe16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void PutLe32(std::string& out, std::uint32_t value) {
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

inline std::string FliChunk(unsigned type, const std::string& data) {
    std::string chunk;
    PutLe32(chunk, static_cast<std::uint32_t>(6 + data.size()));
    PutLe16(chunk, type);
    return chunk + data;
}

// speed is in ticks of the playback clock (about 72.8 a second).
inline std::string MovingSquareFli(int frames, unsigned speed) {
    std::string palette;
    PutLe16(palette, 1);  // one packet: skip none, all 256 colours
    palette += '\0';
    palette += '\0';
    for (int i = 0; i < 256; ++i) {
        palette += static_cast<char>(i / 4);
        palette += static_cast<char>((i * 3 / 4) % 64);
        palette += static_cast<char>(63 - i / 4);
    }
    std::string body;
    for (int frame = 0; frame < frames; ++frame) {
        std::string pixels(64000, '\0');
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x)
                pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<char>((x + y) / 2);
        }
        const int left = (frame * 17) % 280;
        const int top = (frame * 11) % 160;
        for (int y = top; y < top + 40; ++y) {
            for (int x = left; x < left + 40; ++x)
                pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<char>(255);
        }
        std::string chunks = frame == 0 ? FliChunk(11, palette) : std::string();
        chunks += FliChunk(16, pixels);
        std::string header;
        PutLe32(header, static_cast<std::uint32_t>(16 + chunks.size()));
        PutLe16(header, 0xF1FA);
        PutLe16(header, frame == 0 ? 2 : 1);
        header += std::string(8, '\0');
        body += header + chunks;
    }
    std::string file;
    PutLe32(file, static_cast<std::uint32_t>(128 + body.size()));
    PutLe16(file, 0xAF11);
    PutLe16(file, static_cast<unsigned>(frames));
    PutLe16(file, 320);
    PutLe16(file, 200);
    PutLe16(file, 8);
    PutLe16(file, 0);
    PutLe16(file, speed);
    file += std::string(128 - file.size(), '\0');
    return file + body;
}

// A file that is no animation at all: the header's magic is wrong.
inline std::string NotAFli() {
    std::string file;
    PutLe32(file, 128);
    PutLe16(file, 0x1234);
    file += std::string(128 - file.size(), '\0');
    return file;
}

}  // namespace movarix_test
