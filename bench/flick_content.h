#pragma once
// Animations to measure with: a landscape of the kind FLI files hold (a banded
// sky with clouds, textured mountains and grass, a sun) and a shaded ball and
// a bird moving over it, encoded as a paint program's FLI writer would: the
// first frame a palette and a BRUN picture, every later one a BRUN picture or
// an LC delta against the frame before. Deterministic: the same frames every
// time, on every machine that rounds doubles the same way.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/flick_encoder/picture_encoders.h"

namespace movarix_bench {

constexpr int Width = flick_encoder::PictureWidth;
constexpr int Height = flick_encoder::PictureHeight;
constexpr std::size_t PictureBytes = flick_encoder::PictureBytes;
using Picture = std::vector<std::uint8_t>;

using flick_encoder::ChunkBlack;
using flick_encoder::ChunkBrun;
using flick_encoder::ChunkColor;
using flick_encoder::ChunkCopy;
using flick_encoder::ChunkLc;
using flick_encoder::Encoded;

// Palette ranges: sky, clouds, grass, rock, sun, ball, bird.
constexpr int SkyFirst = 0, SkyShades = 48;
constexpr int CloudFirst = 48, CloudShades = 8;
constexpr int GrassFirst = 64, GrassShades = 32;
constexpr int RockFirst = 128, RockShades = 32;
constexpr int SunColour = 200, SunHalo = 201;
constexpr int BallFirst = 208, BallShades = 16;
constexpr int BirdColour = 240;

// --- The scene

inline std::uint32_t Hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

inline double Lattice(int x, int y, int seed) { return (Hash(x, y, seed) & 0xFFFF) / 65535.0; }

// Smooth value noise in 0..1.
inline double Noise(double x, double y, int seed) {
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = Lattice(xi, yi, seed) + (Lattice(xi + 1, yi, seed) - Lattice(xi, yi, seed)) * sx;
    const double bottom = Lattice(xi, yi + 1, seed) + (Lattice(xi + 1, yi + 1, seed) - Lattice(xi, yi + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}

inline double Fractal(double x, double y, int seed) {
    return 0.5 * Noise(x, y, seed) + 0.3 * Noise(2 * x, 2 * y, seed + 1) + 0.2 * Noise(4 * x, 4 * y, seed + 2);
}

inline std::uint8_t Shade(int first, int shades, double level) {
    const int step = std::clamp(static_cast<int>(level), 0, shades - 1);
    return static_cast<std::uint8_t>(first + step);
}

// 256 colours of six-bit red, green and blue.
inline std::string ScenePalette() {
    std::string rgb(768, '\0');
    auto set = [&](int index, double r, double g, double b) {
        rgb[3 * index] = static_cast<char>(std::clamp(static_cast<int>(r), 0, 63));
        rgb[3 * index + 1] = static_cast<char>(std::clamp(static_cast<int>(g), 0, 63));
        rgb[3 * index + 2] = static_cast<char>(std::clamp(static_cast<int>(b), 0, 63));
    };
    for (int i = 0; i < 256; ++i) set(i, i / 4, i / 4, i / 4);
    for (int i = 0; i < SkyShades; ++i) set(SkyFirst + i, 10 + i * 0.6, 20 + i * 0.6, 50 + i * 0.25);
    for (int i = 0; i < CloudShades; ++i) set(CloudFirst + i, 48 + i * 2, 48 + i * 2, 52 + i);
    for (int i = 0; i < GrassShades; ++i) set(GrassFirst + i, 8 + i * 0.5, 20 + i, 6 + i * 0.3);
    for (int i = 0; i < RockShades; ++i) set(RockFirst + i, 18 + i, 16 + i, 14 + i);
    set(SunColour, 63, 60, 40);
    set(SunHalo, 63, 56, 44);
    for (int i = 0; i < BallShades; ++i) set(BallFirst + i, 20 + i * 2.7, 4 + i, 4 + i * 0.5);
    set(BirdColour, 4, 4, 6);
    return rgb;
}

// The still landscape.
inline Picture Landscape() {
    Picture picture(PictureBytes);
    for (int x = 0; x < Width; ++x) {
        const double ridge = 95 + 18 * std::sin(x * 0.021) + 9 * std::sin(x * 0.067 + 1) + 4 * std::sin(x * 0.19 + 2);
        const double meadow = 140 + 6 * std::sin(x * 0.013 + 0.5);
        for (int y = 0; y < Height; ++y) {
            std::uint8_t colour = 0;
            if (y < ridge) {
                colour = Shade(SkyFirst, SkyShades, y * 0.45);
                const double cloud = Fractal(x / 45.0, y / 18.0, 7);
                if (cloud > 0.6 && y < 80) colour = Shade(CloudFirst, CloudShades, (cloud - 0.6) * 30);
                const double sun = std::hypot(x - 250, y - 34);
                if (sun < 15)
                    colour = SunColour;
                else if (sun < 17)
                    colour = SunHalo;
            } else if (y < meadow) {
                colour = Shade(RockFirst, RockShades, 6 + Fractal(x / 6.0, y / 4.0, 3) * 18 + (y - ridge) / 4);
            } else {
                colour = Shade(GrassFirst, GrassShades,
                               (y - meadow) / 4 + (Hash(x, y, 5) & 7) + 8 * Noise(x / 9.0, y / 5.0, 9));
            }
            picture[y * Width + x] = colour;
        }
    }
    return picture;
}

// The landscape with the ball and the bird where they are in this frame.
inline Picture Scene(const Picture& landscape, int frame) {
    Picture picture = landscape;
    const double ball_x = 40 + std::fmod(frame * 4.0, 240.0);
    const double ball_y = 118 + 30 * std::sin(frame * 0.1);
    constexpr double radius = 28;
    for (int y = static_cast<int>(ball_y - radius); y <= static_cast<int>(ball_y + radius); ++y) {
        for (int x = static_cast<int>(ball_x - radius); x <= static_cast<int>(ball_x + radius); ++x) {
            const double dx = x - ball_x, dy = y - ball_y;
            if (x < 0 || x >= Width || y < 0 || y >= Height || dx * dx + dy * dy > radius * radius) continue;
            const double light = 1 - std::hypot(dx + 8, dy + 8) / (1.6 * radius);
            picture[y * Width + x] = Shade(BallFirst, BallShades, light * BallShades);
        }
    }
    const int bird_x = (20 + frame * 5) % (Width - 16);
    const int bird_y = 50 + (frame / 7) % 9;
    const bool wings_up = (frame / 3) % 2 == 0;
    for (int i = 0; i < 14; ++i) {
        const int lift = wings_up ? std::abs(i - 7) / 2 : 3 - std::abs(i - 7) / 2;
        picture[(bird_y - lift) * Width + bird_x + i] = BirdColour;
        picture[(bird_y - lift + 1) * Width + bird_x + i] = BirdColour;
    }
    return picture;
}

// --- Encoders. Each gives a chunk's data (without its header), and counts
// the packets and the pixels they draw.

inline Encoded EncodeBrun(const Picture& picture) { return flick_encoder::EncodeBrun(picture); }

// The changed spans of the changed rows (unchanged gaps shorter than four
// pixels are sent again), as fills of four pixels or more and copies. No
// packet has size 0, which some decoders read differently.
inline Encoded EncodeLc(const Picture& before, const Picture& after) {
    return flick_encoder::EncodeLc(before, after, {.shortest_skip = 4, .shortest_fill = 4});
}

// One packet of all 256 colours.
inline Encoded EncodeColor(const std::string& rgb) { return {flick_encoder::ColorData({{0, rgb}}), 1, 0}; }

// --- Chunks, frames, files

// Little-endian fields, for the benchmarks that lay out bytes of their own.
inline void Put16(std::string& out, std::uint32_t value) {
    out += flick_encoder::Le16(static_cast<std::uint16_t>(value & 0xFFFF));
}
inline void Put32(std::string& out, std::uint32_t value) { out += flick_encoder::Le32(value); }

inline std::string ChunkBytes(std::uint16_t type, const std::string& data) { return flick_encoder::Chunk(type, data); }

inline std::string FrameBytes(const std::vector<std::string>& chunks) { return flick_encoder::Frame(chunks); }

inline std::string FlickBytes(const std::vector<std::string>& frames, std::uint16_t speed) {
    return flick_encoder::Flick({.speed = speed}, frames);
}

enum class Animation { FullBrun, LcDeltas, Plasma, BigDeltas, SmallDeltas, EveryChunk };

// --- The other kinds of content that decoders meet

// A plasma of colour bands a few pixels wide: each row cut into runs of 3 to
// 6 pixels (and now and then a pixel of its own), each run the colour
// of the moving plasma at its middle. BRUN writes it as some 14,800 short
// fills a picture.
inline Picture PlasmaPicture(int frame) {
    Picture picture(PictureBytes);
    const double t = frame * 0.15;
    auto plasma = [t](double x, double y) {
        const double v = std::sin(x / 23.0 + t) + std::sin(y / 17.0 - t * 0.7) + std::sin((x + y) / 31.0 + t * 0.4) +
                         std::sin(std::hypot(x - 160, y - 100) / 13.0 - t * 1.3);
        return static_cast<std::uint8_t>(static_cast<int>((v + 4) * 32) & 0xFF);
    };
    for (int y = 0; y < Height; ++y) {
        std::uint8_t before = 0;
        for (int x = 0, run = 0; x < Width; x += run) {
            const std::uint32_t h = Hash(x, y, frame);
            run = (h & 15) == 0 ? 1 : 3 + static_cast<int>((h >> 4) & 3);
            run = std::min(run, Width - x);
            std::uint8_t colour = plasma(x + run / 2.0, y);
            // Two runs of one colour would make one long fill.
            if (colour == before) colour = static_cast<std::uint8_t>(colour + 1);
            std::fill_n(&picture[y * Width + x], run, colour);
            before = colour;
        }
    }
    return picture;
}

// Sparkles: on every row, spans of a few pixels at a jittered place in each of
// `per_row` equal cells, each span's place and length the same in every frame
// and its pixels new (a solid colour, or a texture without runs), the rest of
// the picture standing still. The colours
// alternate between the two halves of the palette from frame to frame, so
// that a span differs from the frame before in each of its pixels.
inline Picture SparklePicture(const Picture& still, int frame, int per_row, int shortest, int longest) {
    Picture picture = still;
    const int cell = Width / per_row;
    const int half = (frame % 2) * 128;
    for (int y = 0; y < Height; ++y) {
        for (int k = 0; k < per_row; ++k) {
            const std::uint32_t place = Hash(k, y, 1000);
            const std::uint32_t h = Hash(k, y, frame + 1001);
            const int length = shortest + static_cast<int>(place % static_cast<std::uint32_t>(longest - shortest + 1));
            const int slack = cell - length - 4;
            const int x =
                k * cell + (slack > 0 ? static_cast<int>((place >> 8) % static_cast<std::uint32_t>(slack)) : 0);
            const bool solid = (h >> 20) & 1;
            for (int i = 0; i < length; ++i) {
                const int colour = solid ? (h >> 24) & 127 : ((h >> 24) + i * 37 + (i & 1) * 64) & 127;
                picture[y * Width + x + i] = static_cast<std::uint8_t>(half + colour);
            }
        }
    }
    return picture;
}

// A still background for the sparkles, of neither half's span colours.
inline Picture SparkleBackground() {
    Picture picture(PictureBytes);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) picture[y * Width + x] = static_cast<std::uint8_t>(((x / 8 + y / 8) & 1) * 127);
    }
    return picture;
}

// A palette change of a few packets: the ball's shades turned by frame.
inline Encoded EncodeColorShift(int frame) {
    std::string shades;
    for (int i = 0; i < BallShades; ++i) {
        const int shade = (i + frame) % BallShades;
        shades += flick_encoder::Bytes({20 + shade * 2, 4 + shade, 4 + shade / 2});
    }
    const std::string bird = flick_encoder::Bytes({frame % 64, 4, 6});
    return {flick_encoder::ColorData({{BallFirst, shades}, {BirdColour - BallFirst - BallShades, bird}}), 2, 0};
}

inline std::string CopyChunkData(const Picture& picture) { return std::string(picture.begin(), picture.end()); }

// Every chunk type in turn over the ball scene, in a cycle of eight frames:
// a palette and a BRUN picture, LC deltas, a COPY picture, a palette change
// with a delta, a BLACK screen, a BRUN picture after it.
inline std::vector<std::string> EveryChunkFrames(int frames) {
    const Picture landscape = Landscape();
    std::vector<std::string> out;
    Picture previous(PictureBytes);
    for (int f = 0; f < frames; ++f) {
        const Picture next = Scene(landscape, f);
        switch (f % 8) {
            case 0:
                out.push_back(FrameBytes({ChunkBytes(ChunkColor, EncodeColor(ScenePalette()).data),
                                          ChunkBytes(ChunkBrun, EncodeBrun(next).data)}));
                break;
            case 4:
                out.push_back(FrameBytes({ChunkBytes(ChunkCopy, CopyChunkData(next))}));
                break;
            case 5:
                out.push_back(FrameBytes({ChunkBytes(ChunkColor, EncodeColorShift(f).data),
                                          ChunkBytes(ChunkLc, EncodeLc(previous, next).data)}));
                break;
            case 6:
                out.push_back(FrameBytes({ChunkBytes(ChunkBlack, {})}));
                previous.assign(PictureBytes, 0);
                continue;
            case 7:
                out.push_back(FrameBytes({ChunkBytes(ChunkBrun, EncodeBrun(next).data)}));
                break;
            default:
                out.push_back(FrameBytes({ChunkBytes(ChunkLc, EncodeLc(previous, next).data)}));
                break;
        }
        previous = next;
    }
    return out;
}

// The plasma and the sparkles: frame 1 a palette and a BRUN picture, then a
// BRUN picture a frame (the plasma) or LC deltas (the sparkles).
inline std::string ContentFlick(Animation kind, int frames, std::uint16_t speed = 5) {
    if (kind == Animation::EveryChunk) return FlickBytes(EveryChunkFrames(frames), speed);
    const bool big = kind == Animation::BigDeltas;
    const Picture background = SparkleBackground();
    auto picture = [&](int f) {
        if (kind == Animation::Plasma) return PlasmaPicture(f);
        return big ? SparklePicture(background, f, 18, 6, 10) : SparklePicture(background, f, 5, 5, 6);
    };
    std::vector<std::string> out;
    Picture previous = picture(0);
    out.push_back(FrameBytes(
        {ChunkBytes(ChunkColor, EncodeColor(ScenePalette()).data), ChunkBytes(ChunkBrun, EncodeBrun(previous).data)}));
    for (int f = 1; f < frames; ++f) {
        Picture next = picture(f);
        out.push_back(FrameBytes({kind == Animation::Plasma ? ChunkBytes(ChunkBrun, EncodeBrun(next).data)
                                                            : ChunkBytes(ChunkLc, EncodeLc(previous, next).data)}));
        previous = std::move(next);
    }
    return FlickBytes(out, speed);
}

// Frame 1: the palette and a BRUN picture; then BRUN pictures or LC deltas.
inline std::string SceneFlick(Animation kind, int frames, std::uint16_t speed = 5) {
    const Picture landscape = Landscape();
    std::vector<std::string> out;
    Picture previous = Scene(landscape, 0);
    out.push_back(FrameBytes(
        {ChunkBytes(ChunkColor, EncodeColor(ScenePalette()).data), ChunkBytes(ChunkBrun, EncodeBrun(previous).data)}));
    for (int f = 1; f < frames; ++f) {
        Picture next = Scene(landscape, f);
        out.push_back(FrameBytes({kind == Animation::FullBrun ? ChunkBytes(ChunkBrun, EncodeBrun(next).data)
                                                              : ChunkBytes(ChunkLc, EncodeLc(previous, next).data)}));
        previous = std::move(next);
    }
    return FlickBytes(out, speed);
}

}  // namespace movarix_bench
