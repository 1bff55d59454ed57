// flidump: the player's own reader, chunk walk and decoders on a headless
// machine, writing each frame as the player would show it.
//
//   flidump FILE OUTDIR [--frames N]   frame_0001.png, .idx and .pal a frame, and index.txt
//   flidump --crc FILE [--frames N]    one line a frame: number and CRC-32 of picture and palette
//   flidump --help | --version
//   flidump --simd                     the decoders' path in use (MOVARIX_SIMD chooses one)
//
// N defaults to the file's frames (one pass); more runs on into the next
// passes. The status is the player's result: 0 when every frame was dumped,
// the failure's code (and its message on standard error) when the player
// would refuse the file or stop at a bad frame, after the frames before it.
// A command line that makes no sense gives 64, an output (or the private
// temporary directory) that cannot be written 73.
//
// A dump of more than a gigabyte says so before it starts. Every output is
// made afresh beside its name and takes the name in one rename, the way the
// snapshots are: nothing found at a name is written through, and a link, a
// folder or a device there is left as it is and ends the dump, as a file
// that cannot be written whole (the disk is full) does. The frames before
// stay; that frame's files never take their names; index.txt takes its name
// only once it is whole, so an earlier one stays until then. A signal that
// ends the dump is taken between frames, so it too leaves only whole frames.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shared/crc32.h"
#include "platform/shared/ending_signals.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/shared/output_file.h"
#include "platform/shared/printable.h"
#include "platform/render/render.h"
#include "platform/simd.h"
#include "platform/shared/start_settings.h"
#include "player/flick_reader.h"
#include "player/player.h"
#include "programs/command_line.h"

namespace {

constexpr int StatusUsage = 64;
constexpr int StatusCannotWrite = 73;

// What a frame's .idx and .pal files take; its PNG comes on top.
constexpr std::uint64_t FrameFileBytes = player::PictureBytes + 768;
constexpr std::uint64_t LargeDumpBytes = 1'000'000'000;

// 4294967296 as 4,294,967,296.
std::string Grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string Gigabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

// Names and values from the command line as messages repeat them.
std::string Shown(const char* text) { return platform::Printable(text); }

// The failure dialog's message for the result.
int Fail(player::PlayResult result) {
    std::fprintf(stderr, "flidump: %s\n", player::PlayFailureText(result));
    return result;
}

// A file the player cannot open is named with the reason first.
int FailToOpen(const char* file, const std::string& why) {
    std::fprintf(stderr, "flidump: %s: %s\n", Shown(file).c_str(), why.c_str());
    return Fail(player::PlayOpenFailed);
}

// A refusal that a read error may have caused names the file with the error first.
int FailAfterRead(const char* file, const std::string& read_error, player::PlayResult result) {
    if (!read_error.empty()) std::fprintf(stderr, "flidump: %s: %s\n", Shown(file).c_str(), read_error.c_str());
    return Fail(result);
}

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "flidump: %s\n"
                 "usage: flidump FILE OUTDIR [--frames N]\n"
                 "       flidump --crc FILE [--frames N]\n"
                 "Try 'flidump --help' for more.\n",
                 why.c_str());
    return StatusUsage;
}

constexpr char kHelp[] = R"(Usage: flidump FILE OUTDIR [--frames N]
       flidump --crc FILE [--frames N]
Write the frames of an FLI animation as movarix shows them.

  FILE OUTDIR        frame_0001.png, .idx and .pal a frame, and index.txt, in OUTDIR;
                     each made afresh and renamed into place, never written through a
                     link; a link, folder or device at one of the names is left as it is
  --crc FILE         one line a frame: its number and the CRC-32 of picture and palette
  --frames N         N frames (default: one pass; more run on into the next passes)
  --                 the end of the options: what follows is FILE (and OUTDIR)
  --simd             print the decoders' path in use (avx512, avx2 or portable) and end;
                     MOVARIX_SIMD=avx512|avx2|portable asks for one
  -h, --help         print this help and end
  -V, --version      print the version and end

