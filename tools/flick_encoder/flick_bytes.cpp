/*
 * Builds FLI data from the inside out, each function returning a new string and keeping no state
 * between calls. Numbers become little-endian bytes, packets become chunk data, Chunk puts a
 * header on that data, Frame joins chunks and Flick joins frames. An outer size or count is taken
 * from the finished inner strings unless the caller gives a value of its own, so the inner parts
 * have to be built first.
 */
#include "tools/flick_encoder/flick_bytes.h"

#include "platform/shared/output_file.h"

namespace flick_encoder {

namespace {

constexpr std::uint16_t TypeColor = 11;
constexpr std::uint16_t TypeLc = 12;
constexpr std::uint16_t TypeBlack = 13;
constexpr std::uint16_t TypeBrun = 15;
constexpr std::uint16_t TypeCopy = 16;

}  // namespace

std::string Bytes(std::initializer_list<int> values) {
    // Only the low eight bits of a value are kept, so -1 comes out as FFh.
    std::string out;
    for (int value : values) out += static_cast<char>(static_cast<std::uint8_t>(value));
    return out;
}

std::string Repeat(std::uint8_t value, std::size_t count) { return std::string(count, static_cast<char>(value)); }

std::string Le16(std::uint16_t value) { return Bytes({value & 0xFF, value >> 8}); }

std::string Le32(std::uint32_t value) {
    // The low half goes first: 12345678h becomes 78 56 34 12.
    return Le16(static_cast<std::uint16_t>(value & 0xFFFF)) + Le16(static_cast<std::uint16_t>(value >> 16));
}

std::string FlickHeaderBytes(const FlickFields& f, std::uint32_t size) {
    std::string out = Le32(size) + Le16(f.magic) + Le16(f.frames) + Le16(f.width) + Le16(f.height) + Le16(f.bpp) +
                      Le16(f.flags) + Le16(f.speed) + Le32(f.next) + Le16(f.frit);
    // The fields above take 24 bytes, so 104 zero bytes follow to fill the header up to 128.
    return out + std::string(128 - out.size(), '\0');
}

std::string Chunk(std::uint16_t type, const std::string& data) {
    const std::string pad = data.size() % 2 ? std::string(1, '\0') : std::string();
    // The size includes the six header bytes and the pad: three data bytes give 6 + 3 + 1 = 10.
    return Le32(static_cast<std::uint32_t>(6 + data.size() + pad.size())) + Le16(type) + data + pad;
}

std::string ChunkClaiming(std::uint32_t bytes, std::uint16_t type, const std::string& data) {
    // No pad byte is added here, so odd data that needs one must bring it along.
    return Le32(bytes) + Le16(type) + data;
}

std::string FrameHeaderBytes(std::uint32_t bytes, std::uint16_t magic, std::uint16_t chunks) {
    return Le32(bytes) + Le16(magic) + Le16(chunks) + std::string(8, '\0');
}

std::string Frame(const std::vector<std::string>& chunks, FrameFields fields) {
    std::string body;
    for (const auto& chunk : chunks) body += chunk;
    // Zero is a value a caller may claim, which is why -1 marks "work it out"; 64 bits hold that
    // mark beside the whole unsigned 32-bit range.
    const auto bytes = static_cast<std::uint32_t>(fields.bytes >= 0 ? fields.bytes : 16 + std::int64_t(body.size()));
    const auto count = static_cast<std::uint16_t>(fields.chunks >= 0 ? fields.chunks : std::int64_t(chunks.size()));
    return FrameHeaderBytes(bytes, fields.magic, count) + body;
}

std::string Flick(FlickFields fields, const std::vector<std::string>& frames, bool frames_from_list) {
    if (frames_from_list) fields.frames = static_cast<std::uint16_t>(frames.size());
    std::string body;
    for (const auto& frame : frames) body += frame;
    // A size of 0 is replaced here, so a header that claims 0 has to come from FlickHeaderBytes
    // directly.
    const auto size = fields.size ? fields.size : static_cast<std::uint32_t>(128 + body.size());
    return FlickHeaderBytes(fields, size) + body;
}

std::string ColorData(const std::vector<ColorPacket>& packets) {
    std::string out = Le16(static_cast<std::uint16_t>(packets.size()));
    for (const auto& p : packets) {
        const std::size_t count = p.rgb.size() / 3;
        // The count is one byte and 0 stands for 256, so a packet should hold 1 to 256 colours; an
        // empty one would also be written as 0.
        out += Bytes({p.skip, count == 256 ? 0 : static_cast<int>(count)}) + p.rgb;
    }
    return out;
}

std::string ColorChunk(const std::vector<ColorPacket>& packets) { return Chunk(TypeColor, ColorData(packets)); }

// A chunk's first skip counts from entry 0, so the skip is the index itself.
std::string SetColour(std::uint8_t index, int r, int g, int b) { return ColorChunk({{index, Bytes({r, g, b})}}); }

std::string LcData(std::uint16_t first, const std::vector<LcLine>& lines) {
    std::string out = Le16(first) + Le16(static_cast<std::uint16_t>(lines.size()));
    for (const auto& line : lines) {
        out += static_cast<char>(line.size());
        // Negative sizes go out in two's complement: -3 is written as FDh.
        for (const auto& p : line) out += Bytes({p.skip, p.size & 0xFF}) + p.pixels;
    }
    return out;
}

std::string LcChunk(std::uint16_t first, const std::vector<LcLine>& lines) {
    return Chunk(TypeLc, LcData(first, lines));
}

std::string SetPixel(std::uint16_t x, std::uint16_t y, std::uint8_t value) {
    std::vector<LcPacket> packets;
    std::uint16_t left = x;
    // For x = 300 one empty packet moves 255 pixels and the last packet skips the remaining 45.
    // For x = 255 the skip still fits in one byte and no empty packet is needed.
    while (left > 255) {
        packets.push_back({255, 0, Bytes({0})});
        left = static_cast<std::uint16_t>(left - 255);
    }
    packets.push_back({static_cast<std::uint8_t>(left), 1, Bytes({value})});
    return LcChunk(y, {packets});
}

std::string BrunData(const std::vector<BrunLine>& rows) {
    std::string out;
    for (const auto& row : rows) {
        out += static_cast<char>(row.size());
        for (const auto& p : row) out += static_cast<char>(p.size & 0xFF) + p.pixels;
    }
    return out;
}

std::string BrunSolid(std::uint8_t value) {
    const char v = static_cast<char>(value);
    // A run's size is a signed byte, at most 127, so the 320 pixels of a row are split as 127 +
    // 127 + 66.
    return Chunk(TypeBrun, BrunData(std::vector<BrunLine>(200, {{127, {v}}, {127, {v}}, {66, {v}}})));
}

std::string BlackChunk() { return Chunk(TypeBlack, {}); }

std::string CopyChunk(const std::string& picture) { return Chunk(TypeCopy, picture); }

bool WriteFile(const std::string& path, const std::string& bytes, std::string& error) {
    return platform::WriteOutputFile(path, bytes.data(), bytes.size(), error);
}

}  // namespace flick_encoder
