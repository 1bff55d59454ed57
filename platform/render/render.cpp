/*
 * Turns video state into RGBA pixels, and keeps a private copy of the screen presented last so
 * that it can be drawn again later. Both drawing paths size the image first and then write all of
 * its pixels. Blink is worked out apart from drawing: a retrace frame number gives a raw phase,
 * VisiblePhase drops the parts the picture does not show, and ShownScreen compares the results to
 * tell whether a redraw is due. Present has to run before the copy, the changed lines or the blink
 * answers mean anything.
 */
#include "platform/render/render.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/shared/vga_tables.h"

namespace platform {

namespace {

// A colour as the four bytes of one RGBA pixel, so a pixel is one store.
std::uint32_t PixelOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Filling bytes and copying them keeps red first in memory on a machine of either byte order;
    // shifting into an integer would not.
    const std::uint8_t bytes[4] = {red, green, blue, 255};
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}

// An image used again at the same size keeps its old pixels here, so whoever calls this must write
// them all.
void Prepare(Image& image, int width, int height) {
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
}

// Scan lines from first on that no row reaches show black.
void FillBlack(Image& image, int first_line) {
    const std::uint32_t black = PixelOf(0, 0, 0);
    for (std::size_t at = static_cast<std::size_t>(first_line) * image.width * 4; at < image.rgba.size(); at += 4) {
        std::memcpy(image.rgba.data() + at, &black, 4);
    }
}

// The palette is converted once, so each of the 64000 pixels costs one lookup. Both the DAC and
// the display memory must be present.
void RenderGraphics(const VideoState& video, Image& image) {
    Prepare(image, 320, 200);
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = PixelOf(DacToEightBit(video.dac[i * 3]), DacToEightBit(video.dac[i * 3 + 1]),
                             DacToEightBit(video.dac[i * 3 + 2]));
    }
    std::uint8_t* out = image.rgba.data();
    for (int at = 0; at < 64000; ++at, out += 4) std::memcpy(out, &colours[video.display_memory[at]], 4);
}

// The BIOS scales a cursor given for 8-line cells to the cell it has.
void CursorLines(const VideoState& video, int& first, int& last) {
    first = video.cursor_start & 0x1F;
    last = video.cursor_end & 0x1F;
    if (video.char_height > 8 && first < 8 && last < 8) {
        first = first * video.char_height / 8;
        last = (last + 1) * video.char_height / 8 - 1;
    }
}

// Uses the same scaled lines and the same 400-line limit as RenderText, so a cursor counts as on
// the screen just when it would be drawn. A start below the end line draws nothing and counts as
// hidden.
bool CursorOnScreen(const VideoState& video) {
    int first = 0;
    int last = 0;
    CursorLines(video, first, last);
    return !video.CursorHidden() && first <= last && first < video.char_height && video.cursor_row >= 0 &&
           video.cursor_row < video.rows && (video.cursor_row + 1) * video.char_height <= 400 &&
           video.cursor_column >= 0 && video.cursor_column < 80;
}

