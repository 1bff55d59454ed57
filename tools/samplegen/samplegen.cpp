// Makes the demo animations in samples/ from procedural scenes: moving
// shapes over a gradient (LC deltas), a plasma of full BRUN frames with its
// palette cycling through COLOR chunks, a show of COPY and BLACK, a 160x100
// animation, and two more in a folder of their own. Every frame is decoded
// again and compared with the picture it was meant to give. The files are
// for every player, not only ours: a skip past 255 pixels sends the pixel
// behind it again rather than an LC packet of size 0, which some players
// read differently.
//
// Usage: samplegen OUTDIR

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/shared/printable.h"
#include "tools/flick_encoder/picture_encoders.h"

namespace {

using flick_encoder::Palette;
using flick_encoder::Picture;
using flick_encoder::PictureHeight;
using flick_encoder::PictureWidth;

// Sine of angle/256 of a turn, from -127 to 127, in integers only, so the
// files come out the same on every machine (Bhaskara's approximation).
int Sine(int angle) {
    const int a = ((angle % 256) + 256) % 256;
    const int half = a < 128 ? a : a - 128;  // 0 to 127 within the half turn
    const int degrees = half * 180 / 128;    // 0 to 179
    const int p = degrees * (180 - degrees);
    const int value = 4 * p * 127 / (40500 - p);
    return a < 128 ? value : -value;
}
int Cosine(int angle) { return Sine(angle + 64); }

int IntegerRoot(int value) {
    int root = 0;
    while ((root + 1) * (root + 1) <= value) ++root;
    return root;
}

void SetColour(Palette& palette, int index, int red, int green, int blue) {
    palette[index * 3] = static_cast<std::uint8_t>(red);
    palette[index * 3 + 1] = static_cast<std::uint8_t>(green);
    palette[index * 3 + 2] = static_cast<std::uint8_t>(blue);
}

void Plot(Picture& picture, int x, int y, std::uint8_t colour) {
    if (x >= 0 && x < PictureWidth && y >= 0 && y < PictureHeight) picture[y * PictureWidth + x] = colour;
}

void FillCircle(Picture& picture, int cx, int cy, int radius, std::uint8_t colour) {
    for (int y = -radius; y <= radius; ++y) {
        for (int x = -radius; x <= radius; ++x) {
            if (x * x + y * y <= radius * radius) Plot(picture, cx + x, cy + y, colour);
        }
    }
}

void FillRectangle(Picture& picture, int x0, int y0, int width, int height, std::uint8_t colour) {
    for (int y = y0; y < y0 + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) Plot(picture, x, y, colour);
    }
}

// A convex polygon, corners in order: a pixel is inside when it lies on the
// same side of every edge.
void FillPolygon(Picture& picture, const int (*corners)[2], int count, std::uint8_t colour) {
    int left = PictureWidth, right = 0, top = PictureHeight, bottom = 0;
    for (int i = 0; i < count; ++i) {
        left = std::min(left, corners[i][0]);
        right = std::max(right, corners[i][0]);
        top = std::min(top, corners[i][1]);
        bottom = std::max(bottom, corners[i][1]);
    }
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            bool inside_positive = true, inside_negative = true;
            for (int i = 0; i < count; ++i) {
                const int* a = corners[i];
                const int* b = corners[(i + 1) % count];
                const long cross =
                    static_cast<long>(b[0] - a[0]) * (y - a[1]) - static_cast<long>(b[1] - a[1]) * (x - a[0]);
                if (cross < 0) inside_positive = false;
                if (cross > 0) inside_negative = false;
            }
            if (inside_positive || inside_negative) Plot(picture, x, y, colour);
        }
    }
}

// Builds one animation and checks every frame against what it should show.
class Scene {
public:
    Scene(const std::string& name, flick_encoder::FlickFields fields) : name_(name), fields_(fields) {}