Exit status:
  0       every frame was dumped
  1 to 9  the player would refuse the file or stops at a bad frame (its message on
          standard error, after the file's own read error if there was one); 3 for
          a file that cannot be opened or is not a plain file
  64      the command line makes no sense
  73      an output, or the private temporary folder, cannot be written (a full
          disk, or a link, folder or device at an output's name: the frames before
          stay, that frame does not, and an earlier index.txt is kept)
A signal that ends a dump (an interrupt, a hangup, SIGTERM) is taken between
frames: the frames before stay, and an earlier index.txt is kept.

See flidump(1).
)";

struct Options {
    enum Info { None, Help, Version };
    Info info = None;
    bool crc = false;
    const char* file = nullptr;
    const char* out_dir = nullptr;
    bool frames_given = false;
    std::uint32_t frames = 0;
};

bool ParseCount(const char* text, std::uint32_t& count) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0 || value > UINT32_MAX) return false;
    count = static_cast<std::uint32_t>(value);
    return true;
}

// An empty string when the command line is sound, else why not.
std::string Parse(int argc, char** argv, Options& options) {
    const char* positional[2] = {};
    int positionals = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool option = !options_ended && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            if (positionals == 2) return "too many arguments";
            positional[positionals++] = argv[i];
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version") {
            options.info = arg == "-h" || arg == "--help" ? Options::Help : Options::Version;
            return {};
        } else if (arg == "--crc") {
            options.crc = true;
        } else if (arg == "--frames") {
            if (i + 1 >= argc || !ParseCount(argv[i + 1], options.frames)) return "--frames wants a number of frames";
            options.frames_given = true;
            ++i;
        } else {
            return "unknown option " + Shown(argv[i]);
        }
    }
    const int wanted = options.crc ? 1 : 2;
    if (positionals != wanted) return options.crc ? "--crc wants one FILE" : "wants FILE and OUTDIR";
    options.file = positional[0];
    options.out_dir = options.crc ? nullptr : positional[1];
    return {};
}

// Why the player could not read the file, or empty when it could: the same
// tests its drive makes (a plain file only: a pipe or a device could keep a
// read waiting for ever, or never end), in the system's words where it has them.
std::string WhyUnreadable(const char* file) {
    struct stat info {};
    if (stat(file, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode)) {
        const char* kind = S_ISCHR(info.st_mode)    ? "a character device"
                           : S_ISBLK(info.st_mode)  ? "a block device"
                           : S_ISFIFO(info.st_mode) ? "a named pipe"
                           : S_ISSOCK(info.st_mode) ? "a socket"
                                                    : "something other than a file";
        return std::string("it is ") + kind + ", not a plain file";
    }
    const int fd = open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return {};
}

// The file is shown to the machine under a fixed 8.3 name, through a link in
// a private directory mapped as a drive, so that any host name will do.
class FlickLink {
public:
    enum Outcome { Made, NoSuchFile, NoTemporaryDirectory };
    Outcome Make(const char* host_file) {
        char* real = realpath(host_file, nullptr);
        if (real == nullptr) return NoSuchFile;
        const char* tmp = std::getenv("TMPDIR");
        parent_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        directory_ = parent_ + "/flidump-XXXXXX";
        const bool made = mkdtemp(directory_.data()) != nullptr;
        if (!made) directory_.clear();
        link_ = made ? directory_ + "/FLICK.FLI" : std::string();
        const bool linked = made && symlink(real, link_.c_str()) == 0;
        std::free(real);
        if (linked) return Made;
        const int why = errno;
        Remove();
        errno = why;
        return NoTemporaryDirectory;
    }
    // Once the file is open the link is no longer needed.
    void Remove() {
        if (!link_.empty()) unlink(link_.c_str());
        if (!directory_.empty()) rmdir(directory_.c_str());
        link_.clear();
        directory_.clear();
    }
    ~FlickLink() { Remove(); }
    const std::string& directory() const { return directory_; }
    // Where the private directory was to be made.
    const std::string& parent() const { return parent_; }

private:
    std::string parent_;
    std::string directory_;
    std::string link_;
};

