#include "platform/shared/crc32.h"

#include <array>
#include <cstring>

#include "platform/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

// Eight tables, so the loop takes eight bytes a step (slicing by eight).
struct Tables {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    Tables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i) {
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        }
    }
};

const Tables& CrcTables() {
    static const Tables tables;
    return tables;
}

// Slicing by eight, on the CRC register as it runs (not inverted).
std::uint32_t Crc32Tables(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    const auto& t = CrcTables().t;
    while (length >= 8) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + 4, 4);
        low ^= crc;
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        bytes += 8;
        length -= 8;
    }
    while (length-- > 0) crc = t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)

// Folding with carry-less multiplication (Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ"), for the reflected polynomial: the
// bytes go in 128-bit lanes, each lane folded forward over the lanes after it
// by multiplying its halves with powers of x modulo the polynomial. Four
// lanes of 16 bytes a step, or, with VPCLMULQDQ, four registers of two or
// four lanes: 64, 128 or 256 bytes a step. The constants for a distance of
// d bits are x^(d+32) and x^(d-32) mod P, reflected and shifted left by one;
// the Barrett pair is for the last reduction.

// x^n mod P, bit-reflected and shifted left by one, as the folds want it.
constexpr std::uint64_t FoldConstant(unsigned n) {
    std::uint32_t r = 0x80000000u;  // x^0 in reflected form: bit 31 is x^0
    // Multiplying by x in reflected form is a right shift.
    for (unsigned i = 0; i < n; ++i) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    return std::uint64_t{r} << 1;
}

static_assert(FoldConstant(4 * 128 + 32) == 0x154442bd4 && FoldConstant(4 * 128 - 32) == 0x1c6e41596);
static_assert(FoldConstant(128 + 32) == 0x1751997d0 && FoldConstant(128 - 32) == 0x0ccaa009e);

[[gnu::target("pclmul,sse4.1")]] inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

[[gnu::target("sse2")]] inline __m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i FoldBy1() {
    return _mm_set_epi64x(FoldConstant(128 - 32), FoldConstant(128 + 32));
}

// The lane x1 folded over every 16 bytes left of length (a multiple of 16),
// then down to 64 bits and to the CRC.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t FinishFold(__m128i x1, const std::uint8_t* bytes, std::size_t length) {
    const __m128i fold_by_1 = FoldBy1();
    const __m128i fold_32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low_32 = _mm_set_epi32(0, 0, 0, -1);
    for (; length >= 16; bytes += 16, length -= 16) x1 = Fold(x1, fold_by_1, Load(bytes));

    // 128 bits to 64, then to 32 and a Barrett reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold_by_1, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low_32), fold_32, 0x00));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low_32), barrett, 0x10), low_32);
    t = _mm_clmulepi64_si128(t, barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// Takes length >= 64, a multiple of 16.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t Crc32Fold128(std::uint32_t crc, const std::uint8_t* bytes,
                                                            std::size_t length) {
    const __m128i fold_by_4 = _mm_set_epi64x(FoldConstant(512 - 32), FoldConstant(512 + 32));
    __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(bytes + 16);
    __m128i x3 = Load(bytes + 32);
    __m128i x4 = Load(bytes + 48);
    bytes += 64;
    length -= 64;
    for (; length >= 64; bytes += 64, length -= 64) {
        x1 = Fold(x1, fold_by_4, Load(bytes));
        x2 = Fold(x2, fold_by_4, Load(bytes + 16));
        x3 = Fold(x3, fold_by_4, Load(bytes + 32));
        x4 = Fold(x4, fold_by_4, Load(bytes + 48));
    }
    x1 = Fold(x1, FoldBy1(), x2);
    x1 = Fold(x1, FoldBy1(), x3);
    x1 = Fold(x1, FoldBy1(), x4);
    return FinishFold(x1, bytes, length);
}

#define MOVARIX_FOLD256 "pclmul,sse4.1,avx2,vpclmulqdq"

[[gnu::target(MOVARIX_FOLD256)]] inline __m256i Fold(__m256i x, __m256i k, __m256i next) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), next);
}

