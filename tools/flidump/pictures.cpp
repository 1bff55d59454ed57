/*
 * Copies the screen out of video memory as palette indices and turns such pictures into an
 * animated PNG, a GIF or a scaled RGBA thumbnail. Both writers take the same path: the rectangle
 * whose shown colours differ from the last picture is found, then only that part is compressed and
 * handed to sink_. Pictures therefore have to be added in display order and at one size, since
 * each frame is drawn over those before it. The first Add writes the header from its picture, and
 * Finish closes the file after the last. A delay is the distance from the time already written to
 * the frame's end, so rounding errors do not pile up.
 */
#include "tools/flidump/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/shared/vga_tables.h"

namespace flidump {

namespace {

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;
// 200 rows stretched by 6/5, which gives 4:3 with square pixels.
constexpr int SquareHeight = 240;

// PNG stores its numbers with the highest byte first; GIF, served by PutLe16, with the lowest
// first.
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
// Keeps only the low 16 bits, so value has to lie in 0 to 65535.
void PutLe16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A width of 0 means empty; both writers test for that before they use the rectangle.
struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

// Where the picture differs from the one before (its colours as shown);
// empty when nothing does. The whole picture when there was none before.
Rectangle Changed(const IndexedPicture& picture, std::vector<std::uint32_t>& previous) {
    const std::size_t count = picture.pixels.size();
    // A writer's previous starts out empty, so its first picture counts as changed throughout. The
    // first frame then covers the whole canvas, which the formats' later partial frames build on.
    const bool first = previous.size() != count;
    previous.resize(count);
    // The bounds start inside out, so the first changed pixel sets all four, and right stays -1
    // when there is none. Changes at (10, 5) and (12, 9) alone give left 10, top 5, width 3 and
    // height 5.
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * picture.width + x;
            // Colours are compared, not indices: a palette change alters pixels whose index stayed
            // the same, and a new index of the same colour needs no redrawing.
            const std::uint32_t rgb = picture.Rgb(at);
            if (!first && previous[at] == rgb) continue;
            // The new colour is taken over in the same pass, so a rectangle returned here has to
            // be written: the next call will not report these pixels again.
            previous[at] = rgb;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// PNG's adaptive filtering, row by row: of None, Sub, Up and Paeth the one
// whose bytes, taken as signed, sum the smallest.
void FilterRows(const IndexedPicture& picture, const Rectangle& r, std::vector<std::uint8_t>& out) {
    const std::size_t stride = static_cast<std::size_t>(r.width) * 3;
    // The row above the first counts as zeros, as PNG has it. It is the row above within the
    // rectangle, not on the screen, because each frame is filtered as an image of its own.
    std::vector<std::uint8_t> row(stride), above(stride, 0), trial(stride), best(stride);
    out.clear();
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const std::uint32_t rgb = picture.Rgb(static_cast<std::size_t>(r.top + y) * picture.width + r.left + x);
            row[x * 3u] = static_cast<std::uint8_t>(rgb >> 16);
            row[x * 3u + 1] = static_cast<std::uint8_t>(rgb >> 8);
            row[x * 3u + 2] = static_cast<std::uint8_t>(rgb);
        }
        std::uint8_t best_filter = 0;
        long best_cost = -1;
        // The loop number is PNG's own filter number, written in front of the row. Filter 0 leaves
        // predicted at 0 and so passes the bytes through.
        for (std::uint8_t filter = 0; filter < 5; ++filter) {
            if (filter == 3) continue;  // Average seldom wins on pictures like these
            long cost = 0;
            for (std::size_t i = 0; i < stride; ++i) {
                // Three bytes back is the same channel of the pixel to the left; a is left, b
                // above and c above left.
                const int a = i >= 3 ? row[i - 3] : 0;
                const int b = above[i];
                const int c = i >= 3 ? above[i - 3] : 0;
                int predicted = 0;
                if (filter == 1) predicted = a;
                if (filter == 2) predicted = b;
                if (filter == 4) {
                    const int p = a + b - c;
                    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    // Paeth takes the neighbour nearest to a + b - c, with ties going to a, then
                    // b. For a = 10, b = 20 and c = 12, p is 18 and the distances are 8, 2 and 6,
                    // so 20 is predicted. The decoder breaks ties in this order too, so it must
                    // not change.
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                }
                // The difference wraps modulo 256, and the decoder's addition wraps it back.
                trial[i] = static_cast<std::uint8_t>(row[i] - predicted);
                // A byte of 255 stands for -1 and costs 1, so small steps down are as cheap as
                // small steps up.
                cost += trial[i] < 128 ? trial[i] : 256 - trial[i];
            }
            if (best_cost < 0 || cost < best_cost) {
                best_cost = cost;
                best_filter = filter;
                // Swapping saves a copy; the old best left in trial is overwritten by the next
                // filter. On equal cost the earlier filter stays.
                best.swap(trial);
            }
        }
        out.push_back(best_filter);
        out.insert(out.end(), best.begin(), best.end());
        // The next row is predicted from the unfiltered bytes of this one. What lands in row is
        // overwritten in full before it is read.
        above.swap(row);
    }
}

bool Deflate(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    // compressBound gives the largest size the result can have, so the buffer is never too small.
    // compress2 then puts the real length into size, and the second resize cuts the rest off.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    out.resize(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK) return false;
    out.resize(size);
    return true;
}

// APNG delays: tenths of a millisecond while they fit in 16 bits.
constexpr std::int64_t ApngUnitsPerSecond = 10000;
// GIF counts delays in whole hundredths of a second and has no denominator to choose, so its frame
// times are coarser than APNG's.
constexpr std::int64_t GifUnitsPerSecond = 100;

// Rounds to the nearest unit, halves upward, for times from 0 on. Units per second has to divide
// 1,000,000,000 evenly. Frames of 1/70 s end at 143, 286, 429 and 571 APNG units, so the delays
// made from them are 143, 143, 143 and 142.
std::int64_t RoundedUnits(std::int64_t ns, std::int64_t units_per_second) {
    const std::int64_t unit_ns = 1'000'000'000 / units_per_second;
    return (ns + unit_ns / 2) / unit_ns;
}

}  // namespace

