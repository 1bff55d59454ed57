#include "platform/render/apng_file.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::vector<std::uint8_t> ChunkBytes(const char type[4], const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + 12);
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + 4, static_cast<uInt>(data.size() + 4));
    Put32(out, static_cast<std::uint32_t>(crc));
    return out;
}

std::vector<std::uint8_t> AnimationControl(std::uint32_t frames) {
    std::vector<std::uint8_t> data;
    Put32(data, frames);
    Put32(data, 0);  // plays for ever
    return data;
}

// Delays are written in ten-thousandths of a second while they fit in 16
// bits, then in thousandths; both divide a second's nanoseconds exactly,
// so the delays written add up without error.
constexpr std::int64_t FineUnitNs = 100000;
constexpr std::int64_t CoarseUnitNs = 1000000;
constexpr std::int64_t LongestDelay = 65535;

}  // namespace

bool ApngWriter::WriteChunk(const char type[4], const std::vector<std::uint8_t>& data, std::string& error) {
    const std::vector<std::uint8_t> bytes = ChunkBytes(type, data);
    if (!file_.Write(bytes.data(), bytes.size(), error)) return false;
    offset_ += bytes.size();
    return true;
}

bool ApngWriter::Start(const std::string& path, int width, int height, PixelAspect aspect, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "the picture has no size";
        return false;
    }
    if (!file_.Create(path, error)) return false;
    width_ = width;
    height_ = height;
    if (!file_.Write(PngSignature, sizeof PngSignature, error)) return false;
    offset_ = sizeof PngSignature;
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // eight bits, RGB, deflate, adaptive filters, no interlace
    if (!WriteChunk("IHDR", header, error)) return false;
    if (aspect.wide != 0 && aspect.tall != 0) {
        std::vector<std::uint8_t> physical;
        Put32(physical, aspect.tall);
        Put32(physical, aspect.wide);
        physical.push_back(0);  // the unit is unknown: only the shape counts
        if (!WriteChunk("pHYs", physical, error)) return false;
    }
    // The count of frames is known at the end; it is written again there.
    actl_offset_ = offset_;
    if (!WriteChunk("acTL", AnimationControl(0), error)) return false;
    started_ = true;
    return true;
}

void ApngWriter::Compress(const Image& image, Pending& frame) {
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(frame.width * 3 + 1) * frame.height);
    for (int y = frame.y; y < frame.y + frame.height; ++y) {
        raw.push_back(0);
        const std::uint8_t* pixel = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + frame.x) * 4;
        for (int x = 0; x < frame.width; ++x, pixel += 4) raw.insert(raw.end(), pixel, pixel + 3);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    frame.compressed.resize(size);
    compress2(frame.compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1);
    frame.compressed.resize(size);
}