[[gnu::target(MOVARIX_FOLD256)]] inline __m256i Load256(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Takes length >= 128, a multiple of 16: four registers of two lanes.
[[gnu::target(MOVARIX_FOLD256)]] std::uint32_t Crc32Fold256(std::uint32_t crc, const std::uint8_t* bytes,
                                                            std::size_t length) {
    const __m256i fold_by_8 = _mm256_set_epi64x(FoldConstant(1024 - 32), FoldConstant(1024 + 32),
                                                FoldConstant(1024 - 32), FoldConstant(1024 + 32));
    const __m256i fold_by_2 = _mm256_set_epi64x(FoldConstant(256 - 32), FoldConstant(256 + 32), FoldConstant(256 - 32),
                                                FoldConstant(256 + 32));
    __m256i x1 = _mm256_xor_si256(Load256(bytes), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m256i x2 = Load256(bytes + 32);
    __m256i x3 = Load256(bytes + 64);
    __m256i x4 = Load256(bytes + 96);
    bytes += 128;
    length -= 128;
    for (; length >= 128; bytes += 128, length -= 128) {
        x1 = Fold(x1, fold_by_8, Load256(bytes));
        x2 = Fold(x2, fold_by_8, Load256(bytes + 32));
        x3 = Fold(x3, fold_by_8, Load256(bytes + 64));
        x4 = Fold(x4, fold_by_8, Load256(bytes + 96));
    }
    x1 = Fold(x1, fold_by_2, x2);
    x1 = Fold(x1, fold_by_2, x3);
    x1 = Fold(x1, fold_by_2, x4);
    // Two lanes left: the first folded into the second.
    const __m128i lane = Fold(_mm256_castsi256_si128(x1), FoldBy1(), _mm256_extracti128_si256(x1, 1));
    return FinishFold(lane, bytes, length);
}

#define MOVARIX_FOLD512 "pclmul,sse4.1,avx2,vpclmulqdq,avx512f,avx512vl"

[[gnu::target(MOVARIX_FOLD512)]] inline __m512i Fold(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96);
}

[[gnu::target(MOVARIX_FOLD512)]] inline __m512i Load512(const std::uint8_t* at) { return _mm512_loadu_si512(at); }

// Takes length >= 256, a multiple of 16: four registers of four lanes.
[[gnu::target(MOVARIX_FOLD512)]] std::uint32_t Crc32Fold512(std::uint32_t crc, const std::uint8_t* bytes,
                                                            std::size_t length) {
    const __m512i fold_by_16 = _mm512_set_epi64(
        FoldConstant(2048 - 32), FoldConstant(2048 + 32), FoldConstant(2048 - 32), FoldConstant(2048 + 32),
        FoldConstant(2048 - 32), FoldConstant(2048 + 32), FoldConstant(2048 - 32), FoldConstant(2048 + 32));
    const __m512i fold_by_4 = _mm512_set_epi64(FoldConstant(512 - 32), FoldConstant(512 + 32), FoldConstant(512 - 32),
                                               FoldConstant(512 + 32), FoldConstant(512 - 32), FoldConstant(512 + 32),
                                               FoldConstant(512 - 32), FoldConstant(512 + 32));
    __m512i x1 = _mm512_xor_si512(Load512(bytes), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i x2 = Load512(bytes + 64);
    __m512i x3 = Load512(bytes + 128);
    __m512i x4 = Load512(bytes + 192);
    bytes += 256;
    length -= 256;
    for (; length >= 256; bytes += 256, length -= 256) {
        x1 = Fold(x1, fold_by_16, Load512(bytes));
        x2 = Fold(x2, fold_by_16, Load512(bytes + 64));
        x3 = Fold(x3, fold_by_16, Load512(bytes + 128));
        x4 = Fold(x4, fold_by_16, Load512(bytes + 192));
    }
    x1 = Fold(x1, fold_by_4, x2);
    x1 = Fold(x1, fold_by_4, x3);
    x1 = Fold(x1, fold_by_4, x4);
    // Four lanes left, each folded into the next (the masked extracts: g++ 12
    // warns on the plain ones' undefined lanes).
    __m128i lane = _mm512_maskz_extracti32x4_epi32(0xF, x1, 0);
    lane = Fold(lane, FoldBy1(), _mm512_maskz_extracti32x4_epi32(0xF, x1, 1));
    lane = Fold(lane, FoldBy1(), _mm512_maskz_extracti32x4_epi32(0xF, x1, 2));
    lane = Fold(lane, FoldBy1(), _mm512_maskz_extracti32x4_epi32(0xF, x1, 3));
    return FinishFold(lane, bytes, length);
}

// The shortest input each fold takes.
constexpr std::size_t FoldMinimum[] = {0, 64, 128, 256};

#endif

}  // namespace

bool Crc32WayAvailable(Crc32Way way) {
    switch (way) {
        case Crc32Way::Tables:
            return true;
        case Crc32Way::Fold128:
            return HasPclmul();
        case Crc32Way::Fold256:
            return HasVpclmul() && BestSimdPath() >= SimdPath::Avx2;
        case Crc32Way::Fold512:
            return HasVpclmul() && BestSimdPath() >= SimdPath::Avx512;
    }
    return false;
}

Crc32Way Crc32WayOf(SimdPath path) {
    if (path >= SimdPath::Avx512 && Crc32WayAvailable(Crc32Way::Fold512)) return Crc32Way::Fold512;
    if (path >= SimdPath::Avx2 && Crc32WayAvailable(Crc32Way::Fold256)) return Crc32Way::Fold256;
    if (Crc32WayAvailable(Crc32Way::Fold128)) return Crc32Way::Fold128;
    return Crc32Way::Tables;
}

std::uint32_t Crc32By(Crc32Way way, std::uint32_t crc, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    crc = ~crc;
#if defined(__x86_64__)
    // Each fold takes whole lanes; a short input or what is left goes by the tables.
    if (way != Crc32Way::Tables && length >= FoldMinimum[static_cast<int>(way)]) {
        const std::size_t folded = length & ~std::size_t{15};
        switch (way) {
            case Crc32Way::Fold512:
                crc = Crc32Fold512(crc, bytes, folded);
                break;
            case Crc32Way::Fold256:
                crc = Crc32Fold256(crc, bytes, folded);
                break;
            default:
                crc = Crc32Fold128(crc, bytes, folded);
                break;
        }
        bytes += folded;
        length -= folded;
    }
#else
    (void)way;
#endif
    return ~Crc32Tables(crc, bytes, length);
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length) {
    static Crc32Way way = Crc32WayOf(ActiveSimdPath());
    static SimdPath way_path = ActiveSimdPath();
    if (way_path != ActiveSimdPath()) {
        way_path = ActiveSimdPath();
        way = Crc32WayOf(way_path);
    }
    return Crc32By(way, crc, data, length);
}

}  // namespace platform
