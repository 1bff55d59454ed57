#pragma once
// The emulated PC behind platform.h: memory, video BIOS and VGA, timer and
// interrupt controller, vectors, keyboard, DOS files, memory and drives.
// It is honest hardware, not a mock: the logic drives it exactly as it would
// drive a real PC. Tests look at it through this class; hosts are handed
// only its HostPort (host_port.h).
//
// One machine is current at a time (ScopedMachine); the free functions of
// platform.h forward to it.

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host_port.h"
#include "platform/platform.h"
#include "platform/video_state.h"

namespace platform {

class DosDrives;

enum class ProcessorModel { I8086, I80186, I80286, I80386, I80486 };

// What the program exits through when a test wants to look afterwards.
struct MachineExit {
    int code;
};

struct MachineSettings {
    ProcessorModel processor = ProcessorModel::I80486;
    // Conventional memory left to the program, in paragraphs.
    std::uint32_t memory_limit_paragraphs = 0x8000;
    // Exit throws MachineExit instead of ending the process (tests).
    bool exit_throws = false;
    // Letters mapped to host directories, as MOVARIX_DRIVES: "A=/media/floppy;D=/mnt/cd".
    std::string drive_map;
    // The host directory that is current on C: at start (default: the process's).
    std::string working_directory;
    // Where trace lines go (MOVARIX_TRACE), or null.
    std::FILE* trace = nullptr;
};

constexpr std::int64_t TimerInputHz = 1193182;

class Machine {
public:
    Machine(Host& host, MachineSettings settings = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Host& host() { return host_; }
    const MachineSettings& settings() const { return settings_; }

    // --- What HostPort hands on
    void PressKey(std::uint8_t scan_code, std::uint8_t character);  // into the BIOS buffer
    void RequestBreak();
    bool KeyBufferEmpty() const { return key_head_ == key_tail_; }
    VideoState Video() const;
    std::int64_t NowNs();  // machine time, 0 at power-on
    void Trace(const char* event, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void TraceV(const char* event, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    // A file the run was asked to write could not be: an exit with status 0 ends with 2.
    void OutputFailed() { output_failed_ = true; }

    // --- For tests
    HostPort& port() { return port_; }
    std::uint32_t TimerDivisor() const { return timer_divisor_; }
    std::size_t OpenFileCount() const;
    std::uint32_t AllocatedParagraphs() const { return allocated_paragraphs_; }
    void SetMemoryLimit(std::uint32_t paragraphs) { settings_.memory_limit_paragraphs = paragraphs; }
    const std::array<std::uint8_t, 768>& Dac() const { return dac_; }
    InterruptHandler DefaultVector(std::uint8_t number) const;

    // --- The services behind platform.h
    std::optional<FileHandle> OpenForReading(const char* dos_path);
    bool SeekFromStart(FileHandle handle, std::uint32_t offset);
    std::uint16_t ReadFile(FileHandle handle, void* buffer, std::uint16_t count);
    void CloseFile(FileHandle handle);
    std::uint8_t* AllocateParagraphs(std::uint16_t paragraphs);
    void FreeBlock(std::uint8_t* block);
    DosDrives& drives() { return *drives_; }
    // Raises interrupt 24h with the device error code in DI; returns the answer in AL.
    std::uint8_t RaiseCriticalError(std::uint16_t code);

    InterruptHandler GetVector(std::uint8_t number);
    void SetVector(std::uint8_t number, InterruptHandler handler);

    bool KeyReady();
    std::uint8_t ReadCharNoEcho();
    std::uint16_t BiosReadKey();
    bool BreakRequested() const { return break_requested_; }

    void ConsoleTextMode3();
    void ConsoleSetAttribute(std::uint8_t attribute) { console_attribute_ = attribute; }
    void ConsoleClear();
    void ConsoleGotoXY(int column, int row);
    void ConsoleWrite(const char* text, std::size_t length);
    void RegisterExitHandler(void (*handler)());
    [[noreturn]] void Exit(int code);

    void SetVideoMode(std::uint8_t mode);
    void LoadUserFont(const std::uint8_t* glyphs, std::uint16_t count, std::uint16_t first,
                      std::uint8_t bytes_per_glyph, std::uint8_t block);
    void SetCursorType(std::uint8_t start_line, std::uint8_t end_line);
    std::uint8_t VideoModeNumber() const { return mode_; }
    std::uint8_t ScreenRowCount() const { return static_cast<std::uint8_t>(rows_); }
    std::uint8_t* TextPage() { return text_page_.data(); }
    std::uint8_t* DisplayMemory() { return display_memory_.data(); }

    void OutPort(std::uint16_t port, std::uint8_t value);
    std::uint8_t InPort(std::uint16_t port);
    void OutPortString(std::uint16_t port, const std::uint8_t* data, std::size_t count);
    std::uint32_t BiosTickCount() const { return bios_ticks_; }

    bool PushSpKeepsOldValue() const;
    void ExecuteProbe(ProbeInstruction instruction);

    void Halt();
    // A service point: delivers every interrupt that is due and takes input.
    void Service();

    // The BIOS timer handler's work, for the default vector 8.
    void AdvanceBiosTicks() { ++bios_ticks_; }

private:
    struct OpenFile;
    struct Block;

    void DeliverTimerTicks(std::int64_t now);
    void NoteRetrace(std::int64_t now);
    void PresentIfChanged();
    std::int64_t NextTickNs() const;
    std::int64_t NextRetraceEdgeNs(std::int64_t now) const;
    bool InRetrace(std::int64_t now) const;
    void KeyWanted(KeyWant how);
    void WaitForKey(bool screen_shown);
    void ScrollUp();
    void LoadStandardFont();
    std::uint16_t TakeKey();

    Host& host_;
    HostPort port_{*this};
    MachineSettings settings_;
    std::int64_t start_ns_ = 0;

    // Video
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
    std::uint32_t shown_crc_ = 0;
    bool shown_valid_ = false;
    std::int64_t last_retrace_frame_ = 0;
    bool retrace_latched_ = false;
    std::int64_t last_pump_ns_ = -1000000000;

    // Timer and interrupt controller
    std::uint32_t timer_divisor_ = 65536;
    std::int64_t timer_epoch_ns_ = 0;  // when the current divisor took effect
    std::uint64_t ticks_since_epoch_ = 0;
    int timer_write_phase_ = 0;          // 0: low byte next, 1: high byte next
    bool timer_count_restarts_ = false;  // a control word came: the next count starts afresh
    std::uint8_t timer_low_byte_ = 0;
    bool irq0_in_service_ = false;
    std::uint32_t bios_ticks_ = 0;
    bool in_service_ = false;

    // Vectors
    std::array<InterruptHandler, 256> vectors_{};
    std::array<InterruptHandler, 256> default_vectors_{};

    // Keyboard: the BIOS ring of (scan << 8 | character), 15 usable entries.
    std::array<std::uint16_t, 16> key_buffer_{};
    int key_head_ = 0;
    int key_tail_ = 0;
    std::uint8_t pending_scan_ = 0;  // DOS 07h's second byte of an extended key
    bool pending_extended_ = false;
    bool break_requested_ = false;

    // Console library
    std::uint8_t console_attribute_ = 0x07;
    std::vector<void (*)()> exit_handlers_;
    bool exiting_ = false;
    bool trace_failed_ = false;
    bool output_failed_ = false;

    // DOS
    std::vector<std::unique_ptr<OpenFile>> files_;
    std::vector<std::uint8_t> arena_;  // conventional memory; blocks keep what they held
    std::vector<std::unique_ptr<Block>> blocks_;
    std::uint32_t allocated_paragraphs_ = 0;
    std::unique_ptr<DosDrives> drives_;
};

// Makes a machine the current one for its lifetime.
class ScopedMachine {
public:
    explicit ScopedMachine(Machine& machine);
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

private:
    Machine* previous_;
};

Machine& CurrentMachine();
bool HasCurrentMachine();

// Set from signal handlers; every machine turns it into a break request.
void RequestBreakFromSignal();

}  // namespace platform
