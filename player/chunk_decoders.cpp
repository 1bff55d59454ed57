// The chunk decoders: runs are moved as blocks, and every offset into
// FrameData and into the window wraps at 65,536, so a run that crosses the
// end of either is cut there and goes on from offset 0.

#include "player/chunk_decoders.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "player/flick_reader.h"

namespace player {

std::uint32_t WorkSpent = 0;
std::uint32_t NextWorkCheckpoint = PictureWork;
WorkVerdict WorkStop = WorkVerdict::Going;

void ResetWorkBudget() {
    WorkSpent = 0;
    NextWorkCheckpoint = PictureWork;
    WorkStop = WorkVerdict::Going;
}

bool PassWorkCheckpoint() {
    if (WorkStop == WorkVerdict::Going) {
        if (WorkSpent >= FrameWorkBudget) {
            WorkStop = WorkVerdict::WorkLimit;
        } else if (platform::BreakRequested()) {
            WorkStop = WorkVerdict::BreakRequest;
        } else {
            NextWorkCheckpoint = WorkSpent + PictureWork;
            return false;
        }
        // Every later spend comes straight here and hears the same answer.
        NextWorkCheckpoint = 0;
    }
    return true;
}

namespace {

constexpr std::uint32_t WindowBytes = 65536;

// The decoders work on local copies of the cursor and of the two pointers:
// a store into display memory may alias any global, and the compiler would
// otherwise reload them after every run.
struct Source {
    const std::uint8_t* data;
    std::uint16_t cursor;

    std::uint8_t Byte() { return data[cursor++]; }
    std::uint16_t Word() {
        const std::uint8_t low = Byte();
        const std::uint8_t high = Byte();
        return static_cast<std::uint16_t>(low | high << 8);
    }
    void Skip(std::uint32_t count) { cursor = static_cast<std::uint16_t>(cursor + count); }
};

[[gnu::noinline]] void MoveRunAcrossTheEnd(std::uint8_t* screen, std::uint16_t position, const std::uint8_t* data,
                                           std::uint16_t cursor, std::uint32_t count) {
    while (count > 0) {
        const std::uint32_t block = std::min({count, WindowBytes - position, WindowBytes - cursor});
        std::memcpy(screen + position, data + cursor, block);
        position = static_cast<std::uint16_t>(position + block);
        cursor = static_cast<std::uint16_t>(cursor + block);
        count -= block;
    }
}

// Copies count bytes of FrameData from cursor into the window at position.
inline void MoveRun(std::uint8_t* screen, std::uint16_t position, const std::uint8_t* data, std::uint16_t cursor,
                    std::uint32_t count) {
    if (position + count <= WindowBytes && cursor + count <= WindowBytes) [[likely]] {
        std::memcpy(screen + position, data + cursor, count);
    } else {
        MoveRunAcrossTheEnd(screen, position, data, cursor, count);
    }
}

// Most runs of real pictures are short, and a call of memcpy or memset for a
// few bytes spends its time choosing how to move them. A run of at most 128
// bytes goes instead as 16-byte pieces, the last one overlapping the one
// before; a shorter run as two overlapping pieces of 8, 4 or 2 bytes. No
// store reaches beyond the run, so what lies around it is never touched.
inline void ShortCopy(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
    if (count >= 16) {
        for (std::uint32_t at = 0; at + 16 < count; at += 16) std::memcpy(to + at, from + at, 16);
        std::memcpy(to + count - 16, from + count - 16, 16);
    } else if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + count - 2, from + count - 2, 2);
    } else if (count == 1) {
        to[0] = from[0];
    }
}

// The same with the value repeated in every byte of the pieces.
inline void ShortFill(std::uint8_t* to, std::uint8_t value, std::uint32_t count) {
    std::uint8_t piece[16];
    std::memset(piece, value, sizeof piece);
    if (count >= 16) {
        for (std::uint32_t at = 0; at + 16 < count; at += 16) std::memcpy(to + at, piece, 16);
        std::memcpy(to + count - 16, piece, 16);
    } else if (count >= 8) {
        std::memcpy(to, piece, 8);
        std::memcpy(to + count - 8, piece, 8);
    } else if (count >= 4) {
        std::memcpy(to, piece, 4);
        std::memcpy(to + count - 4, piece, 4);
    } else if (count >= 2) {
        std::memcpy(to, piece, 2);
        std::memcpy(to + count - 2, piece, 2);
    } else if (count == 1) {
        to[0] = value;
    }
}

