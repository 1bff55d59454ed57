/*
 * Picks the best vector path that the processor and the build allow, and lets a caller step down
 * to a lesser one. BestSimdPath detects once and keeps its answer; active starts from it and
 * changes only through UseSimdPath. The two carry-less multiply checks stand apart from the chosen
 * path and keep their answers too on x86-64.
 */
#include "platform/simd.h"

namespace platform {

namespace {

SimdPath DetectBest() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("bmi2")) {
        return SimdPath::Avx512;
    }
    if (__builtin_cpu_supports("avx2")) return SimdPath::Avx2;
#elif defined(__wasm_simd128__)
    return SimdPath::Wasm128;
#endif
    return SimdPath::Portable;
}

bool InThisBuild(SimdPath path) {
    for (const SimdPath own : SimdPaths) {
        if (own == path) return true;
    }
    return false;
}

SimdPath active = BestSimdPath();

}  // namespace

SimdPath BestSimdPath() {
    static const SimdPath best = DetectBest();
    return best;
}

SimdPath ActiveSimdPath() { return active; }

SimdPath UseSimdPath(SimdPath path) {
    // A path counts as lower by its place in SimdPath, so the order of the enumerators matters
    // here. A request above the best is answered with the best.
    active = path < BestSimdPath() && InThisBuild(path) ? path : BestSimdPath();
    return active;
}

const char* SimdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::Avx512:
            return "avx512";
        case SimdPath::Avx2:
            return "avx2";
        case SimdPath::Wasm128:
            return "wasm128";
        case SimdPath::Portable:
            break;
    }
    return "portable";
}

bool HasPclmul() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

bool HasVpclmul() {
#if defined(__x86_64__)
    static const bool has = HasPclmul() && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace platform
