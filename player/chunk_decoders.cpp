// The chunk decoders: runs are moved as blocks, and every offset into
// FrameData and into the window wraps at 65,536, so a run that crosses the
// end of either is cut there and goes on from offset 0.

#include "player/chunk_decoders.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "platform/platform.h"
#include "platform/simd.h"
#include "player/flick_reader.h"

namespace player {

std::uint32_t WorkSpent = 0;
std::uint32_t NextWorkCheckpoint = WorkCheckInterval;
WorkVerdict WorkStop = WorkVerdict::Going;

void ResetWorkBudget() {
    WorkSpent = 0;
    NextWorkCheckpoint = WorkCheckInterval;
    WorkStop = WorkVerdict::Going;
}

bool PassWorkCheckpoint() {
    if (WorkStop == WorkVerdict::Going) {
        if (WorkSpent > FrameWorkBudget) {
            WorkStop = WorkVerdict::WorkLimit;
        } else if (platform::BreakRequested()) {
            WorkStop = WorkVerdict::BreakRequest;
        } else {
            NextWorkCheckpoint = WorkSpent + WorkCheckInterval;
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

// --- The row decoders. Every path draws a row's packets the same way: while
// a packet can reach neither the end of FrameData nor that of the window, it
// is read through the data offset with no other test and its run drawn by the
// path's own stores; a packet that might cross an end goes the general way
// above. The work of a row is counted once the row is drawn.

// A packet read from an offset up to this one stays inside FrameData, with
// 64 bytes to spare behind its run for a vector load that reads past it.
constexpr std::uint32_t SafeData = WindowBytes - (2 + 128 + 64);
// A packet drawn from a position up to this one, its skip included, stays
// inside the window.
constexpr std::uint32_t SafeScreen = WindowBytes - (255 + 128);

struct RowWalk {
    const std::uint8_t* data;
    std::uint8_t* screen;
    std::uint32_t at;  // offset of the next byte in FrameData, below 65,536
};

// One packet the general way, every offset wrapping at 65,536: where the
// next one is read and drawn, and how much this one drew.
struct PacketEnd {
    std::uint32_t at;
    std::uint32_t position;
    std::uint32_t drawn;
};

template <Packets kind>
[[gnu::noinline]] PacketEnd PacketNearAnEnd(const std::uint8_t* data, std::uint8_t* screen, std::uint32_t at,
                                            std::uint32_t position) {
    Source in{data, static_cast<std::uint16_t>(at)};
    auto to = static_cast<std::uint16_t>(position);
    if constexpr (kind == Packets::Lc) to = static_cast<std::uint16_t>(to + in.Byte());
    const auto size = static_cast<std::int8_t>(in.Byte());
    const bool copied = kind == Packets::Lc ? size > 0 : size <= 0;
    const auto length = static_cast<std::uint32_t>(size > 0 ? size : -size);
    if (copied) {
        MoveRun(screen, to, in.data, in.cursor, length);
        in.Skip(length);
    } else {
        FillRun(screen, to, in.Byte(), length);
    }
    return {in.cursor, static_cast<std::uint16_t>(to + length), length};
}

// The packet's header, for the paths' own steps: where it draws, how much,
// and whether it copies.
struct PacketHead {
    std::uint32_t skip;
    std::uint32_t length;
    std::uint32_t run;  // offset of the copied bytes or of the fill value
    bool copied;
};

template <Packets kind>
[[gnu::always_inline]] inline PacketHead ReadHead(const std::uint8_t* data, std::uint32_t at) {
    if constexpr (kind == Packets::Lc) {
        const auto size = static_cast<std::int8_t>(data[at + 1]);
        return {data[at], static_cast<std::uint32_t>(size > 0 ? size : -size), at + 2, size > 0};
    } else {
        const auto size = static_cast<std::int8_t>(data[at]);
        return {0, static_cast<std::uint32_t>(size > 0 ? size : -size), at + 1, size <= 0};
    }
}

// Where the next packet starts.
[[gnu::always_inline]] inline std::uint32_t After(const PacketHead& head) {
    return head.run + (head.copied ? head.length : 1);
}

// The same in arithmetic, for packets that mix copies and fills at random:
// a branch there would be mispredicted half the time.
[[gnu::always_inline]] inline std::uint32_t AfterMixed(const PacketHead& head) {
    return head.run + 1 + ((head.length - 1) & (0u - static_cast<std::uint32_t>(head.copied)));
}

}  // namespace

// The row loop, once for each path, each with its own packet step. Stores
// that reach past a run (Overrun bytes at most) draw an LC row of fewer than
// LcSparsePackets packets with the bytes behind each run read beforehand and
// put back after it, and a row of at least OverrunPackets with the row's
// bytes as they were beforehand at hand, from which each LC packet puts back
// its skip and the last packet what lies behind it.
#define MOVARIX_ROW_TARGET
namespace portable_rows {
namespace {
// In the rows drawn so, each run as 16-byte pieces from its first pixel,
// the last reaching up to 15 bytes past it; in other rows, and for a packet
// that might cross the row's end, overlapping pieces that stay within the
// run.
constexpr std::uint32_t Overrun = 16;
constexpr std::uint32_t OverrunPackets = 4;
constexpr std::uint32_t LcSparsePackets = 8;

[[gnu::always_inline]] inline void DrawExact(const std::uint8_t* data, std::uint8_t* to, const PacketHead& head) {
    if (head.copied) {
        ShortCopy(to, data + head.run, head.length);
    } else {
        ShortFill(to, data[head.run], head.length);
    }
}

// Rows of few packets are not worth the row's copy: their fills and copies
// go the exact way, with a branch.
[[gnu::always_inline]] inline void DrawExactMixed(const std::uint8_t* data, std::uint8_t* to, const PacketHead& head) {
    DrawExact(data, to, head);
}

// The pieces of the rows drawn so: 16 bytes, for both kinds of packets.
struct Pieces {
    static constexpr std::uint32_t Bytes = 16;
#if defined(__x86_64__)
    using Piece = __m128i;
    using Mask = __m128i;
    [[gnu::always_inline]] static Piece Load(const std::uint8_t* from) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    }
    [[gnu::always_inline]] static Piece Splat(std::uint8_t value) { return _mm_set1_epi8(static_cast<char>(value)); }
    [[gnu::always_inline]] static Mask MaskOf(bool copied) { return _mm_set1_epi32(-static_cast<int>(copied)); }
    [[gnu::always_inline]] static Piece Select(Mask copied, Piece run, Piece fill) {
        return _mm_or_si128(_mm_and_si128(copied, run), _mm_andnot_si128(copied, fill));
    }
    [[gnu::always_inline]] static void Store(std::uint8_t* to, Piece piece) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), piece);
    }
#else
    struct Piece {
        std::uint64_t low, high;
    };
    using Mask = std::uint64_t;
    [[gnu::always_inline]] static Piece Load(const std::uint8_t* from) {
        Piece piece;
        std::memcpy(&piece, from, sizeof piece);
        return piece;
    }
    [[gnu::always_inline]] static Piece Splat(std::uint8_t value) {
        const std::uint64_t bytes = value * 0x0101010101010101u;
        return {bytes, bytes};
    }
    [[gnu::always_inline]] static Mask MaskOf(bool copied) { return 0u - static_cast<std::uint64_t>(copied); }
    [[gnu::always_inline]] static Piece Select(Mask copied, Piece run, Piece fill) {
        return {(run.low & copied) | (fill.low & ~copied), (run.high & copied) | (fill.high & ~copied)};
    }
    [[gnu::always_inline]] static void Store(std::uint8_t* to, Piece piece) { std::memcpy(to, &piece, sizeof piece); }
#endif
};
template <Packets>
using PiecesOf = Pieces;

// The row's copy in 16-byte pieces: as one call the C library would take it
// as a string move, which starts slowly.
[[gnu::always_inline]] inline void CopyRow(std::uint8_t* to, const std::uint8_t* from) {
#if defined(__x86_64__)
    for (std::uint32_t at = 0; at < PictureWidth + Overrun; at += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(to + at),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    }
#else
    std::memcpy(to, from, PictureWidth + Overrun);
#endif
}
}  // namespace
#include "player/row_loop.inc"
}  // namespace portable_rows
#undef MOVARIX_ROW_TARGET

