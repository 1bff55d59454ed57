#pragma once
// Pictures of mode 13h as sixel images, written here from the display
// memory and the DAC: the frame has at most 256 colours already, so each
// colour of the picture gets the colour register of its own number, with
// the DAC's value, and nothing is quantised.
//
// The picture is scaled, nearest pixel, to the box's cells pixel for pixel,
// so the image ends on a cell boundary and leaves no line of the cells'
// background under it. Sixel images stay on the terminal as part of the
// screen until something is drawn over them or the screen is cleared, as
// in xterm; so a frame goes as the rows of cells that differ from what the
// terminal shows, one image over them. A change of the palette, of the box
// or of the cells' size, or Forget() (the screen was cleared), sends the
// picture whole. What is compared is what the terminal has, so frames
// dropped on a slow link change nothing.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/terminal/terminal_picture.h"

namespace platform::terminal {

class SixelWriter {
public:
    // pixels: 320x200, one colour number a byte; dac: 256 entries of six-bit
    // red, green and blue. The bytes that show the picture in the box, the
    // cursor's movement to its corner included.
    // strip_rows above 0: the rows sent go as images of at most that many
    // rows of cells each, one after the other.
    void Draw(const std::uint8_t* pixels, const std::uint8_t* dac, const PictureBox& box, int cell_width_px,
              int cell_height_px, std::string& out, int strip_rows = 0);
    // The terminal shows none of the picture any more.
    void Forget() { shown_valid_ = false; }

    // For tests: the rows of cells of the box sent last.
    int band_first() const { return band_first_; }
    int band_end() const { return band_end_; }

    static constexpr int SourceWidth = 320;
    static constexpr int SourceHeight = 200;

private:
    void Layout(const PictureBox& box, int cell_width_px, int cell_height_px);
    void Encode(const std::uint8_t* pixels, const std::uint8_t* dac, int first_row, int end_row, std::string& out);

    PictureBox box_;
    int cell_width_px_ = 0;
    int cell_height_px_ = 0;
    int width_ = 0;  // the image, in pixels
    int height_ = 0;
    // Runs of the image's columns that show the same column of the source:
    // its column and how many of the image's columns show it.
    std::vector<int> group_column_;
    std::vector<int> group_count_;
    std::vector<int> group_start_;  // the image column each run begins at
    std::vector<int> source_row_;   // for each row of the image

    // What the terminal shows: the source rows and the palette it was drawn from.
    bool shown_valid_ = false;
    std::array<std::uint8_t, SourceWidth * SourceHeight> shown_{};
    std::array<std::uint8_t, 768> shown_dac_{};
    int band_first_ = 0;
    int band_end_ = 0;

    // The work of one band of six rows: a sixel for each colour and run of columns.
    std::vector<std::uint8_t> bits_;  // 256 colours by runs
    std::array<int, 256> first_{};
    std::array<int, 256> last_{};
    std::array<bool, 256> used_{};
    std::vector<std::uint8_t> colours_;
};

}  // namespace platform::terminal