    // A frame from chunks; then the decoded frame must show picture and palette.
    bool Frame(const std::vector<std::string>& chunks, const Picture& picture, const Palette& palette) {
        std::string frame = flick_encoder::Frame(chunks);
        if (!flick_encoder::DecodeFrame(frame, shown_picture_, shown_palette_)) return Fail("does not decode");
        if (shown_picture_ != picture) return Fail("decodes to another picture");
        if (shown_palette_ != palette) return Fail("decodes to another palette");
        // The viewer loads a frame's size modulo 64 KiB into its frame store.
        if (frame.size() > 0xFFFF) return Fail("is larger than 64 KiB");
        frames_.push_back(std::move(frame));
        return true;
    }
    // The usual frame: the palette's changes and the picture's changes.
    bool Delta(const Picture& picture, const Palette& palette) {
        std::vector<std::string> chunks;
        if (palette != shown_palette_)
            chunks.push_back(
                flick_encoder::Chunk(flick_encoder::ChunkColor, flick_encoder::EncodeColor(palette, &shown_palette_)));
        if (picture != shown_picture_)
            chunks.push_back(
                flick_encoder::Chunk(flick_encoder::ChunkLc, flick_encoder::EncodeLc(shown_picture_, picture).data));
        return Frame(chunks, picture, palette);
    }
    // The first frame whole, every later one as a delta. The first frame is
    // its palette and a BRUN picture unless the scene says how to draw it.
    bool Next(const Picture& picture, const Palette& palette,
              const std::function<std::vector<std::string>()>& first_frame = {}) {
        if (!frames_.empty()) return Delta(picture, palette);
        if (first_frame) return Frame(first_frame(), picture, palette);
        return Frame({flick_encoder::Chunk(flick_encoder::ChunkColor, flick_encoder::EncodeColor(palette, nullptr)),
                      flick_encoder::Chunk(flick_encoder::ChunkBrun, flick_encoder::EncodeBrun(picture).data)},
                     picture, palette);
    }
    const Picture& Shown() const { return shown_picture_; }
    bool Write(const std::string& directory) {
        const std::string file = flick_encoder::Flick(fields_, frames_);
        const std::string path = directory + "/" + name_;
        std::string error;
        if (!flick_encoder::WriteFile(path, file, error)) {
            std::fprintf(stderr, "samplegen: cannot write %s: %s.\n", platform::Printable(path).c_str(), error.c_str());
            return false;
        }
        std::printf("%-16s %3zu frames %8zu bytes\n", name_.c_str(), frames_.size(), file.size());
        return true;
    }

private:
    bool Fail(const char* what) {
        std::fprintf(stderr, "samplegen: frame %zu of %s %s.\n", frames_.size() + 1, name_.c_str(), what);
        return false;
    }
    std::string name_;
    flick_encoder::FlickFields fields_;
    std::vector<std::string> frames_;
    Picture shown_picture_{};
    Palette shown_palette_{};
};

// Three shapes that move over a vertical gradient, in LC deltas after a
// first frame of BRUN.
bool MakeShapes(const std::string& directory) {
    Scene scene("SHAPES.FLI", {.speed = 4});
    Palette palette{};
    for (int k = 0; k < 100; ++k) SetColour(palette, 16 + k, k * 24 / 99, 6 + k * 20 / 99, 36 - k * 16 / 99);
    SetColour(palette, 200, 63, 18, 12);  // ball
    SetColour(palette, 201, 62, 54, 10);  // square
    SetColour(palette, 202, 12, 52, 24);  // triangle
    SetColour(palette, 203, 63, 63, 63);  // highlight
    SetColour(palette, 204, 4, 4, 8);     // shadow
    constexpr int Frames = 64;
    for (int f = 0; f < Frames; ++f) {
        const int t = f * 256 / Frames;
        Picture picture{};
        for (int y = 0; y < PictureHeight; ++y) {
            for (int x = 0; x < PictureWidth; ++x)
                picture[y * PictureWidth + x] = static_cast<std::uint8_t>(16 + y / 2);
        }
        // The ball bounces along a floor and throws a shadow on it.
        const int ball_x = 160 + 130 * Sine(t) / 127;
        const int ball_y = 165 - 120 * std::abs(Sine(t * 2)) / 127;
        FillRectangle(picture, ball_x - 16, 184, 32, 4, 204);
        FillCircle(picture, ball_x, ball_y, 16, 200);
        FillCircle(picture, ball_x - 5, ball_y - 6, 4, 203);
        // The square turns on the spot.
        int square[4][2];
        for (int i = 0; i < 4; ++i) {
            square[i][0] = 80 + 26 * Cosine(t + i * 64) / 127;
            square[i][1] = 60 + 26 * Sine(t + i * 64) / 127;
        }
        FillPolygon(picture, square, 4, 201);
        // The triangle slides to and fro.
        const int tri_x = 240 + 50 * Sine(t + 64) / 127;
        const int triangle[3][2] = {{tri_x, 30}, {tri_x + 24, 72}, {tri_x - 24, 72}};
        FillPolygon(picture, triangle, 3, 202);
        if (!scene.Next(picture, palette)) return false;
    }
    return scene.Write(directory);
}