#if defined(__x86_64__)
#define MOVARIX_ROW_TARGET [[gnu::target("avx2")]]
namespace avx2_rows {
namespace {
// As the portable path, with 32-byte pieces for runs of 32 bytes or more
// outside the rows of many packets.
constexpr std::uint32_t Overrun = 16;
constexpr std::uint32_t OverrunPackets = 4;
constexpr std::uint32_t LcSparsePackets = 8;

MOVARIX_ROW_TARGET [[gnu::always_inline]] inline void Store32(std::uint8_t* to, __m256i value) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
}
MOVARIX_ROW_TARGET [[gnu::always_inline]] inline __m256i Load32(const std::uint8_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

MOVARIX_ROW_TARGET [[gnu::always_inline]] inline void DrawExact(const std::uint8_t* data, std::uint8_t* to,
                                                                const PacketHead& head) {
    const std::uint8_t* from = data + head.run;
    const std::uint32_t count = head.length;
    if (count >= 32) {
        // Reads of up to 32 bytes past the run stay inside FrameData.
        const __m256i fill = _mm256_set1_epi8(static_cast<char>(from[0]));
        for (std::uint32_t at = 0; at + 32 < count; at += 32) Store32(to + at, head.copied ? Load32(from + at) : fill);
        Store32(to + count - 32, head.copied ? Load32(from + count - 32) : fill);
    } else if (head.copied) {
        ShortCopy(to, from, count);
    } else {
        ShortFill(to, from[0], count);
    }
}

MOVARIX_ROW_TARGET [[gnu::always_inline]] inline void DrawExactMixed(const std::uint8_t* data, std::uint8_t* to,
                                                                     const PacketHead& head) {
    DrawExact(data, to, head);
}

struct Pieces {
    static constexpr std::uint32_t Bytes = 16;
    using Piece = __m128i;
    using Mask = __m128i;
    MOVARIX_ROW_TARGET [[gnu::always_inline]] static Piece Load(const std::uint8_t* from) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    }
    MOVARIX_ROW_TARGET [[gnu::always_inline]] static Piece Splat(std::uint8_t value) {
        return _mm_set1_epi8(static_cast<char>(value));
    }
    MOVARIX_ROW_TARGET [[gnu::always_inline]] static Mask MaskOf(bool copied) {
        return _mm_set1_epi32(-static_cast<int>(copied));
    }
    MOVARIX_ROW_TARGET [[gnu::always_inline]] static Piece Select(Mask copied, Piece run, Piece fill) {
        return _mm_blendv_epi8(fill, run, copied);
    }
    MOVARIX_ROW_TARGET [[gnu::always_inline]] static void Store(std::uint8_t* to, Piece piece) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), piece);
    }
};
template <Packets>
using PiecesOf = Pieces;

