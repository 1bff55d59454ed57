#include "platform/host/terminal/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/host/terminal/kitty_writer.h"

namespace platform::terminal {

namespace {

constexpr float SymbolWorkFactor = 0.2f;
// A sixel picture goes out in strips of at least this many rows of cells.
constexpr int SixelStripRows = 4;

int Round(double value) { return static_cast<int>(std::lround(value)); }

ChafaCanvasMode CanvasModeOf(GraphicsKind kind, ColourDepth depth) {
    if (kind != GraphicsKind::Symbols) return CHAFA_CANVAS_MODE_TRUECOLOR;
    switch (depth) {
        case ColourDepth::TrueColour:
            return CHAFA_CANVAS_MODE_TRUECOLOR;
        case ColourDepth::Indexed256:
            return CHAFA_CANVAS_MODE_INDEXED_240;  // the 16 the user may have redefined left out
        case ColourDepth::Ansi16:
        case ColourDepth::Ansi16Vga:
            return CHAFA_CANVAS_MODE_INDEXED_16;
    }
    return CHAFA_CANVAS_MODE_INDEXED_16;
}

// Pixel pictures are scaled here, nearest pixel, to exactly the size the
// canvas draws: the picture keeps its own colours and hard edges, as on the
// VGA, and a sixel image of few colours in long runs is the smaller for it.
void ScaleNearest(const Image& image, int width, int height, std::vector<std::uint8_t>& out) {
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source_row = image.rgba.data() + static_cast<std::size_t>(y * image.height / height) *
                                                                 static_cast<std::size_t>(image.width) * 4;
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            std::memcpy(row + static_cast<std::size_t>(x) * 4,
                        source_row + static_cast<std::size_t>(x * image.width / width) * 4, 4);
        }
    }
}

ChafaPixelMode PixelModeOf(GraphicsKind kind) {
    switch (kind) {
        case GraphicsKind::Sixel:
            return CHAFA_PIXEL_MODE_SIXELS;
        case GraphicsKind::Kitty:
            return CHAFA_PIXEL_MODE_KITTY;
        case GraphicsKind::Symbols:
            return CHAFA_PIXEL_MODE_SYMBOLS;
    }
    return CHAFA_PIXEL_MODE_SYMBOLS;
}

}  // namespace

PictureBox FitPicture(int columns, int rows, int cell_width_px, int cell_height_px, GraphicsKind kind) {
    PictureBox box;
    if (columns < 1 || rows < 1) return box;
    const double cell_width = std::max(cell_width_px, 1);
    const double cell_height = std::max(cell_height_px, 1);
    const int usable_rows = kind == GraphicsKind::Sixel && rows > 1 ? rows - 1 : rows;
    box.columns = columns;
    box.rows = Round(columns * cell_width * 3.0 / (4.0 * cell_height));
    if (box.rows > usable_rows) {
        box.rows = usable_rows;
        box.columns = std::min(columns, Round(usable_rows * cell_height * 4.0 / (3.0 * cell_width)));
    }
    box.columns = std::max(box.columns, 1);
    box.rows = std::max(box.rows, 1);
    box.left = (columns - box.columns) / 2;
    box.top = (usable_rows - box.rows) / 2;
    return box;
}

struct PictureRenderer::Chafa {
    // A canvas for each size drawn: the whole box, or a sixel picture's
    // strips (all of one height but perhaps the last).
    struct SizedCanvas {
        int columns = 0;
        int rows = 0;
        ChafaCanvasConfig* config = nullptr;
        ChafaCanvas* canvas = nullptr;
    };
    std::vector<SizedCanvas> canvases;
    ChafaSymbolMap* symbols = nullptr;
    ChafaTermInfo* info = nullptr;
    int cell_width_px = 0;
    int cell_height_px = 0;
    KittyWriter kitty;
    std::vector<std::uint8_t> scaled;

    ChafaCanvas* Canvas(GraphicsKind kind, ColourDepth depth, const PictureBox& wanted_box, int wanted_cell_width_px,
                        int wanted_cell_height_px);
    void Forget() {
        for (SizedCanvas& sized : canvases) {
            chafa_canvas_unref(sized.canvas);
            chafa_canvas_config_unref(sized.config);
        }
        canvases.clear();
    }

    ~Chafa() {
        Forget();
        if (symbols) chafa_symbol_map_unref(symbols);
        if (info) chafa_term_info_unref(info);
    }
};

