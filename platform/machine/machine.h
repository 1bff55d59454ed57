#pragma once
// The emulated PC behind platform.h, as the composition of its devices
// (platform/pc/): timer and interrupt controller, VGA card, BIOS keyboard,
// DOS console, files, memory and drives. It is honest hardware, not a
// mock: the logic drives it exactly as it would drive a real PC. What is
// the machine's own is what ties the devices together: the host, the clock,
// the service points and Halt(), the vector table, the I/O ports and the
// trace. Tests look at it through this class; hosts are handed only its
// HostPort (host_port.h).
//
// One machine is current at a time (ScopedMachine); the free functions of
// platform.h forward to it and to its devices.

#include <array>
#include <atomic>
#include <bitset>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/machine/processor_model.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/device_link.h"
#include "platform/pc/dos_console.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/dos_memory.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/pc/vga_card.h"
#include "platform/platform.h"
#include "platform/port/host.h"
#include "platform/port/host_port.h"
#include "platform/port/video_state.h"

namespace platform {

class DosDrives;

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
    // The program has told the map's warnings already, before the host took
    // the screen; otherwise the drives tell them through the host as they start.
    bool drive_map_told = false;
    // The host directory that is current on C: at start (default: the process's).
    std::string working_directory;
    // Where trace lines go (MOVARIX_TRACE), or null.
    std::FILE* trace = nullptr;
};

class Machine final : public Clock, public TraceSink, public DriveLink {
public:
    Machine(Host& host, MachineSettings settings = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Host& host() { return host_; }
    const MachineSettings& settings() const { return settings_; }

    // --- The devices
    Pit& pit() { return pit_; }
    Pic& pic() { return pic_; }
    VgaCard& vga() { return vga_; }
    BiosKeyboard& keyboard() { return keyboard_; }
    DosConsole& console() { return console_; }
    DosFiles& files() { return files_; }
    DosMemory& memory() { return memory_; }
    DosDrives& drives() { return *drives_; }

    // --- The machine's own
    std::int64_t NowNs() override;  // machine time, 0 at power-on
    void TraceV(const char* event, const char* format, va_list args) override __attribute__((format(printf, 3, 0)));
    // A file the run was asked to write could not be: an exit with status 0 ends with 2.
    void OutputFailed() { output_failed_ = true; }
    // A service point: delivers every interrupt that is due and takes input.
    void Service() override;
    void Halt() override;

    InterruptHandler GetVector(std::uint8_t number) const { return vectors_[number]; }
    void SetVector(std::uint8_t number, InterruptHandler handler);
    InterruptHandler DefaultVector(std::uint8_t number) const { return default_vectors_[number]; }
    // Raises interrupt 24h with the device error code in DI; returns the answer in AL.
    std::uint8_t RaiseCriticalError(std::uint16_t code) override;
    // What the drives tell the user goes to the host.
    void Notice(const std::string& text) override { host_.Notice(text); }
    bool BreakRequested() override { return Interrupted(); }

    void OutPort(std::uint16_t port, std::uint8_t value);
    std::uint8_t InPort(std::uint16_t port);
    void OutPortString(std::uint16_t port, const std::uint8_t* data, std::size_t count);

    // The services that take more than one device, or a wait.
    std::optional<FileHandle> OpenForReading(const char* dos_path);
    bool KeyReady();
    std::uint8_t ReadCharNoEcho();
    std::uint16_t BiosReadKey();
    [[noreturn]] void Exit(int code);

    bool PushSpKeepsOldValue() const;
    void ExecuteProbe(ProbeInstruction instruction);

    // The BIOS timer handler's work, for the default vector 8 (40:6Ch).
    void AdvanceBiosTicks() { ++bios_ticks_; }
    std::uint32_t BiosTickCount() const { return bios_ticks_; }

    // --- What HostPort hands on, and tests use
    HostPort& port() { return port_; }
    bool PressKey(std::uint8_t scan_code, std::uint8_t character);
    void RequestBreak(int as_signal = 0);
    // The signal the first break stood for (or the first signal that came,
    // when no break was seen yet); 0 when none did.
    int BreakSignal() const;
    void Pause();
    void Step();
    bool Paused() const { return paused_; }
    const std::string& ShownFile() const { return shown_file_; }
    std::int64_t PicturesSinceOpen() const { return pictures_since_open_; }
    bool KeyBufferEmpty() const { return keyboard_.Empty(); }
    void RequestOpen(const std::string& host_path);
    std::string OpenedFile() const { return opened_file_; }
    std::string CurrentFolder() const;

    // A break, or an open request not yet taken: key reads answer Escape.
    bool Interrupted() const { return keyboard_.BreakRequested() || open_request_.has_value(); }
    bool TakeOpenRequest(OpenRequest& request);
    VideoState Video() const { return vga_.State(); }

    // --- For tests
    std::uint32_t TimerDivisor() const { return pit_.Divisor(); }
    std::size_t OpenFileCount() const { return files_.OpenCount(); }
    std::uint32_t AllocatedParagraphs() const { return memory_.AllocatedParagraphs(); }
    void SetMemoryLimit(std::uint32_t paragraphs) { memory_.SetLimit(paragraphs); }
    const std::array<std::uint8_t, 768>& Dac() const { return vga_.Dac(); }
    std::uint8_t* TextPage() { return vga_.TextPage(); }
    void SetVideoMode(std::uint8_t mode) { vga_.SetVideoMode(mode, *this); }

private:
    struct Port;
    static const Port* FindPort(std::uint16_t port);

    void DeliverTimerTicks(std::int64_t now);
    void NoteRetrace(std::int64_t now);
    void PresentIfChanged();
    void KeyWanted(KeyWant how);
    void WaitForKey(bool screen_shown);
    void Resume();
    void StandStill();

    Host& host_;
    HostPort port_{*this};
    MachineSettings settings_;
    std::int64_t start_ns_ = 0;

    // Pausing: machine time leaves out every pause, so a program that
    // counts time goes on from where it stood rather than catching up.
    bool paused_ = false;
    bool stepping_ = false;
    std::int64_t paused_at_ns_ = 0;   // host time the pause began
    std::int64_t paused_for_ns_ = 0;  // host time spent paused, all told

    // The file the screen shows, as far as the machine can tell: the last
    // one opened while it stays open, and the pictures shown since.
    std::string shown_file_;
    std::int64_t pictures_since_open_ = 0;

    Pit pit_;
    Pic pic_;
    VgaCard vga_;
    BiosKeyboard keyboard_;
    DosConsole console_;
    DosFiles files_;
    DosMemory memory_;
    std::unique_ptr<DosDrives> drives_;

    // Presenting: what the host was last given, and the retrace it was given at.
    std::uint32_t shown_crc_ = 0;
    bool shown_valid_ = false;
    std::int64_t last_retrace_frame_ = 0;
    std::int64_t last_pump_ns_ = -1000000000;
    bool in_service_ = false;

    std::array<InterruptHandler, 256> vectors_{};
    std::array<InterruptHandler, 256> default_vectors_{};
    std::uint32_t bios_ticks_ = 0;
    bool exiting_ = false;
    bool trace_failed_ = false;
    bool output_failed_ = false;
    // The ports that nothing answers, once traced.
    std::bitset<65536> unknown_read_;
    std::bitset<65536> unknown_written_;
    int break_signal_ = 0;
    std::optional<std::string> open_request_;  // a host path handed over, not yet taken
    std::string opened_file_;                  // the host path of the file last opened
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

// Set from signal handlers; every machine turns it into a break request
// that stands for the first signal.
void RequestBreakFromSignal(int signal_number);

}  // namespace platform
