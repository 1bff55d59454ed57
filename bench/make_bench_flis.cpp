// Writes the animations that bench/compare_ffmpeg.sh times:
//   OUTDIR/brun.fli   every frame a whole BRUN picture
//   OUTDIR/lc.fli     a BRUN picture, then LC deltas of the moving ball and bird
// and tells what they hold.
//
//   make_bench_flis OUTDIR [FRAMES]      FRAMES defaults to 200

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/flick_content.h"

namespace {

using namespace movarix_bench;

bool Write(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return file != nullptr && std::fclose(file) == 0 && written;
}

// What an average delta and picture hold, for the record.
void Describe(int frames) {
    const Picture landscape = Landscape();
    std::uint64_t brun_bytes = 0, brun_packets = 0, lc_bytes = 0, lc_packets = 0, lc_pixels = 0;
    Picture previous = Scene(landscape, 0);
    for (int f = 1; f < frames; ++f) {
        const Picture next = Scene(landscape, f);
        const Encoded brun = EncodeBrun(next);
        const Encoded lc = EncodeLc(previous, next);
        brun_bytes += brun.data.size();
        brun_packets += brun.packets;
        lc_bytes += lc.data.size();
        lc_packets += lc.packets;
        lc_pixels += lc.pixels;
        previous = next;
    }
    const auto per_frame = [frames](std::uint64_t total) { return static_cast<double>(total) / (frames - 1); };
    std::printf("BRUN picture: %.0f bytes, %.0f packets on average\n", per_frame(brun_bytes), per_frame(brun_packets));
    std::printf("LC delta: %.0f bytes, %.0f packets, %.0f pixels drawn on average\n", per_frame(lc_bytes),
                per_frame(lc_packets), per_frame(lc_pixels));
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
    if (!Write(dir + "/brun.fli", SceneFlick(Animation::FullBrun, frames)) ||
        !Write(dir + "/lc.fli", SceneFlick(Animation::LcDeltas, frames))) {
        std::fprintf(stderr, "make_bench_flis: cannot write into %s\n", dir.c_str());
        return 73;
    }
    Describe(frames);
    return 0;
}