// A canvas is made again only when the size or the cell size changes.
ChafaCanvas* PictureRenderer::Chafa::Canvas(GraphicsKind kind, ColourDepth depth, const PictureBox& wanted_box,
                                            int wanted_cell_width_px, int wanted_cell_height_px) {
    if (cell_width_px != wanted_cell_width_px || cell_height_px != wanted_cell_height_px || canvases.size() > 2) {
        Forget();
    }
    for (const SizedCanvas& sized : canvases) {
        if (sized.columns == wanted_box.columns && sized.rows == wanted_box.rows) return sized.canvas;
    }
    SizedCanvas sized;
    sized.columns = wanted_box.columns;
    sized.rows = wanted_box.rows;
    sized.config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(sized.config, wanted_box.columns, wanted_box.rows);
    chafa_canvas_config_set_cell_geometry(sized.config, wanted_cell_width_px, wanted_cell_height_px);
    chafa_canvas_config_set_pixel_mode(sized.config, PixelModeOf(kind));
    chafa_canvas_config_set_canvas_mode(sized.config, CanvasModeOf(kind, depth));
    chafa_canvas_config_set_dither_mode(sized.config, CHAFA_DITHER_MODE_NONE);
    // Block symbols are found as well with less searching, for less time.
    chafa_canvas_config_set_work_factor(sized.config, SymbolWorkFactor);
    chafa_canvas_config_set_symbol_map(sized.config, symbols);
    sized.canvas = chafa_canvas_new(sized.config);
    cell_width_px = wanted_cell_width_px;
    cell_height_px = wanted_cell_height_px;
    canvases.push_back(sized);
    return sized.canvas;
}

PictureRenderer::PictureRenderer(GraphicsKind kind, ColourDepth depth, GlyphSet glyphs)
    : kind_(kind), depth_(depth), chafa_(std::make_unique<Chafa>()) {
    chafa_->info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    // One thread: the screen writer is a thread of its own already, and
    // chafa's helpers would cost more processor time than they save.
    chafa_set_n_threads(1);
    chafa_->symbols = chafa_symbol_map_new();
    // Blanks and whole blocks, and where the font has them the half blocks
    // that every common monospace font has (the eighths and quadrants are
    // missing from Liberation Mono).
    chafa_symbol_map_add_by_tags(chafa_->symbols,
                                 static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE));
    if (glyphs != GlyphSet::LinuxConsole) {
        for (gunichar half : {0x2580u, 0x2584u, 0x258Cu, 0x2590u})
            chafa_symbol_map_add_by_range(chafa_->symbols, half, half);
    }
}

PictureRenderer::~PictureRenderer() = default;

void PictureRenderer::DrawSymbols(const Image& image, const PictureBox& box, CellGrid& grid) {
    ChafaCanvas* canvas = chafa_->Canvas(kind_, depth_, box, 8, 16);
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
            cell.glyph = glyph == 0 ? U' ' : static_cast<char32_t>(glyph);
            const auto colour = [this, indexed](gint raw) {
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

void PictureRenderer::DrawPixels(const Image& image, const PictureBox& box, int cell_width_px, int cell_height_px,
                                 std::string& out, Strips strips) {
    if (kind_ == GraphicsKind::Symbols) return;
    if (kind_ == GraphicsKind::Kitty) {
        chafa_->kitty.Draw(image, box, out);
        return;
    }
    const int width = box.columns * cell_width_px;
    ScaleNearest(image, width, box.rows * cell_height_px, chafa_->scaled);
    // Strips of whole sixel bands, each an image of its own, so that a slow
    // link can be asked between them (see terminal_screen.h).
    const int band_rows = 6 / std::gcd(6, std::max(cell_height_px, 1));
    const int strip_rows =
        strips == Strips::Yes ? (SixelStripRows + band_rows - 1) / band_rows * band_rows : std::max(box.rows, 1);
    for (int top = 0; top < box.rows; top += strip_rows) {
        PictureBox strip = box;
        strip.top = box.top + top;
        strip.rows = std::min(strip_rows, box.rows - top);
        ChafaCanvas* canvas = chafa_->Canvas(kind_, depth_, strip, cell_width_px, cell_height_px);
        const std::uint8_t* pixels = chafa_->scaled.data() + static_cast<std::size_t>(top) *
                                                                 static_cast<std::size_t>(cell_height_px) *
                                                                 static_cast<std::size_t>(width) * 4;
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels, width, strip.rows * cell_height_px,
                                     width * 4);
        char corner[32];
        std::snprintf(corner, sizeof corner, "\x1b[%d;%dH", strip.top + 1, strip.left + 1);
        out += corner;
        GString* bytes = chafa_canvas_print(canvas, chafa_->info);
        out.append(bytes->str, bytes->len);
        g_string_free(bytes, TRUE);
    }
}

std::string PictureRenderer::ClearPixels() {
    if (kind_ != GraphicsKind::Kitty) return {};
    chafa_->kitty.Forget();
    return "\x1b_Ga=d,d=A,q=2\x1b\\";
}

}  // namespace platform::terminal
