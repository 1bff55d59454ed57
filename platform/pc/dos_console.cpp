/*
 * Puts text straight into the card's text page as pairs of character and attribute bytes, 80 cells
 * to a row. The cursor lives in the VgaCard handed to each call; the console itself holds just the
 * attribute, a scan code waiting to be read and the stack of exit handlers. Key splitting and exit
 * handlers work without the screen.
 */
#include "platform/pc/dos_console.h"

#include <algorithm>
#include <cstring>

namespace platform {

void DosConsole::Clear(VgaCard& vga) const {
    std::uint8_t* page = vga.TextPage();
    for (int cell = 0; cell < vga.Rows() * 80; ++cell) {
        page[static_cast<std::size_t>(cell) * 2] = ' ';
        page[static_cast<std::size_t>(cell) * 2 + 1] = attribute_;
    }
    vga.CursorColumn() = 0;
    vga.CursorRow() = 0;
}

void DosConsole::GotoXY(VgaCard& vga, int column, int row) const {
    if (column < 1 || column > 80 || row < 1 || row > vga.Rows()) return;
    vga.CursorColumn() = column - 1;
    vga.CursorRow() = row - 1;
}

void DosConsole::ScrollUp(VgaCard& vga) const {
    std::uint8_t* page = vga.TextPage();
    const int rows = vga.Rows();
    // The two areas overlap, so memmove is needed. With 25 rows, 24 * 160 = 3840 bytes move up and
    // the last row, from cell 1920 on, is blanked below.
    std::memmove(page, page + 160, static_cast<std::size_t>(rows - 1) * 160);
    for (int column = 0; column < 80; ++column) {
        const std::size_t at = static_cast<std::size_t>((rows - 1) * 80 + column) * 2;
        page[at] = ' ';
        page[at + 1] = attribute_;
    }
}

void DosConsole::Write(VgaCard& vga, const char* text, std::size_t length) const {
    std::uint8_t* page = vga.TextPage();
    // References into the card: each step moves the real cursor, and the next call goes on from
    // there.
    int& column = vga.CursorColumn();
    int& row = vga.CursorRow();
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        switch (c) {
            case '\r':
                column = 0;
                break;
            case '\n':
                ++row;
                break;
            case '\a':
                break;
            case '\b':
                if (column > 0) --column;
                break;
            default: {
                const std::size_t at = static_cast<std::size_t>(row * 80 + column) * 2;
                page[at] = c;
                page[at + 1] = attribute_;
                if (++column == 80) {
                    column = 0;
                    ++row;
                }
            }
        }
        // Checked after each character, so the row is back on the screen before the next cell is
        // stored. A character in column 79 of the last row scrolls at once.
        if (row >= vga.Rows()) {
            ScrollUp(vga);
            row = vga.Rows() - 1;
        }
    }
}

std::uint8_t DosConsole::SplitKey(std::uint16_t key) {
    const auto character = static_cast<std::uint8_t>(key & 0xFF);
    // Key 4800h returns 0 and holds 48h; key 011Bh returns 1Bh and leaves what is held alone.
    if (character == 0) held_scan_ = static_cast<std::uint8_t>(key >> 8);
    return character;
}

std::uint8_t DosConsole::TakeScanCode() {
    const std::uint8_t scan = held_scan_.value_or(0);
    held_scan_.reset();
    return scan;
}

// Every playback makes sure its clock is stopped at exit: registered again,
// a handler keeps its place, or the list would grow with every playback.
void DosConsole::RegisterExitHandler(ExitHandler handler) {
    if (std::find(exit_handlers_.begin(), exit_handlers_.end(), handler) != exit_handlers_.end()) return;
    exit_handlers_.push_back(handler);
}

DosConsole::ExitHandler DosConsole::TakeExitHandler() {
    if (exit_handlers_.empty()) return nullptr;
    const ExitHandler handler = exit_handlers_.back();
    exit_handlers_.pop_back();
    return handler;
}

}  // namespace platform
