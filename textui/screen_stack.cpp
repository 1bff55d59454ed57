// The stack of saved text screens, and the fatal end of its misuse.

#include <array>

#include "platform/platform.h"
#include "textui/textui.h"

namespace textui {

namespace {

// Five slots of 28 rows; slot K is filled by the push made at depth K, so
// slot 0 is never used and four screens can be saved.
constexpr std::int16_t ScreenSlots = 5;
constexpr std::uint16_t ScreenSlotBytes = 4480;

struct ScreenStackStorage {
    std::array<std::uint8_t, ScreenSlots * ScreenSlotBytes> slots{};
    std::int16_t ScreenDepth = 1;
};

ScreenStackStorage ScreenStack;

std::size_t SlotStart(std::int16_t slot) { return static_cast<std::size_t>(slot) * ScreenSlotBytes; }

}  // namespace

void PushScreen() {
    if (ScreenStack.ScreenDepth == ScreenSlots) ScreenFatal("Too many screens pushed");
    const std::size_t start = SlotStart(ScreenStack.ScreenDepth);
    for (std::uint16_t i = 0; i < ScreenSlotBytes; ++i) {
        ScreenStack.slots[start + i] = PeekByte(platform::SegmentText, i);
    }
    ++ScreenStack.ScreenDepth;
}

void PopScreen() {
    if (ScreenStack.ScreenDepth == 1) ScreenFatal("Not enough screens pushed for pop");
    const std::size_t start = SlotStart(static_cast<std::int16_t>(ScreenStack.ScreenDepth - 1));
    for (std::uint16_t i = 0; i < ScreenSlotBytes; ++i) {
        PokeByte(platform::SegmentText, i, ScreenStack.slots[start + i]);
    }
    --ScreenStack.ScreenDepth;
}

std::int16_t ScreenDepth() { return ScreenStack.ScreenDepth; }

void ResetProgramState() { ScreenStack = {}; }

void ScreenFatal(const char* message) {
    // The console counts the 28-row screen as a mode of its own, so this
    // brings back 25 rows and the standard font.
    platform::ConsoleTextMode3();
    platform::ConsoleSetAttribute(0x0F);
    platform::ConsoleClear();
    platform::ConsolePrint("SCREEN CRITICAL ERROR: %s\r\n", message);
    platform::ConsoleReadKey();
    platform::Exit(1);
}

}  // namespace textui
