#pragma once
// FLI files as byte strings, laid out as the format has them (little-endian
// throughout): the 128-byte file header, frames of chunks, and the packets of
// the COLOR, LC and BRUN chunks written one by one. Every field can be given
// any value, the wrong ones included, so the same calls make good files and
// the broken ones a reader must refuse. picture_encoders.h builds on these to
// encode whole pictures.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace flick_encoder {

// Each value as one byte.
std::string Bytes(std::initializer_list<int> values);
std::string Repeat(std::uint8_t value, std::size_t count);
std::string Le16(std::uint16_t value);
std::string Le32(std::uint32_t value);

struct FlickFields {
    std::uint32_t size = 0;  // 0: the length of the file
    std::uint16_t magic = 0xAF11;
    std::uint16_t frames = 1;
    std::uint16_t width = 320;
    std::uint16_t height = 200;
    std::uint16_t bpp = 8;
    std::uint16_t flags = 0;
    std::uint16_t speed = 0;  // ticks of about 1/72.8 s from one frame to the next
    std::uint32_t next = 0;
    std::uint16_t frit = 0;
};

std::string FlickHeaderBytes(const FlickFields& fields, std::uint32_t size);

// A chunk whose Bytes counts its header, its data and the pad byte that
// follows odd data.
std::string Chunk(std::uint16_t type, const std::string& data);
// A chunk header that claims any size, followed by whatever data.
std::string ChunkClaiming(std::uint32_t bytes, std::uint16_t type, const std::string& data = {});

struct FrameFields {
    std::uint16_t magic = 0xF1FA;
    std::int64_t chunks = -1;  // -1: the number of chunks given
    std::int64_t bytes = -1;   // -1: 16 plus the chunks' bytes
};

std::string FrameHeaderBytes(std::uint32_t bytes, std::uint16_t magic, std::uint16_t chunks);
std::string Frame(const std::vector<std::string>& chunks, FrameFields fields = {});

// A whole file: header and frames; the header's frame count is the number
// given unless frames_from_list is false.
std::string Flick(FlickFields fields, const std::vector<std::string>& frames, bool frames_from_list = true);

// COLOR data: packets of (skip, colours); a packet of 256 colours is written with count 0.
struct ColorPacket {
    std::uint8_t skip;
    std::string rgb;  // three bytes a colour
};
std::string ColorData(const std::vector<ColorPacket>& packets);
std::string ColorChunk(const std::vector<ColorPacket>& packets);
// Sets one palette entry.
std::string SetColour(std::uint8_t index, int r, int g, int b);

// LC data: lines from first on, each a list of packets. A packet of size > 0
// copies its pixels; size 0 or less repeats its one pixel -size times.
struct LcPacket {
    std::uint8_t skip;
    int size;
    std::string pixels;
};
using LcLine = std::vector<LcPacket>;
std::string LcData(std::uint16_t first, const std::vector<LcLine>& lines);
std::string LcChunk(std::uint16_t first, const std::vector<LcLine>& lines);
// One pixel of the picture set by an LC chunk; a skip past 255 pixels is
// a packet of size 0, which moves 255 pixels and carries one byte.
std::string SetPixel(std::uint16_t x, std::uint16_t y, std::uint8_t value);

// BRUN data: 200 rows of packets (size > 0: one pixel repeated; size < 0: -size pixels copied).
struct BrunPacket {
    int size;
    std::string pixels;
};
using BrunLine = std::vector<BrunPacket>;
std::string BrunData(const std::vector<BrunLine>& rows);
// A picture of one colour, every row in three runs.
std::string BrunSolid(std::uint8_t value);

std::string BlackChunk();
std::string CopyChunk(const std::string& picture);

// Writes bytes to a new file that then takes the name: nothing found at the
// name is written through or waited on (a link, a named pipe), and a file
// that cannot be written whole leaves what was there. False, with the
// reason in error, when it cannot.
bool WriteFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace flick_encoder