// Fills picture anew but keeps its pixel storage, so one object can serve frame after frame. The
// palette is taken along with the pixels, as the indices mean nothing without the colours of that
// moment.
void TakePicture(const platform::VideoState& video, Scaling scaling, IndexedPicture& picture) {
    picture.width = ScreenWidth;
    picture.height = scaling == Scaling::Square ? SquareHeight : ScreenHeight;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        // Six output rows come from five source rows, the first of each five being shown twice:
        // rows 0 to 6 read sources 0, 0, 1, 2, 3, 4 and 5. Row 239 reads 199, so the source never
        // runs past the screen.
        const int source = scaling == Scaling::Square ? y * ScreenHeight / SquareHeight : y;
        std::memcpy(&picture.pixels[static_cast<std::size_t>(y) * ScreenWidth],
                    video.display_memory + static_cast<std::size_t>(source) * ScreenWidth, ScreenWidth);
    }
    for (int i = 0; i < 768; ++i) picture.palette[i] = platform::DacToEightBit(video.dac[i]);
}

// Gives the largest part of the picture shown in a single colour, from 0 to 1; an empty picture
// counts as 1.
double CommonestColourShare(const IndexedPicture& picture) {
    std::array<std::uint32_t, 256> by_index{};
    for (const std::uint8_t pixel : picture.pixels) ++by_index[pixel];
    // Two entries of one colour show as one.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> by_colour;
    for (int i = 0; i < 256; ++i) {
        if (by_index[i] == 0) continue;
        const std::uint8_t* c = &picture.palette[i * 3u];
        by_colour.push_back({std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2], by_index[i]});
    }
    // Sorting brings equal colours together, so each run can be summed in one pass. If indices 3
    // and 7 are both black and cover 30% and 25% of the pixels, black counts for 55%.
    std::sort(by_colour.begin(), by_colour.end());
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < by_colour.size();) {
        std::uint32_t sum = 0;
        std::size_t j = i;
        for (; j < by_colour.size() && by_colour[j].first == by_colour[i].first; ++j) sum += by_colour[j].second;
        most = std::max(most, sum);
        i = j;
    }
    return picture.pixels.empty() ? 1.0 : static_cast<double>(most) / static_cast<double>(picture.pixels.size());
}

