// Writes the fuzzer's hand-made seeds into a directory: small animations,
// each showing the player one thing a file can hold, the odd cases included.
//
//   make_fuzz_seeds OUTDIR

#include <cstdio>
#include <string>
#include <vector>

#include "platform/shared/printable.h"
#include "tools/flick_encoder/flick_bytes.h"

namespace {

using namespace flick_encoder;

// Makes 256 triples whose values stay within 0 to 63, since each is divided by 4. The third
// component falls while the first two rise: entry 0 is 0, 0, 63 and entry 255 is 63, 63, 0.
std::string GreyRamp() {
    std::string rgb;
    for (int i = 0; i < 256; ++i) rgb += Bytes({i / 4, i / 4, (255 - i) / 4});
    return rgb;
}

// Each row a copied run, a filled run and a few short ones, as a real picture's rows are.
std::string BrunPicture() {
    // A negative count here goes with that many literal bytes, a positive one with a single byte
    // to repeat. The counts must fill a row exactly: 40 + 100 + 127 + 3 + 50 = 320.
    std::vector<BrunLine> rows;
    for (int y = 0; y < 200; ++y) {
        std::string literal;
        for (int x = 0; x < 40; ++x) literal += static_cast<char>((x + y) & 0xFF);
        rows.push_back(
            {{-40, literal}, {100, Bytes({y & 0xFF})}, {127, Bytes({7})}, {-3, Bytes({1, 2, 3})}, {50, Bytes({9})}});
    }
    return Chunk(15, BrunData(rows));
}

// The signs mean the reverse of those in BrunPicture: 5 goes with five literal bytes, -12 with one
// byte to repeat. The last two packets are edge cases, a count of zero and the extremes 255 and
// -128; skips and counts of a line add up to 503 + y, well past a row of 320.
std::string LcDelta() {
    std::vector<LcLine> lines;
    for (int y = 0; y < 20; ++y) {
        lines.push_back({{static_cast<std::uint8_t>(100 + y), 5, Bytes({1, 2, 3, 4, 5})},
                         {3, -12, Bytes({200})},
                         {0, 0, Bytes({77})},
                         {255, -128, Bytes({33})}});
    }
    return LcChunk(90, lines);
}

// The name is only borrowed, so it must outlive the seed; the string literals in Seeds do.
struct Seed {
    const char* name;
    std::string bytes;
};

std::vector<Seed> Seeds() {
    FlickFields plain;
    FlickFields slow;
    slow.speed = 3;
    FlickFields tiny;
    tiny.width = 160;
    tiny.height = 100;
    // Five frames are claimed, but the file made from these fields holds one.
    FlickFields more_frames;
    more_frames.frames = 5;
    FlickFields no_frames;
    no_frames.frames = 0;
    // One more than 320, as 201 below is one more than 200: the smallest sizes that are too large.
    FlickFields wide;
    wide.width = 321;
    FlickFields tall;
    tall.height = 201;
    FlickFields flc;
    flc.magic = 0xAF12;

    const std::string palette = ColorChunk({{0, GreyRamp()}});
    const std::string picture(64000, '\x2A');
    // Two entries overrun on purpose: ten colours from 250 on would reach 259, and eight lines
    // from 65530 on pass 65535 at the seventh.
    std::vector<Seed> seeds = {
        {"palette_and_brun.fli", Flick(plain, {Frame({palette, BrunPicture()})})},
        {"brun_then_lc.fli", Flick(slow, {Frame({palette, BrunPicture()}), Frame({LcDelta()}), Frame({LcDelta()})})},
        {"copy.fli", Flick(plain, {Frame({CopyChunk(picture)})})},
        {"black_and_colours.fli",
         Flick(plain, {Frame({BlackChunk(), ColorChunk({{0, Bytes({1, 2, 3, 4, 5, 6})}, {3, Bytes({7, 8, 9})}}),
                              ColorChunk({{250, Repeat(63, 30)}})})})},
        {"unknown_chunks.fli",
         Flick(plain, {Frame({ChunkClaiming(6, 14), Chunk(17, Bytes({1, 2, 3})), SetPixel(300, 199, 5)})})},
        {"frames_beyond_the_end.fli", Flick(more_frames, {Frame({SetPixel(10, 10, 1)})}, false)},
        {"frame_of_65536.fli", Flick(plain, {Frame({SetPixel(1, 1, 1)}), Frame({SetPixel(2, 2, 2)}, {.bytes = 65536}),
                                             Frame({BlackChunk()})})},
        {"empty_frames.fli", Flick(slow, {Frame({}), Frame({}), Frame({SetPixel(5, 5, 5)})})},
        {"bad_second_frame.fli", Flick(plain, {Frame({BlackChunk()}), Frame({}, {.magic = 0x1234})})},
        {"short_header.fli", FlickHeaderBytes(plain, 0).substr(0, 40)},
        {"no_frames.fli", Flick(no_frames, {}, false)},
        {"half_size.fli", Flick(tiny, {Frame({palette, LcDelta()})})},
        {"too_wide.fli", Flick(wide, {Frame({})})},
        {"too_tall.fli", Flick(tall, {Frame({})})},
        {"flc_magic.fli", Flick(flc, {Frame({})})},
        {"lc_wrapping.fli",
         Flick(plain, {Frame({LcChunk(65530, {{{200, 127, Repeat(4, 127)}}, {}, {}, {}, {}, {}, {}, {}})})})},
    };
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTDIR\n");
        return 64;
    }
    // The first failed write ends the run, and seeds already written stay. The exit codes 64 and
    // 73 are those of sysexits.h for wrong usage and for output that cannot be created.
    for (const Seed& seed : Seeds()) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::string error;
        if (!WriteFile(path, seed.bytes, error)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s: %s\n", platform::Printable(path).c_str(),
                         error.c_str());
            return 73;
        }
    }
    return 0;
}