// The chunk types of the frame being walked, as runs of one type, for the index.
struct ChunkTypes {
    static constexpr int MaxRuns = 32;
    std::uint16_t type[MaxRuns];
    std::uint32_t count[MaxRuns];
    int runs = 0;
    bool more = false;  // further runs that are not listed
    std::uint32_t reported = 0;

    void Clear() {
        runs = 0;
        more = false;
        reported = 0;
    }
    void Add(std::uint16_t chunk_type) {
        if (runs > 0 && type[runs - 1] == chunk_type) {
            ++count[runs - 1];
        } else if (runs < MaxRuns) {
            type[runs] = chunk_type;
            count[runs] = 1;
            ++runs;
        } else {
            more = true;
        }
    }
};

ChunkTypes g_types;
bool g_listing = false;

void NoteChunk(std::uint16_t) { g_types.Add(player::ChunkHeader.Type); }

// The report screen leaves mode 13h set again: a black picture and the BIOS
// palette. Only its key wait is left out.
void QuietReport(std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t) {
    ++g_types.reported;
    player::EnterGraphicsMode();
}

template <typename... Values>
void AppendFormatted(std::string& out, const char* format, Values... values) {
    char line[256];
    const int length = std::snprintf(line, sizeof line, format, values...);
    if (length > 0) out.append(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
}

void WriteIndexHeader(std::string& index, const char* file) {
    const player::FlickHeaderRecord& h = player::FlickHeader;
    // The name as one line, so that no name can add lines of its own.
    index += "file   " + Shown(file) + "\n";
    AppendFormatted(index,
                    "size   %" PRIu32
                    "\nmagic  %X\nframes %u\nwidth  %u\nheight %u\nbpp    %u\n"
                    "flags  %u\nspeed  %u\nnext   %" PRIu32 "\nfrit   %u\n",
                    h.size, h.magic, h.frames, h.width, h.height, h.bpp, h.flags, h.speed, h.next, h.frit);
}

void WriteIndexFrame(std::string& index, std::uint32_t number, std::uint32_t position, player::WalkEnd end) {
    const player::FrameHeaderRecord& h = player::FrameHeader;
    AppendFormatted(index, "frame %04" PRIu32 " at %" PRIu32 " Bytes %" PRIu32 " Chunks %u:", number, position, h.Bytes,
                    h.Chunks);
    for (int run = 0; run < g_types.runs; ++run) {
        if (g_types.count[run] == 1) {
            AppendFormatted(index, " %u", g_types.type[run]);
        } else {
            AppendFormatted(index, " %u*%" PRIu32, g_types.type[run], g_types.count[run]);
        }
    }
    if (g_types.more) index += " ...";
    if (g_types.reported > 0) AppendFormatted(index, " (%" PRIu32 " reported)", g_types.reported);
    if (end == player::WalkEnd::WorkLimit) index += " (walk cut short: too much work for one frame)";
    index += '\n';
}

// The signals that end a dump are held back while it runs and looked at
// between frames, so that one never ends it in the middle of a frame's
// files. One the program was started with ignored stays ignored.
class HeldSignals {
public:
    void Hold() {
        sigemptyset(&held_);
        for (int signal_number : platform::BreakSignals()) {
            if (!platform::IgnoredSinceStart(signal_number)) sigaddset(&held_, signal_number);
        }
        holding_ = sigprocmask(SIG_BLOCK, &held_, &before_) == 0;
    }
    // The first held signal that has come, or 0.
    int Arrived() const {
        if (!holding_) return 0;
        sigset_t pending;
        if (sigpending(&pending) != 0) return 0;
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            if (sigismember(&held_, signal_number) == 1 && sigismember(&pending, signal_number) == 1) {
                return signal_number;
            }
        }
        return 0;
    }
    void Release() {
        if (holding_) sigprocmask(SIG_SETMASK, &before_, nullptr);
        holding_ = false;
    }

private:
    sigset_t held_{};
    sigset_t before_{};
    bool holding_ = false;
};

