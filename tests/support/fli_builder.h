#pragma once
// Small FLI data built by hand: headers, chunks, frames and whole files as
// byte strings, laid out as the format says (little-endian throughout).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fli_test {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(static_cast<std::uint8_t>(value));
    return out;
}

inline std::string Repeat(std::uint8_t value, std::size_t count) {
    return std::string(count, static_cast<char>(value));
}

inline std::string Le16(std::uint16_t value) { return Bytes({value & 0xFF, value >> 8}); }

inline std::string Le32(std::uint32_t value) {
    return Le16(static_cast<std::uint16_t>(value & 0xFFFF)) + Le16(static_cast<std::uint16_t>(value >> 16));
}

struct FlickFields {
    std::uint32_t size = 0;  // 0: the length of the file
    std::uint16_t magic = 0xAF11;
    std::uint16_t frames = 1;
    std::uint16_t width = 320;
    std::uint16_t height = 200;
    std::uint16_t bpp = 8;
    std::uint16_t flags = 0;
    std::uint16_t speed = 0;
    std::uint32_t next = 0;
    std::uint16_t frit = 0;
};

inline std::string FlickHeaderBytes(const FlickFields& f, std::uint32_t size) {
    std::string out = Le32(size) + Le16(f.magic) + Le16(f.frames) + Le16(f.width) + Le16(f.height) + Le16(f.bpp) +
                      Le16(f.flags) + Le16(f.speed) + Le32(f.next) + Le16(f.frit);
    return out + std::string(128 - out.size(), '\0');
}

// A chunk whose Bytes counts its header, its data and the pad byte that
// follows odd data.
inline std::string Chunk(std::uint16_t type, const std::string& data) {
    const std::string pad = data.size() % 2 ? std::string(1, '\0') : std::string();
    return Le32(static_cast<std::uint32_t>(6 + data.size() + pad.size())) + Le16(type) + data + pad;
}

// A chunk header that claims any size, followed by whatever data.
inline std::string ChunkClaiming(std::uint32_t bytes, std::uint16_t type, const std::string& data = {}) {
    return Le32(bytes) + Le16(type) + data;
}

struct FrameFields {
    std::uint16_t magic = 0xF1FA;
    std::int64_t chunks = -1;  // -1: the number of chunks given
    std::int64_t bytes = -1;   // -1: 16 plus the chunks' bytes
};

inline std::string FrameHeaderBytes(std::uint32_t bytes, std::uint16_t magic, std::uint16_t chunks) {
    return Le32(bytes) + Le16(magic) + Le16(chunks) + std::string(8, '\0');
}

inline std::string Frame(const std::vector<std::string>& chunks, FrameFields fields = {}) {
    std::string body;
    for (const auto& chunk : chunks) body += chunk;
    const auto bytes = static_cast<std::uint32_t>(fields.bytes >= 0 ? fields.bytes : 16 + std::int64_t(body.size()));
    const auto count = static_cast<std::uint16_t>(fields.chunks >= 0 ? fields.chunks : std::int64_t(chunks.size()));
    return FrameHeaderBytes(bytes, fields.magic, count) + body;
}

// A whole file: header and frames; frames defaults to the number given.
inline std::string Flick(FlickFields fields, const std::vector<std::string>& frames, bool frames_from_list = true) {
    if (frames_from_list) fields.frames = static_cast<std::uint16_t>(frames.size());
    std::string body;
    for (const auto& frame : frames) body += frame;
    const auto size = fields.size ? fields.size : static_cast<std::uint32_t>(128 + body.size());
    return FlickHeaderBytes(fields, size) + body;
}

// COLOR data: packets of (skip, colours); a packet of 256 colours is written with count 0.
struct ColorPacket {
    std::uint8_t skip;
    std::string rgb;  // three bytes a colour
};
inline std::string ColorData(const std::vector<ColorPacket>& packets) {
    std::string out = Le16(static_cast<std::uint16_t>(packets.size()));
    for (const auto& p : packets) {
        const std::size_t count = p.rgb.size() / 3;
        out += Bytes({p.skip, count == 256 ? 0 : static_cast<int>(count)}) + p.rgb;
    }
    return out;
}
inline std::string ColorChunk(const std::vector<ColorPacket>& packets) { return Chunk(11, ColorData(packets)); }
// Sets one palette entry.
inline std::string SetColour(std::uint8_t index, int r, int g, int b) {
    return ColorChunk({{index, Bytes({r, g, b})}});
}

// LC data: lines from first on, each a list of packets. A packet of size > 0
// copies its pixels; size 0 or less repeats its one pixel -size times.
struct LcPacket {
    std::uint8_t skip;
    int size;
    std::string pixels;
};
using LcLine = std::vector<LcPacket>;
inline std::string LcData(std::uint16_t first, const std::vector<LcLine>& lines) {
    std::string out = Le16(first) + Le16(static_cast<std::uint16_t>(lines.size()));
    for (const auto& line : lines) {
        out += static_cast<char>(line.size());
        for (const auto& p : line) out += Bytes({p.skip, p.size & 0xFF}) + p.pixels;
    }
    return out;
}
inline std::string LcChunk(std::uint16_t first, const std::vector<LcLine>& lines) {
    return Chunk(12, LcData(first, lines));
}
// One pixel of the picture set by an LC chunk.
inline std::string SetPixel(std::uint16_t x, std::uint16_t y, std::uint8_t value) {
    std::vector<LcPacket> packets;
    std::uint16_t left = x;
    while (left > 255) {
        packets.push_back({255, 0, Bytes({0})});
        left = static_cast<std::uint16_t>(left - 255);
    }
    packets.push_back({static_cast<std::uint8_t>(left), 1, Bytes({value})});
    return LcChunk(y, {packets});
}

// BRUN data: 200 rows of packets (size > 0: one pixel repeated; size < 0: -size pixels copied).
struct BrunPacket {
    int size;
    std::string pixels;
};
using BrunLine = std::vector<BrunPacket>;
inline std::string BrunData(const std::vector<BrunLine>& rows) {
    std::string out;
    for (const auto& row : rows) {
        out += static_cast<char>(row.size());
        for (const auto& p : row) out += static_cast<char>(p.size & 0xFF) + p.pixels;
    }
    return out;
}
// A picture of one colour, every row in three runs.
inline std::string BrunSolid(std::uint8_t value) {
    const char v = static_cast<char>(value);
    return Chunk(15, BrunData(std::vector<BrunLine>(200, {{127, {v}}, {127, {v}}, {66, {v}}})));
}

inline std::string BlackChunk() { return Chunk(13, {}); }
inline std::string CopyChunk(const std::string& picture) { return Chunk(16, picture); }

}  // namespace fli_test
