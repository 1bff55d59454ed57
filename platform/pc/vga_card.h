#pragma once
// The VGA card and its BIOS: text mode 3 (80x25, or more rows with a
// shorter font) and mode 13h (320x200, 256 colours), the text page at
// B800:0 and display memory at A000:0, the 8x16 font, the DAC's 256
// colours, the cursor, and the retrace of its 70 Hz frame.
//
// Port 3C8h, DAC write index (write): the colour the next data byte goes
//   to; the component counter starts again at red.
// Port 3C9h, DAC data (write): red, green, blue in turn; after blue the
//   index moves on (255 wraps to 0).
//   bits 7-6  ignored
//   bits 5-0  intensity
// Port 3DAh, input status 1 (read):
//   bit  3    vertical retrace; a retrace the program waited for and a host
//             overslept still reads as begun, once (the latch)
//   others    0

#include <array>
#include <cstdint>

#include "platform/pc/device_link.h"
#include "platform/pc_constants.h"
#include "platform/port/video_state.h"

namespace platform {

class VgaCard {
public:
    VgaCard() { SetVideoMode(ModeText80x25); }

    // INT 10h AH=00h; bit 7 of the mode keeps the memory as it is.
    void SetVideoMode(std::uint8_t mode);
    void SetVideoMode(std::uint8_t mode, TraceSink& trace);
    // INT 10h AX=1110h (see platform.h).
    void LoadUserFont(const std::uint8_t* glyphs, std::uint16_t count, std::uint16_t first,
                      std::uint8_t bytes_per_glyph, std::uint8_t block, TraceSink& trace);
    // INT 10h AH=01h.
    void SetCursorType(std::uint8_t start_line, std::uint8_t end_line) {
        cursor_start_ = start_line;
        cursor_end_ = end_line;
    }

    void WriteDacIndex(std::uint8_t value) {
        dac_index_ = value;
        dac_component_ = 0;
    }
    void WriteDacData(const std::uint8_t* data, std::size_t count);
    std::uint8_t ReadInputStatus(std::int64_t now_ns);

    // A host overslept the retrace starting at the deadline it was given.
    void LatchRetrace() { retrace_latched_ = true; }
    void ClearRetraceLatch() { retrace_latched_ = false; }
    static bool InRetrace(std::int64_t now_ns) { return now_ns % RetracePeriodNs < RetraceActiveNs; }
    // The next start or end of a retrace after now.
    static std::int64_t NextRetraceEdgeNs(std::int64_t now_ns);

    VideoState State() const;
    // A checksum of everything the current mode shows.
    std::uint32_t ShownCrc() const;

    std::uint8_t Mode() const { return mode_; }
    int Rows() const { return rows_; }
    std::uint8_t* TextPage() { return text_page_.data(); }
    std::uint8_t* DisplayMemory() { return display_memory_.data(); }
    const std::array<std::uint8_t, 768>& Dac() const { return dac_; }
    // The text cursor, 0-based; the console library moves it.
    int& CursorColumn() { return cursor_column_; }
    int& CursorRow() { return cursor_row_; }

private:
    void LoadStandardFont();
    void FillTextPage();

    std::array<std::uint8_t, TextPageBytes> text_page_{};
    std::array<std::uint8_t, DisplayMemoryBytes> display_memory_{};
    std::array<std::uint8_t, 256 * 32> font_{};
    std::array<std::uint8_t, 768> dac_{};
    std::uint8_t mode_ = ModeText80x25;
    int rows_ = 25;
    int char_height_ = 16;
    int cursor_column_ = 0;
    int cursor_row_ = 0;
    std::uint8_t cursor_start_ = 0x06;
    std::uint8_t cursor_end_ = 0x07;
    std::uint8_t dac_index_ = 0;
    int dac_component_ = 0;
    bool retrace_latched_ = false;
};

}  // namespace platform