// A plasma that drifts, every frame a full BRUN picture, its colours turning
// through a COLOR chunk of all 256 entries each frame.
bool MakePlasma(const std::string& directory) {
    Scene scene("PLASMA.FLI", {.speed = 5});
    Palette base{};
    for (int i = 0; i < 256; ++i) {
        SetColour(base, i, 32 + 31 * Sine(i) / 127, 32 + 31 * Sine(i + 85) / 127, 32 + 31 * Sine(i + 170) / 127);
    }
    constexpr int Frames = 32;
    for (int f = 0; f < Frames; ++f) {
        Palette palette{};
        for (int i = 0; i < 256; ++i) {
            const int from = (i + f * 8) & 255;
            SetColour(palette, i, base[from * 3], base[from * 3 + 1], base[from * 3 + 2]);
        }
        const int drift = f * 256 / Frames;
        Picture picture{};
        // Worked out on blocks of four by two pixels, so that BRUN finds runs.
        for (int y = 0; y < PictureHeight; y += 2) {
            for (int x = 0; x < PictureWidth; x += 4) {
                const int dx = x - 160, dy = y - 100;
                const int v = Sine(x * 256 / 200 + drift) + Sine(y * 256 / 120 - drift) + Sine((x + y) * 256 / 280) +
                              Sine(IntegerRoot(dx * dx + dy * dy) * 256 / 90 - drift);
                const auto colour = static_cast<std::uint8_t>((v + 508) * 255 / 1016 & 0xFC);
                for (int yy = y; yy < y + 2; ++yy) {
                    for (int xx = x; xx < x + 4; ++xx) picture[yy * PictureWidth + xx] = colour;
                }
            }
        }
        if (!scene.Frame({flick_encoder::Chunk(flick_encoder::ChunkColor, flick_encoder::EncodeColor(palette, nullptr)),
                          flick_encoder::Chunk(flick_encoder::ChunkBrun, flick_encoder::EncodeBrun(picture).data)},
                         picture, palette)) {
            return false;
        }
    }
    return scene.Write(directory);
}

// Whole pictures through COPY, a BLACK screen, and LC between them.
bool MakeCopyBlack(const std::string& directory) {
    Scene scene("COPYBLK.FLI", {.speed = 6});
    Palette palette{};
    for (int i = 0; i < 64; ++i) SetColour(palette, i, i, i, i);
    for (int i = 64; i < 256; ++i) {
        const int a = (i - 64) * 256 / 192;
        SetColour(palette, i, 32 + 31 * Sine(a) / 127, 32 + 31 * Sine(a + 85) / 127, 32 + 31 * Sine(a + 170) / 127);
    }
    Picture rings{};
    Picture checks{};
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < PictureWidth; ++x) {
            const int dx = x - 160, dy = y - 100;
            rings[y * PictureWidth + x] = static_cast<std::uint8_t>(64 + IntegerRoot(dx * dx + dy * dy) * 3 % 192);
            const bool dark = ((x / 20) + (y / 20)) % 2 == 0;
            checks[y * PictureWidth + x] = static_cast<std::uint8_t>(dark ? (x + y) * 63 / 519 : 64 + (x * 191 / 319));
        }
    }
    const auto copy = [](const Picture& picture) {
        return flick_encoder::Chunk(flick_encoder::ChunkCopy, flick_encoder::EncodeCopy(picture));
    };
    const auto black = flick_encoder::BlackChunk();
    bool ok = scene.Frame(
        {flick_encoder::Chunk(flick_encoder::ChunkColor, flick_encoder::EncodeColor(palette, nullptr)), copy(rings)},
        rings, palette);
    // A white bar runs down over the rings.
    for (int step = 1; ok && step <= 7; ++step) {
        Picture picture = rings;
        FillRectangle(picture, 0, step * 25 - 12, PictureWidth, 12, 63);
        ok = scene.Delta(picture, palette);
    }
    Picture dark{};
    ok = ok && scene.Frame({black}, dark, palette);
    // A circle grows out of the black.
    for (int step = 1; ok && step <= 7; ++step) {
        Picture picture{};
        FillCircle(picture, 160, 100, step * 13, static_cast<std::uint8_t>(64 + step * 24));
        ok = scene.Delta(picture, palette);
    }
    ok = ok && scene.Frame({copy(checks)}, checks, palette);
    // A grey bar runs across the squares.
    for (int step = 1; ok && step <= 7; ++step) {
        Picture picture = checks;
        FillRectangle(picture, step * 40 - 20, 0, 16, PictureHeight, 40);
        ok = scene.Delta(picture, palette);
    }
    // BLACK and COPY in one frame: the picture is the copied one.
    ok = ok && scene.Frame({black, copy(rings)}, rings, palette);
    return ok && scene.Write(directory);
}

