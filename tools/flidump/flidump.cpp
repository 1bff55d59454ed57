// flidump: the player's own reader, chunk walk and decoders on a headless
// machine, writing each frame as the player would show it.
//
//   flidump FILE OUTDIR [--frames N]   frame_0001.png, .idx and .pal a frame, and index.txt
//   flidump --crc FILE [--frames N]    one line a frame: number and CRC-32 of picture and palette
//   flidump --help | --version
//
// N defaults to the file's frames (one pass); more runs on into the next
// passes. The status is the player's result: 0 when every frame was dumped,
// the failure's code (and its message on standard error) when the player
// would refuse the file or stop at a bad frame, after the frames before it.
// A command line that makes no sense gives 64, an output (or the private
// temporary directory) that cannot be written 73.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/crc32.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/render/render.h"
#include "player/flick_reader.h"
#include "player/player.h"
#include "shell/command_line.h"
#include "shell/shell.h"

namespace {

constexpr int StatusUsage = 64;
constexpr int StatusCannotWrite = 73;

// The failure dialog's message for the result.
int Fail(player::PlayResult result) {
    std::fprintf(stderr, "flidump: %s\n", shell::PlayFailureText(result));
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
  -h, --help         print this help and end
  -V, --version      print the version and end

Exit status:
  0       every frame was dumped
  1 to 9  the player would refuse the file or stops at a bad frame (its message on
          standard error); 3 for a file that cannot be opened
  64      the command line makes no sense
  73      an output, or the private temporary folder, cannot be written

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
        index_path_ = std::string(options_.out_dir) + "/index.txt";
        index_ = std::fopen(index_path_.c_str(), "w");
        if (index_ == nullptr) return CannotWrite(index_path_.c_str());
        WriteIndexHeader(index_, options_.file);
        g_listing = true;
        return 0;
    }

    int Frame(std::uint32_t number, std::uint32_t position, player::WalkEnd end) {
        const platform::VideoState video = machine_.Video();
        if (options_.crc) {
            std::uint32_t crc = platform::Crc32(0, video.display_memory, player::PictureBytes);
            crc = platform::Crc32(crc, video.dac, 768);
            std::printf("%04" PRIu32 " %08" PRIX32 "\n", number, crc);
            return 0;
        }
        WriteIndexFrame(index_, number, position, end);
        if (!WriteBytes(PathOf(number, "idx"), video.display_memory, player::PictureBytes)) return CannotWrite(path_);
        if (!WriteBytes(PathOf(number, "pal"), video.dac, 768)) return CannotWrite(path_);
        platform::Render(video, image_);
        if (!platform::WritePng(PathOf(number, "png"), image_)) return CannotWrite(path_);
        return 0;
    }

    int End() {
        if (index_ == nullptr) return std::fflush(stdout) == 0 ? 0 : CannotWrite("standard output");
        const bool closed = std::fclose(index_) == 0;
        index_ = nullptr;
        return closed ? 0 : CannotWrite(index_path_.c_str());
    }

    ~Dumper() {
        if (index_ != nullptr) std::fclose(index_);
    }

private:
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
