#include "platform/machine/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/pc/dos_drives.h"
#include "platform/shared/printable.h"
#include "platform/shared/start_path.h"

namespace platform {

namespace {

Machine* g_current = nullptr;
// The first signal that asked for a break; 0 while none has.
std::atomic<int> g_signal_break{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Host input is taken at most this often between waits.
constexpr std::int64_t PumpIntervalNs = 500000;

// The system's handlers, as the BIOS and DOS installed them.
void BiosTimerHandler(Registers&) {
    Machine& machine = CurrentMachine();
    machine.AdvanceBiosTicks();
    machine.OutPort(PortPicCommand, Pic::EndOfInterrupt);
}

void DosCriticalErrorHandler(Registers& registers) {
    registers.ax = static_cast<std::uint16_t>((registers.ax & 0xFF00) | CriticalFail);
}

}  // namespace

// A notice may repeat a user's folder or value: its control characters are
// escaped, so that it cannot act on the terminal.
void Host::Notice(const std::string& text) { std::fprintf(stderr, "movarix: %s\n", Printable(text).c_str()); }

Machine::Machine(Host& host, MachineSettings settings)
    : host_(host), settings_(std::move(settings)), memory_(settings_.memory_limit_paragraphs) {
    start_ns_ = host_.NowNs();
    vectors_[VectorTimer] = &BiosTimerHandler;
    vectors_[VectorCriticalError] = &DosCriticalErrorHandler;
    default_vectors_ = vectors_;
    drives_ = std::make_unique<DosDrives>(
        *this, settings_.drive_map, settings_.working_directory,
        settings_.drive_map_told ? DosDrives::MapWarnings::AlreadyTold : DosDrives::MapWarnings::Tell);
    // Power-on: the BIOS leaves the display in 80x25 text mode.
    vga_.SetVideoMode(ModeText80x25, *this);
}

Machine::~Machine() = default;

std::int64_t Machine::NowNs() {
    const std::int64_t host_now = paused_ ? paused_at_ns_ : host_.NowNs();
    return host_now - start_ns_ - paused_for_ns_;
}

void Machine::TraceV(const char* event, const char* format, va_list args) {
    if (settings_.trace == nullptr || trace_failed_) return;
    char details[512];
    std::vsnprintf(details, sizeof details, format, args);
    std::fprintf(settings_.trace, "%lld %s %s\n", static_cast<long long>(NowNs() / 1000), event, details);
    // A trace that stops taking lines (a full disk) is said once, and the
    // run ends with status 2 rather than as a good one.
    if (std::ferror(settings_.trace)) {
        const int error_number = errno;
        trace_failed_ = true;
        output_failed_ = true;
        host_.Notice(std::string("cannot write the trace file any more: ") + std::strerror(error_number) + ".");
    }
}

// ---------------------------------------------------------------------------
// The port hosts are handed

static_assert(HostPort::KeyBufferCapacity == BiosKeyboard::Capacity);

bool HostPort::PressKey(std::uint8_t scan_code, std::uint8_t character) {
    return machine_.PressKey(scan_code, character);
}
void HostPort::RequestBreak(int as_signal) { machine_.RequestBreak(as_signal); }
void HostPort::RequestOpen(const std::string& host_path) { machine_.RequestOpen(host_path); }
std::string HostPort::OpenedFile() const { return machine_.OpenedFile(); }
std::string HostPort::CurrentFolder() const { return machine_.CurrentFolder(); }
bool HostPort::KeyBufferEmpty() const { return machine_.KeyBufferEmpty(); }
void HostPort::OutputFailed() { machine_.OutputFailed(); }
VideoState HostPort::Video() const { return machine_.Video(); }
std::int64_t HostPort::NowNs() { return machine_.NowNs(); }
void HostPort::Pause() { machine_.Pause(); }
void HostPort::Step() { machine_.Step(); }
bool HostPort::Paused() const { return machine_.Paused(); }
std::string HostPort::ShownFile() const { return machine_.OpenFileCount() > 0 ? machine_.ShownFile() : std::string(); }
std::int64_t HostPort::PicturesSinceOpen() const { return machine_.PicturesSinceOpen(); }
void HostPort::Trace(const char* event, const char* format, ...) {
    va_list args;
    va_start(args, format);
    machine_.TraceV(event, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Service points, time and waiting

void Machine::Service() {
    if (in_service_) return;
    in_service_ = true;
    if (const int signal_number = g_signal_break.load(std::memory_order_relaxed)) RequestBreak(signal_number);
    // Paused outside a service point (a key wait takes input too): nothing
    // more comes due until the machine goes on.
    if (paused_) StandStill();
    const std::int64_t now = NowNs();
    DeliverTimerTicks(now);
    NoteRetrace(now);
    if (now - last_pump_ns_ >= PumpIntervalNs || now < last_pump_ns_) {
        last_pump_ns_ = now;
        host_.PumpInput(port_);
    }
    if (paused_) StandStill();
    in_service_ = false;
}

// ---------------------------------------------------------------------------
// The Pause key. The BIOS keeps a paused PC in its keyboard handler: nothing
// of the program runs, its clock stands, and the next key only resumes it.
// Here the machine sleeps in the host until input, a quarter of a second at
// a time so that a signal's break request is seen, and takes that input.

void Machine::Pause() {
    stepping_ = false;
    if (paused_ || keyboard_.BreakRequested()) return;
    paused_at_ns_ = host_.NowNs();
    paused_ = true;
    Trace("pause", "on");
    host_.PauseChanged(true);
}

void Machine::Step() {
    if (!paused_) return;
    Resume();
    stepping_ = true;
}

void Machine::Resume() {
    stepping_ = false;
    if (!paused_) return;
    paused_for_ns_ += host_.NowNs() - paused_at_ns_;
    paused_ = false;
    // Input is taken as usual from where the clock goes on.
    last_pump_ns_ = NowNs();
    Trace("pause", "off");
    host_.PauseChanged(false);
}

void Machine::StandStill() {
    constexpr std::int64_t LongestSleepNs = 250000000;
    while (paused_) {
        if (const int signal_number = g_signal_break.load(std::memory_order_relaxed)) RequestBreak(signal_number);
        if (!paused_) break;
        host_.WaitUntil(host_.NowNs() + LongestSleepNs);
        host_.PumpInput(port_);
    }
}

// A key while paused only resumes the machine, and is taken.
bool Machine::PressKey(std::uint8_t scan_code, std::uint8_t character) {
    if (paused_ || stepping_) {
        Trace("pause", "key %02X%02X", scan_code, character);
        Resume();
        return true;
    }
    return keyboard_.Press(scan_code, character);
}

void Machine::DeliverTimerTicks(std::int64_t now) {
    while (pit_.NextTickNs() <= now) {
        pit_.CountTick();
        if (vectors_[VectorTimer] == nullptr || !pic_.RaiseTimer()) continue;
        Registers registers;
        vectors_[VectorTimer](registers);
    }
}

void Machine::NoteRetrace(std::int64_t now) {
    const std::int64_t frame = now / RetracePeriodNs;
    if (frame == last_retrace_frame_) return;
    last_retrace_frame_ = frame;
    PresentIfChanged();
}

void Machine::PresentIfChanged() {
    const bool wants = host_.WantsPresents();
    if (!wants && settings_.trace == nullptr && !stepping_) return;
    const std::uint32_t crc = vga_.ShownCrc();
    if (shown_valid_ && crc == shown_crc_) return;
    shown_valid_ = true;
    shown_crc_ = crc;
    ++pictures_since_open_;
    Trace("present", "%08X", crc);
    if (wants) host_.Present(vga_.State());
    if (stepping_) Pause();
}

// Even once a break is asked for, a halt waits for the next event: a loop
// that does not look at the break itself must still not spin.
void Machine::Halt() {
    Service();
    const std::int64_t now = NowNs();
    const std::int64_t retrace_edge = VgaCard::NextRetraceEdgeNs(now);
    const std::int64_t deadline = std::min(pit_.NextTickNs(), retrace_edge);
    vga_.ClearRetraceLatch();
    host_.WaitUntil(start_ns_ + paused_for_ns_ + deadline);
    last_pump_ns_ = NowNs() - PumpIntervalNs;
    Service();
    // A host that overslept a short retrace must not make the program miss
    // it: the retrace it waited for still reads as begun.
    if (deadline == retrace_edge && deadline % RetracePeriodNs == 0 && NowNs() >= deadline + RetraceActiveNs) {
        vga_.LatchRetrace();
    }
}

// Waiting for a key, nothing of the program's runs but its interrupt
// handlers. Once a retrace has shown the screen as it stands, only input
// can change it; the system's own timer handler has nothing to show either,
// and its ticks are caught up on waking. So the wait sleeps until input, or
// a quarter of a second at most, so that a signal's break request is seen
// by hosts whose wait a signal does not end.
void Machine::WaitForKey(bool screen_shown) {
    Service();
    if (Interrupted()) return;
    if (!screen_shown || vectors_[VectorTimer] != default_vectors_[VectorTimer]) {
        Halt();
        return;
    }
    constexpr std::int64_t LongestSleepNs = 250000000;
    const std::int64_t now = NowNs();
    host_.WaitUntil(start_ns_ + paused_for_ns_ + now + LongestSleepNs);
    last_pump_ns_ = NowNs() - PumpIntervalNs;
    Service();
}

// ---------------------------------------------------------------------------
// Vectors

void Machine::SetVector(std::uint8_t number, InterruptHandler handler) {
    vectors_[number] = handler;
    Trace("vector", "%02X %s", number, handler == default_vectors_[number] ? "system" : "program");
}

std::uint8_t Machine::RaiseCriticalError(std::uint16_t code) {
    Trace("critical", "%04X", code);
    const InterruptHandler handler = vectors_[VectorCriticalError];
    if (handler == nullptr) return CriticalFail;
    Registers registers;
    registers.di = code;
    handler(registers);
    return static_cast<std::uint8_t>(registers.ax & 0xFF);
}

// ---------------------------------------------------------------------------
// I/O ports: the ones this PC decodes, and the device behind each. A port
// that is not here reads FFh and ignores what is written, as an open bus;
// the trace says so the first time each port is read and each is written,
// which is all a reader needs to find what a program expected to be there.

struct Machine::Port {
    std::uint16_t number;
    void (*out)(Machine&, std::uint8_t);
    std::uint8_t (*in)(Machine&);
};

const Machine::Port* Machine::FindPort(std::uint16_t number) {
    static constexpr Port Ports[] = {
        {PortPicCommand, [](Machine& m, std::uint8_t value) { m.pic_.WriteCommand(value); }, nullptr},
        {PortTimerChannel0, [](Machine& m, std::uint8_t value) { m.pit_.WriteCount(value, m, m); }, nullptr},
        {PortTimerControl, [](Machine& m, std::uint8_t value) { m.pit_.WriteControl(value); }, nullptr},
        {PortDacWriteIndex, [](Machine& m, std::uint8_t value) { m.vga_.WriteDacIndex(value); }, nullptr},
        {PortDacData, [](Machine& m, std::uint8_t value) { m.vga_.WriteDacData(&value, 1); }, nullptr},
        {PortInputStatus, nullptr, [](Machine& m) { return m.vga_.ReadInputStatus(m.NowNs()); }},
    };
    for (const Port& port : Ports) {
        if (port.number == number) return &port;
    }
    return nullptr;
}

void Machine::OutPort(std::uint16_t port, std::uint8_t value) {
    const Port* found = FindPort(port);
    if (found != nullptr && found->out != nullptr) {
        found->out(*this, value);
    } else if (!unknown_written_[port]) {
        unknown_written_[port] = true;
        Trace("port", "write %04X %02X", port, value);
    }
}

std::uint8_t Machine::InPort(std::uint16_t port) {
    const Port* found = FindPort(port);
    if (found != nullptr && found->in != nullptr) return found->in(*this);
    if (!unknown_read_[port]) {
        unknown_read_[port] = true;
        Trace("port", "read %04X", port);
    }
    return 0xFF;
}

void Machine::OutPortString(std::uint16_t port, const std::uint8_t* data, std::size_t count) {
    // A palette goes to the DAC in one string; it is worth its own path.
    if (port == PortDacData) {
        vga_.WriteDacData(data, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) OutPort(port, data[i]);
}

// ---------------------------------------------------------------------------
// Files

std::optional<FileHandle> Machine::OpenForReading(const char* dos_path) {
    const auto host_path = drives_->HostPathOf(dos_path);
    if (!host_path) return std::nullopt;
    const auto handle = files_.Open(*host_path);
    if (handle) {
        opened_file_ = *host_path;
        shown_file_ = *host_path;
        pictures_since_open_ = 0;
    }
    return handle;
}

std::string Machine::CurrentFolder() const { return drives_->CurrentHostDirectory(); }

// ---------------------------------------------------------------------------
// Files and folders handed over from outside

void Machine::RequestOpen(const std::string& host_path) {
    open_request_ = host_path;
    Trace("open", "requested %s", Printable(host_path).c_str());
}

// Found out as the command line's PATH is: the folder as the kernel finds
// it, then the drive that holds it and the DOS name of the file in it.
bool Machine::TakeOpenRequest(OpenRequest& request) {
    if (!open_request_) return false;
    const std::string path = std::move(*open_request_);
    open_request_.reset();
    // A run asked to end opens nothing more.
    if (keyboard_.BreakRequested()) return false;
    const auto refuse = [&](const std::string& reason) {
        host_.Notice(Printable("cannot open " + path + ": " + reason));
        return false;
    };
    std::string error;
    const auto start = ExaminePath(path, error);
    if (!start) {
        host_.Notice(Printable(error));
        return false;
    }
    const bool folder = start->file.empty();
    const std::string& directory = start->directory;
    std::string unreachable;
    if (!drives_->StartIn(directory, &unreachable)) return refuse("no drive holds it");
    if (!unreachable.empty()) return refuse(unreachable);
    std::string dos_path;
    if (folder) {
        char current[sizeof request.dos_path] = {};
        if (!drives_->CurrentDirectory(0, current, sizeof current)) return refuse("its drive is not ready");
        dos_path = std::string(1, static_cast<char>('A' + drives_->CurrentDrive())) + ":\\" + current;
    } else {
        const auto named = drives_->DosPathOf(directory, start->file, &unreachable);
        if (!named) return refuse(unreachable);
        dos_path = *named;
    }
    if (dos_path.size() >= sizeof request.dos_path) return refuse("its DOS path is too long");
    request.folder = folder;
    std::memcpy(request.dos_path, dos_path.c_str(), dos_path.size() + 1);
    Trace("open", "%s %s", folder ? "folder" : "file", dos_path.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Keyboard

void RequestBreakFromSignal(int signal_number) {
    int none = 0;
    g_signal_break.compare_exchange_strong(none, signal_number, std::memory_order_relaxed);
}

// A break (a closed window, a signal) ends a pause: the program must see it.
void Machine::RequestBreak(int as_signal) {
    Resume();
    if (!keyboard_.BreakRequested()) break_signal_ = as_signal;
    keyboard_.RequestBreak(*this);
}

int Machine::BreakSignal() const {
    return keyboard_.BreakRequested() ? break_signal_ : g_signal_break.load(std::memory_order_relaxed);
}

void Machine::KeyWanted(KeyWant how) {
    if (!keyboard_.Empty() || Interrupted()) return;
    host_.PumpInput(port_);
    if (!keyboard_.Empty()) return;
    if (host_.KeyWanted(port_, how) == KeySupply::Dry) {
        // Nothing will ever answer: waiting would be for ever.
        host_.Notice("key script exhausted");
        Exit(3);
    }
}

bool Machine::KeyReady() {
    // DOS still holds the second byte of an extended key: that is a key ready.
    if (console_.HoldsScanCode()) return true;
    KeyWanted(KeyWant::Poll);
    return !keyboard_.Empty() || console_.HoldsScanCode() || Interrupted();
}

std::uint8_t Machine::ReadCharNoEcho() {
    if (console_.HoldsScanCode()) return console_.TakeScanCode();
    return console_.SplitKey(BiosReadKey());
}

std::uint16_t Machine::BiosReadKey() {
    // The first retrace of the wait shows what the program drew before it.
    const std::int64_t shown_by = NowNs() + RetracePeriodNs;
    for (;;) {
        KeyWanted(KeyWant::Wait);
        if (!keyboard_.Empty() || Interrupted()) break;
        WaitForKey(NowNs() >= shown_by);
    }
    std::uint16_t key = keyboard_.Take();
    // The standard call reports the grey keys of the enhanced keyboard like
    // their keypad twins.
    if ((key & 0xFF) == 0xE0) key = static_cast<std::uint16_t>(key & 0xFF00);
    Trace("key", "%04X", key);
    return key;
}

// ---------------------------------------------------------------------------
// The end

void Machine::Exit(int code) {
    if (!exiting_) {
        exiting_ = true;
        while (const DosConsole::ExitHandler handler = console_.TakeExitHandler()) handler();
        Trace("exit", "%d", code);
        host_.Shutdown(port_, code);
        if (output_failed_ && code == 0) code = 2;
    }
    if (settings_.exit_throws) throw MachineExit{code};
    std::fflush(nullptr);
    std::_Exit(code);
}

// ---------------------------------------------------------------------------
// Processor

bool Machine::PushSpKeepsOldValue() const { return settings_.processor >= ProcessorModel::I80286; }

void Machine::ExecuteProbe(ProbeInstruction instruction) {
    ProcessorModel first = ProcessorModel::I80486;
    switch (instruction) {
        case ProbeInstruction::Xadd:
            first = ProcessorModel::I80486;
            break;
        case ProbeInstruction::MovFromCr0:
            first = ProcessorModel::I80386;
            break;
        case ProbeInstruction::Smsw:
            first = ProcessorModel::I80286;
            break;
        case ProbeInstruction::ShiftByImmediate:
            first = ProcessorModel::I80186;
            break;
    }
    if (settings_.processor >= first) return;
    // Invalid opcode: the exception reports the faulting instruction itself.
    const InterruptHandler handler = vectors_[VectorInvalidOpcode];
    if (handler == nullptr) return;
    Registers registers;
    registers.ip = 0x0100;
    handler(registers);
}

// ---------------------------------------------------------------------------
// The current machine

ScopedMachine::ScopedMachine(Machine& machine) : previous_(g_current) { g_current = &machine; }
ScopedMachine::~ScopedMachine() { g_current = previous_; }

Machine& CurrentMachine() {
    if (g_current == nullptr) {
        std::fprintf(stderr, "movarix: no machine is running\n");
        std::abort();
    }
    return *g_current;
}

bool HasCurrentMachine() { return g_current != nullptr; }

}  // namespace platform
