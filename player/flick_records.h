#pragma once
// The records of an FLI file as the player reads them: the 128-byte file
// header, the 16-byte frame header and the 6-byte chunk header, with the
// magic numbers and chunk types they carry.
//
// The file and frame headers are loaded by reading their bytes straight into
// the record, as the DOS program did, so the records are laid out exactly as
// the file is: little-endian, packed. A short read then leaves the fields it
// did not reach as they were.

#include <bit>
#include <cstdint>

namespace player {

static_assert(std::endian::native == std::endian::little, "the records are loaded byte for byte");

constexpr std::uint16_t FlickMagic = 0xAF11;
constexpr std::uint16_t FrameMagic = 0xF1FA;
constexpr std::uint16_t MaxFlickWidth = 320;
constexpr std::uint16_t MaxFlickHeight = 200;

// Where every pass begins: the first frame follows the file header.
constexpr std::uint32_t FirstFramePos = 128;

// Chunk types. 14 has no decoder and is reported like any unknown type.
constexpr std::uint16_t ChunkColor = 11;
constexpr std::uint16_t ChunkLc = 12;
constexpr std::uint16_t ChunkBlack = 13;
constexpr std::uint16_t ChunkBrun = 15;
constexpr std::uint16_t ChunkCopy = 16;

constexpr std::uint16_t ChunkHeaderBytes = 6;

// The picture: 320 x 200, one byte a pixel, in a 65,536-byte window.
constexpr std::uint16_t PictureWidth = 320;
constexpr std::uint16_t PictureHeight = 200;
constexpr std::uint32_t PictureBytes = 64000;

// FrameData: 4,096 paragraphs of 16 bytes.
constexpr std::uint16_t FrameDataParagraphs = 4096;
constexpr std::uint32_t FrameDataBytes = 65536;

// Field names are the ones the chunk report prints.
struct [[gnu::packed]] FlickHeaderRecord {
    std::uint32_t size;
    std::uint16_t magic;
    std::uint16_t frames;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t bpp;
    std::uint16_t flags;
    std::uint16_t speed;  // ticks of the playback clock from one frame to the next
    std::uint32_t next;
    std::uint16_t frit;
    std::uint8_t reserved[104];
};
static_assert(sizeof(FlickHeaderRecord) == 128);

struct [[gnu::packed]] FrameHeaderRecord {
    std::uint32_t Bytes;  // the whole frame, these 16 bytes included
    std::uint16_t Magic;
    std::uint16_t Chunks;
    std::uint8_t reserved[8];
};
static_assert(sizeof(FrameHeaderRecord) == 16);

// Taken field by field from FrameData, not read as a block.
struct ChunkHeaderRecord {
    std::uint32_t Bytes;  // the whole chunk, these 6 bytes included
    std::uint16_t Type;
};

}  // namespace player
