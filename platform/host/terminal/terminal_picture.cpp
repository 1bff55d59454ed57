/*
 * Turns a rendered picture into terminal output, either as coloured block symbols written into a
 * cell grid or as sixel or kitty bytes appended to a string. FitPicture chooses a 4:3 box in
 * cells, and the caller hands that box to one of the two drawing methods. Both work through one
 * hidden struct, which keeps the chafa canvas and the two pixel writers from frame to frame. When
 * the screen is cleared, ClearPixels has to run too, or the writers would go on counting on a
 * picture that is gone.
 */
#include "platform/host/terminal/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/terminal/kitty_writer.h"
#include "platform/host/terminal/sixel_writer.h"

namespace platform::terminal {

namespace {

constexpr float SymbolWorkFactor = 0.2f;

int Round(double value) { return static_cast<int>(std::lround(value)); }

ChafaCanvasMode CanvasModeOf(ColourDepth depth) {
    switch (depth) {
        case ColourDepth::TrueColour:
            return CHAFA_CANVAS_MODE_TRUECOLOR;
        case ColourDepth::Indexed256:
            return CHAFA_CANVAS_MODE_INDEXED_240;  // the 16 the user may have redefined left out
        case ColourDepth::Ansi16:
        case ColourDepth::Ansi16Vga:
            return CHAFA_CANVAS_MODE_INDEXED_16;
    }
    // A depth without a case above gets the smallest palette.
    return CHAFA_CANVAS_MODE_INDEXED_16;
}

}  // namespace

// Tries the full width first and falls back to the full height when that is too tall. For 80 by 25
// cells of 8 by 16 pixels, the full width needs 80*8*3/(4*16) = 30 rows, so kitty gets 25 rows and
// 67 columns with left at 6. Sixel has 24 usable rows and gets 64 columns with left at 8. A window
// without columns or rows yields an empty box.
PictureBox FitPicture(int columns, int rows, int cell_width_px, int cell_height_px, GraphicsKind kind) {
    PictureBox box;
    if (columns < 1 || rows < 1) return box;
    // A cell size of zero or less counts as one pixel, which keeps the divisions below from
    // dividing by zero.
    const double cell_width = std::max(cell_width_px, 1);
    const double cell_height = std::max(cell_height_px, 1);
    const int usable_rows = kind == GraphicsKind::Sixel && rows > 1 ? rows - 1 : rows;
    box.columns = columns;
    box.rows = Round(columns * cell_width * 3.0 / (4.0 * cell_height));
    if (box.rows > usable_rows) {
        box.rows = usable_rows;
        box.columns = std::min(columns, Round(usable_rows * cell_height * 4.0 / (3.0 * cell_width)));
    }
    // Rounding can reach zero: one column of 8 by 16 cells gives 0.375 rows, which becomes one.
    box.columns = std::max(box.columns, 1);
    box.rows = std::max(box.rows, 1);
    box.left = (columns - box.columns) / 2;
    box.top = (usable_rows - box.rows) / 2;
    return box;
}

// Owns one reference to each chafa object. The box and cell size describe the current canvas and
// mean nothing while it is null.
struct PictureRenderer::Chafa {
    ChafaCanvasConfig* config = nullptr;
    ChafaCanvas* canvas = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    PictureBox box;
    int cell_width_px = 0;
    int cell_height_px = 0;
    KittyWriter kitty;
    SixelWriter sixel;

    ChafaCanvas* Canvas(ColourDepth depth, const PictureBox& wanted_box, int wanted_cell_width_px,
                        int wanted_cell_height_px);

    ~Chafa() {
        if (canvas) chafa_canvas_unref(canvas);
        if (config) chafa_canvas_config_unref(config);
        if (symbols) chafa_symbol_map_unref(symbols);
    }
};

// A canvas is made again only when the box or the cell size changes.
ChafaCanvas* PictureRenderer::Chafa::Canvas(ColourDepth depth, const PictureBox& wanted_box, int wanted_cell_width_px,
                                            int wanted_cell_height_px) {
    // The depth is not compared, because the caller passes depth_, which stays as the constructor
    // set it. The returned canvas still belongs to this struct and lasts until a call with other
    // sizes.
    if (canvas && box.columns == wanted_box.columns && box.rows == wanted_box.rows &&
        cell_width_px == wanted_cell_width_px && cell_height_px == wanted_cell_height_px) {
        return canvas;
    }
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, wanted_box.columns, wanted_box.rows);
    chafa_canvas_config_set_cell_geometry(config, wanted_cell_width_px, wanted_cell_height_px);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, CanvasModeOf(depth));
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    // Block symbols are found as well with less searching, for less time.
    chafa_canvas_config_set_work_factor(config, SymbolWorkFactor);
    chafa_canvas_config_set_symbol_map(config, symbols);
    canvas = chafa_canvas_new(config);
    box = wanted_box;
    cell_width_px = wanted_cell_width_px;
    cell_height_px = wanted_cell_height_px;
    return canvas;
}

