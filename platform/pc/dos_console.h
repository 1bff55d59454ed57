#pragma once
// The console as DOS and the program's runtime library give it: text
// output at the cursor in the current attribute (teletype: CR, LF and BS
// move the cursor, BEL is silent, the last row scrolls), DOS 07h's read of
// an extended key as 0 and then its scan code, and the exit handlers the
// runtime runs at the end, last registered first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc/vga_card.h"

namespace platform {

class DosConsole {
public:
    void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
    // Blanks the rows in the attribute; cursor home.
    void Clear(VgaCard& vga) const;
    // 1-based; outside the screen it does nothing.
    void GotoXY(VgaCard& vga, int column, int row) const;
    void Write(VgaCard& vga, const char* text, std::size_t length) const;

    // DOS 07h: the character of a BIOS key; an extended key (character 0)
    // gives 0 now and keeps its scan code for the next call.
    std::uint8_t SplitKey(std::uint16_t key);
    bool HoldsScanCode() const { return held_scan_.has_value(); }
    std::uint8_t TakeScanCode();

    // A handler registered again keeps its first place.
    void RegisterExitHandler(void (*handler)());
    // The next handler to run at exit (the last registered), or null.
    using ExitHandler = void (*)();
    ExitHandler TakeExitHandler();

private:
    void ScrollUp(VgaCard& vga) const;

    std::uint8_t attribute_ = 0x07;
    std::optional<std::uint8_t> held_scan_;
    std::vector<ExitHandler> exit_handlers_;
};

}  // namespace platform
