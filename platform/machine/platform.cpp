// The free functions of platform.h: each is a service point of the current
// machine, then the work of the device that does it.

#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>

#include "platform/machine/machine.h"
#include "platform/pc/dos_drives.h"

namespace platform {

namespace {
// Every wrapper can block here, because Service sleeps while the machine is paused, and aborts
// when no machine is current. Called from a timer handler that Service itself is running, the
// nested Service returns at once, so handlers may use these functions without ticks nesting.
Machine& Serviced() {
    Machine& machine = CurrentMachine();
    machine.Service();
    return machine;
}
}  // namespace

// Goes through the machine rather than files(), since a successful open also records the path as
// the shown file and restarts the picture count.
std::optional<FileHandle> OpenForReading(const char* dos_path) { return Serviced().OpenForReading(dos_path); }
bool SeekFromStart(FileHandle handle, std::uint32_t offset) { return Serviced().files().SeekFromStart(handle, offset); }
std::uint16_t ReadFile(FileHandle handle, void* buffer, std::uint16_t count) {
    return Serviced().files().Read(handle, buffer, count);
}
void CloseFile(FileHandle handle) { Serviced().files().Close(handle); }

std::uint8_t* AllocateParagraphs(std::uint16_t paragraphs) { return Serviced().memory().Allocate(paragraphs); }
void FreeBlock(std::uint8_t* block) { Serviced().memory().Free(block); }

bool FindFirst(const char* pattern, std::uint8_t attribute_mask, FindResult& result, std::uint8_t required_attributes) {
    return Serviced().drives().FindFirst(pattern, attribute_mask, result, required_attributes);
}
bool FindNext(FindResult& result) { return Serviced().drives().FindNext(result); }

std::uint8_t GetCurrentDrive() { return Serviced().drives().CurrentDrive(); }
void SelectDrive(std::uint8_t drive) { Serviced().drives().SelectDrive(drive); }
bool GetCurrentDirectory(std::uint8_t drive, char* buffer, std::size_t buffer_size) {
    return Serviced().drives().CurrentDirectory(drive, buffer, buffer_size);
}
bool ChangeDirectory(const char* dos_path) { return Serviced().drives().ChangeDirectory(dos_path); }

InterruptHandler GetVector(std::uint8_t number) { return Serviced().GetVector(number); }
// Ticks already due go to the old handler, because the service point comes before the change.
void SetVector(std::uint8_t number, InterruptHandler handler) { Serviced().SetVector(number, handler); }

// True does not promise a key in the buffer: a break or an untaken open request also counts as
// ready.
bool KeyReady() { return Serviced().KeyReady(); }
std::uint8_t ReadCharNoEcho() { return Serviced().ReadCharNoEcho(); }
// A grey key loses its E0 low byte, so 48E0 comes back as 4800.
std::uint16_t BiosReadKey() { return Serviced().BiosReadKey(); }
bool BreakRequested() { return Serviced().Interrupted(); }
// The request is used up even when it is refused, and the result is filled in only on true.
bool TakeOpenRequest(OpenRequest& request) { return Serviced().TakeOpenRequest(request); }

void ConsoleTextMode3() {
    Machine& machine = Serviced();
    // The mode number alone does not settle it: with another row count the mode is set again.
    if (machine.vga().Mode() == ModeText80x25 && machine.vga().Rows() == 25) return;
    machine.vga().SetVideoMode(ModeText80x25, machine);
}
void ConsoleSetAttribute(std::uint8_t attribute) { Serviced().console().SetAttribute(attribute); }
void ConsoleClear() {
    Machine& machine = Serviced();
    machine.console().Clear(machine.vga());
}
void ConsoleGotoXY(int column, int row) {
    Machine& machine = Serviced();
    machine.console().GotoXY(machine.vga(), column, row);
}
void ConsolePutChar(char character) {
    Machine& machine = Serviced();
    machine.console().Write(machine.vga(), &character, 1);
}
void ConsolePrint(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length <= 0) return;
    // vsnprintf returns the length the whole text needs, so 1500 characters are cut to the 1023
    // that fit before the terminator.
    const std::size_t shown =
        static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length) : sizeof text - 1;
    Machine& machine = Serviced();
    machine.console().Write(machine.vga(), text, shown);
}
std::uint8_t ConsoleReadKey() { return Serviced().ReadCharNoEcho(); }
void RegisterExitHandler(void (*handler)()) { Serviced().console().RegisterExitHandler(handler); }
// The first call runs the exit handlers; a handler that calls Exit again goes straight to the end
// with its own code.
void Exit(int code) { Serviced().Exit(code); }

void SetVideoMode(std::uint8_t mode) {
    Machine& machine = Serviced();
    machine.vga().SetVideoMode(mode, machine);
}
void LoadUserFont(const std::uint8_t* glyphs, std::uint16_t count, std::uint16_t first, std::uint8_t bytes_per_glyph,
                  std::uint8_t block) {
    Machine& machine = Serviced();
    machine.vga().LoadUserFont(glyphs, count, first, bytes_per_glyph, block, machine);
}
void SetCursorType(std::uint8_t start_line, std::uint8_t end_line) {
    Serviced().vga().SetCursorType(start_line, end_line);
}
std::uint8_t VideoMode() { return Serviced().vga().Mode(); }
std::uint8_t ScreenRowCount() { return static_cast<std::uint8_t>(Serviced().vga().Rows()); }

std::uint8_t* TextPage() { return Serviced().vga().TextPage(); }
// Writes through this pointer pass no service point; a change is noticed when a later one enters a
// new retrace period and the picture's checksum differs.
std::uint8_t* DisplayMemory() { return Serviced().vga().DisplayMemory(); }

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    VgaCard& vga = Serviced().vga();
    if (segment == SegmentText && offset < TextPageBytes) vga.TextPage()[offset] = value;
    // Any 16-bit offset is accepted here, so display memory must span 65536 bytes. Other segments
    // are ignored.
    if (segment == SegmentGraphics) vga.DisplayMemory()[offset] = value;
}
std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
    VgaCard& vga = Serviced().vga();
    if (segment == SegmentText && offset < TextPageBytes) return vga.TextPage()[offset];
    if (segment == SegmentGraphics) return vga.DisplayMemory()[offset];
    return 0;
}

void OutPort(std::uint16_t port, std::uint8_t value) { Serviced().OutPort(port, value); }
// Servicing before each read keeps ticks, pictures and input moving while a program polls a port.
std::uint8_t InPort(std::uint16_t port) { return Serviced().InPort(port); }
void OutPortString(std::uint16_t port, const std::uint8_t* data, std::size_t count) {
    // The whole string gets one service point, so no tick handler runs between its bytes.
    Serviced().OutPortString(port, data, count);
}
// Ticks that are due are delivered first, so a loop waiting on this count advances.
std::uint32_t BiosTickCount() { return Serviced().BiosTickCount(); }

bool PushSpKeepsOldValue() { return Serviced().PushSpKeepsOldValue(); }
void ExecuteProbe(ProbeInstruction instruction) { Serviced().ExecuteProbe(instruction); }

// Halt services on entry and again after its wait, so it needs no service point here.
void Halt() { CurrentMachine().Halt(); }

}  // namespace platform
