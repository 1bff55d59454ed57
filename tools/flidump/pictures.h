#pragma once
// Pictures of mode 13h as flidump writes them: the screen's pixels and its
// palette taken as they stand, at the screen's own 320x200 or at square
// pixels, and the files made of them: an animated PNG, a GIF, a thumbnail.
//
// The writers are handed each picture with the time it stood on the screen
// and turn those times into their own units, each frame's delay the
// difference of the rounded running times, so that rounding never adds up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port/video_state.h"

namespace flidump {

// 320x200 shown at 4:3 as the screen shows it is 320x240 in square pixels.
// Square makes every fifth row twice (rows 0, 1, 2, 3, 4, 4 of each five),
// so that every colour stays one of the picture's own: a GIF's table, an
// editor's palette still hold them all.
enum class Scaling : std::uint8_t { Screen, Square };

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;         // width * height, top row first
    std::array<std::uint8_t, 768> palette{};  // red, green, blue, eight bits each

    std::uint32_t Rgb(std::size_t at) const {
        const std::uint8_t* c = &palette[pixels[at] * 3u];
        return std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
    }
};

// The graphics screen as it stands (what a snapshot shows, pixel for pixel).
void TakePicture(const platform::VideoState& video, Scaling scaling, IndexedPicture& picture);

// How much of the picture its commonest colour covers, from 0 to 1.
double CommonestColourShare(const IndexedPicture& picture);

// Where the bytes of a file go: false, with the reason, when they cannot.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const void* data, std::size_t size, std::string& error) = 0;
    // Over bytes written before, at that offset from the start.
    virtual bool Patch(std::uint64_t offset, const void* data, std::size_t size, std::string& error) = 0;
};

// An animated PNG: the first picture whole, each later one as the rectangle
// that changed, in true colour. Its frames' delays are in tenths of a
// millisecond (a frame of more than 6.5 seconds in the finest unit that
// holds it, within 6 ms, the difference made good by the next frame). It
// plays for ever, as the player does.
class ApngWriter {
public:
    explicit ApngWriter(ByteSink& sink) : sink_(sink) {}
    // Times are in nanoseconds from when the first picture was shown.
    bool Add(const IndexedPicture& picture, std::int64_t shown_ns, std::int64_t ends_ns, std::string& error);
    bool Finish(std::string& error);
    std::uint32_t Frames() const { return frames_; }

private:
    bool Chunk(const char type[4], const std::vector<std::uint8_t>& data, std::string& error);
    bool Begin(const IndexedPicture& picture, std::string& error);

    ByteSink& sink_;
    std::uint32_t frames_ = 0;
    std::uint32_t sequence_ = 0;
    double written_units_ = 0;  // the running time the delays so far add up to
    std::vector<std::uint32_t> previous_;
    std::vector<std::uint8_t> rows_;
    std::vector<std::uint8_t> packed_;
};

// A GIF: each picture as the rectangle that changed, with a colour table of
// its own where the palette is not the first picture's. Delays are in
// centiseconds, GIF's unit; a frame longer than 655.35 seconds goes on in
// one-pixel frames that change nothing. It plays for ever.
class GifWriter {
public:
    explicit GifWriter(ByteSink& sink) : sink_(sink) {}
    bool Add(const IndexedPicture& picture, std::int64_t shown_ns, std::int64_t ends_ns, std::string& error);
    bool Finish(std::string& error);

private:
    bool Image(const IndexedPicture& picture, int left, int top, int width, int height, std::uint16_t delay,
               std::string& error);

    ByteSink& sink_;
    bool begun_ = false;
    std::array<std::uint8_t, 768> global_{};
    std::int64_t written_cs_ = 0;
    std::vector<std::uint32_t> previous_;
    std::vector<std::uint8_t> out_;
};

// The GIF flavour of LZW over 8-bit pixels, as its data sub-blocks.
std::vector<std::uint8_t> GifLzw(const std::uint8_t* pixels, std::size_t count);

// The picture at width x height, each output pixel the average of the part
// of the picture it covers (for a thumbnail: sharp enough, never aliased).
void Resample(const IndexedPicture& picture, int width, int height, std::vector<std::uint8_t>& rgba);

}  // namespace flidump