class Dumper {
public:
    Dumper(const Options& options, platform::Machine& machine, HeldSignals& signals)
        : options_(options), machine_(machine), signals_(signals) {}

    // 0 when the frames may be written, else the status to end with.
    int Begin() {
        if (options_.crc) {
            std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
            return 0;
        }
        struct stat folder {};
        if (mkdir(options_.out_dir, 0777) != 0 && errno != EEXIST) return CannotWrite(options_.out_dir);
        if (stat(options_.out_dir, &folder) != 0) return CannotWrite(options_.out_dir);
        if (!S_ISDIR(folder.st_mode)) {
            errno = ENOTDIR;
            return CannotWrite(options_.out_dir);
        }
        SayWhenLarge(FramesToWrite());
        index_path_ = std::string(options_.out_dir) + "/index.txt";
        std::string error;
        if (!index_.Create(index_path_, error)) return Stopped(index_path_, error, 0);
        WriteIndexHeader(index_text_, options_.file);
        g_listing = true;
        return 0;
    }

    // As many as DumpFrames will write, unless a frame is bad.
    std::uint32_t FramesToWrite() const {
        if (player::FlickHeader.frames == 0) return 0;
        return options_.frames_given ? options_.frames : player::FlickHeader.frames;
    }

    int Frame(std::uint32_t number, std::uint32_t position, player::WalkEnd end) {
        const platform::VideoState video = machine_.Video();
        if (options_.crc) {
            std::uint32_t crc = platform::Crc32(0, video.display_memory, player::PictureBytes);
            crc = platform::Crc32(crc, video.dac, 768);
            std::printf("%04" PRIu32 " %08" PRIX32 "\n", number, crc);
            return 0;
        }
        if (const int signal_number = signals_.Arrived()) return Ended(signal_number, number - 1);
        platform::Render(video, image_);
        if (!platform::EncodePng(image_, png_)) {
            return Stopped(PathOf(number, "png"), "it cannot be encoded", number - 1);
        }
        // Every name is looked at before any file of the frame takes one,
        // so that a frame is written whole or not at all.
        struct Output {
            const char* kind;
            const void* data;
            std::size_t size;
            platform::OutputFile file;
        };
        Output outputs[] = {{"idx", video.display_memory, player::PictureBytes, {}},
                            {"pal", video.dac, 768, {}},
                            {"png", png_.data(), png_.size(), {}}};
        std::string error;
        for (Output& output : outputs) {
            const std::string path = PathOf(number, output.kind);
            if (!output.file.Create(path, error) || !output.file.Write(output.data, output.size, error)) {
                return Stopped(path, error, number - 1);
            }
        }
        int committed = 0;
        for (Output& output : outputs) {
            if (!output.file.Commit(error)) {
                const std::string failed = PathOf(number, output.kind);
                // The files of the frame that took their names are ours.
                for (int k = 0; k < committed; ++k) unlink(PathOf(number, outputs[k].kind).c_str());
                return Stopped(failed, error, number - 1);
            }
            ++committed;
        }
        WriteIndexFrame(index_text_, number, position, end);
        if (index_text_.size() >= IndexBufferBytes && !FlushIndex(error)) return Stopped(index_path_, error, number);
        written_ = number;
        return 0;
    }

    int End() {
        if (options_.crc) return std::fflush(stdout) == 0 ? 0 : CannotWrite("standard output");
        std::string error;
        if (const int signal_number = signals_.Arrived()) return Ended(signal_number, written_);
        if (!FlushIndex(error) || !index_.Commit(error)) return Stopped(index_path_, error, written_);
        return 0;
    }

private:
    static constexpr std::size_t IndexBufferBytes = 1 << 16;

    bool FlushIndex(std::string& error) {
        const bool written = index_.Write(index_text_.data(), index_text_.size(), error);
        index_text_.clear();
        return written;
    }