// The rectangle of the pixels that differ between two pictures of the
// file's size; empty (zero width) when none do.
ApngWriter::Pending ApngWriter::ChangedRectangle(const Image& now, const Image& before) const {
    int top = height_, bottom = -1, left = width_, right = -1;
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = now.rgba.data() + y * row_bytes;
        const std::uint8_t* old = before.rgba.data() + y * row_bytes;
        if (std::memcmp(row, old, row_bytes) == 0) continue;
        top = std::min(top, y);
        bottom = y;
        for (int x = 0; x < width_; ++x) {
            if (std::memcmp(row + x * 4, old + x * 4, 3) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    Pending frame;
    if (bottom >= 0) frame = {left, top, right - left + 1, bottom - top + 1, {}, 0};
    return frame;
}

bool ApngWriter::Add(const Image& image, std::int64_t time_ns, std::string& error) {
    if (!started_ || image.width != width_ || image.height != height_) {
        error = "the picture is not of the recording's size";
        return false;
    }
    Pending frame;
    if (!have_pending_ && frames_ == 0) {
        // The first picture is the whole of it.
        first_ns_ = time_ns;
        frame.width = width_;
        frame.height = height_;
    } else if (time_ns <= pending_.start_ns) {
        // The picture waiting for its time stood for none: this one takes
        // its place, told against what stood before it.
        if (frames_ == 0) {
            frame.width = width_;
            frame.height = height_;
        } else {
            frame = ChangedRectangle(image, before_pending_);
            if (frame.width == 0) frame = {0, 0, 1, 1, {}, 0};
        }
        frame.start_ns = pending_.start_ns;
        Compress(image, frame);
        last_ = image;
        pending_ = std::move(frame);
        return true;
    } else {
        frame = ChangedRectangle(image, last_);
        if (frame.width == 0) return true;
        if (!WritePending(time_ns, error)) return false;
    }
    frame.start_ns = time_ns;
    Compress(image, frame);
    before_pending_ = std::move(last_);
    last_ = image;
    pending_ = std::move(frame);
    have_pending_ = true;
    return true;
}

bool ApngWriter::WriteFrame(const Pending& frame, std::uint16_t delay_num, std::uint16_t delay_den,
                            std::string& error) {
    std::vector<std::uint8_t> control;
    Put32(control, sequence_++);
    Put32(control, static_cast<std::uint32_t>(frame.width));
    Put32(control, static_cast<std::uint32_t>(frame.height));
    Put32(control, static_cast<std::uint32_t>(frame.x));
    Put32(control, static_cast<std::uint32_t>(frame.y));
    Put16(control, delay_num);
    Put16(control, delay_den);
    control.push_back(0);  // leave it as it is for the next
    control.push_back(0);  // replace what is under the rectangle
    if (!WriteChunk("fcTL", control, error)) return false;
    if (frames_ == 0) {
        if (!WriteChunk("IDAT", frame.compressed, error)) return false;
    } else {
        std::vector<std::uint8_t> data;
        data.reserve(frame.compressed.size() + 4);
        Put32(data, sequence_++);
        data.insert(data.end(), frame.compressed.begin(), frame.compressed.end());
        if (!WriteChunk("fdAT", data, error)) return false;
    }
    ++frames_;
    return true;
}

// The pending picture stood until end_ns: it is written with its delay, and
// continued for as long as one delay cannot say.
bool ApngWriter::WritePending(std::int64_t end_ns, std::string& error) {
    if (!have_pending_) return true;
    have_pending_ = false;
    const std::int64_t end = std::max(end_ns, pending_.start_ns) - first_ns_;
    Pending frame = std::move(pending_);
    for (bool first = true;; first = false) {
        const std::int64_t left = end - written_ns_;
        std::int64_t units = (left + FineUnitNs / 2) / FineUnitNs;
        std::int64_t unit_ns = FineUnitNs;
        if (units > LongestDelay) {
            unit_ns = CoarseUnitNs;
            units = std::min<std::int64_t>((left + CoarseUnitNs / 2) / CoarseUnitNs, LongestDelay);
        }
        if (!first && units == 0) return true;
        if (!WriteFrame(frame, static_cast<std::uint16_t>(units), static_cast<std::uint16_t>(1000000000 / unit_ns),
                        error)) {
            return false;
        }
        written_ns_ += units * unit_ns;
        if (end - written_ns_ < FineUnitNs / 2) return true;
        // What follows changes nothing: one pixel, as it is.
        frame.x = 0;
        frame.y = 0;
        frame.width = 1;
        frame.height = 1;
        Compress(last_, frame);
    }
}

bool ApngWriter::Finish(std::int64_t end_ns, std::string& error) {
    if (!started_) {
        error = "nothing was recorded";
        return false;
    }
    started_ = false;
    // A last picture shown only as the recording stopped stood for no time.
    if (have_pending_ && frames_ > 0 && end_ns <= pending_.start_ns) have_pending_ = false;
    if (!WritePending(end_ns, error)) return false;
    if (frames_ == 0) {
        error = "nothing was recorded";
        return false;
    }
    if (!WriteChunk("IEND", {}, error)) return false;
    const std::vector<std::uint8_t> control = ChunkBytes("acTL", AnimationControl(frames_));
    if (pwrite(file_.fd(), control.data(), control.size(), static_cast<off_t>(actl_offset_)) !=
        static_cast<ssize_t>(control.size())) {
        error = std::strerror(errno);
        return false;
    }
    return file_.Commit(error);
}

}  // namespace platform
