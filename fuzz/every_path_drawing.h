#pragma once
// An LC or a BRUN chunk drawn on every decoder path this processor has, each
// from the same FrameData, cursor and window, and held against the portable
// path's drawing: every byte of the window, the cursor and the work counted.
// The fuzzer's row_decoders target and decode_speed --check (natively and
// in node) draw their chunks this way.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/simd.h"
#include "player/chunk_decoders.h"
#include "player/flick_reader.h"

namespace movarix_fuzz {

class EveryPathDrawing {
public:
    // What a path left.
    struct Drawn {
        std::vector<std::uint8_t> window;
        std::uint16_t cursor = 0;
        std::uint32_t work = 0;
    };

    // Draws the chunk at at of FrameData into FrameBuffer (both set by the
    // caller), which holds window before each path draws. True when every
    // path drew as portable did; else differing names the first that did not
    // and portable() and own() what the two drew. The path in use is the one
    // before.
    bool DrawsAlike(bool lc, std::uint16_t at, const std::uint8_t* window) {
        const platform::SimdPath was = platform::ActiveSimdPath();
        bool alike = true;
        bool first = true;
        for (const platform::SimdPath path : platform::SimdPaths) {
            if (path > platform::BestSimdPath()) continue;
            platform::UseSimdPath(path);
            std::memcpy(player::FrameBuffer, window, platform::DisplayMemoryBytes);
            player::ReadCursor = at;
            player::ResetWorkBudget();
            if (lc) {
                player::DecodeLcChunk();
            } else {
                player::DecodeBrunChunk();
            }
            Drawn& drawn = first ? portable_ : own_;
            drawn.window.assign(player::FrameBuffer, player::FrameBuffer + platform::DisplayMemoryBytes);
            drawn.cursor = player::ReadCursor;
            drawn.work = player::WorkSpent;
            if (!first &&
                (own_.window != portable_.window || own_.cursor != portable_.cursor || own_.work != portable_.work)) {
                differing = path;
                alike = false;
                break;
            }
            first = false;
        }
        platform::UseSimdPath(was);
        return alike;
    }

    platform::SimdPath differing = platform::SimdPath::Portable;
    const Drawn& portable() const { return portable_; }
    const Drawn& own() const { return own_; }

private:
    Drawn portable_;
    Drawn own_;
};

}  // namespace movarix_fuzz