    void SayWhenLarge(std::uint32_t frames) const {
        const std::uint64_t bytes = frames * FrameFileBytes;
        if (bytes <= LargeDumpBytes) return;
        std::string room;
        struct statvfs disk {};
        if (statvfs(options_.out_dir, &disk) == 0) {
            room = "; " + Shown(options_.out_dir) + " has " +
                   Gigabytes(static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize) + " free";
        }
        std::fprintf(stderr, "flidump: writing %s frames into %s: %s bytes (%s) and a PNG a frame%s\n",
                     Grouped(frames).c_str(), Shown(options_.out_dir).c_str(), Grouped(bytes).c_str(),
                     Gigabytes(bytes).c_str(), room.c_str());
    }

    // What is left when the dump ends early: the frames before, and
    // whatever index.txt was there before it.
    std::string Left(std::uint32_t complete) const {
        struct stat found {};
        const bool earlier = lstat(index_path_.c_str(), &found) == 0 && S_ISREG(found.st_mode);
        const std::string index = earlier ? "index.txt is not (the one there is from before)" : "index.txt is not";
        if (complete == 0) return earlier ? "no frame is written, " + index : "no frame is written, nor index.txt";
        if (complete == 1) return "frame 1 is written whole, " + index;
        return "frames 1 to " + std::to_string(complete) + " are written whole, " + index;
    }

    // A file that could not be written whole, or a name not ours to take,
    // ends the dump.
    int Stopped(const std::string& what, const std::string& why, std::uint32_t complete) {
        std::fprintf(stderr, "flidump: cannot write %s: %s\n", Shown(what.c_str()).c_str(), why.c_str());
        std::fprintf(stderr, "flidump: stopped: %s\n", Left(complete).c_str());
        return StatusCannotWrite;
    }

    int Ended(int signal_number, std::uint32_t complete) {
        const char* name = sigabbrev_np(signal_number);
        std::fprintf(stderr, "flidump: stopped by %s%s: %s\n", name != nullptr ? "SIG" : "signal ",
                     name != nullptr ? name : std::to_string(signal_number).c_str(), Left(complete).c_str());
        return StatusCannotWrite;
    }

    std::string PathOf(std::uint32_t number, const char* kind) const {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04" PRIu32 ".%s", number, kind);
        return options_.out_dir + std::string(name);
    }

    static int CannotWrite(const char* what) {
        std::fprintf(stderr, "flidump: cannot write %s: %s\n", Shown(what).c_str(), std::strerror(errno));
        return StatusCannotWrite;
    }

    const Options& options_;
    platform::Machine& machine_;
    platform::OutputFile index_;
    std::string index_path_;
    std::string index_text_;
    HeldSignals& signals_;
    std::uint32_t written_ = 0;
    platform::Image image_;
    std::vector<std::uint8_t> png_;
};

// Plays the passes as the player would, without its waits: frame by frame
// the same pictures and palettes. The result is the player's.
// A bad frame leaves failed_at at its place in the file.
player::PlayResult DumpFrames(const Options& options, Dumper& dumper, int& status, std::uint32_t& failed_at) {
    using namespace player;
    const std::uint32_t total = options.frames_given ? options.frames : FlickHeader.frames;
    std::uint32_t number = 0;
    while (number < total && FlickHeader.frames > 0) {
        RewindFlick();
        for (std::uint32_t f = 0; f < FlickHeader.frames && number < total; ++f) {
            const std::uint32_t position = NextFramePos;
            ReadFrame();
            if (FrameHeader.Magic != FrameMagic) {
                failed_at = position;
                return PlayBadFrame;
            }
            g_types.Clear();
            const WalkEnd end =
                WalkChunks(static_cast<std::uint16_t>(f), &QuietReport, g_listing ? &NoteChunk : nullptr);
            status = dumper.Frame(++number, position, end);
            if (status != 0) return PlayDone;
        }
    }
    return PlayDone;
}