// A 160x100 animation: the header says so, and the frames draw only the
// top-left quarter of the picture (the viewer keeps rows 320 pixels apart).
bool MakeSmall(const std::string& directory) {
    Scene scene("SMALL.FLI", {.width = 160, .height = 100, .speed = 3});
    Palette palette{};
    SetColour(palette, 1, 4, 10, 20);   // field
    SetColour(palette, 2, 20, 40, 63);  // frame
    SetColour(palette, 3, 63, 63, 20);  // hand
    SetColour(palette, 4, 63, 20, 40);  // dot
    constexpr int Frames = 48;
    for (int f = 0; f < Frames; ++f) {
        const int t = f * 256 / Frames;
        Picture picture{};
        FillRectangle(picture, 0, 0, 160, 100, 2);
        FillRectangle(picture, 3, 3, 154, 94, 1);
        // A clock hand goes round once a pass.
        for (int r = 0; r < 40; ++r) Plot(picture, 80 + r * Sine(t) / 127, 50 - r * Cosine(t) / 127, 3);
        FillCircle(picture, 80, 50, 3, 3);
        // A dot bounces in the field.
        FillCircle(picture, 80 + 60 * Sine(t * 3) / 127, 50 + 35 * Sine(t * 2 + 32) / 127, 5, 4);
        if (!scene.Next(picture, palette, [&] {
                const Picture black{};
                return std::vector<std::string>{
                    flick_encoder::Chunk(flick_encoder::ChunkColor, flick_encoder::EncodeColor(palette, nullptr)),
                    flick_encoder::BlackChunk(),
                    flick_encoder::Chunk(flick_encoder::ChunkLc, flick_encoder::EncodeLc(black, picture).data)};
            })) {
            return false;
        }
    }
    return scene.Write(directory);
}

// Stars flying out of the middle of the screen.
bool MakeStars(const std::string& directory) {
    Scene scene("STARS.FLI", {.speed = 3});
    Palette palette{};
    for (int i = 1; i < 16; ++i) SetColour(palette, i, i * 4 + 3, i * 4 + 3, 63);
    struct Star {
        int angle, speed, start;
    };
    Star stars[150];
    std::uint32_t seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(range));
    };
    for (auto& star : stars) star = {next(256), 1 + next(4), next(64)};
    constexpr int Frames = 64;
    for (int f = 0; f < Frames; ++f) {
        Picture picture{};
        for (const auto& star : stars) {
            const int distance = ((f + star.start) % 64) * star.speed * 3;
            const int x = 160 + distance * Cosine(star.angle) / 127;
            const int y = 100 + distance * Sine(star.angle) / 127 * 2 / 3;
            const auto brightness = static_cast<std::uint8_t>(std::min(15, 5 + distance / 10));
            Plot(picture, x, y, brightness);
            if (distance > 90) Plot(picture, x + 1, y, brightness);
        }
        if (!scene.Next(picture, palette, [&] {
                const Picture black{};
                return std::vector<std::string>{
                    flick_encoder::Chunk(flick_encoder::ChunkColor, flick_encoder::EncodeColor(palette, nullptr)),
                    flick_encoder::Chunk(flick_encoder::ChunkLc, flick_encoder::EncodeLc(black, picture).data)};
            })) {
            return false;
        }
    }
    return scene.Write(directory);
}

// Ripples that move by their colours alone: one BRUN picture, then frames
// that hold nothing but a COLOR chunk for the entries that change.
bool MakeRipple(const std::string& directory) {
    Scene scene("RIPPLE.FLI", {.speed = 4});
    Picture picture{};
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < PictureWidth; ++x) {
            const int dx = x - 160, dy = (y - 100) * 4 / 3;
            picture[y * PictureWidth + x] = static_cast<std::uint8_t>(32 + IntegerRoot(dx * dx + dy * dy) / 2 % 64);
        }
    }
    constexpr int Frames = 32;
    for (int f = 0; f < Frames; ++f) {
        Palette palette{};
        for (int i = 0; i < 64; ++i) {
            const int wave = 31 + 31 * Sine((i - f * 2) * 4) / 127;
            SetColour(palette, 32 + i, wave / 4, wave / 2 + 8, 20 + wave * 43 / 62);
        }
        if (!scene.Next(picture, palette)) return false;
    }
    return scene.Write(directory);
}

bool MakeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "samplegen: cannot make the folder %s: %s.\n", platform::Printable(path).c_str(),
                 std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: samplegen OUTDIR\n");
        return 2;
    }
    const std::string directory = argv[1];
    const std::string more = directory + "/MORE";
    const bool ok = MakeDirectory(directory) && MakeShapes(directory) && MakePlasma(directory) &&
                    MakeCopyBlack(directory) && MakeSmall(directory) && MakeDirectory(more) && MakeStars(more) &&
                    MakeRipple(more);
    return ok ? 0 : 1;
}
