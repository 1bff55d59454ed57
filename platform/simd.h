#pragma once
// The vector instructions the decoders and the CRC-32 may use, chosen once
// when the program starts by what the processor offers. A program may ask
// for one (never above what the processor has: movarix and flidump do for
// MOVARIX_SIMD=avx512, avx2, wasm128 or portable), so that each can be
// measured and tested on one machine. The web build runs on WebAssembly's
// 16-byte vectors, which every browser that runs it has; a native build has
// the x86 paths.

#include <cstdint>

namespace platform {

// In order: each of a build's paths needs what the one before it needs.
enum class SimdPath : std::uint8_t {
    Portable,  // plain C++ (the CRC-32 still folds with PCLMULQDQ where there is one)
    Wasm128,   // WebAssembly's 16-byte vectors: the web build's alone
    Avx2,      // 32-byte registers
    Avx512,    // AVX-512BW: 64-byte registers and stores masked to the byte
};
// The paths of this build, portable first.
#if defined(__wasm_simd128__)
constexpr SimdPath SimdPaths[] = {SimdPath::Portable, SimdPath::Wasm128};
#else
constexpr SimdPath SimdPaths[] = {SimdPath::Portable, SimdPath::Avx2, SimdPath::Avx512};
#endif

// The best path this processor has.
SimdPath BestSimdPath();
// The path in use: the best, or the one the program asked for at start.
SimdPath ActiveSimdPath();
// Makes path the one in use (at start, in tests, benchmarks); one above the
// best, or one this build has not, is taken as the best. Returns the path
// now in use.
SimdPath UseSimdPath(SimdPath path);

const char* SimdPathName(SimdPath path);

// What the CRC-32's folding needs, beyond the path.
bool HasPclmul();
bool HasVpclmul();

}  // namespace platform
