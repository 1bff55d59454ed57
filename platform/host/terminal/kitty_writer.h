#pragma once
// Pictures in kitty's graphics protocol, written here. The picture goes to
// the terminal compressed with zlib (o=z), as the rows of red, green and
// blue of its own 320 pixels across, and the terminal scales it to the box.
//
// A frame that differs from the last whole picture sent in only some of the
// box's rows of cells goes as those rows alone: a band image placed over the
// whole one, in place of the band before it. When the band would cover half
// the box or more, the frame goes whole. What is compared is what the
// terminal has, so frames dropped on a slow link change nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/terminal/terminal_picture.h"
#include "platform/render/render.h"

namespace platform::terminal {

class KittyWriter {
public:
    // The bytes that show the image in the box, the cursor's movement to it
    // included (the cursor is left where it was put).
    void Draw(const Image& image, const PictureBox& box, std::string& out);
    // The terminal's images are gone (the screen was cleared with them).
    void Forget();

    // The picture's rows as sent: each row of cells of the box gets the same
    // whole number of them.
    static int RowsPerCell(int image_height, int box_rows);

private:
    void Resample(const Image& image, int rows_per_cell);
    void Send(int id, int first_cell_row, int cell_rows, int z, std::string& out);

    PictureBox box_;
    int rows_per_cell_ = 0;
    int width_ = 0;
    std::vector<std::uint8_t> rows_;   // the frame, resampled, three bytes a pixel
    std::vector<std::uint8_t> shown_;  // the frame before
    std::vector<std::uint8_t> sent_;   // the last whole picture sent
    int whole_id_ = 0;                 // 0: none on the terminal
    int band_id_ = 0;
    int band_first_ = 0;  // the band shown, in rows of cells of the box
    int band_end_ = 0;

public:
    // For tests: the band on the terminal, empty when there is none.
    int band_first() const { return band_id_ != 0 ? band_first_ : 0; }
    int band_end() const { return band_id_ != 0 ? band_end_ : 0; }

private:
    std::vector<std::uint8_t> packed_;  // zlib's output
    std::string encoded_;               // base64 of it
};

}  // namespace platform::terminal