// A row packet's copy of count bytes (at most 128), cut where it crosses the
// end of FrameData or of the window.
inline void MoveShortRun(std::uint8_t* screen, std::uint16_t position, const std::uint8_t* data, std::uint16_t cursor,
                         std::uint32_t count) {
    if (position + count <= WindowBytes && cursor + count <= WindowBytes) [[likely]] {
        ShortCopy(screen + position, data + cursor, count);
    } else {
        MoveRunAcrossTheEnd(screen, position, data, cursor, count);
    }
}

// Writes value into count bytes of the window from position on (count is at
// most 128, so the run wraps at most once).
inline void FillRun(std::uint8_t* screen, std::uint16_t position, std::uint8_t value, std::uint32_t count) {
    if (position + count <= WindowBytes) [[likely]] {
        ShortFill(screen + position, value, count);
    } else {
        const std::uint32_t before_end = WindowBytes - position;
        std::memset(screen + position, value, before_end);
        std::memset(screen, value, count - before_end);
    }
}

// The two kinds of row packets: LC's skip a column count first and copy on a
// positive size; BRUN's abut and copy on a size of 0 or less.
enum class Packets { Lc, Brun };

// One string output to the DAC data port, or two where the colours cross
// the end of FrameData.
void SendColours(const std::uint8_t* data, std::uint16_t cursor, std::uint32_t count) {
    const std::uint32_t before_end = std::min(count, WindowBytes - cursor);
    platform::OutPortString(platform::PortDacData, data + cursor, before_end);
    if (before_end < count) platform::OutPortString(platform::PortDacData, data, count - before_end);
}

// One row of LC or BRUN packets from column 0 of its row on. True once the
// frame's work is spent and the chunk must end. Inlined into its decoder, so
// that the cursor stays in a register from row to row (a third faster LC).
template <Packets kind>
[[gnu::always_inline]] inline bool DecodeRow(Source& in, std::uint8_t* screen, std::uint16_t row_start) {
    auto position = row_start;
    const std::uint8_t packets = in.Byte();
    std::uint32_t drawn = 0;
    for (std::uint8_t left = packets; left > 0; --left) {
        if constexpr (kind == Packets::Lc) position = static_cast<std::uint16_t>(position + in.Byte());
        const auto size = static_cast<std::int8_t>(in.Byte());
        const bool copied = kind == Packets::Lc ? size > 0 : size <= 0;
        const auto length = static_cast<std::uint32_t>(size > 0 ? size : -size);
        if (copied) {
            MoveShortRun(screen, position, in.data, in.cursor, length);
            in.Skip(length);
        } else {
            FillRun(screen, position, in.Byte(), length);
        }
        position = static_cast<std::uint16_t>(position + length);
        drawn += length;
    }
    return SpendWork(1 + packets + drawn);
}

}  // namespace

void DecodeColorChunk() {
    Source in{FrameData, ReadCursor};
    std::uint8_t index = 0;
    for (std::uint16_t packets = in.Word(); packets > 0; --packets) {
        const std::uint8_t skip = in.Byte();
        const std::uint8_t count_byte = in.Byte();
        const std::uint32_t count = count_byte == 0 ? 256 : count_byte;
        index = static_cast<std::uint8_t>(index + skip);
        platform::OutPort(platform::PortDacWriteIndex, index);
        SendColours(in.data, in.cursor, 3 * count);
        in.Skip(3 * count);
        index = static_cast<std::uint8_t>(index + count);
        // A colour through the DAC port costs some thirty times a filled pixel.
        if (SpendWork(1 + ColourWork * count)) break;
    }
    ReadCursor = in.cursor;
    AlignCursor();
}

void DecodeLcChunk() {
    Source in{FrameData, ReadCursor};
    const std::uint16_t first = in.Word();
    const std::uint16_t lines = in.Word();
    const auto end = static_cast<std::uint16_t>(first + lines);
    for (std::uint16_t y = first; y < end; ++y) {
        if (DecodeRow<Packets::Lc>(in, FrameBuffer, static_cast<std::uint16_t>(PictureWidth * y))) break;
    }
    ReadCursor = in.cursor;
    AlignCursor();
}

void DecodeBlackChunk() {
    std::memset(FrameBuffer, 0, PictureBytes);
    SpendWork(PictureWork);
}

void DecodeBrunChunk() {
    Source in{FrameData, ReadCursor};
    for (std::uint16_t y = 0; y < PictureHeight; ++y) {
        if (DecodeRow<Packets::Brun>(in, FrameBuffer, static_cast<std::uint16_t>(PictureWidth * y))) break;
    }
    ReadCursor = in.cursor;
    AlignCursor();
}

void DecodeCopyChunk() {
    MoveRun(FrameBuffer, 0, FrameData, ReadCursor, PictureBytes);
    ReadCursor = static_cast<std::uint16_t>(ReadCursor + PictureBytes);
    SpendWork(PictureWork);
}

}  // namespace player
