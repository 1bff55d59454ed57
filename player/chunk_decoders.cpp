// The chunk decoders: runs are moved as blocks, and every offset into
// FrameData and into the window wraps at 65,536, so a run that crosses the
// end of either is cut there and goes on from offset 0.

#include "player/chunk_decoders.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Writes value into count bytes of the window from position on (count is at
// most 128, so the run wraps at most once).
inline void FillRun(std::uint8_t* screen, std::uint16_t position, std::uint8_t value, std::uint32_t count) {
    if (position + count <= WindowBytes) [[likely]] {
        std::memset(screen + position, value, count);
    } else {
        const std::uint32_t before_end = WindowBytes - position;
        std::memset(screen + position, value, before_end);
        std::memset(screen, value, count - before_end);
    }
}

// The two kinds of row packets: LC's skip a column count first and copy on a
// positive size; BRUN's abut and copy on a size of 0 or less.
enum class Packets { Lc, Brun };

#if defined(__SSE2__)

// Most runs of real pictures are short, and a memcpy or memset of a few
// bytes spends its time choosing how to move them. On a row of many packets
// the runs go instead as whole 16-byte stores, which write a little beyond
// each run; what lies beyond is put back from a copy of the row as it was
// before the chunk touched it, so the picture is the same pixel for pixel.
// From the first run that would reach past the row, or read near the end of
// FrameData, the row goes on the general way.
constexpr std::uint32_t RowCopyBytes = PictureWidth + 16;
constexpr std::uint16_t LastRowCopyStart = 65536 - RowCopyBytes;
// The cursor where a packet's header and a run of 128 read in blocks still fit.
constexpr std::uint32_t LastBlockCursor = 65536 - 2 - 128;
constexpr std::uint8_t RowCopyPackets = 4;  // below this a row copy costs more than it saves

struct RowCopy {
    alignas(16) std::uint8_t bytes[RowCopyBytes];
    std::uint32_t start;  // window offset of bytes[0]
    std::uint32_t end;    // runs in blocks end at or before this, the end of the row

    void Take(const std::uint8_t* screen, std::uint16_t row_start) {
        start = row_start;
        end = row_start + PictureWidth;
        for (std::uint32_t at = 0; at < RowCopyBytes; at += 16) {
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes + at),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(screen + row_start + at)));
        }
    }
    // The 16 bytes from position on as they were (position at most end).
    void PutBack(std::uint8_t* screen, std::uint32_t position) const {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + position),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + (position - start))));
    }
};

// Decodes the row's packets in blocks for as long as they fit, and gives the
// number left for the general way. A run's kind is chosen by a mask, not a
// branch: copies and repeats alternate in no order a predictor could learn.
template <Packets kind>
std::uint8_t RunsInBlocks(Source& in, std::uint8_t* screen, const RowCopy& before, std::uint16_t& position,
                          std::uint8_t left, std::uint32_t& drawn) {
    const std::uint8_t* const data = in.data;
    std::uint32_t cursor = in.cursor;
    std::uint32_t at = position;
    std::uint32_t moved = 0;
    for (; left > 0; --left) {
        if (cursor > LastBlockCursor) break;
        std::uint32_t next = cursor;
        std::uint32_t start = at;
        if constexpr (kind == Packets::Lc) start += data[next++];
        const std::int32_t size = static_cast<std::int8_t>(data[next++]);
        const auto sign = static_cast<std::uint32_t>(size >> 31);
        const std::uint32_t length = (static_cast<std::uint32_t>(size) ^ sign) - sign;
        // All ones for a repeated pixel: LC repeats on a size of 0 or less, BRUN above 0.
        const std::uint32_t repeat = kind == Packets::Lc ? (size <= 0 ? ~0u : 0u) : (size > 0 ? ~0u : 0u);
        if (start < before.start || start + length > before.end) break;

        const __m128i pick = _mm_set1_epi32(static_cast<int>(repeat));
        const __m128i value = _mm_and_si128(pick, _mm_set1_epi8(static_cast<char>(data[next])));
        std::uint32_t done = 0;
        do {
            const __m128i copied = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + next + done));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + start + done),
                             _mm_or_si128(value, _mm_andnot_si128(pick, copied)));
            done += 16;
        } while (done < length);

        cursor = next + ((length & ~repeat) | (1u & repeat));
        at = start + length;
        moved += length;
        // LC's next run may be a skip away: the skipped pixels keep theirs.
        if constexpr (kind == Packets::Lc) before.PutBack(screen, at);
    }
    // BRUN's runs abut, so only the bytes behind the last one need putting back.
    if (kind == Packets::Brun && moved > 0) before.PutBack(screen, at);
    in.cursor = static_cast<std::uint16_t>(cursor);
    position = static_cast<std::uint16_t>(at);
    drawn += moved;
    return left;
}

#endif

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
    std::uint8_t left = packets;
    std::uint32_t drawn = 0;
#if defined(__SSE2__)
    if (packets >= RowCopyPackets && row_start <= LastRowCopyStart) {
        RowCopy before;
        before.Take(screen, row_start);
        left = RunsInBlocks<kind>(in, screen, before, position, left, drawn);
    }
#endif
    for (; left > 0; --left) {
        if constexpr (kind == Packets::Lc) position = static_cast<std::uint16_t>(position + in.Byte());
        const auto size = static_cast<std::int8_t>(in.Byte());
        const bool copied = kind == Packets::Lc ? size > 0 : size <= 0;
        const auto length = static_cast<std::uint32_t>(size > 0 ? size : -size);
        if (copied) {
            MoveRun(screen, position, in.data, in.cursor, length);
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
