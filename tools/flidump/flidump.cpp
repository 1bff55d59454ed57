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
// A dump of more than a gigabyte says so before it starts. A file that
// cannot be written whole (the disk is full) ends the dump: the frames
// before it stay, that frame's files are removed, and index.txt, which is
// written as index.txt.partial and named so only once it is whole, is not
// left behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/crc32.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/render/render.h"
#include "platform/simd.h"
#include "platform/start_settings.h"
#include "player/flick_reader.h"
#include "player/player.h"
#include "shell/command_line.h"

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

// The failure dialog's message for the result.
int Fail(player::PlayResult result) {
    std::fprintf(stderr, "flidump: %s\n", player::PlayFailureText(result));
    return result;
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "flidump: %s\n"
                 "usage: flidump FILE OUTDIR [--frames N]\n"
                 "       flidump --crc FILE [--frames N]\n"
                 "Try 'flidump --help' for more.\n",
                 why);
    return StatusUsage;
}

constexpr char kHelp[] = R"(Usage: flidump FILE OUTDIR [--frames N]
       flidump --crc FILE [--frames N]
Write the frames of an FLI animation as movarix shows them.

  FILE OUTDIR        frame_0001.png, .idx and .pal a frame, and index.txt, in OUTDIR
  --crc FILE         one line a frame: its number and the CRC-32 of picture and palette
  --frames N         N frames (default: one pass; more run on into the next passes)
  --simd             print the decoders' path in use (avx512, avx2 or portable) and end;
                     MOVARIX_SIMD=avx512|avx2|portable asks for one
  -h, --help         print this help and end
  -V, --version      print the version and end

Exit status:
  0       every frame was dumped
  1 to 9  the player would refuse the file or stops at a bad frame (its message on
          standard error); 3 for a file that cannot be opened
  64      the command line makes no sense
  73      an output, or the private temporary folder, cannot be written (a full
          disk: the frames before stay, that frame and index.txt do not)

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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version") {
            options.info = arg == "-h" || arg == "--help" ? Options::Help : Options::Version;
            return {};
        }
        if (arg == "--crc") {
            options.crc = true;
        } else if (arg == "--frames") {
            if (i + 1 >= argc || !ParseCount(argv[i + 1], options.frames)) return "--frames wants a number of frames";
            options.frames_given = true;
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return "unknown option " + arg;
        } else if (positionals < 2) {
            positional[positionals++] = argv[i];
        } else {
            return "too many arguments";
        }
    }
    const int wanted = options.crc ? 1 : 2;
    if (positionals != wanted) return options.crc ? "--crc wants one FILE" : "wants FILE and OUTDIR";
    options.file = positional[0];
    options.out_dir = options.crc ? nullptr : positional[1];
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
        directory_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/flidump-XXXXXX";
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

private:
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

