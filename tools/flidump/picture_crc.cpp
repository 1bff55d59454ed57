#include "tools/flidump/picture_crc.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/shared/crc32.h"
#include "platform/simd.h"

namespace flidump {

namespace {

constexpr std::uint32_t Polynomial = 0xEDB88320u;  // reflected: bit 31 is x^0
constexpr std::uint32_t One = 0x80000000u;

std::uint32_t TimesX(std::uint32_t a) { return (a >> 1) ^ (Polynomial & (0u - (a & 1))); }

// a times b modulo the polynomial, both reflected.
std::uint32_t Multiply(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = One; bit != 0; bit >>= 1) {
        product ^= b & (0u - static_cast<std::uint32_t>((a & bit) != 0));
        b = TimesX(b);
    }
    return product;
}

// A frame where more rows than this changed is taken whole: folding the
// changed rows' difference would cost about as much. The frame after it is
// taken whole without looking, and each further such frame in a row doubles
// the frames taken so, up to LongestWholeRun: an animation of whole pictures
// is looked at now and then, one that changes all of its picture only now and
// then (a fade, a cut) goes back to the rows at once.
constexpr std::uint32_t MostRows = 160;
constexpr std::uint32_t LongestWholeRun = 8;

// Puts the bytes' difference from before into difference, and now into
// before, over count bytes (a multiple of 16).
void TakeDifference(const std::uint8_t* now, std::uint8_t* before, std::uint8_t* difference, std::uint32_t count) {
#if defined(__SSE2__)
    for (std::uint32_t at = 0; at < count; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + at));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(difference + at), _mm_xor_si128(bytes, old));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(before + at), bytes);
    }
#else
    for (std::uint32_t at = 0; at < count; at += 8) {
        std::uint64_t bytes = 0;
        std::uint64_t old = 0;
        std::memcpy(&bytes, now + at, 8);
        std::memcpy(&old, before + at, 8);
        const std::uint64_t changed_bits = bytes ^ old;
        std::memcpy(difference + at, &changed_bits, 8);
        std::memcpy(before + at, &bytes, 8);
    }
#endif
}

}  // namespace

PictureCrc::PictureCrc() : last_(Width * Height), difference_(Width * Height) {
    std::uint32_t row_of_zeros = One;
    for (std::uint32_t bit = 0; bit < 8 * Width; ++bit) row_of_zeros = TimesX(row_of_zeros);
    rows_of_zeros_[0] = One;
    for (std::uint32_t rows = 1; rows <= Height; ++rows) {
        rows_of_zeros_[rows] = Multiply(rows_of_zeros_[rows - 1], row_of_zeros);
    }
}

std::uint32_t PictureCrc::Whole(const std::uint8_t* picture, bool keep) {
    const std::uint32_t crc = platform::Crc32(0, picture, Width * Height);
    known_ = keep;
    if (keep) {
        std::memcpy(last_.data(), picture, Width * Height);
        last_register_ = ~crc;
    }
    return crc;
}

std::uint32_t PictureCrc::Of(const std::uint8_t* picture) {
    const platform::Crc32Way way = platform::Crc32WayOf(platform::ActiveSimdPath());
    if (way == platform::Crc32Way::Fold256 || way == platform::Crc32Way::Fold512) {
        known_ = false;
        return platform::Crc32(0, picture, Width * Height);
    }
    if (whole_frames_left_ > 0) {
        --whole_frames_left_;
        return Whole(picture, whole_frames_left_ == 0);
    }
    if (!known_) return Whole(picture, true);

    std::array<bool, Height> changed{};
    std::uint32_t changed_rows = 0;
    for (std::uint32_t y = 0; y < Height; ++y) {
        changed[y] = std::memcmp(picture + Width * y, last_.data() + Width * y, Width) != 0;
        changed_rows += changed[y];
    }
    if (changed_rows > MostRows) {
        whole_frames_left_ = whole_run_;
        whole_run_ = std::min(2 * whole_run_, LongestWholeRun);
        return Whole(picture, false);
    }
    whole_run_ = 1;

    // The register of the difference from 0, row by row: zeros over rows
    // that did not change, the difference folded over each stretch that did.
    std::uint32_t difference = 0;
    std::uint32_t y = 0;
    while (y < Height) {
        std::uint32_t first = y;
        while (first < Height && !changed[first]) ++first;
        difference = Multiply(difference, rows_of_zeros_[first - y]);
        if (first == Height) break;
        std::uint32_t end = first;
        while (end < Height && changed[end]) ++end;
        const std::uint32_t from = Width * first;
        const std::uint32_t bytes = Width * (end - first);
        TakeDifference(picture + from, last_.data() + from, difference_.data(), bytes);
        // Crc32 takes and gives the register inverted.
        difference = ~platform::Crc32(~difference, difference_.data(), bytes);
        y = end;
    }
    last_register_ ^= difference;
    return ~last_register_;
}

}  // namespace flidump
