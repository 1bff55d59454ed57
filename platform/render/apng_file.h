#pragma once
// An animated PNG written as the pictures come: each picture stands for
// exactly the time it stood on the screen, so the file plays back at the
// pace it was shown. Pictures are RGB; each after the first is stored as
// the rectangle that changed. Delays are fractions of a second in 16 bits
// each: they are chosen so that the file's running time never strays from
// the times given by more than half a ten-thousandth of a second, and a
// picture that stood longer than a fraction can say is continued by tiny
// pictures that change nothing. The file is made as platform/shared/
// output_file.h makes files: it takes its name only once it is whole.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/render.h"
#include "platform/shared/output_file.h"

namespace platform {

class ApngWriter {
public:
    // Makes the file for pictures of this size; false, with the reason in error.
    bool Start(const std::string& path, int width, int height, PixelAspect aspect, std::string& error);
    // The picture shown from time_ns on (any clock in nanoseconds that does
    // not go back); the one before stood until then. A picture like the one
    // before only lengthens it; one given at the time of the one before
    // takes its place. The image must have the file's size.
    bool Add(const Image& image, std::int64_t time_ns, std::string& error);
    // The last picture stood until end_ns; the file takes its name.
    bool Finish(std::int64_t end_ns, std::string& error);

    bool Started() const { return started_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t Pictures() const { return frames_; }

private:
    struct Pending {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<std::uint8_t> compressed;
        std::int64_t start_ns = 0;
    };
    bool WriteChunk(const char type[4], const std::vector<std::uint8_t>& data, std::string& error);
    bool WritePending(std::int64_t end_ns, std::string& error);
    bool WriteFrame(const Pending& frame, std::uint16_t delay_num, std::uint16_t delay_den, std::string& error);
    void Compress(const Image& image, Pending& frame);
    Pending ChangedRectangle(const Image& now, const Image& before) const;

    OutputFile file_;
    bool started_ = false;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t frames_ = 0;    // frames written, continuations counted
    std::uint32_t sequence_ = 0;  // of fcTL and fdAT chunks
    std::uint64_t offset_ = 0;    // bytes written so far
    std::uint64_t actl_offset_ = 0;
    std::int64_t first_ns_ = 0;
    std::int64_t written_ns_ = 0;  // the delays written so far, added up
    bool have_pending_ = false;
    Pending pending_;
    Image last_;            // the picture shown last
    Image before_pending_;  // the one before the picture waiting for its time
};

}  // namespace platform