// The player reads through its drive as DOS would, and an error there
// looks like the end of the file. Where it refused what it read, the same
// bytes are read again here: the system's reason, or empty when they read.
class ReadCheck {
public:
    explicit ReadCheck(const char* file) : fd_(open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ReadCheck() {
        if (fd_ >= 0) close(fd_);
    }
    ReadCheck(const ReadCheck&) = delete;
    ReadCheck& operator=(const ReadCheck&) = delete;

    std::string WhyNot(std::uint32_t at, std::size_t count) const {
        char bytes[128];
        count = std::min(count, sizeof bytes);
        for (;;) {
            if (fd_ < 0 || pread(fd_, bytes, count, at) >= 0) return {};
            if (errno != EINTR) return std::strerror(errno);
        }
    }

private:
    int fd_;
};

// The status to end with. A signal that came while they were held is left
// for the caller to let through once everything is put away.
int Dump(const Options& options, HeldSignals& signals) {
    // The system's reason first, naming the file; then the player's own message.
    const std::string unreadable = WhyUnreadable(options.file);
    if (!unreadable.empty()) return FailToOpen(options.file, unreadable);
    // Beyond a file size limit a write fails and says so, as on a full disk,
    // instead of the signal ending the dump in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Nor may one end it while the private link is there.
    signals.Hold();
    const ReadCheck check(options.file);

    FlickLink link;
    switch (link.Make(options.file)) {
        case FlickLink::Made:
            break;
        case FlickLink::NoSuchFile:
            return FailToOpen(options.file, std::strerror(errno));
        case FlickLink::NoTemporaryDirectory:
            std::fprintf(stderr, "flidump: cannot make a temporary directory in %s: %s\n",
                         Shown(link.parent().c_str()).c_str(), std::strerror(errno));
            return StatusCannotWrite;
    }

    platform::headless::HeadlessHost host;
    host.SetExitWhenExhausted(false);
    platform::MachineSettings settings;
    settings.drive_map = "F=" + link.directory();
    platform::Machine machine(host, settings);
    platform::ScopedMachine scope(machine);
    player::ResetProgramState();

    const player::PlayResult opened = player::OpenFlick("F:\\FLICK.FLI");
    link.Remove();
    // Lines of CRCs may go to a reader that stops reading: a signal ends
    // that at once, as it ends any such command.
    if (options.crc) signals.Release();
    if (opened == player::PlayOpenFailed) {
        // It changed since it was looked at.
        const std::string why = WhyUnreadable(options.file);
        return FailToOpen(options.file, why.empty() ? "it changed while it was being opened" : why);
    }
    if (opened != player::PlayDone)
        return FailAfterRead(options.file, check.WhyNot(0, sizeof(player::FlickHeader)), opened);

    Dumper dumper(options, machine, signals);
    int status = dumper.Begin();
    player::PlayResult result = player::PlayDone;
    std::uint32_t failed_at = 0;
    if (status == 0) result = DumpFrames(options, dumper, status, failed_at);
    player::CloseFlickFile();
    player::FreeFrameData();
    if (status == 0) status = dumper.End();
    if (status != 0) return status;
    if (result == player::PlayDone) return 0;
    return FailAfterRead(options.file, check.WhyNot(failed_at, sizeof(player::FrameHeader)), result);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::string bad; !platform::UseSimdPathOfEnvironment(bad)) return Usage(bad);
    if (argc == 2 && std::strcmp(argv[1], "--simd") == 0) {
        std::puts(platform::SimdPathName(platform::ActiveSimdPath()));
        return 0;
    }
    Options options;
    const std::string bad = Parse(argc, argv, options);
    if (!bad.empty()) return Usage(bad);
    if (options.info != Options::None) {
        if (options.info == Options::Help) {
            std::fputs(kHelp, stdout);
        } else {
            std::printf("flidump %s\nWrites the frames of an FLI animation as movarix shows them.\n",
                        programs::ProgramVersion);
        }
        return std::fflush(stdout) == 0 ? 0 : StatusCannotWrite;
    }
    HeldSignals signals;
    const int status = Dump(options, signals);
    // A signal held back until now ends the program as it would have.
    signals.Release();
    return status;
}
