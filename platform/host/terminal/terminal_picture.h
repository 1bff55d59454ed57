#pragma once
// The picture of mode 13h in a terminal: kitty graphics (kitty_writer.h) or
// sixel graphics (sixel_writer.h) where the terminal has them, Unicode block
// symbols in colour through chafa elsewhere. Chafa stays inside this unit's
// .cpp file.

#include <memory>
#include <string>

#include "platform/host/terminal/terminal_cells.h"
#include "platform/port/video_state.h"
#include "platform/render/render.h"

namespace platform::terminal {

enum class GraphicsKind { Symbols, Sixel, Kitty };

// Where the picture goes, in cells.
struct PictureBox {
    int left = 0;
    int top = 0;
    int columns = 0;
    int rows = 0;

    bool operator==(const PictureBox&) const = default;
};

// The largest box of the window that shows 4:3 with cells of this many
// pixels, centred. Sixel images keep off the last row: touching it would
// scroll the screen.
PictureBox FitPicture(int columns, int rows, int cell_width_px, int cell_height_px, GraphicsKind kind);

class PictureRenderer {
public:
    // Symbols come from the glyph set: on the Linux console only blanks and
    // whole blocks.
    PictureRenderer(GraphicsKind kind, ColourDepth depth, GlyphSet glyphs = GlyphSet::Unicode);
    ~PictureRenderer();
    PictureRenderer(const PictureRenderer&) = delete;
    PictureRenderer& operator=(const PictureRenderer&) = delete;

    GraphicsKind kind() const { return kind_; }

    // Symbols: the picture as cells of the grid, inside the box.
    void DrawSymbols(const Image& image, const PictureBox& box, CellGrid& grid);
    // Sixel and kitty: the bytes that put the picture into the box, the
    // cursor movement to its corner included. Pixel sizes are the terminal's
    // cells (sixel images are drawn pixel for pixel, from the video's own
    // colour numbers and DAC; kitty's from the rendered image). In strips, a
    // sixel picture is a column of images a few rows of cells high, which a
    // slow link can take one at a time.
    enum class Strips { No, Yes };
    static constexpr int SixelStripRows = 4;
    void DrawPixels(const VideoState& video, const Image& image, const PictureBox& box, int cell_width_px,
                    int cell_height_px, std::string& out, Strips strips = Strips::No);
    // The bytes that take every placed kitty image away again; empty for
    // the other kinds. The screen is cleared after it: no picture is taken
    // as shown any more.
    std::string ClearPixels();

private:
    struct Chafa;

    GraphicsKind kind_;
    ColourDepth depth_;
    std::unique_ptr<Chafa> chafa_;
};

}  // namespace platform::terminal
