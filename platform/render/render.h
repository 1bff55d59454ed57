#pragma once
// Video state to pixels, once, for every host that needs pixels: the window,
// the terminal's graphics and the PNG snapshots. What a host shows before it
// scales is exactly what Render gives, so a snapshot and a window agree.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port/video_state.h"

namespace platform {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
};

struct RenderPhase {
    bool cursor_on = true;  // the cursor's blink phase
    bool blink_on = true;   // the phase of attribute bit 7

    bool operator==(const RenderPhase&) const = default;
};

// The VGA's blink counters run off the vertical retrace: the cursor is on
// for 8 frames and off for 8, characters with attribute bit 7 for 16 and 16.
constexpr int CursorBlinkFrames = 8;
constexpr int AttributeBlinkFrames = 16;
RenderPhase BlinkPhaseAt(std::int64_t retrace_frame);

// The phase reduced to what the picture shows: a part of it that makes no
// difference (no cursor on the screen, no blinking character) reads as on,
// so two phases that draw alike compare equal.
RenderPhase VisiblePhase(const VideoState& video, RenderPhase phase);

// Text modes give 720x400 (9-dot cells; codes C0h to DFh repeat their eighth
// column in the ninth); mode 13h gives 320x200, one pixel a byte.
void Render(const VideoState& video, Image& image, RenderPhase phase = {});

// What a host showed last, one piece for the window, the page and the
// terminal: a copy of the screen as it was presented (its text page and
// font, or its display memory and DAC), so that a redraw, a blink or a
// screenshot shows what the machine showed and not what the program is
// halfway through writing since; which of its lines changed from the screen
// presented before; and its blink: whether the picture shows one, the phase
// it was drawn in, and when the next change is due.
class ShownScreen {
public:
    // Copies the screen; the phase to draw it in is Phase().
    void Present(const VideoState& video, std::int64_t now_ns);
    // The copy, valid until the next Present.
    const VideoState& Video() const { return video_; }
    bool Empty() const { return !presented_; }
    // A line of the picture's memory that differs from the screen presented
    // before: a text row (0 to rows - 1), or a line of mode 13h (0 to 199).
    // Every line, after a change of mode, size, font or palette.
    bool LineChanged(int line) const;
    RenderPhase Phase() const { return phase_; }
    bool BlinkMatters() const { return blink_matters_; }
    // The deadline of a wait, brought forward to the next edge of the blink
    // where the picture shows one.
    std::int64_t WakeBy(std::int64_t deadline_ns, std::int64_t now_ns) const;
    // True when the blink's phase now draws differently from the one shown;
    // it is then taken as shown.
    bool BlinkChanged(std::int64_t now_ns);

private:
    std::array<std::uint8_t, TextPageBytes> text_page_{};
    std::array<std::uint8_t, 256 * 32> font_{};
    std::array<std::uint8_t, 64000> pixels_{};
    std::array<std::uint8_t, 768> dac_{};
    std::array<bool, 200> changed_{};
    VideoState video_;
    bool presented_ = false;
    bool blink_matters_ = false;
    RenderPhase phase_;
};

// The shape of one pixel as a display shows it, wide to tall; 0:0 says nothing.
struct PixelAspect {
    std::uint32_t wide = 0;
    std::uint32_t tall = 0;
};
// A 4:3 display shows 320x200 with pixels 5:6, 720x400 with pixels 20:27.
PixelAspect DisplayAspectOf(int width, int height);

// An RGBA image as the bytes of an RGB PNG (with the pixel shape, when
// given, in pHYs); false when libpng fails.
bool EncodePng(const Image& image, std::vector<std::uint8_t>& out, PixelAspect aspect = {});
// Writes an RGBA image as an RGB PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const Image& image);

}  // namespace platform