MOVARIX_ROW_TARGET [[gnu::always_inline]] inline void CopyRow(std::uint8_t* to, const std::uint8_t* from) {
    for (std::uint32_t at = 0; at < PictureWidth + Overrun; at += 32) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + at), Load32(from + at));
    }
}
}  // namespace
#include "player/row_loop.inc"
}  // namespace avx2_rows
#undef MOVARIX_ROW_TARGET

#define MOVARIX_ROW_TARGET [[gnu::target("avx2,avx512f,avx512bw,avx512vl,bmi,bmi2")]]
namespace avx512_rows {
namespace {
// In the rows drawn as pieces that reach past their runs, as the AVX2 path
// draws them: a store masked to the byte costs more than a plain one on
// processors that have AVX-512. LC's pieces are of 16 bytes, BRUN's, whose
// runs are longer, of 32. Elsewhere each run of up to 32 bytes is one 32-byte
// store masked to its length (for LC, the copied bytes or the value chosen
// by a mask rather than a branch), and a longer run goes in 64-byte stores,
// the last one masked, so that nothing is written beyond it.
constexpr std::uint32_t Overrun = 32;
constexpr std::uint32_t OverrunPackets = 4;
constexpr std::uint32_t LcSparsePackets = 8;

// LC's pieces: the AVX2 path's, of 16 bytes.
using LcPieces = avx2_rows::Pieces;
// BRUN's: 32 bytes, for its longer runs.
struct BrunPieces {
    static constexpr std::uint32_t Bytes = 32;
    using Piece = __m256i;
    MOVARIX_ROW_TARGET [[gnu::always_inline]] static Piece Load(const std::uint8_t* from) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    MOVARIX_ROW_TARGET [[gnu::always_inline]] static Piece Splat(std::uint8_t value) {
        return _mm256_set1_epi8(static_cast<char>(value));
    }
    MOVARIX_ROW_TARGET [[gnu::always_inline]] static void Store(std::uint8_t* to, Piece piece) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), piece);
    }
};
template <Packets kind>
using PiecesOf = std::conditional_t<kind == Packets::Lc, LcPieces, BrunPieces>;

