#include "platform/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/crc32.h"
#include "platform/dos_drives.h"
#include "platform/standard_font.h"
#include "platform/vga_tables.h"

namespace platform {

namespace {

Machine* g_current = nullptr;
std::atomic<bool> g_signal_break{false};

// Conventional memory the machine has: 640 KiB.
constexpr std::uint32_t ArenaParagraphs = 0xA000;

// Host input is taken at most this often between waits.
constexpr std::int64_t PumpIntervalNs = 500000;

// The system's handlers, as the BIOS and DOS installed them.
void BiosTimerHandler(Registers&) {
    Machine& machine = CurrentMachine();
    machine.AdvanceBiosTicks();
    machine.OutPort(PortPicCommand, 0x20);
}

void DosCriticalErrorHandler(Registers& registers) {
    registers.ax = static_cast<std::uint16_t>((registers.ax & 0xFF00) | CriticalFail);
}

}  // namespace

struct Machine::OpenFile {
    int fd = -1;
};

struct Machine::Block {
    std::uint32_t first_paragraph = 0;
    std::uint32_t paragraphs = 0;
};

void Host::Notice(const std::string& text) { std::fprintf(stderr, "movarix: %s\n", text.c_str()); }

Machine::Machine(Host& host, MachineSettings settings) : host_(host), settings_(std::move(settings)) {
    start_ns_ = host_.NowNs();
    arena_.assign(std::size_t{ArenaParagraphs} * 16, 0);
    settings_.memory_limit_paragraphs = std::min(settings_.memory_limit_paragraphs, ArenaParagraphs);
    vectors_[VectorTimer] = &BiosTimerHandler;
    vectors_[VectorCriticalError] = &DosCriticalErrorHandler;
    default_vectors_ = vectors_;
    drives_ = std::make_unique<DosDrives>(*this, settings_.drive_map, settings_.working_directory);
    // Power-on: the BIOS leaves the display in 80x25 text mode.
    SetVideoMode(ModeText80x25);
}

Machine::~Machine() {
    for (auto& file : files_) {
        if (file && file->fd >= 0) close(file->fd);
    }
}

InterruptHandler Machine::DefaultVector(std::uint8_t number) const { return default_vectors_[number]; }

std::int64_t Machine::NowNs() { return host_.NowNs() - start_ns_; }

void Machine::Trace(const char* event, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(event, format, args);
    va_end(args);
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

void HostPort::PressKey(std::uint8_t scan_code, std::uint8_t character) { machine_.PressKey(scan_code, character); }
void HostPort::RequestBreak() { machine_.RequestBreak(); }
bool HostPort::KeyBufferEmpty() const { return machine_.KeyBufferEmpty(); }
void HostPort::OutputFailed() { machine_.OutputFailed(); }
VideoState HostPort::Video() const { return machine_.Video(); }
std::int64_t HostPort::NowNs() { return machine_.NowNs(); }
void HostPort::Trace(const char* event, const char* format, ...) {
    va_list args;
    va_start(args, format);
    machine_.TraceV(event, format, args);
    va_end(args);
}

VideoState Machine::Video() const {
    VideoState video;
    video.mode = mode_;
    video.rows = rows_;
    video.char_height = char_height_;
    video.text_page = text_page_.data();
    video.display_memory = display_memory_.data();
    video.font = font_.data();
    video.dac = dac_.data();
    video.cursor_column = cursor_column_;
    video.cursor_row = cursor_row_;
    video.cursor_start = cursor_start_;
    video.cursor_end = cursor_end_;
    return video;
}

// ---------------------------------------------------------------------------
// Service points, time and waiting

void Machine::Service() {
    if (in_service_) return;
    in_service_ = true;
    if (g_signal_break.load(std::memory_order_relaxed)) RequestBreak();
    const std::int64_t now = NowNs();
    DeliverTimerTicks(now);
    NoteRetrace(now);
    if (now - last_pump_ns_ >= PumpIntervalNs || now < last_pump_ns_) {
        last_pump_ns_ = now;
        host_.PumpInput(port_);
    }
    in_service_ = false;
}

std::int64_t Machine::NextTickNs() const {
    const unsigned __int128 ticks = ticks_since_epoch_ + 1;
    const unsigned __int128 offset = ticks * timer_divisor_ * 1000000000u / TimerInputHz;
    return timer_epoch_ns_ + static_cast<std::int64_t>(offset);
}

void Machine::DeliverTimerTicks(std::int64_t now) {
    while (NextTickNs() <= now) {
        ++ticks_since_epoch_;
        // The controller holds IRQ 0 until the handler acknowledges it; a
        // tick that comes meanwhile is lost, as on the real 8259.
        if (irq0_in_service_ || vectors_[VectorTimer] == nullptr) continue;
        irq0_in_service_ = true;
        Registers registers;
        vectors_[VectorTimer](registers);
    }
}

bool Machine::InRetrace(std::int64_t now) const { return now % RetracePeriodNs < RetraceActiveNs; }

std::int64_t Machine::NextRetraceEdgeNs(std::int64_t now) const {
    const std::int64_t phase = now % RetracePeriodNs;
    const std::int64_t frame_start = now - phase;
    return phase < RetraceActiveNs ? frame_start + RetraceActiveNs : frame_start + RetracePeriodNs;
}

void Machine::NoteRetrace(std::int64_t now) {
    const std::int64_t frame = now / RetracePeriodNs;
    if (frame == last_retrace_frame_) return;
    last_retrace_frame_ = frame;
    PresentIfChanged();
}

void Machine::PresentIfChanged() {
    const bool wants = host_.WantsPresents();
    if (!wants && settings_.trace == nullptr) return;
    std::uint32_t crc = 0;
    if (mode_ == ModeGraphics320x200) {
        crc = Crc32(crc, display_memory_.data(), 64000);
        crc = Crc32(crc, dac_.data(), dac_.size());
    } else {
        crc = Crc32(crc, text_page_.data(), static_cast<std::size_t>(rows_) * 160);
        crc = Crc32(crc, font_.data(), font_.size());
        const std::uint8_t cursor[4] = {static_cast<std::uint8_t>(cursor_column_),
                                        static_cast<std::uint8_t>(cursor_row_), cursor_start_, cursor_end_};
        crc = Crc32(crc, cursor, sizeof cursor);
    }
    crc ^= mode_;
    if (shown_valid_ && crc == shown_crc_) return;
    shown_valid_ = true;
    shown_crc_ = crc;
    Trace("present", "%08X", crc);
    if (wants) host_.Present(Video());
}

// Even once a break is asked for, a halt waits for the next event: a loop
// that does not look at the break itself must still not spin.
void Machine::Halt() {
    Service();
    const std::int64_t now = NowNs();
    const std::int64_t retrace_edge = NextRetraceEdgeNs(now);
    const std::int64_t deadline = std::min(NextTickNs(), retrace_edge);
    retrace_latched_ = false;
    host_.WaitUntil(start_ns_ + deadline);
    last_pump_ns_ = NowNs() - PumpIntervalNs;
    Service();
    // A host that overslept a short retrace must not make the program miss
    // it: the retrace it waited for still reads as begun.
    if (deadline == retrace_edge && deadline % RetracePeriodNs == 0 && NowNs() >= deadline + RetraceActiveNs) {
        retrace_latched_ = true;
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
    if (break_requested_) return;
    if (!screen_shown || vectors_[VectorTimer] != default_vectors_[VectorTimer]) {
        Halt();
        return;
    }
    constexpr std::int64_t LongestSleepNs = 250000000;
    const std::int64_t now = NowNs();
    host_.WaitUntil(start_ns_ + now + LongestSleepNs);
    last_pump_ns_ = NowNs() - PumpIntervalNs;
    Service();
}

// ---------------------------------------------------------------------------
// Files and memory

std::optional<FileHandle> Machine::OpenForReading(const char* dos_path) {
    const auto host_path = drives_->HostPathOf(dos_path);
    if (!host_path) return std::nullopt;
    // Without blocking: should a pipe have taken the file's place since the
    // drive looked, the open must not wait for a writer (the check below
    // turns it away). Reads of a regular file are not changed by the flag.
    const int fd = open(host_path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::size_t slot = 0;
    while (slot < files_.size() && files_[slot]) ++slot;
    if (slot == files_.size()) files_.emplace_back();
    if (slot + 5 > 0xFFFF) {
        close(fd);
        return std::nullopt;
    }
    files_[slot] = std::make_unique<OpenFile>();
    files_[slot]->fd = fd;
    return static_cast<FileHandle>(slot + 5);  // 0 to 4 are the standard devices
}

namespace {
template <typename Files>
int FdOf(const Files& files, FileHandle handle) {
    if (handle < 5 || static_cast<std::size_t>(handle - 5) >= files.size()) return -1;
    const auto& file = files[handle - 5];
    return file ? file->fd : -1;
}
}  // namespace

std::size_t Machine::OpenFileCount() const {
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const auto& f) { return f != nullptr; }));
}

bool Machine::SeekFromStart(FileHandle handle, std::uint32_t offset) {
    const int fd = FdOf(files_, handle);
    if (fd < 0) return false;
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::uint16_t Machine::ReadFile(FileHandle handle, void* buffer, std::uint16_t count) {
    const int fd = FdOf(files_, handle);
    if (fd < 0) return 0;
    std::size_t done = 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (done < count) {
        const ssize_t got = read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::uint16_t>(done);
}

void Machine::CloseFile(FileHandle handle) {
    const int fd = FdOf(files_, handle);
    if (fd < 0) return;
    close(fd);
    files_[handle - 5].reset();
}

std::uint8_t* Machine::AllocateParagraphs(std::uint16_t paragraphs) {
    if (paragraphs == 0) return nullptr;
    // First fit over the blocks in address order, as DOS walks its chain.
    std::sort(blocks_.begin(), blocks_.end(),
              [](const auto& a, const auto& b) { return a->first_paragraph < b->first_paragraph; });
    const std::uint32_t limit = settings_.memory_limit_paragraphs;
    std::uint32_t candidate = 0;
    for (const auto& block : blocks_) {
        if (block->first_paragraph >= candidate + paragraphs) break;
        candidate = block->first_paragraph + block->paragraphs;
    }
    if (candidate + paragraphs > limit) return nullptr;
    auto block = std::make_unique<Block>();
    block->first_paragraph = candidate;
    block->paragraphs = paragraphs;
    blocks_.push_back(std::move(block));
    allocated_paragraphs_ += paragraphs;
    return arena_.data() + std::size_t{candidate} * 16;
}

void Machine::FreeBlock(std::uint8_t* pointer) {
    auto found = std::find_if(blocks_.begin(), blocks_.end(), [&](const auto& block) {
        return arena_.data() + std::size_t{block->first_paragraph} * 16 == pointer;
    });
    if (found == blocks_.end()) return;
    allocated_paragraphs_ -= (*found)->paragraphs;
    blocks_.erase(found);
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
// Vectors

InterruptHandler Machine::GetVector(std::uint8_t number) { return vectors_[number]; }

void Machine::SetVector(std::uint8_t number, InterruptHandler handler) {
    vectors_[number] = handler;
    Trace("vector", "%02X %s", number, handler == default_vectors_[number] ? "system" : "program");
}

// ---------------------------------------------------------------------------
// Keyboard

void Machine::PressKey(std::uint8_t scan_code, std::uint8_t character) {
    const int next = (key_tail_ + 1) % static_cast<int>(key_buffer_.size());
    if (next == key_head_) return;  // the buffer is full: the BIOS beeps and drops the key
    key_buffer_[static_cast<std::size_t>(key_tail_)] = static_cast<std::uint16_t>(scan_code << 8 | character);
    key_tail_ = next;
}

void Machine::RequestBreak() {
    if (break_requested_) return;
    break_requested_ = true;
    Trace("break", "%s", "requested");
}

void RequestBreakFromSignal() { g_signal_break.store(true, std::memory_order_relaxed); }

std::uint16_t Machine::TakeKey() {
    std::uint16_t key = 0x011B;  // Escape, what a break request reads as
    if (key_head_ != key_tail_) {
        key = key_buffer_[static_cast<std::size_t>(key_head_)];
        key_head_ = (key_head_ + 1) % static_cast<int>(key_buffer_.size());
    }
    return key;
}

void Machine::KeyWanted(KeyWant how) {
    if (key_head_ != key_tail_ || break_requested_) return;
    host_.PumpInput(port_);
    if (key_head_ != key_tail_) return;
    if (host_.KeyWanted(port_, how) == KeySupply::Dry) {
        // Nothing will ever answer: waiting would be for ever.
        host_.Notice("key script exhausted");
        Exit(3);
    }
}

bool Machine::KeyReady() {
    // DOS still holds the second byte of an extended key: that is a key ready.
    if (pending_extended_) return true;
    KeyWanted(KeyWant::Poll);
    return key_head_ != key_tail_ || pending_extended_ || break_requested_;
}

std::uint8_t Machine::ReadCharNoEcho() {
    if (pending_extended_) {
        pending_extended_ = false;
        return pending_scan_;
    }
    const std::uint16_t key = BiosReadKey();
    const std::uint8_t character = static_cast<std::uint8_t>(key & 0xFF);
    if (character == 0) {
        pending_extended_ = true;
        pending_scan_ = static_cast<std::uint8_t>(key >> 8);
    }
    return character;
}

std::uint16_t Machine::BiosReadKey() {
    // The first retrace of the wait shows what the program drew before it.
    const std::int64_t shown_by = NowNs() + RetracePeriodNs;
    for (;;) {
        KeyWanted(KeyWant::Wait);
        if (key_head_ != key_tail_ || break_requested_) break;
        WaitForKey(NowNs() >= shown_by);
    }
    std::uint16_t key = TakeKey();
    // The standard call reports the grey keys of the enhanced keyboard like
    // their keypad twins.
    if ((key & 0xFF) == 0xE0) key = static_cast<std::uint16_t>(key & 0xFF00);
    Trace("key", "%04X", key);
    return key;
}

// ---------------------------------------------------------------------------
// Console library

void Machine::ConsoleTextMode3() {
    if (mode_ == ModeText80x25 && rows_ == 25) return;
    SetVideoMode(ModeText80x25);
}

void Machine::ConsoleClear() {
    for (int cell = 0; cell < rows_ * 80; ++cell) {
        text_page_[static_cast<std::size_t>(cell) * 2] = ' ';
        text_page_[static_cast<std::size_t>(cell) * 2 + 1] = console_attribute_;
    }
    cursor_column_ = 0;
    cursor_row_ = 0;
}

void Machine::ConsoleGotoXY(int column, int row) {
    if (column < 1 || column > 80 || row < 1 || row > rows_) return;
    cursor_column_ = column - 1;
    cursor_row_ = row - 1;
}

void Machine::ScrollUp() {
    std::memmove(text_page_.data(), text_page_.data() + 160, static_cast<std::size_t>(rows_ - 1) * 160);
    for (int column = 0; column < 80; ++column) {
        const std::size_t at = static_cast<std::size_t>((rows_ - 1) * 80 + column) * 2;
        text_page_[at] = ' ';
        text_page_[at + 1] = console_attribute_;
    }
}

void Machine::ConsoleWrite(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        switch (c) {
            case '\r':
                cursor_column_ = 0;
                break;
            case '\n':
                ++cursor_row_;
                break;
            case '\a':
                break;
            case '\b':
                if (cursor_column_ > 0) --cursor_column_;
                break;
            default: {
                const std::size_t at = static_cast<std::size_t>(cursor_row_ * 80 + cursor_column_) * 2;
                text_page_[at] = c;
                text_page_[at + 1] = console_attribute_;
                if (++cursor_column_ == 80) {
                    cursor_column_ = 0;
                    ++cursor_row_;
                }
            }
        }
        if (cursor_row_ >= rows_) {
            ScrollUp();
            cursor_row_ = rows_ - 1;
        }
    }
}

// A handler registered again keeps its first place: the list cannot grow
// with every playback that makes sure its clock is stopped at exit.
void Machine::RegisterExitHandler(void (*handler)()) {
    if (std::find(exit_handlers_.begin(), exit_handlers_.end(), handler) != exit_handlers_.end()) return;
    exit_handlers_.push_back(handler);
}

void Machine::Exit(int code) {
    if (!exiting_) {
        exiting_ = true;
        while (!exit_handlers_.empty()) {
            auto handler = exit_handlers_.back();
            exit_handlers_.pop_back();
            handler();
        }
        Trace("exit", "%d", code);
        host_.Shutdown(port_, code);
        if (output_failed_ && code == 0) code = 2;
    }
    if (settings_.exit_throws) throw MachineExit{code};
    std::fflush(nullptr);
    std::_Exit(code);
}

// ---------------------------------------------------------------------------
// Video BIOS and VGA

void Machine::LoadStandardFont() {
    font_.fill(0);
    for (std::size_t code = 0; code < 256; ++code) {
        std::memcpy(font_.data() + code * 32, StandardFont8x16 + code * 16, 16);
    }
}

void Machine::SetVideoMode(std::uint8_t mode) {
    const std::uint8_t number = mode & 0x7F;
    if (number != ModeText80x25 && number != ModeGraphics320x200) return;  // no other mode on this card
    mode_ = number;
    const bool clear = (mode & 0x80) == 0;
    dac_ = DefaultPalette();
    dac_index_ = 0;
    dac_component_ = 0;
    if (number == ModeGraphics320x200) {
        if (clear) display_memory_.fill(0);
    } else {
        rows_ = 25;
        char_height_ = 16;
        LoadStandardFont();
        if (clear) {
            for (std::size_t at = 0; at < text_page_.size(); at += 2) {
                text_page_[at] = ' ';
                text_page_[at + 1] = 0x07;
            }
        }
        cursor_column_ = 0;
        cursor_row_ = 0;
        cursor_start_ = 0x06;
        cursor_end_ = 0x07;
    }
    Trace("mode", "%02X", number);
}

void Machine::LoadUserFont(const std::uint8_t* glyphs, std::uint16_t count, std::uint16_t first,
                           std::uint8_t bytes_per_glyph, std::uint8_t block) {
    if (block != 0 || bytes_per_glyph == 0 || bytes_per_glyph > 32 || mode_ == ModeGraphics320x200) return;
    for (std::uint32_t i = 0; i < count && first + i < 256; ++i) {
        std::uint8_t* glyph = font_.data() + (first + i) * 32;
        std::memcpy(glyph, glyphs + i * bytes_per_glyph, bytes_per_glyph);
    }
    char_height_ = bytes_per_glyph;
    rows_ = std::min(400 / bytes_per_glyph, 50);
    Trace("font", "%u %u", count, bytes_per_glyph);
}

void Machine::SetCursorType(std::uint8_t start_line, std::uint8_t end_line) {
    cursor_start_ = start_line;
    cursor_end_ = end_line;
}

void Machine::OutPort(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case PortPicCommand:
            if (value == 0x20) irq0_in_service_ = false;
            break;
        case PortTimerControl:
            // Channel 0, low byte then high byte: the next two data writes
            // are the divisor. Other channels and latch commands are not ours.
            if ((value >> 6) == 0 && ((value >> 4) & 3) == 3) {
                timer_write_phase_ = 0;
                timer_count_restarts_ = true;
            }
            break;
        case PortTimerChannel0:
            if (timer_write_phase_ == 0) {
                timer_low_byte_ = value;
                timer_write_phase_ = 1;
            } else {
                const std::uint32_t divisor = static_cast<std::uint32_t>(timer_low_byte_ | value << 8);
                const std::int64_t running_tick = NextTickNs();  // as the old count gives it
                timer_divisor_ = divisor == 0 ? 65536 : divisor;
                const auto period =
                    static_cast<std::int64_t>(std::uint64_t{timer_divisor_} * 1000000000u / TimerInputHz);
                // Behind a control word the counter starts the new count at
                // once, its first tick a whole new period away; a count
                // written again without one takes over from the running tick.
                timer_epoch_ns_ = timer_count_restarts_ ? NowNs() : running_tick - period;
                ticks_since_epoch_ = 0;
                timer_write_phase_ = 0;
                timer_count_restarts_ = false;
                Trace("divisor", "%u", timer_divisor_);
            }
            break;
        case PortDacWriteIndex:
            dac_index_ = value;
            dac_component_ = 0;
            break;
        case PortDacData:
            OutPortString(port, &value, 1);
            break;
        default:
            break;
    }
}

std::uint8_t Machine::InPort(std::uint16_t port) {
    if (port != PortInputStatus) return 0xFF;
    if (InRetrace(NowNs())) {
        retrace_latched_ = false;
        return 0x08;
    }
    if (retrace_latched_) {
        retrace_latched_ = false;
        return 0x08;
    }
    return 0x00;
}

void Machine::OutPortString(std::uint16_t port, const std::uint8_t* data, std::size_t count) {
    if (port != PortDacData) {
        for (std::size_t i = 0; i < count; ++i) OutPort(port, data[i]);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        dac_[static_cast<std::size_t>(dac_index_) * 3 + static_cast<std::size_t>(dac_component_)] = data[i] & 0x3F;
        if (++dac_component_ == 3) {
            dac_component_ = 0;
            ++dac_index_;
        }
    }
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
