#pragma once
// Animations made for the window's tests and measurements: a still one
// whose frames are all alike, so any moment of its playback shows the same
// picture, and a busy one that changes every colour on every frame.

#include <cstdint>
#include <string>

namespace window_test {

inline void PutLe16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void PutLe32(std::string& out, std::uint32_t value) {
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

// A chunk of a type and its data, padded to an even length.
inline std::string Chunk(unsigned type, std::string data) {
    if (data.size() % 2) data += '\0';
    std::string out;
    PutLe32(out, static_cast<std::uint32_t>(6 + data.size()));
    PutLe16(out, type);
    return out + data;
}

// COLOR: all 256 entries, turned by a number of places.
inline std::string PaletteChunk(int turn) {
    std::string data;
    PutLe16(data, 1);
    data += '\0';
    data += '\0';  // count 0: 256 colours
    for (int i = 0; i < 256; ++i) {
        const int index = (i + turn) & 0xFF;
        data += static_cast<char>(index & 63);
        data += static_cast<char>((index >> 2) & 63);
        data += static_cast<char>(63 - (index & 63));
    }
    return Chunk(11, data);
}

// BRUN: a picture with single-pixel detail in both directions: each row
// a literal packet of 128 pixels, then runs of 12 pixels to the right edge.
inline std::string PatternChunk() {
    std::string data;
    for (int y = 0; y < 200; ++y) {
        data += static_cast<char>(1 + 16);
        data += static_cast<char>(-128);
        for (int x = 0; x < 128; ++x) {
            const bool grid = x % 40 == 0 || y % 25 == 0;
            data += static_cast<char>(grid ? 255 : (x ^ y) & 1 ? x * 2 : y + 64);
        }
        for (int run = 0; run < 16; ++run) {
            data += static_cast<char>(12);
            data += static_cast<char>((run * 16 + y) & 0xFF);
        }
    }
    return Chunk(15, data);
}

inline std::string Frame(const std::string& chunks, unsigned chunk_count) {
    std::string out;
    PutLe32(out, static_cast<std::uint32_t>(16 + chunks.size()));
    PutLe16(out, 0xF1FA);
    PutLe16(out, chunk_count);
    out += std::string(8, '\0');
    return out + chunks;
}

inline std::string Flick(const std::string& frames, unsigned frame_count, unsigned speed) {
    std::string out;
    PutLe32(out, static_cast<std::uint32_t>(128 + frames.size()));
    PutLe16(out, 0xAF11);
    PutLe16(out, frame_count);
    PutLe16(out, 320);
    PutLe16(out, 200);
    PutLe16(out, 8);
    PutLe16(out, 0);
    PutLe16(out, speed);
    out += std::string(128 - out.size(), '\0');
    return out + frames;
}

// Four identical frames, each the whole palette and the whole picture.
inline std::string StillFlick() {
    const std::string frame = Frame(PaletteChunk(0) + PatternChunk(), 2);
    return Flick(frame + frame + frame + frame, 4, 5);
}

// A frame a clock tick (speed 1: about 70 a second at the retrace), every
// frame turning the whole palette by one place, so every frame is new.
inline std::string BusyFlick(int frames) {
    std::string body = Frame(PaletteChunk(0) + PatternChunk(), 2);
    for (int i = 1; i < frames; ++i) body += Frame(PaletteChunk(i), 1);
    return Flick(body, static_cast<unsigned>(frames), 1);
}

}  // namespace window_test