// ---------------------------------------------------------------------------
// Animated PNG

bool ApngWriter::Chunk(const char type[4], const std::vector<std::uint8_t>& data, std::string& error) {
    // The length in front counts the data alone, while the CRC covers the type and the data but
    // not the length. A failed write stops the ones after it.
    std::vector<std::uint8_t> head;
    PutBe32(head, static_cast<std::uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    std::vector<std::uint8_t> tail;
    PutBe32(tail, static_cast<std::uint32_t>(crc));
    return sink_.Write(head.data(), head.size(), error) && sink_.Write(data.data(), data.size(), error) &&
           sink_.Write(tail.data(), tail.size(), error);
}

// Writes all that stands before the first frame. IHDR and acTL have to stay first and in this
// order, because Finish patches acTL at a fixed offset.
bool ApngWriter::Begin(const IndexedPicture& picture, std::string& error) {
    static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!sink_.Write(Signature, sizeof Signature, error)) return false;
    std::vector<std::uint8_t> header;
    PutBe32(header, static_cast<std::uint32_t>(picture.width));
    PutBe32(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // eight bits, true colour, no interlace
    // acTL comes right behind IHDR: its frame count is put in at the end.
    std::vector<std::uint8_t> control;
    // A placeholder for the number of frames, which is not known until Finish.
    PutBe32(control, 0);
    PutBe32(control, 0);  // plays for ever
    if (!Chunk("IHDR", header, error) || !Chunk("acTL", control, error)) return false;
    if (picture.height == ScreenHeight) {
        // The screen's pixels are 5:6, taller than wide, as 4:3 shows them.
        std::vector<std::uint8_t> physical;
        // Six pixels to the unit across and five down; the unit is left unspecified, so only the
        // ratio counts. 320/6 to 200/5 is 4:3. The chunk has to come before the image data.
        PutBe32(physical, 6);
        PutBe32(physical, 5);
        physical.push_back(0);
        if (!Chunk("pHYs", physical, error)) return false;
    }
    return true;
}

// Only the end time matters: a frame starts where the delays written so far leave off, and the
// first of the two times goes unused.
bool ApngWriter::Add(const IndexedPicture& picture, std::int64_t, std::int64_t ends_ns, std::string& error) {
    if (frames_ == 0 && !Begin(picture, error)) return false;
    Rectangle r = Changed(picture, previous_);
    // A frame may not have a size of 0, but one is still needed to let the time pass, as the delay
    // before it is already written.
    if (r.width == 0) r = {0, 0, 1, 1};  // nothing changed: one pixel as it is

    // The delay in tenths of a millisecond; one too long for 16 bits is
    // said in the finest unit that holds it, and what that rounds away is
    // made good by the next frame's delay.
    const double ends = static_cast<double>(RoundedUnits(ends_ns, ApngUnitsPerSecond));
    // At least one unit. Where that puts the written time ahead of the real one, later delays come
    // out shorter until they agree again.
    const double delay = std::max(ends - written_units_, 1.0);
    std::int64_t denominator = ApngUnitsPerSecond;
    // Ten seconds are 100,000 units, too many for 16 bits: the denominator becomes 6553 and the
    // numerator 65530, which is ten seconds again. The denominator stays at 1 or more, so the
    // division below is sound; a numerator cut to 0xFFFF leaves the remainder to the next frame.
    if (delay > 0xFFFF)
        denominator = std::max<std::int64_t>(1, static_cast<std::int64_t>(0xFFFF * ApngUnitsPerSecond / delay));
    const std::int64_t numerator =
        std::min<std::int64_t>(0xFFFF, std::llround(delay * static_cast<double>(denominator) / ApngUnitsPerSecond));
    written_units_ += static_cast<double>(numerator) * ApngUnitsPerSecond / static_cast<double>(denominator);

    std::vector<std::uint8_t> control;
    // One sequence counter runs through the fcTL and fdAT chunks together, in file order. The
    // first frame's IDAT carries no number, so its fcTL uses one number and every later frame uses
    // two.
    PutBe32(control, sequence_++);
    PutBe32(control, static_cast<std::uint32_t>(r.width));
    PutBe32(control, static_cast<std::uint32_t>(r.height));
    PutBe32(control, static_cast<std::uint32_t>(r.left));
    PutBe32(control, static_cast<std::uint32_t>(r.top));
    PutBe16(control, static_cast<std::uint16_t>(numerator));
    PutBe16(control, static_cast<std::uint16_t>(denominator));
    control.push_back(0);  // the frame stays as it is drawn
    control.push_back(0);  // and replaces what was in its rectangle
    if (!Chunk("fcTL", control, error)) return false;

    FilterRows(picture, r, rows_);
    std::vector<std::uint8_t> data;
    if (!Deflate(rows_, packed_)) {
        error = "it cannot be compressed";
        return false;
    }
    // The first frame goes into IDAT, so that viewers without APNG support show it as a plain
    // picture. The swaps lend packed_ to the chunk and take it back, without copying.
    if (frames_ == 0) {
        data.swap(packed_);
        if (!Chunk("IDAT", data, error)) return false;
        data.swap(packed_);
    } else {
        // fdAT holds the same kind of zlib stream as IDAT, behind its sequence number.
        PutBe32(data, sequence_++);
        data.insert(data.end(), packed_.begin(), packed_.end());
        if (!Chunk("fdAT", data, error)) return false;
    }
    // Counted only once the whole frame is written. The count also tells Add whether the header is
    // still due, and Finish puts it into acTL.
    ++frames_;
    return true;
}

bool ApngWriter::Finish(std::string& error) {
    if (!Chunk("IEND", {}, error)) return false;
    // The acTL chunk: 8 signature bytes, 25 of IHDR, then its length and type.
    std::vector<std::uint8_t> control;
    // Both data fields are written again, followed by a new CRC, since the old one was made over a
    // frame count of 0. The patch covers these 12 bytes and leaves the chunk's length and type
    // alone. It needs the header to be there, so at least one Add has to come first.
    PutBe32(control, frames_);
    PutBe32(control, 0);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("acTL"), 4);
    crc = crc32(crc, control.data(), static_cast<uInt>(control.size()));
    PutBe32(control, static_cast<std::uint32_t>(crc));
    return sink_.Patch(8 + 25 + 8, control.data(), control.size(), error);
}