bool WriteBytes(const char* path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void WriteIndexHeader(std::FILE* index, const char* file) {
    const player::FlickHeaderRecord& h = player::FlickHeader;
    std::fprintf(index,
                 "file   %s\nsize   %" PRIu32
                 "\nmagic  %X\nframes %u\nwidth  %u\nheight %u\nbpp    %u\n"
                 "flags  %u\nspeed  %u\nnext   %" PRIu32 "\nfrit   %u\n",
                 file, h.size, h.magic, h.frames, h.width, h.height, h.bpp, h.flags, h.speed, h.next, h.frit);
}

void WriteIndexFrame(std::FILE* index, std::uint32_t number, std::uint32_t position, player::WalkEnd end) {
    const player::FrameHeaderRecord& h = player::FrameHeader;
    std::fprintf(index, "frame %04" PRIu32 " at %" PRIu32 " Bytes %" PRIu32 " Chunks %u:", number, position, h.Bytes,
                 h.Chunks);
    for (int run = 0; run < g_types.runs; ++run) {
        if (g_types.count[run] == 1) {
            std::fprintf(index, " %u", g_types.type[run]);
        } else {
            std::fprintf(index, " %u*%" PRIu32, g_types.type[run], g_types.count[run]);
        }
    }
    if (g_types.more) std::fputs(" ...", index);
    if (g_types.reported > 0) std::fprintf(index, " (%" PRIu32 " reported)", g_types.reported);
    if (end == player::WalkEnd::WorkLimit) std::fputs(" (walk cut short: too much work for one frame)", index);
    std::fputc('\n', index);
}

class Dumper {
public:
    Dumper(const Options& options, platform::Machine& machine) : options_(options), machine_(machine) {}

    // 0 when the frames were written, else the status to end with.
    int Begin() {
        if (options_.crc) {
            std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
            return 0;
        }
        if (mkdir(options_.out_dir, 0777) != 0 && errno != EEXIST) return CannotWrite(options_.out_dir);
        SayWhenLarge(FramesToWrite());
        index_path_ = std::string(options_.out_dir) + "/index.txt";
        partial_index_path_ = index_path_ + ".partial";
        // What an earlier dump left there is not this one's index.
        unlink(index_path_.c_str());
        index_ = std::fopen(partial_index_path_.c_str(), "w");
        if (index_ == nullptr) return CannotWrite(partial_index_path_.c_str());
        WriteIndexHeader(index_, options_.file);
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
        bool written = WriteBytes(PathOf(number, "idx"), video.display_memory, player::PictureBytes) &&
                       WriteBytes(PathOf(number, "pal"), video.dac, 768);
        if (written) {
            platform::Render(video, image_);
            written = platform::WritePng(PathOf(number, "png"), image_);
        }
        if (!written) {
            const int why = errno;
            const std::string failed = path_;
            for (const char* kind : {"idx", "pal", "png"}) unlink(PathOf(number, kind));
            return Stopped(failed.c_str(), why, number - 1);
        }
        WriteIndexFrame(index_, number, position, end);
        written_ = number;
        return 0;
    }

    int End() {
        if (index_ == nullptr) return std::fflush(stdout) == 0 ? 0 : CannotWrite("standard output");
        const bool closed = std::ferror(index_) == 0 && std::fclose(index_) == 0;
        index_ = nullptr;
        if (!closed || rename(partial_index_path_.c_str(), index_path_.c_str()) != 0) {
            return Stopped(index_path_.c_str(), errno, written_);
        }
        return 0;
    }

    ~Dumper() {
        if (index_ == nullptr) return;
        std::fclose(index_);
        unlink(partial_index_path_.c_str());
    }

private:
    void SayWhenLarge(std::uint32_t frames) const {
        const std::uint64_t bytes = frames * FrameFileBytes;
        if (bytes <= LargeDumpBytes) return;
        std::string room;
        struct statvfs disk {};
        if (statvfs(options_.out_dir, &disk) == 0) {
            room = "; " + std::string(options_.out_dir) + " has " +
                   Gigabytes(static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize) + " free";
        }
        std::fprintf(stderr, "flidump: writing %s frames into %s: %s bytes (%s) and a PNG a frame%s\n",
                     Grouped(frames).c_str(), options_.out_dir, Grouped(bytes).c_str(), Gigabytes(bytes).c_str(),
                     room.c_str());
    }

    // A file that could not be written whole ends the dump; what is left
    // are the frames before it, and no index.
    int Stopped(const char* what, int why, std::uint32_t complete) {
        std::fprintf(stderr, "flidump: cannot write %s: %s\n", what, std::strerror(why));
        if (complete == 0) {
            std::fprintf(stderr, "flidump: stopped: no frame is written, nor index.txt\n");
        } else if (complete == 1) {
            std::fprintf(stderr, "flidump: stopped: frame 1 is written whole, index.txt is not\n");
        } else {
            std::fprintf(stderr, "flidump: stopped: frames 1 to %" PRIu32 " are written whole, index.txt is not\n",
                         complete);
        }
        if (index_ != nullptr) std::fclose(index_);
        index_ = nullptr;
        unlink(partial_index_path_.c_str());
        return StatusCannotWrite;
    }

    const char* PathOf(std::uint32_t number, const char* kind) {
        std::snprintf(path_, sizeof path_, "%s/frame_%04" PRIu32 ".%s", options_.out_dir, number, kind);
        return path_;
    }

    static int CannotWrite(const char* what) {
        std::fprintf(stderr, "flidump: cannot write %s: %s\n", what, std::strerror(errno));
        return StatusCannotWrite;
    }

    const Options& options_;
    platform::Machine& machine_;
    std::FILE* index_ = nullptr;
    std::string index_path_;
    std::string partial_index_path_;
    std::uint32_t written_ = 0;
    platform::Image image_;
    char path_[4096] = {};
};

// Plays the passes as the player would, without its waits: frame by frame
// the same pictures and palettes. The result is the player's.
player::PlayResult DumpFrames(const Options& options, Dumper& dumper, int& status) {
    using namespace player;
    const std::uint32_t total = options.frames_given ? options.frames : FlickHeader.frames;
    std::uint32_t number = 0;
    while (number < total && FlickHeader.frames > 0) {
        RewindFlick();
        for (std::uint32_t f = 0; f < FlickHeader.frames && number < total; ++f) {
            const std::uint32_t position = NextFramePos;
            ReadFrame();
            if (FrameHeader.Magic != FrameMagic) return PlayBadFrame;
            g_types.Clear();
            const WalkEnd end =
                WalkChunks(static_cast<std::uint16_t>(f), &QuietReport, g_listing ? &NoteChunk : nullptr);
            status = dumper.Frame(++number, position, end);
            if (status != 0) return PlayDone;
        }
    }
    return PlayDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::string bad; !platform::UseSimdPathOfEnvironment(bad)) return Usage(bad.c_str());
    if (argc == 2 && std::strcmp(argv[1], "--simd") == 0) {
        std::puts(platform::SimdPathName(platform::ActiveSimdPath()));
        return 0;
    }
    Options options;
    const std::string bad = Parse(argc, argv, options);
    if (!bad.empty()) return Usage(bad.c_str());
    if (options.info != Options::None) {
        if (options.info == Options::Help) {
            std::fputs(kHelp, stdout);
        } else {
            std::printf("flidump %s\nWrites the frames of an FLI animation as movarix shows them.\n",
                        shell::ProgramVersion);
        }
        return std::fflush(stdout) == 0 ? 0 : StatusCannotWrite;
    }
    // The system's reason first, naming the file; then the player's own message.
    const int fd = open(options.file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    const int why = fd < 0 ? errno : fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (fd >= 0) close(fd);
    if (why != 0) {
        std::fprintf(stderr, "flidump: %s: %s\n", options.file, std::strerror(why));
        return Fail(player::PlayOpenFailed);
    }
    // Beyond a file size limit a write fails and says so, as on a full disk,
    // instead of the signal ending the dump in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);

    FlickLink link;
    switch (link.Make(options.file)) {
        case FlickLink::Made:
            break;
        case FlickLink::NoSuchFile:
            return Fail(player::PlayOpenFailed);
        case FlickLink::NoTemporaryDirectory:
            std::fprintf(stderr, "flidump: cannot make a temporary directory: %s\n", std::strerror(errno));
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
    if (opened != player::PlayDone) return Fail(opened);

    Dumper dumper(options, machine);
    int status = dumper.Begin();
    player::PlayResult result = player::PlayDone;
    if (status == 0) result = DumpFrames(options, dumper, status);
    player::CloseFlickFile();
    player::FreeFrameData();
    if (status == 0) status = dumper.End();
    if (status != 0) return status;
    return result == player::PlayDone ? 0 : Fail(result);
}
