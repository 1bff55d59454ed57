#pragma once
// The PC's fixed values that the face's calls take and give: file handles,
// directory entries and their attributes, interrupt vectors and registers,
// critical-error answers, video modes, memory windows and I/O ports. Part
// of the face (platform.h includes it); the devices and the hosts include
// this alone, so that they need not rebuild when a call of the face changes.

#include <cstddef>
#include <cstdint>

namespace platform {

// ---------------------------------------------------------------------------
// Files and directory search (DOS 3Dh to 3Fh, 4Eh, 4Fh)

using FileHandle = std::uint16_t;

// Attribute bits of a directory entry.
constexpr std::uint8_t AttributeReadOnly = 0x01;
constexpr std::uint8_t AttributeHidden = 0x02;
constexpr std::uint8_t AttributeSystem = 0x04;
constexpr std::uint8_t AttributeDirectory = 0x10;
constexpr std::uint8_t AttributeArchive = 0x20;

// The disk transfer area of a search: what the listing reads, plus the
// bytes DOS keeps there to continue the search.
struct FindResult {
    std::uint8_t attribute = 0;
    std::uint32_t size = 0;
    char name[13] = {};           // upper case 8.3, zero-terminated
    std::uint32_t search_id = 0;  // DOS's own: which search this continues
    std::uint32_t next_index = 0;
};

// ---------------------------------------------------------------------------
// Interrupt vectors and the critical error (DOS 25h, 35h; INT 24h)

// The registers an interrupt handler sees and may change; ip is the return
// offset of the interrupt frame.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint16_t si = 0, di = 0, bp = 0;
    std::uint16_t ip = 0, flags = 0;
};
using InterruptHandler = void (*)(Registers&);

constexpr std::uint8_t VectorInvalidOpcode = 0x06;
constexpr std::uint8_t VectorTimer = 0x08;
constexpr std::uint8_t VectorCriticalError = 0x24;

// Critical-error answers in AL.
constexpr std::uint8_t CriticalIgnore = 0;
constexpr std::uint8_t CriticalRetry = 1;
constexpr std::uint8_t CriticalTerminate = 2;
constexpr std::uint8_t CriticalFail = 3;

// ---------------------------------------------------------------------------
// Video BIOS (INT 10h), the VGA and the ports

constexpr std::uint8_t ModeText80x25 = 0x03;
constexpr std::uint8_t ModeGraphics320x200 = 0x13;

constexpr std::uint16_t SegmentGraphics = 0xA000;
constexpr std::uint16_t SegmentText = 0xB800;
constexpr std::size_t TextPageBytes = 32768;
constexpr std::size_t DisplayMemoryBytes = 65536;

constexpr std::uint16_t PortPicCommand = 0x20;
constexpr std::uint16_t PortTimerChannel0 = 0x40;
constexpr std::uint16_t PortTimerControl = 0x43;
constexpr std::uint16_t PortDacWriteIndex = 0x3C8;
constexpr std::uint16_t PortDacData = 0x3C9;
constexpr std::uint16_t PortInputStatus = 0x3DA;  // bit 3: vertical retrace

}  // namespace platform
