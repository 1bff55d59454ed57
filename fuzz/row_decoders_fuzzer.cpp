// libFuzzer target: LC and BRUN chunks drawn on every decoder path this
// processor has, each held against the portable path's drawing. The input's
// first byte chooses the chunk type (bit 0: LC, else BRUN), the next two the
// offset in FrameData where the chunk starts (little-endian), so that runs
// wrap at the end of FrameData and of the window; the rest is the chunk from
// there on, wrapping, over FrameData and a window of fixed patterns. A
// finding is a crash, a sanitizer report, or a path that leaves another byte
// in the window, another cursor or other work counted than portable does.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/every_path_drawing.h"
#include "fuzz/slowest_input.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/simd.h"
#include "player/flick_reader.h"

namespace {

// One machine for the whole run: the decoders need its display memory and
// ask it whether a break was requested.
struct Rig {
    platform::headless::HeadlessHost host;
    platform::Machine machine{host, platform::MachineSettings{}};
    platform::ScopedMachine scope{machine};
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(player::FrameDataBytes);
    std::vector<std::uint8_t> data_pattern = Pattern(player::FrameDataBytes, 29, 9);
    std::vector<std::uint8_t> window_pattern = Pattern(platform::DisplayMemoryBytes, 13, 8);
    movarix_fuzz::EveryPathDrawing paths;

    static std::vector<std::uint8_t> Pattern(std::size_t bytes, std::uint32_t step, std::uint32_t shift) {
        std::vector<std::uint8_t> pattern(bytes);
        for (std::size_t i = 0; i < bytes; ++i) pattern[i] = static_cast<std::uint8_t>(i * step + (i >> shift));
        return pattern;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < 3) return 0;
    static Rig rig;
    movarix_fuzz::SlowestInput timing("row_decoders_fuzzer");
    const bool lc = (input[0] & 1) != 0;
    const auto at = static_cast<std::uint16_t>(input[1] | input[2] << 8);
    const std::uint8_t* chunk = input + 3;
    const std::size_t chunk_bytes = std::min(size - 3, rig.data.size());
    std::memcpy(rig.data.data(), rig.data_pattern.data(), rig.data.size());
    for (std::size_t i = 0; i < chunk_bytes; ++i) rig.data[(at + i) % rig.data.size()] = chunk[i];
    player::FrameData = rig.data.data();
    player::FrameBuffer = platform::DisplayMemory();

    if (!rig.paths.DrawsAlike(lc, at, rig.window_pattern.data())) {
        const auto& portable = rig.paths.portable();
        const auto& own = rig.paths.own();
        std::fprintf(stderr,
                     "movarix-fuzz: row decoders: %s at %u on %s draws otherwise than portable (cursor %u "
                     "against %u, work %u against %u)\n",
                     lc ? "LC" : "BRUN", at, platform::SimdPathName(rig.paths.differing), own.cursor, portable.cursor,
                     own.work, portable.work);
        std::abort();
    }
    timing.Done(size);
    return 0;
}