MOVARIX_ROW_TARGET [[gnu::always_inline]] inline void CopyRow(std::uint8_t* to, const std::uint8_t* from) {
    for (std::uint32_t at = 0; at < PictureWidth + Overrun; at += 32) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + at), BrunPieces::Load(from + at));
    }
}

MOVARIX_ROW_TARGET [[gnu::always_inline]] inline void MaskedRun(std::uint8_t* to, const std::uint8_t* from,
                                                                std::uint32_t length, bool copied) {
    const __m512i fill = _mm512_set1_epi8(static_cast<char>(from[0]));
    const __m512i first = copied ? _mm512_loadu_si512(from) : fill;
    _mm512_mask_storeu_epi8(to, _bzhi_u64(~std::uint64_t{0}, length), first);
    if (length > 64) {
        const __m512i second = copied ? _mm512_loadu_si512(from + 64) : fill;
        _mm512_mask_storeu_epi8(to + 64, _bzhi_u64(~std::uint64_t{0}, length - 64), second);
    }
}

MOVARIX_ROW_TARGET [[gnu::always_inline]] inline void DrawExact(const std::uint8_t* data, std::uint8_t* to,
                                                                const PacketHead& head) {
    const std::uint8_t* from = data + head.run;
    const __mmask32 mask = _bzhi_u32(~std::uint32_t{0}, head.length);
    if (head.length > 32) [[unlikely]] {
        MaskedRun(to, from, head.length, head.copied);
    } else if (head.copied) {
        _mm256_mask_storeu_epi8(to, mask, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    } else {
        _mm256_mask_storeu_epi8(to, mask, _mm256_set1_epi8(static_cast<char>(from[0])));
    }
}

MOVARIX_ROW_TARGET [[gnu::always_inline]] inline void DrawExactMixed(const std::uint8_t* data, std::uint8_t* to,
                                                                     const PacketHead& head) {
    const std::uint8_t* from = data + head.run;
    if (head.length > 32) [[unlikely]] {
        MaskedRun(to, from, head.length, head.copied);
        return;
    }
    const __mmask32 copied = head.copied ? ~__mmask32{0} : 0;
    const __m256i run = _mm256_mask_blend_epi8(copied, _mm256_set1_epi8(static_cast<char>(from[0])),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    _mm256_mask_storeu_epi8(to, _bzhi_u32(~std::uint32_t{0}, head.length), run);
}

}  // namespace
#include "player/row_loop.inc"
}  // namespace avx512_rows
#undef MOVARIX_ROW_TARGET
#endif

