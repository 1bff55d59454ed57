#include "platform/pc/vga_card.h"

#include <algorithm>
#include <cstring>

#include "platform/shared/crc32.h"
#include "platform/shared/standard_font.h"
#include "platform/shared/vga_tables.h"

namespace platform {

namespace {
// Lets the mode be set where there is no trace to write to, as in the constructor.
struct NoTrace final : TraceSink {
    void TraceV(const char*, const char*, va_list) override {}
};
}  // namespace

// A mode set loads the font and clears the page as the BIOS does, yet each
// as one move of a block made once: the chunk report sets a mode twice for
// every chunk it shows.
void VgaCard::LoadStandardFont() {
    static const std::array<std::uint8_t, 256 * 32> font = [] {
        std::array<std::uint8_t, 256 * 32> glyphs{};
        for (std::size_t code = 0; code < 256; ++code) {
            std::memcpy(glyphs.data() + code * 32, StandardFont8x16 + code * 16, 16);
        }
        return glyphs;
    }();
    font_ = font;
}

void VgaCard::FillTextPage() {
    static const std::array<std::uint8_t, TextPageBytes> blank = [] {
        std::array<std::uint8_t, TextPageBytes> page{};
        for (std::size_t at = 0; at < page.size(); at += 2) {
            page[at] = ' ';
            page[at + 1] = 0x07;
        }
        return page;
    }();
    text_page_ = blank;
}

void VgaCard::SetVideoMode(std::uint8_t mode) {
    NoTrace none;
    SetVideoMode(mode, none);
}

void VgaCard::SetVideoMode(std::uint8_t mode, TraceSink& trace) {
    const std::uint8_t number = mode & 0x7F;
    if (number != ModeText80x25 && number != ModeGraphics320x200) return;  // no other mode on this card
    mode_ = number;
    const bool clear = (mode & 0x80) == 0;
    dac_ = DefaultPalette();
    dac_index_ = 0;
    dac_component_ = 0;
    if (number == ModeGraphics320x200) {
        if (clear) display_memory_.fill(0);
    } else {
        rows_ = 25;
        char_height_ = 16;
        LoadStandardFont();
        if (clear) FillTextPage();
        cursor_column_ = 0;
        cursor_row_ = 0;
        cursor_start_ = 0x06;
        cursor_end_ = 0x07;
    }
    trace.Trace("mode", "%02X", number);
}

void VgaCard::LoadUserFont(const std::uint8_t* glyphs, std::uint16_t count, std::uint16_t first,
                           std::uint8_t bytes_per_glyph, std::uint8_t block, TraceSink& trace) {
    // A glyph must fit its 32-byte slot, and a height of 0 would divide by zero below.
    if (block != 0 || bytes_per_glyph == 0 || bytes_per_glyph > 32 || mode_ == ModeGraphics320x200) return;
    // The sum is taken in 32 bits and cannot wrap; glyphs that would fall past code 255 are
    // dropped.
    for (std::uint32_t i = 0; i < count && first + i < 256; ++i) {
        std::uint8_t* glyph = font_.data() + (first + i) * 32;
        std::memcpy(glyph, glyphs + i * bytes_per_glyph, bytes_per_glyph);
    }
    char_height_ = bytes_per_glyph;
    // The screen has 400 lines: height 16 gives 25 rows, 14 gives 28 and 8 gives 50. Smaller fonts
    // stay at 50 rows.
    rows_ = std::min(400 / bytes_per_glyph, 50);
    trace.Trace("font", "%u %u", count, bytes_per_glyph);
}

void VgaCard::WriteDacData(const std::uint8_t* data, std::size_t count) {
    // The write index and the component are one place in the table of 768
    // bytes: each byte moves it on by one, and the blue of colour 255 is
    // followed by the red of colour 0. So a string goes in pieces up to the
    // table's end, each one plain masked copy.
    std::size_t at = static_cast<std::size_t>(dac_index_) * 3 + static_cast<std::size_t>(dac_component_);
    // Whole rounds of the table that the last 768 bytes write over again.
    if (count > 2 * dac_.size()) {
        const std::size_t over = (count - dac_.size()) / dac_.size() * dac_.size();
        data += over;
        count -= over;
    }
    while (count > 0) {
        const std::size_t piece = std::min(count, dac_.size() - at);
        std::uint8_t* to = dac_.data() + at;
        std::size_t i = 0;
        // Eight bytes at a time: the compiler need not find the vectors.
        for (; i + 8 <= piece; i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, data + i, 8);
            eight &= 0x3F3F3F3F3F3F3F3Full;
            std::memcpy(to + i, &eight, 8);
        }
        for (; i < piece; ++i) to[i] = data[i] & 0x3F;
        data += piece;
        count -= piece;
        at = (at + piece) % dac_.size();
    }
    dac_index_ = static_cast<std::uint8_t>(at / 3);
    dac_component_ = static_cast<int>(at % 3);
}

std::uint8_t VgaCard::ReadInputStatus(std::int64_t now_ns) {
    if (InRetrace(now_ns) || retrace_latched_) {
        // Cleared in a real retrace too, so that a latched one is not reported again after it.
        retrace_latched_ = false;
        return 0x08;
    }
    return 0x00;
}

std::int64_t VgaCard::NextRetraceEdgeNs(std::int64_t now_ns) {
    const std::int64_t phase = now_ns % RetracePeriodNs;
    const std::int64_t frame_start = now_ns - phase;
    // The result lies strictly after now: exactly at the end of a retrace the next edge is the
    // start of the next frame.
    return phase < RetraceActiveNs ? frame_start + RetraceActiveNs : frame_start + RetracePeriodNs;
}

VideoState VgaCard::State() const {
    VideoState video;
    video.mode = mode_;
    video.rows = rows_;
    video.char_height = char_height_;
    // The pointers lead into the card itself, so they show later changes and must not outlive it;
    // the plain numbers are copies.
    video.text_page = text_page_.data();
    video.display_memory = display_memory_.data();
    video.font = font_.data();
    video.dac = dac_.data();
    video.cursor_column = cursor_column_;
    video.cursor_row = cursor_row_;
    video.cursor_start = cursor_start_;
    video.cursor_end = cursor_end_;
    return video;
}

std::uint32_t VgaCard::ShownCrc() const {
    std::uint32_t crc = 0;
    if (mode_ == ModeGraphics320x200) {
        // 320 x 200 pixels of one byte each; display memory beyond them does not count.
        crc = Crc32(crc, display_memory_.data(), 64000);
        crc = Crc32(crc, dac_.data(), dac_.size());
    } else {
        // A row is 80 cells of character and attribute, 160 bytes, so only the rows in use are
        // counted.
        crc = Crc32(crc, text_page_.data(), static_cast<std::size_t>(rows_) * 160);
        crc = Crc32(crc, font_.data(), font_.size());
        const std::uint8_t cursor[4] = {static_cast<std::uint8_t>(cursor_column_),
                                        static_cast<std::uint8_t>(cursor_row_), cursor_start_, cursor_end_};
        crc = Crc32(crc, cursor, sizeof cursor);
    }
    return crc ^ mode_;
}

}  // namespace platform