void RenderText(const VideoState& video, Image& image, RenderPhase phase) {
    Prepare(image, 720, 400);
    std::uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = PixelOf(DacToEightBit(TextPalette[i][0]), DacToEightBit(TextPalette[i][1]),
                             DacToEightBit(TextPalette[i][2]));
    }
    const int height = video.char_height;
    int cursor_first = 0;
    int cursor_last = 0;
    CursorLines(video, cursor_first, cursor_last);
    const bool cursor_shown = phase.cursor_on && CursorOnScreen(video);
    const std::size_t stride = 720 * 4;
    int row = 0;
    // A row is drawn only if it fits whole. With 14-line cells, row 27 ends at 392 and row 28
    // would end at 406, so 28 rows at most are drawn and 8 lines are left to FillBlack.
    for (; row < video.rows && (row + 1) * height <= 400; ++row) {
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t code = video.text_page[(row * 80 + column) * 2];
            const std::uint8_t attribute = video.text_page[(row * 80 + column) * 2 + 1];
            const bool blinking = (attribute & 0x80) != 0;
            // Bit 7 means blinking, which leaves three bits for the background. In the off phase
            // the foreground becomes the background colour, which hides the glyph and also a
            // cursor standing on that cell.
            const std::uint32_t background = colours[(attribute >> 4) & 0x07];
            const std::uint32_t foreground = (blinking && !phase.blink_on) ? background : colours[attribute & 0x0F];
            // Glyphs lie 32 bytes apart whatever the cell's height; only the first height bytes
            // are used.
            const std::uint8_t* glyph = video.font + code * 32;
            const bool line_graphics = code >= 0xC0 && code <= 0xDF;
            const bool cursor_here = cursor_shown && row == video.cursor_row && column == video.cursor_column;
            std::uint8_t* cell = image.rgba.data() + static_cast<std::size_t>(row) * height * stride +
                                 static_cast<std::size_t>(column) * 9 * 4;
            for (int line = 0; line < height; ++line, cell += stride) {
                const bool cursor_line = cursor_here && line >= cursor_first && line <= cursor_last;
                // Nine dots: the glyph's eight, and a ninth that repeats the
                // eighth for the line-drawing codes and is background elsewhere.
                unsigned bits = static_cast<unsigned>(glyph[line]) << 1;
                // After the shift the eighth dot is bit 1 and the ninth is bit 0: a glyph line of
                // 01h becomes 002h and then 003h.
                if (line_graphics) bits |= bits >> 1 & 1;
                // Set after the ninth dot is decided, so the cursor covers the full width of the
                // cell.
                if (cursor_line) bits = 0x1FF;
                for (int dot = 0; dot < 9; ++dot) {
                    const std::uint32_t pixel = (bits & (0x100u >> dot)) ? foreground : background;
                    std::memcpy(cell + dot * 4, &pixel, 4);
                }
            }
        }
    }
    // The loop leaves row at the count of rows drawn, which makes this the first line not yet
    // written.
    FillBlack(image, row * height);
}

}  // namespace

PixelAspect DisplayAspectOf(int width, int height) {
    // width * wide : height * tall = 4 : 3, in the smallest whole numbers.
    std::uint32_t wide = static_cast<std::uint32_t>(height) * 4;
    std::uint32_t tall = static_cast<std::uint32_t>(width) * 3;
    // A size of zero gives 0:0, which the PNG writers take as no shape to record; it also keeps
    // the divisor below from being zero.
    if (wide == 0 || tall == 0) return {};
    // Euclid's algorithm leaves the greatest common divisor in a. For 320x200, 800 and 960 give
    // 160, hence 5:6.
    std::uint32_t a = wide;
    std::uint32_t b = tall;
    while (b != 0) a = std::exchange(b, a % b);
    return {wide / a, tall / a};
}

// Both phases begin on at frame 0: at frame 8 the cursor goes off, at frame 16 it is on again and
// the characters go off. Every edge of the characters is thus an edge of the cursor too, which
// WakeBy relies on.
RenderPhase BlinkPhaseAt(std::int64_t retrace_frame) {
    RenderPhase phase;
    phase.cursor_on = (retrace_frame / CursorBlinkFrames) % 2 == 0;
    phase.blink_on = (retrace_frame / AttributeBlinkFrames) % 2 == 0;
    return phase;
}

RenderPhase VisiblePhase(const VideoState& video, RenderPhase phase) {
    if (video.Graphics()) return {};
    if (!CursorOnScreen(video)) phase.cursor_on = true;
    // The page is searched only when the characters are in their off phase, and only over the rows
    // RenderText would draw.
    if (!phase.blink_on) {
        bool blinking = false;
        for (int row = 0; row < video.rows && (row + 1) * video.char_height <= 400 && !blinking; ++row) {
            for (int column = 0; column < 80; ++column) {
                if (video.text_page[(row * 80 + column) * 2 + 1] & 0x80) {
                    blinking = true;
                    break;
                }
            }
        }
        if (!blinking) phase.blink_on = true;
    }
    return phase;
}

