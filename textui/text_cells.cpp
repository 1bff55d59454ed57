// Text cells, frames and text output, written straight into the colour text page.

#include <cstring>

#include "platform/platform.h"
#include "textui/textui.h"

namespace textui {

namespace {

constexpr std::uint8_t CharBlank = 0x20;
constexpr std::uint8_t CharTopLeft = 0xDA;
constexpr std::uint8_t CharTopRight = 0xBF;
constexpr std::uint8_t CharBottomLeft = 0xC0;
constexpr std::uint8_t CharBottomRight = 0xD9;
constexpr std::uint8_t CharHorizontal = 0xC4;
constexpr std::uint8_t CharVertical = 0xB3;

constexpr int BytesPerRow = 160;
constexpr int DesktopCells = 80 * ScreenRows;  // 2240

// The two frame styles differ only in which edges are light and which dark.
struct FrameShades {
    std::uint8_t top_left;      // top edge, left edge and the left-hand corners
    std::uint8_t bottom_right;  // bottom edge, right edge and the right-hand corners
    std::uint8_t interior;
};
constexpr FrameShades SunkenShades = {AttrDarkGreyOnGrey, AttrWhiteOnGrey, AttrWhiteOnGrey};
constexpr FrameShades RaisedShades = {AttrWhiteOnGrey, AttrDarkGreyOnGrey, AttrDarkGreyOnGrey};

// Offsets wrap at 16 bits as they do in the segment; the page is only 32 KiB,
// and stores beyond it go nowhere, as they would on the card.
std::uint16_t CellOffset(int column, int row) {
    return static_cast<std::uint16_t>((row - 1) * BytesPerRow + (column - 1) * 2);
}

void PutCell(std::uint16_t offset, std::uint8_t character, std::uint8_t attribute) {
    if (offset + 1u >= platform::TextPageBytes) return;
    std::uint8_t* page = platform::TextPage();
    page[offset] = character;
    page[offset + 1] = attribute;
}

// count consecutive cells of one character, as PutText would write a line of them.
void PutRun(std::uint8_t character, int count, int column, int row, std::uint8_t attribute) {
    std::uint16_t offset = CellOffset(column, row);
    for (int i = 0; i < count; ++i, offset = static_cast<std::uint16_t>(offset + 2)) {
        PutCell(offset, character, attribute);
    }
}

void DrawFrame(int x, int y, int w, int h, const FrameShades& shades) {
    const int last_column = x + w - 1;
    const int last_row = y + h - 1;
    for (int r = y + 1; r <= y + h - 2; ++r) {
        PutRun(CharBlank, w, x, r, shades.interior);
        PutCell(CellOffset(x, r), CharVertical, shades.top_left);
        PutCell(CellOffset(last_column, r), CharVertical, shades.bottom_right);
    }
    // The edge line: a blank, the horizontal strokes, a blank; the corners follow.
    const auto edge_line = [&](int row, std::uint8_t attribute) {
        PutCell(CellOffset(x, row), CharBlank, attribute);
        PutRun(CharHorizontal, w - 2, x + 1, row, attribute);
        PutCell(CellOffset(last_column, row), CharBlank, attribute);
    };
    edge_line(y, shades.top_left);
    edge_line(last_row, shades.bottom_right);
    PutCell(CellOffset(last_column, last_row), CharBottomRight, shades.bottom_right);
    PutCell(CellOffset(last_column, y), CharTopRight, shades.bottom_right);
    PutCell(CellOffset(x, last_row), CharBottomLeft, shades.top_left);
    PutCell(CellOffset(x, y), CharTopLeft, shades.top_left);
}

}  // namespace

void PutText(const char* text, int column, int row, std::uint8_t attribute) {
    std::uint16_t offset = CellOffset(column, row);
    for (const char* at = text; *at != '\0'; ++at, offset = static_cast<std::uint16_t>(offset + 2)) {
        PutCell(offset, static_cast<std::uint8_t>(*at), attribute);
    }
}

void DrawSunkenBox(int column, int row, int width, int height) { DrawFrame(column, row, width, height, SunkenShades); }

void DrawRaisedBox(int column, int row, int width, int height) { DrawFrame(column, row, width, height, RaisedShades); }

void PutCentred(int row, const char* text, std::uint8_t attribute) {
    const int length = static_cast<int>(std::strlen(text));
    PutText(text, 40 - length / 2, row, attribute);
}

void DrawTitleBar(const char* text) {
    DrawRaisedBox(2, 1, 78, 3);
    PutCentred(2, text, AttrBlackOnGrey);
}

void DrawDesktop() {
    platform::ConsoleSetAttribute(AttrGreyOnGrey);
    for (std::uint16_t cell = 0; cell < DesktopCells; ++cell) {
        PokeByte(platform::SegmentText, static_cast<std::uint16_t>(cell * 2), CharBlank);
        PokeByte(platform::SegmentText, static_cast<std::uint16_t>(cell * 2 + 1), AttrGreyOnGrey);
    }
    DrawSunkenBox(2, 4, 78, 25);
    DrawRaisedBox(4, 5, 74, 23);
}

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    platform::PokeByte(segment, offset, value);
}

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) { return platform::PeekByte(segment, offset); }

}  // namespace textui
