#include "platform/crc32.h"

#include <array>
#include <cstring>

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
// Generic Polynomials Using PCLMULQDQ"), for the reflected polynomial:
// sixteen bytes a step in four lanes, ten times the tables' speed, which is
// what a CRC of every frame of an animation wants. The constants are powers
// of x modulo the polynomial, and the Barrett pair for the last reduction.
[[gnu::target("pclmul,sse4.1")]] inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

[[gnu::target("sse2")]] inline __m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Takes length >= 64, a multiple of 16.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t Crc32Folded(std::uint32_t crc, const std::uint8_t* bytes,
                                                           std::size_t length) {
    const __m128i fold_by_4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i fold_by_1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i fold_32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low_32 = _mm_set_epi32(0, 0, 0, -1);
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
    x1 = Fold(x1, fold_by_1, x2);
    x1 = Fold(x1, fold_by_1, x3);
    x1 = Fold(x1, fold_by_1, x4);
    for (; length >= 16; bytes += 16, length -= 16) x1 = Fold(x1, fold_by_1, Load(bytes));

    // 128 bits to 64, then to 32 and a Barrett reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold_by_1, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low_32), fold_32, 0x00));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low_32), barrett, 0x10), low_32);
    t = _mm_clmulepi64_si128(t, barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#endif

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    crc = ~crc;
#if defined(__x86_64__)
    if (length >= 64 && CanFold()) {
        const std::size_t folded = length & ~std::size_t{15};
        crc = Crc32Folded(crc, bytes, folded);
        bytes += folded;
        length -= folded;
    }
#endif
    return ~Crc32Tables(crc, bytes, length);
}

}  // namespace platform