void Render(const VideoState& video, Image& image, RenderPhase phase) {
    if (video.Graphics()) {
        RenderGraphics(video, image);
    } else {
        RenderText(video, image, phase);
    }
}

void ShownScreen::Present(const VideoState& video, std::int64_t now_ns) {
    const bool graphics = video.Graphics();
    // Must be worked out before video_ is overwritten below, since it compares against the screen
    // presented before.
    bool all = !presented_ || video.mode != video_.mode || video.rows != video_.rows ||
               video.char_height != video_.char_height;
    if (graphics) {
        if (video.dac != nullptr && std::memcmp(dac_.data(), video.dac, dac_.size()) != 0) {
            std::memcpy(dac_.data(), video.dac, dac_.size());
            all = true;
        }
        // Each line is compared with the copy and copied only if it differs. A missing source
        // leaves the copy as it was.
        for (std::size_t line = 0; line < 200; ++line) {
            const std::uint8_t* from = video.display_memory != nullptr ? video.display_memory + line * 320 : nullptr;
            const bool differs = from != nullptr && std::memcmp(pixels_.data() + line * 320, from, 320) != 0;
            if (differs) std::memcpy(pixels_.data() + line * 320, from, 320);
            changed_[line] = all || differs;
        }
    } else {
        if (video.font != nullptr && std::memcmp(font_.data(), video.font, font_.size()) != 0) {
            std::memcpy(font_.data(), video.font, font_.size());
            all = true;
        }
        // Keeps the rows read within the text page, whatever count the state gives.
        const int rows = std::clamp(video.rows, 0, static_cast<int>(TextPageBytes / 160));
        // Runs over all the flags, not just the rows shown, so that none left by a mode 13h screen
        // stays set.
        for (std::size_t row = 0; row < changed_.size(); ++row) {
            const bool shown = static_cast<int>(row) < rows;
            const std::uint8_t* from = shown && video.text_page != nullptr ? video.text_page + row * 160 : nullptr;
            const bool differs = from != nullptr && std::memcmp(text_page_.data() + row * 160, from, 160) != 0;
            if (differs) std::memcpy(text_page_.data() + row * 160, from, 160);
            changed_[row] = shown && (all || differs);
        }
    }
    video_ = video;
    // The assignment brought the caller's pointers along; they are turned to the copies, which the
    // program cannot change while a redraw reads them.
    video_.text_page = text_page_.data();
    video_.font = font_.data();
    video_.display_memory = pixels_.data();
    video_.dac = dac_.data();
    presented_ = true;
    // Asks with both phases off: whatever stays off is something the picture shows blinking. This
    // reads the copy, so it follows the pointers being set.
    blink_matters_ = !graphics && VisiblePhase(video_, {false, false}) != RenderPhase{};
    phase_ = VisiblePhase(video_, BlinkPhaseAt(now_ns / RetracePeriodNs));
}

bool ShownScreen::LineChanged(int line) const {
    return line >= 0 && line < static_cast<int>(changed_.size()) && changed_[static_cast<std::size_t>(line)];
}

// In frame 21 the next edge is frame (21 / 8 + 1) * 8 = 24. If only characters blink, some wakes
// find nothing to redraw, and BlinkChanged then returns false.
std::int64_t ShownScreen::WakeBy(std::int64_t deadline_ns, std::int64_t now_ns) const {
    if (!blink_matters_) return deadline_ns;
    const std::int64_t frame = now_ns / RetracePeriodNs;
    return std::min(deadline_ns, (frame / CursorBlinkFrames + 1) * CursorBlinkFrames * RetracePeriodNs);
}

bool ShownScreen::BlinkChanged(std::int64_t now_ns) {
    if (!blink_matters_) return false;
    const RenderPhase phase = VisiblePhase(video_, BlinkPhaseAt(now_ns / RetracePeriodNs));
    if (phase == phase_) return false;
    // Storing the phase makes a second call in the same phase return false, so the caller should
    // redraw on the first true.
    phase_ = phase;
    return true;
}

}  // namespace platform
