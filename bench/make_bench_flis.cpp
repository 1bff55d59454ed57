// Writes the animations that bench/compare_ffmpeg.sh times, and tells what
// their frames hold:
//   OUTDIR/brun.fli     the landscape scene, every frame a whole BRUN picture
//   OUTDIR/lc.fli       the same scene as a BRUN picture, then LC deltas of the moving ball and bird
//   OUTDIR/plasma.fli   a plasma, every frame a BRUN picture of short fills
//   OUTDIR/bigdelta.fli sparkles, LC deltas of some 3,600 packets of about eight pixels
//   OUTDIR/smalldelta.fli sparkles, LC deltas of some 1,000 packets of five or six pixels
//   OUTDIR/mixed.fli    the scene in every chunk type: COLOR, LC, BRUN, COPY, BLACK
//
//   make_bench_flis OUTDIR [FRAMES]      FRAMES defaults to 200

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/flick_content.h"
#include "platform/shared/printable.h"

namespace {

using namespace movarix_bench;

struct Kind {
    const char* name;
    Animation animation;
};
constexpr Kind Kinds[] = {
    {"brun", Animation::FullBrun},          {"lc", Animation::LcDeltas},
    {"plasma", Animation::Plasma},          {"bigdelta", Animation::BigDeltas},
    {"smalldelta", Animation::SmallDeltas}, {"mixed", Animation::EveryChunk},
};

std::string FlickOf(Animation kind, int frames) {
    if (kind == Animation::FullBrun || kind == Animation::LcDeltas) return SceneFlick(kind, frames);
    return ContentFlick(kind, frames);
}

std::uint32_t Le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}
std::uint32_t Le32(const std::string& s, std::size_t at) { return Le16(s, at) | Le16(s, at + 2) << 16; }

// The packets of the BRUN and LC chunks of every frame but the first, which
// is a whole picture in each kind: how many a frame, how long their runs.
void Describe(const char* name, const std::string& file) {
    std::uint64_t frames = 0, bytes = 0, packets = 0, pixels = 0, fills = 0;
    std::size_t at = 128;
    for (std::uint32_t f = 0; f < Le16(file, 6) && at + 16 <= file.size(); ++f) {
        const std::uint32_t frame_bytes = Le32(file, at);
        std::size_t chunk_at = at + 16;
        for (std::uint32_t c = 0; f > 0 && c < Le16(file, at + 6); ++c) {
            const std::uint32_t type = Le16(file, chunk_at + 4);
            std::size_t p = chunk_at + 6;
            const bool lc = type == ChunkLc;
            if (lc || type == ChunkBrun) {
                std::uint32_t lines = Height;
                if (lc) {
                    lines = Le16(file, p + 2);
                    p += 4;
                }
                for (std::uint32_t y = 0; y < lines; ++y) {
                    const int n = static_cast<std::uint8_t>(file[p++]);
                    for (int k = 0; k < n; ++k) {
                        if (lc) ++p;
                        const int size = static_cast<std::int8_t>(file[p++]);
                        const bool copy = lc ? size > 0 : size < 0;
                        const int length = std::abs(size);
                        p += copy ? static_cast<std::size_t>(length) : 1;
                        pixels += static_cast<std::uint64_t>(length);
                        fills += copy ? 0 : 1;
                        ++packets;
                    }
                }
            }
            chunk_at += Le32(file, chunk_at);
        }
        if (f > 0) {
            ++frames;
            bytes += frame_bytes;
        }
        at += frame_bytes;
    }
    const auto ratio = [](std::uint64_t part, std::uint64_t whole) {
        return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
    };
    std::printf("%-10s %7.0f bytes, %6.0f packets a frame (%.0f %% fills), %.1f pixels a packet\n", name,
                ratio(bytes, frames), ratio(packets, frames), 100 * ratio(fills, packets), ratio(pixels, packets));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_bench_flis OUTDIR [FRAMES]\n");
        return 64;
    }
    const int frames = argc == 3 ? std::atoi(argv[2]) : 200;
    if (frames < 2 || frames > 4000) {
        std::fprintf(stderr, "make_bench_flis: FRAMES must be 2 to 4000\n");
        return 64;
    }
    const std::string dir = argv[1];
    for (const Kind& kind : Kinds) {
        const std::string file = FlickOf(kind.animation, frames);
        const std::string path = dir + "/" + kind.name + ".fli";
        std::string error;
        if (!flick_encoder::WriteFile(path, file, error)) {
            std::fprintf(stderr, "make_bench_flis: cannot write %s: %s\n", platform::Printable(path).c_str(),
                         error.c_str());
            return 73;
        }
        Describe(kind.name, file);
    }
    return 0;
}