#if defined(__wasm_simd128__)
namespace wasm128_rows {
namespace {
// The portable path's pieces in WebAssembly's 16-byte vectors: a run of 16
// bytes or more as 16-byte pieces, the last one overlapping the one before;
// a shorter one as the portable path's pieces of 8, 4 or 2 bytes. Where the
// C library's memcpy and memset are calls out of the loop, these are
// single instructions.
constexpr std::uint32_t Overrun = 16;
constexpr std::uint32_t OverrunPackets = 4;

[[gnu::always_inline]] inline v128_t Load16(const std::uint8_t* from) { return wasm_v128_load(from); }
[[gnu::always_inline]] inline void Store16(std::uint8_t* to, v128_t value) { wasm_v128_store(to, value); }

// A run of 16 bytes or more.
[[gnu::always_inline]] inline void LongRun(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count,
                                           bool copied) {
    // Reads of up to 16 bytes past the run stay inside FrameData.
    const v128_t fill = wasm_i8x16_splat(static_cast<std::int8_t>(from[0]));
    for (std::uint32_t at = 0; at + 16 < count; at += 16) Store16(to + at, copied ? Load16(from + at) : fill);
    Store16(to + count - 16, copied ? Load16(from + count - 16) : fill);
}

[[gnu::always_inline]] inline void DrawExact(const std::uint8_t* data, std::uint8_t* to, const PacketHead& head) {
    const std::uint8_t* from = data + head.run;
    const std::uint32_t count = head.length;
    if (count >= 16) {
        LongRun(to, from, count, head.copied);
    } else if (head.copied) {
        ShortCopy(to, from, count);
    } else {
        ShortFill(to, from[0], count);
    }
}

[[gnu::always_inline]] inline void PutBack(std::uint8_t* to, const std::uint8_t* before) {
    Store16(to, Load16(before));
}

[[gnu::always_inline]] inline void CopyRow(std::uint8_t* to, const std::uint8_t* from) {
    for (std::uint32_t at = 0; at < PictureWidth + Overrun; at += 16) Store16(to + at, Load16(from + at));
}

// Where a row drawn with the row's copy at hand stopped: the next packet's
// header, where it draws, how many packets are left and how much was drawn;
// long when that packet is a run of over 16 bytes within the row.
struct Over {
    const std::uint8_t* from;
    std::uint8_t* to;
    std::uint32_t left;
    std::uint32_t drawn;
    bool long_run;
};

// The short packets of a row that stay within it, through pointers: the
// browser's compiler keeps the few values of this loop in registers, where
// the loop of the other paths, with its offsets, their bases and a loop for
// long runs inside, goes through the stack for every packet. A long run ends
// the loop, to be drawn outside it. kept is the row's copy, made when the row
// started at row: kept + (to - row) is to's pixel as it was.
template <Packets kind, bool near_the_end>
[[gnu::always_inline]] inline Over DrawOverRow(const std::uint8_t* from, const std::uint8_t* last, std::uint8_t* to,
                                               const std::uint8_t* row_end, const std::uint8_t* row,
                                               const std::uint8_t* kept, std::uint32_t left) {
    std::uint32_t drawn = 0;
    bool long_run = false;
    for (; left > 0; --left) {
        if (near_the_end && from > last) break;
        if constexpr (kind == Packets::Lc) {
            std::uint8_t* const start = to + from[0];
            const auto size = static_cast<std::int8_t>(from[1]);
            const std::uint32_t length = static_cast<std::uint32_t>(size > 0 ? size : -size);
            if (start + length > row_end) break;
            // The skipped pixels are put back as they were.
            PutBack(to, kept + (to - row));
            if (length > Overrun) [[unlikely]] {
                long_run = true;
                break;
            }
            const v128_t copied = wasm_i32x4_splat(-static_cast<std::int32_t>(size > 0));
            Store16(start,
                    wasm_v128_bitselect(Load16(from + 2), wasm_i8x16_splat(static_cast<std::int8_t>(from[2])), copied));
            from = from + 3 + ((length - 1) & (0u - static_cast<std::uint32_t>(size > 0)));
            to = start + length;
            drawn += length;
        } else {
            const auto size = static_cast<std::int8_t>(from[0]);
            const std::uint32_t length = static_cast<std::uint32_t>(size > 0 ? size : -size);
            if (to + length > row_end) break;
            if (length > Overrun) [[unlikely]] {
                long_run = true;
                break;
            }
            if (size <= 0) {
                Store16(to, Load16(from + 1));
                from += 1 + length;
            } else {
                Store16(to, wasm_i8x16_splat(static_cast<std::int8_t>(from[1])));
                from += 2;
            }
            to += length;
        }
    }
    return {from, to, left, drawn, long_run};
}
}  // namespace

// Draws the rows from first while below end, each from column 0 of its row,
// as the other paths' row loop does and with the same work counted.
// True when the frame's work ran out and the chunk ends here.
template <Packets kind>
bool DecodeRows(RowWalk& walk, std::uint16_t first, std::uint16_t end) {
    const std::uint8_t* const data = walk.data;
    std::uint8_t* const screen = walk.screen;
    std::uint32_t at = walk.at;
    alignas(16) std::uint8_t before[PictureWidth + 2 * Overrun + 32];
    for (std::uint16_t y = first; y < end; ++y) {
        const std::uint32_t row_start = static_cast<std::uint16_t>(PictureWidth * y);
        std::uint32_t position = row_start;
        const std::uint32_t packets = data[at];
        at = (at + 1) & (WindowBytes - 1);
        std::uint32_t drawn = 0;
        std::uint32_t left = packets;
        if (packets >= OverrunPackets && row_start + PictureWidth + Overrun <= WindowBytes) {
            std::uint8_t* const row = screen + row_start;
            CopyRow(before, row);
            const std::uint8_t* from = data + at;
            std::uint8_t* to = row;
            for (;;) {
                // Where no packet of the row can reach the end of FrameData,
                // none looks.
                const bool near_the_end = (from - data) + left * (2 + 128) > SafeData;
                const Over over =
                    near_the_end
                        ? DrawOverRow<kind, true>(from, data + SafeData, to, row + PictureWidth, row, before, left)
                        : DrawOverRow<kind, false>(from, data + SafeData, to, row + PictureWidth, row, before, left);
                from = over.from;
                to = over.to;
                left = over.left;
                drawn += over.drawn;
                if (!over.long_run) break;
                // A long run, exactly: it stays within the row.
                const PacketHead head = ReadHead<kind>(from, 0);
                DrawExact(from, to + head.skip, head);
                from += After(head);
                to += head.skip + head.length;
                drawn += head.length;
                --left;
            }
            PutBack(to, before + (to - row));
            at = static_cast<std::uint32_t>(from - data);
            position = static_cast<std::uint32_t>(to - screen);
            if constexpr (kind == Packets::Brun) drawn = position - row_start;
        }
        for (; left > 0; --left) {
            if ((at > SafeData) | (position > SafeScreen)) [[unlikely]] {
                const PacketEnd end_of_packet = PacketNearAnEnd<kind>(data, screen, at, position);
                at = end_of_packet.at;
                position = end_of_packet.position;
                drawn += end_of_packet.drawn;
                continue;
            }
            const PacketHead head = ReadHead<kind>(data, at);
            position += head.skip;
            DrawExact(data, screen + position, head);
            at = kind == Packets::Lc ? AfterMixed(head) : After(head);
            position += head.length;
            drawn += head.length;
        }
        if (SpendWork(LineWork + PacketWork * packets + drawn / PixelsPerWork)) {
            walk.at = at;
            return true;
        }
    }
    walk.at = at;
    return false;
}
}  // namespace wasm128_rows
#endif