PictureRenderer::PictureRenderer(GraphicsKind kind, ColourDepth depth, GlyphSet glyphs)
    : kind_(kind), depth_(depth), chafa_(std::make_unique<Chafa>()) {
    // One thread: the screen writer is a thread of its own already, and
    // chafa's helpers would cost more processor time than they save.
    chafa_set_n_threads(1);
    // The map must be complete before the first canvas, since each configuration takes its own
    // copy of it.
    chafa_->symbols = chafa_symbol_map_new();
    // Blanks and whole blocks, and where the font has them the half blocks
    // that every common monospace font has (the eighths and quadrants are
    // missing from Liberation Mono).
    chafa_symbol_map_add_by_tags(chafa_->symbols,
                                 static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE));
    if (glyphs != GlyphSet::LinuxConsole) {
        // The upper, lower, left and right halves, each added as a range of one character.
        for (gunichar half : {0x2580u, 0x2584u, 0x258Cu, 0x2590u})
            chafa_symbol_map_add_by_range(chafa_->symbols, half, half);
    }
}

// Defined here because unique_ptr needs the complete Chafa type to delete it.
PictureRenderer::~PictureRenderer() = default;

void PictureRenderer::DrawSymbols(const Image& image, const PictureBox& box, CellGrid& grid) {
    // With the cell size fixed, only a change in the box's columns or rows makes a new canvas.
    ChafaCanvas* canvas = chafa_->Canvas(depth_, box, 8, 16);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, image.rgba.data(), image.width, image.height,
                                 image.width * 4);
    const bool indexed = depth_ != ColourDepth::TrueColour;
    for (int y = 0; y < box.rows; ++y) {
        const int row = box.top + y;
        if (row < 0 || row >= grid.rows) continue;
        for (int x = 0; x < box.columns; ++x) {
            const int column = box.left + x;
            if (column < 0 || column >= grid.columns) continue;
            gint foreground = 0;
            gint background = 0;
            chafa_canvas_get_raw_colors_at(canvas, x, y, &foreground, &background);
            Cell& cell = grid.At(column, row);
            const gunichar glyph = chafa_canvas_get_char_at(canvas, x, y);
            // Zero must not reach the grid, where it marks a cell that the cell writer leaves
            // alone.
            cell.glyph = glyph == 0 ? U' ' : static_cast<char32_t>(glyph);
            const auto colour = [this, indexed](gint raw) {
                // Chafa reports a transparent colour as -1; other values are a palette index or
                // packed RGB, depending on the canvas mode.
                if (raw < 0) return TextColour(0, depth_);
                const auto value = static_cast<std::uint32_t>(raw);
                return indexed ? value & 0xFF : RgbColour | (value & 0xFFFFFF);
            };
            cell.foreground = colour(foreground);
            cell.background = colour(background);
            cell.blink = false;
        }
    }
}

void PictureRenderer::DrawPixels(const VideoState& video, const Image& image, const PictureBox& box, int cell_width_px,
                                 int cell_height_px, std::string& out, Strips strips) {
    // The symbols kind matches neither branch and appends nothing.
    if (kind_ == GraphicsKind::Kitty) chafa_->kitty.Draw(image, box, out);
    if (kind_ == GraphicsKind::Sixel) {
        // In strips of a few rows of cells, each an image of its own, so that
        // a slow link can be asked between them (see terminal_screen.h).
        chafa_->sixel.Draw(video.display_memory, video.dac, box, cell_width_px, cell_height_px, out,
                           strips == Strips::Yes ? SixelStripRows : 0);
    }
}

std::string PictureRenderer::ClearPixels() {
    chafa_->sixel.Forget();
    if (kind_ != GraphicsKind::Kitty) return {};
    chafa_->kitty.Forget();
    // Capital A frees the image data along with the placements, and q=2 keeps the terminal from
    // sending a reply into the input.
    return "\x1b_Ga=d,d=A,q=2\x1b\\";
}

}  // namespace platform::terminal
