/*
 * Turns a 320x200 frame of colour numbers and its palette into escape sequences that repaint the
 * changed part of a box of terminal cells. Draw has Layout map image pixels to source pixels,
 * finds the span of cell rows whose source rows changed, and has Encode append one or more images
 * for it. Both Draw and Encode read the maps, so Layout must come first. Draw then records the
 * frame as shown and the next call compares against that record, so output that never reaches the
 * terminal needs a Forget().
 */
#include "platform/host/terminal/sixel_writer.h"

#include <algorithm>
#include <cstring>

namespace platform::terminal {

namespace {

constexpr int Colours = 256;
constexpr int SixelRows = 6;
constexpr char NoBits = '?';

// Takes zero and up. Digits come out lowest first, so they are stored and appended backwards; the
// loop body runs once even for 0, which gives "0".
void AppendNumber(std::string& out, int value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (length > 0) out += digits[--length];
}

// A run of one sixel: "!count" pays from four on.
void AppendRun(std::string& out, char sixel, int count) {
    if (count >= 4) {
        out += '!';
        AppendNumber(out, count);
        out += sixel;
        return;
    }
    out.append(static_cast<std::size_t>(count), sixel);
}

// Six-bit DAC levels on the registers' scale of 0 to 100; no two levels
// meet on one value.
int Percent(std::uint8_t level) { return ((level & 63) * 100 + 31) / 63; }

}  // namespace

// Keeps the maps while the geometry is the same and the shown frame is valid. Otherwise it
// rebuilds them and clears shown_valid_, which makes Draw send every row of the box.
void SixelWriter::Layout(const PictureBox& box, int cell_width_px, int cell_height_px) {
    if (shown_valid_ && box == box_ && cell_width_px == cell_width_px_ && cell_height_px == cell_height_px_) return;
    shown_valid_ = false;
    box_ = box;
    cell_width_px_ = cell_width_px;
    cell_height_px_ = cell_height_px;
    width_ = box.columns * cell_width_px;
    height_ = box.rows * cell_height_px;
    group_column_.clear();
    group_count_.clear();
    group_start_.clear();
    for (int x = 0; x < width_; ++x) {
        // At a width of 800, x = 0 to 2 give column 0 and x = 3 and 4 give column 1, so the runs
        // are 3 and 2 wide. Below 320, some source columns are skipped.
        const int column = static_cast<int>(static_cast<long>(x) * SourceWidth / width_);
        if (!group_column_.empty() && group_column_.back() == column) {
            ++group_count_.back();
            continue;
        }
        group_column_.push_back(column);
        group_count_.push_back(1);
        group_start_.push_back(x);
    }
    source_row_.resize(static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        source_row_[static_cast<std::size_t>(y)] = static_cast<int>(static_cast<long>(y) * SourceHeight / height_);
    }
    // Encode ORs into these sixels, so they must be zero when a band starts; it clears each one
    // again as it writes it out.
    bits_.assign(static_cast<std::size_t>(Colours) * group_column_.size(), 0);
}

void SixelWriter::Draw(const std::uint8_t* pixels, const std::uint8_t* dac, const PictureBox& box, int cell_width_px,
                       int cell_height_px, std::string& out, int strip_rows) {
    if (pixels == nullptr || dac == nullptr || box.columns <= 0 || box.rows <= 0 || cell_width_px <= 0 ||
        cell_height_px <= 0) {
        return;
    }
    Layout(box, cell_width_px, cell_height_px);
    int first = 0;
    int end = box_.rows;
    // A new palette can alter every pixel though no colour number changed, so rows are compared
    // only under the same one.
    if (shown_valid_ && std::memcmp(shown_dac_.data(), dac, shown_dac_.size()) == 0) {
        std::array<bool, SourceHeight> changed{};
        for (int row = 0; row < SourceHeight; ++row) {
            const std::size_t at = static_cast<std::size_t>(row) * SourceWidth;
            changed[static_cast<std::size_t>(row)] = std::memcmp(pixels + at, shown_.data() + at, SourceWidth) != 0;
        }
        first = box_.rows;
        end = 0;
        for (int cell_row = 0; cell_row < box_.rows; ++cell_row) {
            // The map never decreases, so the first and last image rows of a cell row bound its
            // source rows. With 25 rows of 16 pixels, cell row 1 is image rows 16 to 31, source
            // rows 8 to 15.
            const int top = source_row_[static_cast<std::size_t>(cell_row * cell_height_px_)];
            const int bottom = source_row_[static_cast<std::size_t>((cell_row + 1) * cell_height_px_ - 1)];
            bool differs = false;
            for (int row = top; row <= bottom && !differs; ++row) differs = changed[static_cast<std::size_t>(row)];
            if (!differs) continue;
            // One span covers all changes: if only cell rows 3 and 7 differ, rows 3 to 7 are sent,
            // the unchanged ones between them included.
            first = std::min(first, cell_row);
            end = cell_row + 1;
        }
        // The terminal shows this frame already.
        if (first >= end) return;
    }
    band_first_ = first;
    band_end_ = end;
    // With strips of 5, a span [3, 15) goes as [3, 8), [8, 13) and [13, 15).
    const int strip = strip_rows > 0 ? strip_rows : end - first;
    for (int top = first; top < end; top += strip) Encode(pixels, dac, top, std::min(end, top + strip), out);
    // The rows of the frame the band shows are what the terminal has now;
    // a source row it shares with a row of cells outside the band did not
    // change, or that row would be in the band.
    const int top = source_row_[static_cast<std::size_t>(first * cell_height_px_)];
    const int bottom = source_row_[static_cast<std::size_t>(end * cell_height_px_ - 1)];
    if (!shown_valid_) {
        std::memcpy(shown_.data(), pixels, shown_.size());
    } else {
        std::memcpy(shown_.data() + static_cast<std::size_t>(top) * SourceWidth,
                    pixels + static_cast<std::size_t>(top) * SourceWidth,
                    static_cast<std::size_t>(bottom - top + 1) * SourceWidth);
    }
    std::memcpy(shown_dac_.data(), dac, shown_dac_.size());
    shown_valid_ = true;
}

// Rows of cells [first_row, end_row) of the box as one image at their place.
void SixelWriter::Encode(const std::uint8_t* pixels, const std::uint8_t* dac, int first_row, int end_row,
                         std::string& out) {
    const int y_begin = first_row * cell_height_px_;
    const int y_end = end_row * cell_height_px_;
    const std::size_t groups = group_column_.size();

    out += "\x1b[";
    AppendNumber(out, box_.top + first_row + 1);
    out += ';';
    AppendNumber(out, box_.left + 1);
    out += 'H';
    // Square pixels, and bits left clear leave the screen as it is (there
    // are none inside the image); the raster attributes give its exact size.
    out += "\x1bP0;1;0q\"1;1;";
    AppendNumber(out, width_);
    out += ';';
    AppendNumber(out, y_end - y_begin);

    // The registers of the colours this image shows, each under the
    // colour's own number (registers are the image's own in xterm).
    std::array<bool, Colours> shows{};
    int previous_row = -1;
    for (int y = y_begin; y < y_end; ++y) {
        const int row = source_row_[static_cast<std::size_t>(y)];
        // Image rows that repeat a source row are adjacent, so comparing with the row before is
        // enough to scan each one once.
        if (row == previous_row) continue;
        previous_row = row;
        const std::uint8_t* source = pixels + static_cast<std::size_t>(row) * SourceWidth;
        for (std::size_t g = 0; g < groups; ++g) shows[source[group_column_[g]]] = true;
    }
    for (int colour = 0; colour < Colours; ++colour) {
        if (!shows[static_cast<std::size_t>(colour)]) continue;
        out += '#';
        AppendNumber(out, colour);
        out += ";2;";
        const std::uint8_t* level = dac + colour * 3;
        AppendNumber(out, Percent(level[0]));
        out += ';';
        AppendNumber(out, Percent(level[1]));
        out += ';';
        AppendNumber(out, Percent(level[2]));
    }

    for (int y = y_begin; y < y_end; y += SixelRows) {
        const int rows = std::min(SixelRows, y_end - y);
        for (int k = 0; k < rows; ++k) {
            const std::uint8_t* source =
                pixels + static_cast<std::size_t>(source_row_[static_cast<std::size_t>(y + k)]) * SourceWidth;
            // The top row of a band is the lowest bit. A sixel with rows 0 and 2 set is 5, written
            // as '?' + 5 = 'D'.
            const auto bit = static_cast<std::uint8_t>(1 << k);
            for (std::size_t g = 0; g < groups; ++g) {
                const std::uint8_t colour = source[group_column_[g]];
                // The first use in a band lists the colour and starts its span of runs; the span
                // must cover every bit set, since only that part is written and cleared below.
                if (!used_[colour]) {
                    used_[colour] = true;
                    colours_.push_back(colour);
                    first_[colour] = static_cast<int>(g);
                    last_[colour] = static_cast<int>(g);
                } else {
                    first_[colour] = std::min(first_[colour], static_cast<int>(g));
                    last_[colour] = std::max(last_[colour], static_cast<int>(g));
                }
                bits_[colour * groups + g] |= bit;
            }
        }
        bool first_colour = true;
        for (const std::uint8_t colour : colours_) {
            // '$' goes back to the left edge, so the next colour is laid over the same six rows.
            if (!first_colour) out += '$';
            first_colour = false;
            out += '#';
            AppendNumber(out, colour);
            const int from = first_[colour];
            // Nothing of this colour lies left of its first run, so those image columns go as one
            // blank run; blanks after its last run are not written.
            if (from > 0) AppendRun(out, NoBits, group_start_[static_cast<std::size_t>(from)]);
            std::uint8_t* bits = bits_.data() + colour * groups;
            // No sixel is 0, so the first one always starts a new run, and the zero count keeps an
            // empty run from being written.
            char run = 0;
            int count = 0;
            for (int g = from; g <= last_[colour]; ++g) {
                const char sixel = static_cast<char>(NoBits + bits[g]);
                bits[g] = 0;
                if (sixel == run) {
                    // Counts are in image columns, not runs of the map: equal sixels over runs of
                    // 3 and 2 columns become "!5" and the sixel.
                    count += group_count_[static_cast<std::size_t>(g)];
                    continue;
                }
                if (count > 0) AppendRun(out, run, count);
                run = sixel;
                count = group_count_[static_cast<std::size_t>(g)];
            }
            AppendRun(out, run, count);
            // Clearing the mark makes the next band set first_ and last_ afresh, so those need no
            // reset.
            used_[colour] = false;
        }
        colours_.clear();
        // No "-" after the last band: it would make the image six rows taller.
        if (y + SixelRows < y_end) out += '-';
    }
    out += "\x1b\\";
}

}  // namespace platform::terminal