namespace {

using RowDecoder = bool (*)(RowWalk& walk, std::uint16_t first, std::uint16_t end);

struct RowDecoders {
    RowDecoder lc;
    RowDecoder brun;
};

RowDecoders RowDecodersOf(platform::SimdPath path) {
#if defined(__x86_64__)
    if (path == platform::SimdPath::Avx512) {
        return {avx512_rows::DecodeRows<Packets::Lc>, avx512_rows::DecodeRows<Packets::Brun>};
    }
    if (path == platform::SimdPath::Avx2) {
        return {avx2_rows::DecodeRows<Packets::Lc>, avx2_rows::DecodeRows<Packets::Brun>};
    }
#endif
#if defined(__wasm_simd128__)
    if (path == platform::SimdPath::Wasm128) {
        return {wasm128_rows::DecodeRows<Packets::Lc>, wasm128_rows::DecodeRows<Packets::Brun>};
    }
#endif
    (void)path;
    return {portable_rows::DecodeRows<Packets::Lc>, portable_rows::DecodeRows<Packets::Brun>};
}

const RowDecoders& ActiveRowDecoders() {
    static RowDecoders decoders = RowDecodersOf(platform::ActiveSimdPath());
    static platform::SimdPath decoders_path = platform::ActiveSimdPath();
    if (decoders_path != platform::ActiveSimdPath()) {
        decoders_path = platform::ActiveSimdPath();
        decoders = RowDecodersOf(decoders_path);
    }
    return decoders;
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
        if (SpendWork(ColourPacketWork + count / ColoursPerWork)) break;
    }
    ReadCursor = in.cursor;
    AlignCursor();
}

void DecodeLcChunk() {
    Source in{FrameData, ReadCursor};
    const std::uint16_t first = in.Word();
    const std::uint16_t lines = in.Word();
    RowWalk walk{FrameData, FrameBuffer, in.cursor};
    ActiveRowDecoders().lc(walk, first, static_cast<std::uint16_t>(first + lines));
    ReadCursor = static_cast<std::uint16_t>(walk.at);
    AlignCursor();
}

void DecodeBlackChunk() {
    std::memset(FrameBuffer, 0, PictureBytes);
    SpendWork(PictureFillWork);
}

void DecodeBrunChunk() {
    RowWalk walk{FrameData, FrameBuffer, ReadCursor};
    ActiveRowDecoders().brun(walk, 0, PictureHeight);
    ReadCursor = static_cast<std::uint16_t>(walk.at);
    AlignCursor();
}

void DecodeCopyChunk() {
    MoveRun(FrameBuffer, 0, FrameData, ReadCursor, PictureBytes);
    ReadCursor = static_cast<std::uint16_t>(ReadCursor + PictureBytes);
    SpendWork(PictureCopyWork);
}

}  // namespace player
