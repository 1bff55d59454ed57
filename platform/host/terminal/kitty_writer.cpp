#include "platform/host/terminal/kitty_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::terminal {

namespace {

// The protocol's largest piece of base64 in one escape sequence.
constexpr std::size_t ChunkBytes = 4096;

// Two ids for whole pictures and two for bands: the new one is placed
// before the old one goes, so the picture never shows a gap.
constexpr int FirstWholeId = 1;
constexpr int FirstBandId = 3;

void AppendBase64(const std::vector<std::uint8_t>& in, std::size_t size, std::string& out) {
    static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(in[i]) << 16 | in[i + 1] << 8 | in[i + 2];
        out += Digits[v >> 18 & 63];
        out += Digits[v >> 12 & 63];
        out += Digits[v >> 6 & 63];
        out += Digits[v & 63];
    }
    if (i < size) {
        const std::uint32_t v = static_cast<std::uint32_t>(in[i]) << 16 | (i + 1 < size ? in[i + 1] << 8 : 0);
        out += Digits[v >> 18 & 63];
        out += Digits[v >> 12 & 63];
        out += i + 1 < size ? Digits[v >> 6 & 63] : '=';
        out += '=';
    }
}

void AppendNumber(std::string& out, long value) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%ld", value);
    out.append(digits, static_cast<std::size_t>(length));
}

void MoveTo(int column, int row, std::string& out) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
}

void Delete(int id, std::string& out) {
    out += "\x1b_Ga=d,d=I,i=";
    AppendNumber(out, id);
    out += ",q=2\x1b\\";
}

}  // namespace

int KittyWriter::RowsPerCell(int image_height, int box_rows) {
    if (box_rows <= 0) return 1;
    return std::max(1, (image_height + box_rows - 1) / box_rows);
}

void KittyWriter::Forget() {
    whole_id_ = 0;
    band_id_ = 0;
    sent_.clear();
}

// Each row of cells shows rows_per_cell rows, by nearest row of the image.
void KittyWriter::Resample(const Image& image, int rows_per_cell) {
    width_ = image.width;
    const int height = box_.rows * rows_per_cell;
    rows_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height) * 3);
    std::uint8_t* out = rows_.data();
    for (int y = 0; y < height; ++y) {
        const int source = static_cast<int>((2 * static_cast<long>(y) + 1) * image.height / (2L * height));
        const std::uint8_t* in = image.rgba.data() + static_cast<std::size_t>(source) * image.width * 4;
        for (int x = 0; x < width_; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

// Transmits rows of cells [first, first + count) of the frame as image id
// and places it over them.
void KittyWriter::Send(int id, int first_cell_row, int cell_rows, int z, std::string& out) {
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * 3;
    const std::size_t rows = static_cast<std::size_t>(cell_rows) * rows_per_cell_;
    const std::uint8_t* data = rows_.data() + static_cast<std::size_t>(first_cell_row) * rows_per_cell_ * row_bytes;
    uLongf packed_size = compressBound(static_cast<uLong>(rows * row_bytes));
    if (packed_.size() < packed_size) packed_.resize(packed_size);
    if (compress2(packed_.data(), &packed_size, data, static_cast<uLong>(rows * row_bytes), Z_BEST_SPEED) != Z_OK) {
        return;
    }
    AppendBase64(packed_, packed_size, encoded_);
    MoveTo(box_.left, box_.top + first_cell_row, out);
    // C=1 leaves the cursor where it is; q=2 keeps the terminal quiet.
    out += "\x1b_Ga=T,f=24,o=z,C=1,q=2,i=";
    AppendNumber(out, id);
    out += ",s=";
    AppendNumber(out, width_);
    out += ",v=";
    AppendNumber(out, static_cast<long>(rows));
    out += ",c=";
    AppendNumber(out, box_.columns);
    out += ",r=";
    AppendNumber(out, cell_rows);
    out += ",z=";
    AppendNumber(out, z);
    for (std::size_t at = 0;;) {
        const std::size_t piece = std::min(ChunkBytes, encoded_.size() - at);
        const bool last = at + piece == encoded_.size();
        out += at == 0 ? (last ? ",m=0;" : ",m=1;") : (last ? "\x1b_Gm=0;" : "\x1b_Gm=1;");
        out.append(encoded_, at, piece);
        out += "\x1b\\";
        at += piece;
        if (last) break;
    }
}

void KittyWriter::Draw(const Image& image, const PictureBox& box, std::string& out) {
    if (image.width <= 0 || image.height <= 0 || box.columns <= 0 || box.rows <= 0) return;
    if (!(box == box_) || rows_per_cell_ != RowsPerCell(image.height, box.rows) || width_ != image.width) {
        Forget();  // what is on the terminal is drawn over, then deleted
        box_ = box;
        rows_per_cell_ = RowsPerCell(image.height, box.rows);
    }
    rows_.swap(shown_);
    Resample(image, rows_per_cell_);
    // The same frame again: the terminal shows it already.
    if (whole_id_ != 0 && rows_ == shown_) return;
    // The rows of cells that differ from the whole picture the terminal has.
    int first = box_.rows;
    int end = 0;
    if (!sent_.empty()) {
        const std::size_t cell_bytes = static_cast<std::size_t>(width_) * 3 * rows_per_cell_;
        for (int row = 0; row < box_.rows; ++row) {
            const std::size_t at = static_cast<std::size_t>(row) * cell_bytes;
            if (std::memcmp(rows_.data() + at, sent_.data() + at, cell_bytes) == 0) continue;
            first = std::min(first, row);
            end = row + 1;
        }
    }
    const int old_whole = whole_id_;
    const int old_band = band_id_;
    if (sent_.empty() || 2 * (end - first) >= box_.rows) {
        whole_id_ = whole_id_ == FirstWholeId ? FirstWholeId + 1 : FirstWholeId;
        Send(whole_id_, 0, box_.rows, 0, out);
        sent_ = rows_;
        band_id_ = 0;
        if (old_whole != 0) Delete(old_whole, out);
        if (old_band != 0) Delete(old_band, out);
        return;
    }
    if (first >= end) {
        // Back to the whole picture: the band goes.
        band_id_ = 0;
        if (old_band != 0) Delete(old_band, out);
        return;
    }
    band_id_ = band_id_ == FirstBandId ? FirstBandId + 1 : FirstBandId;
    band_first_ = first;
    band_end_ = end;
    Send(band_id_, first, end - first, 1, out);
    if (old_band != 0) Delete(old_band, out);
}

}  // namespace platform::terminal