// ---------------------------------------------------------------------------
// GIF

std::vector<std::uint8_t> GifLzw(const std::uint8_t* pixels, std::size_t count) {
    // Returns the LZW codes packed from the lowest bit up and cut into blocks of at most 255
    // bytes, each behind its length, with an empty block at the end. The minimum code size itself
    // is not included; Image writes it in front.
    constexpr int MinimumCodeSize = 8;
    constexpr int ClearCode = 1 << MinimumCodeSize;
    constexpr int EndCode = ClearCode + 1;
    constexpr int MaxCode = 4095;
    // The code for a string and one more pixel, 0 when there is none yet; the
    // slots taken are remembered so that a clear empties only those.
    std::vector<std::uint16_t> next(static_cast<std::size_t>(MaxCode + 1) * 256, 0);
    std::vector<std::uint32_t> taken;
    taken.reserve(MaxCode);

    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> block;
    std::uint32_t bits = 0;
    int bit_count = 0;
    int code_size = MinimumCodeSize + 1;
    // Fewer than 8 bits are left over between calls and a code has at most 12, so 32 bits hold
    // them easily. Full blocks move to out at once.
    auto emit = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << bit_count;
        bit_count += code_size;
        while (bit_count >= 8) {
            block.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            bit_count -= 8;
            if (block.size() == 255) {
                out.push_back(255);
                out.insert(out.end(), block.begin(), block.end());
                block.clear();
            }
        }
    };
    // New strings are numbered from 258, behind the 256 pixel values, ClearCode and EndCode. That
    // also leaves 0 free to mean an empty slot in next.
    int last_code = EndCode;
    emit(ClearCode);
    // The code of the string matched so far, or -1 before the first pixel.
    int current = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t pixel = pixels[i];
        if (current < 0) {
            current = pixel;
            continue;
        }
        // Each code has 256 slots, one for each pixel that may follow. For pixels 5, 5, 5 the
        // first pair finds slot 1285 empty, so 5 is emitted and the slot becomes 258; the third
        // pixel finds it, and 258 is emitted at the end.
        const std::uint32_t slot = static_cast<std::uint32_t>(current) * 256 + pixel;
        if (next[slot] != 0) {
            current = next[slot];
            continue;
        }
        emit(current);
        next[slot] = static_cast<std::uint16_t>(++last_code);
        taken.push_back(slot);
        // The decoder adds each string one code later than this loop does. So the width grows only
        // when the code just added no longer fits, 512 for nine bits, and not already at 511;
        // growing sooner would put the two out of step.
        if (last_code >= (1 << code_size)) ++code_size;
        // The table is full at twelve bits. The clear code still goes out at the old width, before
        // the width is reset, because the decoder reads it that way.
        if (last_code == MaxCode) {
            emit(ClearCode);
            for (const std::uint32_t t : taken) next[t] = 0;
            taken.clear();
            code_size = MinimumCodeSize + 1;
            last_code = EndCode;
        }
        // The pixel that ended the string starts the next one, also across a clear.
        current = pixel;
    }
    if (current >= 0) emit(current);
    emit(EndCode);
    if (bit_count > 0) block.push_back(static_cast<std::uint8_t>(bits));
    for (std::size_t at = 0; at < block.size(); at += 255) {
        const std::size_t size = std::min<std::size_t>(255, block.size() - at);
        out.push_back(static_cast<std::uint8_t>(size));
        out.insert(out.end(), block.begin() + static_cast<std::ptrdiff_t>(at),
                   block.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    out.push_back(0);
    return out;
}

bool GifWriter::Image(const IndexedPicture& picture, int left, int top, int width, int height, std::uint16_t delay,
                      std::string& error) {
    out_.clear();
    // Graphic control: the picture stays as it is drawn; its delay.
    out_.insert(out_.end(), {0x21, 0xF9, 4, 1 << 2});
    PutLe16(out_, delay);
    out_.insert(out_.end(), {0, 0});
    // A palette unlike the first picture's goes along with the image. It colours only this image;
    // what earlier ones drew keeps its colours.
    const bool own_table = picture.palette != global_;
    out_.push_back(0x2C);
    PutLe16(out_, left);
    PutLe16(out_, top);
    PutLe16(out_, width);
    PutLe16(out_, height);
    // 0x87 announces a local table of 256 colours.
    out_.push_back(own_table ? 0x87 : 0);
    if (own_table) out_.insert(out_.end(), picture.palette.begin(), picture.palette.end());
    // The minimum code size, which has to match MinimumCodeSize in GifLzw.
    out_.push_back(8);
    // GifLzw reads one unbroken run of pixels, so the rectangle's rows are first copied together.
    std::vector<std::uint8_t> region(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(&region[static_cast<std::size_t>(y) * width],
                    &picture.pixels[static_cast<std::size_t>(top + y) * picture.width + left],
                    static_cast<std::size_t>(width));
    }
    const std::vector<std::uint8_t> data = GifLzw(region.data(), region.size());
    out_.insert(out_.end(), data.begin(), data.end());
    return sink_.Write(out_.data(), out_.size(), error);
}

bool GifWriter::Add(const IndexedPicture& picture, std::int64_t, std::int64_t ends_ns, std::string& error) {
    if (!begun_) {
        begun_ = true;
        // The first picture's palette becomes the file's global table, and Image compares every
        // later palette with it.
        global_ = picture.palette;
        out_.clear();
        out_.insert(out_.end(), {'G', 'I', 'F', '8', '9', 'a'});
        PutLe16(out_, picture.width);
        PutLe16(out_, picture.height);
        // A global table of 256 colours, eight bits each; the screen's pixels
        // are 5:6, which GIF's aspect byte says as (38 + 15) / 64.
        out_.insert(out_.end(), {0xF7, 0, static_cast<std::uint8_t>(picture.height == ScreenHeight ? 38 : 0)});
        out_.insert(out_.end(), global_.begin(), global_.end());
        // Played for ever.
        static constexpr std::uint8_t Loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                                'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
        out_.insert(out_.end(), Loop, Loop + sizeof Loop);
        if (!sink_.Write(out_.data(), out_.size(), error)) return false;
    }
    Rectangle r = Changed(picture, previous_);
    if (r.width == 0) r = {0, 0, 1, 1};
    // Frames of 1/70 s end at 1, 3, 4 and 6 hundredths, so the delays alternate between 1 and 2.
    // Frames closer together than a hundredth still get 1, and the written time runs ahead until
    // the real one catches up.
    std::int64_t delay = RoundedUnits(ends_ns, GifUnitsPerSecond) - written_cs_;
    delay = std::max<std::int64_t>(delay, 1);
    // A single delay reaches 655.35 seconds at most. A frame of 700 seconds is written as 65535
    // and then 4465 hundredths.
    const auto first = static_cast<std::uint16_t>(std::min<std::int64_t>(delay, 0xFFFF));
    if (!Image(picture, r.left, r.top, r.width, r.height, first, error)) return false;
    written_cs_ += first;
    // What is left of a long frame: one pixel over again, changing nothing.
    for (delay -= first; delay > 0;) {
        const auto part = static_cast<std::uint16_t>(std::min<std::int64_t>(delay, 0xFFFF));
        if (!Image(picture, 0, 0, 1, 1, part, error)) return false;
        written_cs_ += part;
        delay -= part;
    }
    return true;
}

bool GifWriter::Finish(std::string& error) {
    static constexpr std::uint8_t Trailer = 0x3B;
    return sink_.Write(&Trailer, 1, error);
}

// ---------------------------------------------------------------------------
// Thumbnails

void Resample(const IndexedPicture& picture, int width, int height, std::vector<std::uint8_t>& rgba) {
    // For each output column (and row), the source pixels it covers and how much of each.
    struct Span {
        // The first source pixel covered; weights holds the share of it and of those right behind
        // it.
        int first = 0;
        std::vector<double> weights;
    };
    // Shrinking 320 to 128 makes each output pixel 2.5 source pixels wide: the first takes 0, 1
    // and 2 with weights 0.4, 0.4 and 0.2, the second 2, 3 and 4 with 0.2, 0.4 and 0.4. The
    // weights of a span add up to 1, but for rounding, so brightness is kept. When enlarging, a
    // span may lie within a single pixel.
    auto spans = [](int from, int to) {
        std::vector<Span> out(static_cast<std::size_t>(to));
        const double scale = static_cast<double>(from) / to;
        for (int i = 0; i < to; ++i) {
            const double start = i * scale, end = (i + 1) * scale;
            Span& span = out[static_cast<std::size_t>(i)];
            span.first = static_cast<int>(std::floor(start));
            // The test against from keeps a rounded-up end from reaching past the last pixel.
            for (int s = span.first; s < from && s < end; ++s) {
                const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
                span.weights.push_back(covered / scale);
            }
        }
        return out;
    };
    const std::vector<Span> columns = spans(picture.width, width);
    const std::vector<Span> rows = spans(picture.height, height);
    // Filling with 255 makes every pixel opaque; the loops below write only the three colours.
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    for (int y = 0; y < height; ++y) {
        const Span& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const Span& column = columns[static_cast<std::size_t>(x)];
            double sum[3] = {0, 0, 0};
            for (std::size_t j = 0; j < row.weights.size(); ++j) {
                const std::size_t line = static_cast<std::size_t>(row.first + static_cast<int>(j)) * picture.width;
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    // Columns and rows are weighted apart, and the product is the share of the
                    // output pixel's area that this source pixel covers.
                    const double w = row.weights[j] * column.weights[i];
                    const std::uint32_t rgb = picture.Rgb(line + static_cast<std::size_t>(column.first) + i);
                    sum[0] += w * (rgb >> 16 & 0xFF);
                    sum[1] += w * (rgb >> 8 & 0xFF);
                    sum[2] += w * (rgb & 0xFF);
                }
            }
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    }
}

}  // namespace flidump
