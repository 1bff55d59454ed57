// flidump: the player's own reader, chunk walk and decoders on a headless
// machine, writing each frame as the player would show it.
//
//   flidump FILE OUTDIR [--frames N]   frame_0001.png, .idx and .pal a frame, and index.txt
//   flidump --crc FILE [--frames N]    one line a frame: number and CRC-32 of picture and palette
//   flidump --apng OUT | --gif OUT FILE   the animation, each picture timed as it is shown
//   flidump --thumbnail SIZE FILE OUT  a picture of the file for file managers
//   flidump --info [--json] FILE...    what the player makes of each file
//   flidump --help | --version
//   flidump --simd                     the decoders' path in use (MOVARIX_SIMD chooses one)
//
// N defaults to the file's frames (one pass); more runs on into the next
// passes. The dump and the animations wait as the player waits, on its
// clock and the retrace, on the headless host's virtual clock, so that each
// frame's time on the screen is the one `movarix FILE` gives it. The status
// is the player's result: 0 when every frame was dumped, the failure's code
// (and its message on standard error) when the player would refuse the file
// or stop at a bad frame, after the frames before it. A command line that
// makes no sense gives 64, no frame to write 65, an output (or the private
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
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/render/render.h"
#include "platform/shared/crc32.h"
#include "platform/shared/ending_signals.h"
#include "platform/shared/output_file.h"
#include "platform/shared/printable.h"
#include "platform/shared/start_settings.h"
#include "platform/simd.h"
#include "player/flick_reader.h"
#include "player/playback_clock.h"
#include "player/player.h"
#include "programs/command_line.h"
#include "tools/flidump/picture_crc.h"
#include "tools/flidump/pictures.h"

namespace {

constexpr int StatusUsage = 64;
constexpr int StatusCannotWrite = 73;
constexpr int StatusNoFrames = 65;

// What a frame's .idx and .pal files take; its PNG comes on top.
constexpr std::uint64_t FrameFileBytes = player::PictureBytes + 768;
static_assert(flidump::PictureCrc::Width * flidump::PictureCrc::Height == player::PictureBytes);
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
                 "usage: flidump FILE OUTDIR [--frames N] [--square]\n"
                 "       flidump --crc FILE [--frames N]\n"
                 "       flidump --apng OUT.png | --gif OUT.gif FILE [--frames N] [--square]\n"
                 "       flidump --thumbnail SIZE FILE OUT.png\n"
                 "       flidump --info [--json] FILE...\n"
                 "Try 'flidump --help' for more.\n",
                 why.c_str());
    return StatusUsage;
}

constexpr char kHelp[] = R"(Usage: flidump FILE OUTDIR [--frames N] [--square]
       flidump --crc FILE [--frames N]
       flidump --apng OUT.png | --gif OUT.gif FILE [--frames N] [--square]
       flidump --thumbnail SIZE FILE OUT.png
       flidump --info [--json] FILE...
Write the frames of an FLI animation as movarix shows them.

  FILE OUTDIR        frame_0001.png, .idx and .pal a frame, and index.txt (each
                     frame's place, chunks and time on the screen), in OUTDIR;
                     each made afresh and renamed into place, never written through a
                     link; a link, folder or device at one of the names is left as it is
  --crc FILE         one line a frame: its number and the CRC-32 of picture and palette
  --apng OUT.png     the animation as an animated PNG, --gif OUT.gif as a GIF: each
                     picture for the time it stands on the screen in `movarix FILE`
                     (the player's clock of 72.8 ticks a second, then the 70.086 Hz
                     retrace), in tenths of a millisecond (APNG) or centiseconds (GIF),
                     rounded so that the error never adds up; played for ever
  --square           the pictures (PNG, APNG, GIF) at 320x240, square pixels as the
                     4:3 screen shows them: every fifth row twice, no colour added
  --thumbnail SIZE FILE OUT.png
                     the first frame that is not mostly one colour, SIZE pixels on its
                     longer side in the shape the 4:3 screen gives it (a whole screen
                     SIZE wide, 3/4 of that high), averaged down; for file managers
  --info FILE...     what the player makes of each file: header, frames, chunk types,
                     chunk reports, walks cut by the work limit, a bad frame, or why
                     it refuses the file; one line a file when there are several
  --json             with --info: a JSON array, an object a file (a line each)
  --frames N         N frames (default: one pass; more run on into the next passes)
  --                 the end of the options: what follows is FILE (and OUTDIR)
  --simd             print the decoders' path in use (avx512, avx2 or portable) and end;
                     MOVARIX_SIMD=avx512|avx2|portable asks for one
  -h, --help         print this help and end
  -V, --version      print the version and end

Exit status:
  0       every frame was written (--info: every file plays through, no chunk
          report, no walk cut short)
  1       --info: one file or more does not
  1 to 9  the player would refuse the file or stops at a bad frame (its message on
          standard error, after the file's own read error if there was one); 3 for
          a file that cannot be opened or is not a plain file; an animation then
          holds the frames before the bad one
  64      the command line makes no sense
  65      no frame to write: the header says 0 frames, or --frames 0
  73      an output, or the private temporary folder, cannot be written (a full
          disk, or a link, folder or device at an output's name, or FILE itself
          under an output's name, which is never replaced: the frames before
          stay, that frame does not, and an earlier index.txt is kept; an
          animation or thumbnail is not written at all)
A signal that ends a dump (an interrupt, a hangup, SIGTERM) is taken between
frames: the frames before stay, and an earlier index.txt is kept.

See flidump(1).
)";

struct Options {
    enum Info { None, Help, Version };
    enum Mode { Dump, Crc, Apng, Gif, Thumbnail, Inspect };
    Info info = None;
    Mode mode = Dump;
    bool crc = false;
    const char* file = nullptr;
    const char* out_dir = nullptr;
    const char* out_file = nullptr;  // --apng, --gif, --thumbnail
    std::vector<const char*> files;  // --info
    bool frames_given = false;
    std::uint32_t frames = 0;
    bool square = false;
    bool json = false;
    std::uint32_t thumbnail_size = 0;
};

// A thumbnail's longer side: the freedesktop sizes go to 1,024.
constexpr std::uint32_t LargestThumbnail = 4096;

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
    std::vector<const char*> positional;
    bool options_ended = false;
    int modes = 0;
    auto mode = [&](Options::Mode m) {
        options.mode = m;
        ++modes;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool option = !options_ended && arg.size() > 1 && arg[0] == '-';
        const bool has_value = i + 1 < argc;
        if (!option) {
            positional.push_back(argv[i]);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version") {
            options.info = arg == "-h" || arg == "--help" ? Options::Help : Options::Version;
            return {};
        } else if (arg == "--crc") {
            mode(Options::Crc);
        } else if (arg == "--info") {
            mode(Options::Inspect);
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--square") {
            options.square = true;
        } else if (arg == "--apng" || arg == "--gif") {
            if (!has_value || argv[i + 1][0] == '\0') return arg + " wants an output file";
            mode(arg == "--apng" ? Options::Apng : Options::Gif);
            options.out_file = argv[++i];
        } else if (arg == "--thumbnail") {
            if (!has_value || !ParseCount(argv[i + 1], options.thumbnail_size) || options.thumbnail_size == 0 ||
                options.thumbnail_size > LargestThumbnail) {
                return "--thumbnail wants a size from 1 to " + std::to_string(LargestThumbnail);
            }
            mode(Options::Thumbnail);
            ++i;
        } else if (arg == "--frames") {
            if (!has_value || !ParseCount(argv[i + 1], options.frames)) return "--frames wants a number of frames";
            options.frames_given = true;
            ++i;
        } else {
            return "unknown option " + Shown(argv[i]);
        }
    }
    if (modes > 1) return "one of --crc, --apng, --gif, --thumbnail and --info at a time";
    const Options::Mode m = options.mode;
    if (options.json && m != Options::Inspect) return "--json goes with --info";
    if (options.square && m != Options::Dump && m != Options::Apng && m != Options::Gif) {
        return "--square goes with OUTDIR, --apng and --gif";
    }
    if (options.frames_given && (m == Options::Thumbnail || m == Options::Inspect)) {
        return "--frames does not go with --thumbnail or --info";
    }
    options.crc = m == Options::Crc;
    switch (m) {
        case Options::Inspect:
            if (positional.empty()) return "--info wants at least one FILE";
            options.files = positional;
            options.file = positional[0];
            return {};
        case Options::Crc:
        case Options::Apng:
        case Options::Gif:
            if (positional.size() != 1)
                return std::string(m == Options::Crc    ? "--crc"
                                   : m == Options::Apng ? "--apng"
                                                        : "--gif") +
                       " wants one FILE";
            options.file = positional[0];
            return {};
        case Options::Thumbnail:
            if (positional.size() != 2) return "--thumbnail wants SIZE, FILE and OUT.png";
            options.file = positional[0];
            options.out_file = positional[1];
            return {};
        case Options::Dump:
            if (positional.size() > 2) return "too many arguments";
            if (positional.size() != 2) return "wants FILE and OUTDIR";
            options.file = positional[0];
            options.out_dir = positional[1];
            return {};
    }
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
    // Reused, the link keeps its directory from one file to the next (--info
    // of thousands of files), until it is destroyed.
    enum Reuse { OneFile, ManyFiles };
    explicit FlickLink(Reuse reuse = OneFile) : reuse_(reuse) {}
    enum Outcome { Made, NoSuchFile, NoTemporaryDirectory };
    Outcome Make(const char* host_file) {
        char* real = realpath(host_file, nullptr);
        if (real == nullptr) return NoSuchFile;
        bool made = !directory_.empty();
        if (!made) {
            const char* tmp = std::getenv("TMPDIR");
            parent_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
            directory_ = parent_ + "/flidump-XXXXXX";
            made = mkdtemp(directory_.data()) != nullptr;
            if (!made) directory_.clear();
        }
        link_ = made ? directory_ + "/FLICK.FLI" : std::string();
        const bool linked = made && symlink(real, link_.c_str()) == 0;
        std::free(real);
        if (linked) return Made;
        const int why = errno;
        RemoveAll();
        errno = why;
        return NoTemporaryDirectory;
    }
    // Once the file is open the link is no longer needed.
    void Remove() {
        if (!link_.empty()) unlink(link_.c_str());
        link_.clear();
        if (reuse_ == OneFile) RemoveAll();
    }
    ~FlickLink() { RemoveAll(); }
    FlickLink(const FlickLink&) = delete;
    FlickLink& operator=(const FlickLink&) = delete;
    const std::string& directory() const { return directory_; }
    // Where the private directory was to be made.
    const std::string& parent() const { return parent_; }

private:
    void RemoveAll() {
        if (!link_.empty()) unlink(link_.c_str());
        if (!directory_.empty()) rmdir(directory_.c_str());
        link_.clear();
        directory_.clear();
    }

    Reuse reuse_;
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

// What the walk of one frame did, and when the frame stood on the screen
// (machine time in nanoseconds; both 0 when the dump is not paced).
struct FrameFacts {
    std::uint32_t number = 0;
    std::uint32_t position = 0;
    player::WalkEnd end = player::WalkEnd::Complete;
    std::int64_t shown_ns = 0;
    std::int64_t ends_ns = 0;
};

void WriteIndexFrame(std::string& index, const FrameFacts& frame) {
    const player::FrameHeaderRecord& h = player::FrameHeader;
    AppendFormatted(index, "frame %04" PRIu32 " at %" PRIu32, frame.number, frame.position);
    if (frame.ends_ns > 0) {
        AppendFormatted(index, " shown %" PRId64 " for %" PRId64 " ns", frame.shown_ns, frame.ends_ns - frame.shown_ns);
    }
    AppendFormatted(index, " Bytes %" PRIu32 " Chunks %u:", h.Bytes, h.Chunks);
    for (int run = 0; run < g_types.runs; ++run) {
        if (g_types.count[run] == 1) {
            AppendFormatted(index, " %u", g_types.type[run]);
        } else {
            AppendFormatted(index, " %u*%" PRIu32, g_types.type[run], g_types.count[run]);
        }
    }
    if (g_types.more) index += " ...";
    if (g_types.reported > 0) AppendFormatted(index, " (%" PRIu32 " reported)", g_types.reported);
    if (frame.end == player::WalkEnd::WorkLimit) index += " (walk cut short: too much work for one frame)";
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

// Where the frames of a walk go, each once the time it stood on the
// screen is known. Frame returns 0 to go on, FramesEnough to end the walk
// well, or the status to end with.
constexpr int FramesEnough = -1;
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual int Frame(const FrameFacts& frame) = 0;
};

// The picture as an RGBA image, for the PNG encoder.
void ImageOf(const flidump::IndexedPicture& picture, platform::Image& image) {
    image.width = picture.width;
    image.height = picture.height;
    image.rgba.resize(picture.pixels.size() * 4);
    for (std::size_t at = 0; at < picture.pixels.size(); ++at) {
        const std::uint32_t rgb = picture.Rgb(at);
        image.rgba[at * 4] = static_cast<std::uint8_t>(rgb >> 16);
        image.rgba[at * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
        image.rgba[at * 4 + 2] = static_cast<std::uint8_t>(rgb);
        image.rgba[at * 4 + 3] = 255;
    }
}

// An output that would take the place of the animation it is made of is
// refused before anything is read: the animation must not be lost.
bool IsTheFileItself(const char* out, const char* file) {
    struct stat a {
    }, b{};
    return stat(out, &a) == 0 && stat(file, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class Dumper : public FrameSink {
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
        if (IsTheFileItself(index_path_.c_str(), options_.file)) {
            return Stopped(index_path_, "it is " + Shown(options_.file) + " itself, left as it is", 0);
        }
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

    int Frame(const FrameFacts& frame) override {
        const std::uint32_t number = frame.number;
        const platform::VideoState video = machine_.Video();
        if (options_.crc) {
            std::uint32_t crc = picture_crc_.Of(video.display_memory);
            crc = platform::Crc32(crc, video.dac, 768);
            std::printf("%04" PRIu32 " %08" PRIX32 "\n", number, crc);
            return 0;
        }
        if (const int signal_number = signals_.Arrived()) return Ended(signal_number, number - 1);
        if (options_.square) {
            flidump::TakePicture(video, flidump::Scaling::Square, picture_);
            ImageOf(picture_, image_);
        } else {
            platform::Render(video, image_);
        }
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
            if (IsTheFileItself(path.c_str(), options_.file)) {
                return Stopped(path, "it is " + Shown(options_.file) + " itself, left as it is", number - 1);
            }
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
        WriteIndexFrame(index_text_, frame);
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
    flidump::IndexedPicture picture_;
    std::vector<std::uint8_t> png_;
    flidump::PictureCrc picture_crc_;
};

// The frames of a walk, and whether it waits as the player does.
enum class Pacing : std::uint8_t { Unpaced, Paced };

// The first retrace to start after now: where a frame drawn now is shown.
std::int64_t ShownAt(std::int64_t now_ns) {
    return (now_ns / platform::RetracePeriodNs + 1) * platform::RetracePeriodNs;
}

// Plays the passes as the player would: frame by frame the same pictures and
// palettes, and when paced, the player's own waits on its clock and the
// retrace, so that each frame is handed on with the time it stood on the
// screen: from the retrace after its walk to the retrace after the next
// frame's (that of the frame that would follow the last, too). The result
// is the player's. A bad frame leaves failed_at at its place in the file.
player::PlayResult WalkFrames(std::uint32_t total, Pacing pacing, platform::Machine& machine, FrameSink& sink,
                              int& status, std::uint32_t& failed_at) {
    using namespace player;
    if (FlickHeader.frames == 0) total = 0;
    const bool paced = pacing == Pacing::Paced;
    if (paced) StartPlaybackClock();
    FrameFacts pending;
    bool have_pending = false;
    std::uint32_t number = 0;
    std::uint32_t f = 0;
    PlayResult result = PlayDone;
    RewindFlick();
    for (;;) {
        std::int64_t shown = 0;
        if (paced && (have_pending || number < total)) {
            WaitForFrameTurn();
            WaitRetrace();
            shown = ShownAt(machine.NowNs());
        }
        if (have_pending) {
            pending.ends_ns = shown;
            have_pending = false;
            status = sink.Frame(pending);
            if (status != 0) break;
        }
        if (number >= total) break;
        if (f == FlickHeader.frames) {
            RewindFlick();
            f = 0;
        }
        const std::uint32_t position = NextFramePos;
        ReadFrame();
        if (FrameHeader.Magic != FrameMagic) {
            failed_at = position;
            result = PlayBadFrame;
            break;
        }
        g_types.Clear();
        const WalkEnd end = WalkChunks(static_cast<std::uint16_t>(f), &QuietReport, g_listing ? &NoteChunk : nullptr);
        pending = {++number, position, end, shown, 0};
        have_pending = true;
        ++f;
    }
    if (paced) StopPlaybackClock();
    if (status == FramesEnough) status = 0;
    return result;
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

// One file opened by the player on a headless machine of its own, at
// machine time 0, as `movarix FILE` opens it.
class Session {
public:
    // shared_link, when given, is the private link of many files in turn.
    explicit Session(const char* file, FlickLink* shared_link = nullptr)
        : file_(file), check_(file), shared_link_(shared_link) {}
    ~Session() {
        if (opened_) {
            player::CloseFlickFile();
            player::FreeFrameData();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // PlayDone, or the player's refusal with the system's reason in why()
    // where there is one. no_temporary_directory() when the file could not
    // be shown to the machine at all.
    player::PlayResult Open() {
        why_ = WhyUnreadable(file_);
        if (!why_.empty()) return player::PlayOpenFailed;
        FlickLink own_link;
        FlickLink& link = shared_link_ != nullptr ? *shared_link_ : own_link;
        switch (link.Make(file_)) {
            case FlickLink::Made:
                break;
            case FlickLink::NoSuchFile:
                why_ = std::strerror(errno);
                return player::PlayOpenFailed;
            case FlickLink::NoTemporaryDirectory:
                why_ = "cannot make a temporary directory in " + Shown(link.parent().c_str()) + ": " +
                       std::strerror(errno);
                no_temporary_directory_ = true;
                return player::PlayOpenFailed;
        }
        host_.SetExitWhenExhausted(false);
        platform::MachineSettings settings;
        settings.drive_map = "F=" + link.directory();
        // C: is not used; its current folder is the root, so that the
        // folder flidump was started in (of thousands of files, maybe) is
        // never named.
        settings.working_directory = "/";
        machine_ = std::make_unique<platform::Machine>(host_, settings);
        scope_ = std::make_unique<platform::ScopedMachine>(*machine_);
        player::ResetProgramState();
        const player::PlayResult opened = player::OpenFlick("F:\\FLICK.FLI");
        link.Remove();
        if (opened == player::PlayOpenFailed) {
            // It changed since it was looked at.
            why_ = WhyUnreadable(file_);
            if (why_.empty()) why_ = "it changed while it was being opened";
        } else if (opened != player::PlayDone) {
            why_ = check_.WhyNot(0, sizeof(player::FlickHeader));
        }
        opened_ = opened == player::PlayDone;
        return opened;
    }
    const std::string& why() const { return why_; }
    bool no_temporary_directory() const { return no_temporary_directory_; }
    platform::Machine& machine() { return *machine_; }
    const ReadCheck& check() const { return check_; }

    // The status and messages of a refusal, for the commands that write.
    int Fail(player::PlayResult result) const {
        if (no_temporary_directory_) {
            std::fprintf(stderr, "flidump: %s\n", why_.c_str());
            return StatusCannotWrite;
        }
        if (result == player::PlayOpenFailed) return FailToOpen(file_, why_);
        return FailAfterRead(file_, why_, result);
    }

private:
    const char* file_;
    ReadCheck check_;
    FlickLink* shared_link_;
    platform::headless::HeadlessHost host_;
    std::unique_ptr<platform::Machine> machine_;
    std::unique_ptr<platform::ScopedMachine> scope_;
    std::string why_;
    bool no_temporary_directory_ = false;
    bool opened_ = false;
};

// The status to end with. A signal that came while they were held is left
// for the caller to let through once everything is put away.
int Dump(const Options& options, HeldSignals& signals) {
    Session session(options.file);
    const player::PlayResult opened = session.Open();
    // Lines of CRCs may go to a reader that stops reading: a signal ends
    // that at once, as it ends any such command.
    if (options.crc) signals.Release();
    if (opened != player::PlayDone) return session.Fail(opened);

    Dumper dumper(options, session.machine(), signals);
    int status = dumper.Begin();
    player::PlayResult result = player::PlayDone;
    std::uint32_t failed_at = 0;
    if (status == 0) {
        const Pacing pacing = options.crc ? Pacing::Unpaced : Pacing::Paced;
        result = WalkFrames(dumper.FramesToWrite(), pacing, session.machine(), dumper, status, failed_at);
    }
    if (status == 0) status = dumper.End();
    if (status != 0) return status;
    if (result == player::PlayDone) return 0;
    return FailAfterRead(options.file, session.check().WhyNot(failed_at, sizeof(player::FrameHeader)), result);
}

// The frames to write: one pass unless --frames says otherwise.
std::uint32_t FramesWanted(const Options& options) {
    return options.frames_given ? options.frames : player::FlickHeader.frames;
}

// An output file as the writers' sink.
class OutputSink : public flidump::ByteSink {
public:
    explicit OutputSink(platform::OutputFile& file) : file_(file) {}
    bool Write(const void* data, std::size_t size, std::string& error) override {
        return file_.Write(data, size, error);
    }
    bool Patch(std::uint64_t offset, const void* data, std::size_t size, std::string& error) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            const ssize_t done = pwrite(file_.fd(), bytes, size, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                error = done < 0 ? std::strerror(errno) : "nothing could be written";
                return false;
            }
            bytes += done;
            size -= static_cast<std::size_t>(done);
            offset += static_cast<std::uint64_t>(done);
        }
        return true;
    }

private:
    platform::OutputFile& file_;
};

int CannotWriteFile(const char* path, const std::string& why, const char* left) {
    std::fprintf(stderr, "flidump: cannot write %s: %s\n", Shown(path).c_str(), why.c_str());
    std::fprintf(stderr, "flidump: stopped: %s\n", left);
    return StatusCannotWrite;
}

int StoppedBySignal(int signal_number, const char* path) {
    const char* name = sigabbrev_np(signal_number);
    std::fprintf(stderr, "flidump: stopped by %s%s: %s is not written\n", name != nullptr ? "SIG" : "signal ",
                 name != nullptr ? name : std::to_string(signal_number).c_str(), Shown(path).c_str());
    return StatusCannotWrite;
}

// Each frame into the animated PNG or the GIF, with the time it stood on the screen.
class Exporter : public FrameSink {
public:
    Exporter(const Options& options, platform::Machine& machine, HeldSignals& signals, flidump::ByteSink& sink)
        : options_(options), machine_(machine), signals_(signals), apng_(sink), gif_(sink) {}

    int Frame(const FrameFacts& frame) override {
        if (const int signal_number = signals_.Arrived()) return StoppedBySignal(signal_number, options_.out_file);
        flidump::TakePicture(machine_.Video(), options_.square ? flidump::Scaling::Square : flidump::Scaling::Screen,
                             picture_);
        if (written_ == 0) origin_ns_ = frame.shown_ns;
        std::string error;
        const std::int64_t shown = frame.shown_ns - origin_ns_;
        const std::int64_t ends = frame.ends_ns - origin_ns_;
        const bool added = options_.mode == Options::Apng ? apng_.Add(picture_, shown, ends, error)
                                                          : gif_.Add(picture_, shown, ends, error);
        if (!added) return CannotWriteFile(options_.out_file, error, "it is not written");
        ++written_;
        return 0;
    }
    bool Finish(std::string& error) {
        return options_.mode == Options::Apng ? apng_.Finish(error) : gif_.Finish(error);
    }
    std::uint32_t written() const { return written_; }

private:
    const Options& options_;
    platform::Machine& machine_;
    HeldSignals& signals_;
    flidump::ApngWriter apng_;
    flidump::GifWriter gif_;
    flidump::IndexedPicture picture_;
    std::int64_t origin_ns_ = 0;
    std::uint32_t written_ = 0;
};

int RefuseTheFileItself(const Options& options) {
    return CannotWriteFile(options.out_file, "it is " + Shown(options.file) + " itself, left as it is",
                           "it is not written");
}

int NothingToWrite(const Options& options) {
    std::fprintf(stderr, "flidump: %s has no frame to write: %s is not written\n", Shown(options.file).c_str(),
                 Shown(options.out_file).c_str());
    return StatusNoFrames;
}

int Export(const Options& options, HeldSignals& signals) {
    if (IsTheFileItself(options.out_file, options.file)) return RefuseTheFileItself(options);
    Session session(options.file);
    const player::PlayResult opened = session.Open();
    if (opened != player::PlayDone) return session.Fail(opened);
    if (player::FlickHeader.frames == 0 || FramesWanted(options) == 0) return NothingToWrite(options);
    platform::OutputFile file;
    std::string error;
    if (!file.Create(options.out_file, error)) return CannotWriteFile(options.out_file, error, "it is not written");
    OutputSink sink(file);
    Exporter exporter(options, session.machine(), signals, sink);
    int status = 0;
    std::uint32_t failed_at = 0;
    const player::PlayResult result =
        WalkFrames(FramesWanted(options), Pacing::Paced, session.machine(), exporter, status, failed_at);
    if (status != 0) return status;
    const std::string read_error = session.check().WhyNot(failed_at, sizeof(player::FrameHeader));
    if (exporter.written() == 0) {
        std::fprintf(stderr, "flidump: %s is not written: its first frame is bad\n", Shown(options.out_file).c_str());
        return FailAfterRead(options.file, read_error, result);
    }
    if (!exporter.Finish(error) || !file.Commit(error)) {
        return CannotWriteFile(options.out_file, error, "it is not written");
    }
    if (result == player::PlayDone) return 0;
    std::fprintf(stderr, "flidump: %s holds the %" PRIu32 " frames before the bad one\n",
                 Shown(options.out_file).c_str(), exporter.written());
    return FailAfterRead(options.file, read_error, result);
}

// The first frame that is not mostly one colour, else of the frames looked
// at the one that is least so: what a file manager shows for the file.
class ThumbnailPicker : public FrameSink {
public:
    static constexpr double MostlyOneColour = 0.9;
    // Enough to get past a fade from black; a file manager will not wait for more.
    static constexpr std::uint32_t FramesLookedAt = 256;

    explicit ThumbnailPicker(platform::Machine& machine) : machine_(machine) {}
    int Frame(const FrameFacts& frame) override {
        flidump::TakePicture(machine_.Video(), flidump::Scaling::Screen, screen_);
        // A picture smaller than the screen is drawn in its top left corner:
        // that corner is the file's picture.
        const int width = PictureSide(player::FlickHeader.width, player::PictureWidth);
        const int height = PictureSide(player::FlickHeader.height, player::PictureHeight);
        picture_.width = width;
        picture_.height = height;
        picture_.palette = screen_.palette;
        picture_.pixels.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            std::memcpy(&picture_.pixels[static_cast<std::size_t>(y) * width],
                        &screen_.pixels[static_cast<std::size_t>(y) * screen_.width], static_cast<std::size_t>(width));
        }
        const double share = flidump::CommonestColourShare(picture_);
        if (!found_ || share < best_share_) {
            best_ = picture_;
            best_share_ = share;
            found_ = true;
        }
        return share < MostlyOneColour || frame.number >= FramesLookedAt ? FramesEnough : 0;
    }
    bool found() const { return found_; }
    const flidump::IndexedPicture& best() const { return best_; }

private:
    // A side of 0 is taken as the screen's.
    static int PictureSide(std::uint16_t side, std::uint16_t screen) { return side == 0 ? screen : side; }

    platform::Machine& machine_;
    flidump::IndexedPicture screen_;
    flidump::IndexedPicture picture_;
    flidump::IndexedPicture best_;
    double best_share_ = 1;
    bool found_ = false;
};

int MakeThumbnail(const Options& options, HeldSignals&) {
    if (IsTheFileItself(options.out_file, options.file)) return RefuseTheFileItself(options);
    Session session(options.file);
    const player::PlayResult opened = session.Open();
    if (opened != player::PlayDone) return session.Fail(opened);
    ThumbnailPicker picker(session.machine());
    int status = 0;
    std::uint32_t failed_at = 0;
    const player::PlayResult result =
        WalkFrames(std::min<std::uint32_t>(player::FlickHeader.frames, ThumbnailPicker::FramesLookedAt),
                   Pacing::Unpaced, session.machine(), picker, status, failed_at);
    if (!picker.found()) {
        if (result != player::PlayDone) {
            return FailAfterRead(options.file, session.check().WhyNot(failed_at, sizeof(player::FrameHeader)), result);
        }
        return NothingToWrite(options);
    }
    // The longer side is SIZE, the picture in the shape the 4:3 screen gives
    // it: its pixels 5:6, so that a whole screen's 320x200 is 4:3.
    const flidump::IndexedPicture& best = picker.best();
    const double shown_width = best.width * 5.0;
    const double shown_height = best.height * 6.0;
    const double size = options.thumbnail_size;
    const int width = std::max(1, static_cast<int>(std::lround(std::min(size, size * shown_width / shown_height))));
    const int height = std::max(1, static_cast<int>(std::lround(std::min(size, size * shown_height / shown_width))));
    platform::Image image;
    image.width = width;
    image.height = height;
    flidump::Resample(best, width, height, image.rgba);
    std::vector<std::uint8_t> png;
    std::string error;
    if (!platform::EncodePng(image, png))
        return CannotWriteFile(options.out_file, "it cannot be encoded", "it is not written");
    if (!platform::WriteOutputFile(options.out_file, png.data(), png.size(), error)) {
        return CannotWriteFile(options.out_file, error, "it is not written");
    }
    return 0;
}

// ---------------------------------------------------------------------------
// --info: what the player makes of each file, from its own reader and walk.

// Outside text as a JSON string: escaped as the messages escape it, then quoted.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : platform::Printable(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct FrameRecord {
    FrameFacts facts;
    std::uint32_t bytes = 0;
    std::uint16_t chunks = 0;
    ChunkTypes types;
    bool past_end = false;
};

// Each frame's header, chunk types and how its walk ended.
class Inspector : public FrameSink {
public:
    explicit Inspector(std::uint64_t file_bytes) : file_bytes_(file_bytes) {}
    int Frame(const FrameFacts& frame) override {
        FrameRecord record;
        record.facts = frame;
        record.bytes = player::FrameHeader.Bytes;
        record.chunks = player::FrameHeader.Chunks;
        record.types = g_types;
        record.past_end = std::uint64_t{frame.position} + record.bytes > file_bytes_;
        frames.push_back(record);
        return 0;
    }
    std::vector<FrameRecord> frames;

private:
    std::uint64_t file_bytes_;
};

struct FileVerdict {
    enum Kind { Plays, Reports, Cut, Stops, Refused, Unreadable };
    Kind kind = Plays;
    std::string message;  // the player's text, and the system's where it has one
    player::PlayResult result = player::PlayDone;
    std::uint64_t file_bytes = 0;
    bool header_read = false;
    bool no_temporary_directory = false;  // nothing could be told of the file
    std::uint32_t reports = 0;
    std::uint32_t cut = 0;
    std::uint32_t first_report = 0;  // frame numbers, 0 for none
    std::uint32_t first_cut = 0;
    std::uint32_t first_past_end = 0;
    std::uint32_t bad_frame_at = 0;
    std::vector<FrameRecord> frames;
};

constexpr const char* VerdictNames[] = {"plays", "reports", "cut", "stops", "refused", "unreadable"};

FileVerdict InspectFile(const char* file, FlickLink& link) {
    FileVerdict verdict;
    struct stat info {};
    if (stat(file, &info) == 0) verdict.file_bytes = static_cast<std::uint64_t>(info.st_size);
    Session session(file, &link);
    const player::PlayResult opened = session.Open();
    verdict.result = opened;
    verdict.no_temporary_directory = session.no_temporary_directory();
    if (opened != player::PlayDone) {
        verdict.kind = opened == player::PlayOpenFailed ? FileVerdict::Unreadable : FileVerdict::Refused;
        verdict.header_read = opened != player::PlayOpenFailed;
        verdict.message = opened == player::PlayOpenFailed ? session.why() : player::PlayFailureText(opened);
        if (opened != player::PlayOpenFailed && !session.why().empty()) verdict.message += " (" + session.why() + ")";
        return verdict;
    }
    verdict.header_read = true;
    Inspector inspector(verdict.file_bytes);
    int status = 0;
    std::uint32_t failed_at = 0;
    g_listing = true;
    const player::PlayResult result =
        WalkFrames(player::FlickHeader.frames, Pacing::Unpaced, session.machine(), inspector, status, failed_at);
    verdict.frames = std::move(inspector.frames);
    for (const FrameRecord& frame : verdict.frames) {
        if (frame.types.reported > 0) {
            verdict.reports += frame.types.reported;
            if (verdict.first_report == 0) verdict.first_report = frame.facts.number;
        }
        if (frame.facts.end == player::WalkEnd::WorkLimit) {
            ++verdict.cut;
            if (verdict.first_cut == 0) verdict.first_cut = frame.facts.number;
        }
        if (frame.past_end && verdict.first_past_end == 0) verdict.first_past_end = frame.facts.number;
    }
    verdict.result = result;
    if (result != player::PlayDone) {
        verdict.kind = FileVerdict::Stops;
        verdict.bad_frame_at = failed_at;
        verdict.message = player::PlayFailureText(result);
        const std::string why = session.check().WhyNot(failed_at, sizeof(player::FrameHeader));
        if (!why.empty()) verdict.message += " (" + why + ")";
    } else if (verdict.reports > 0) {
        verdict.kind = FileVerdict::Reports;
    } else if (verdict.cut > 0) {
        verdict.kind = FileVerdict::Cut;
    }
    return verdict;
}

std::string SummaryLine(const char* file, const FileVerdict& v) {
    std::string line = Shown(file) + ": ";
    const std::uint32_t walked = static_cast<std::uint32_t>(v.frames.size());
    switch (v.kind) {
        case FileVerdict::Unreadable:
            return line + "cannot be opened: " + v.message;
        case FileVerdict::Refused:
            return line + "refused: " + v.message;
        case FileVerdict::Stops:
            AppendFormatted(line, "stops at frame %" PRIu32 " of %u (at %" PRIu32 "): ", walked + 1,
                            player::FlickHeader.frames, v.bad_frame_at);
            line += v.message;
            break;
        default:
            line += "plays";
            break;
    }
    if (v.reports > 0) {
        AppendFormatted(line, "; %" PRIu32 " chunk report%s, the first in frame %" PRIu32, v.reports,
                        v.reports == 1 ? "" : "s", v.first_report);
    }
    if (v.cut > 0) {
        AppendFormatted(line, "; %" PRIu32 " walk%s cut short by the work limit, the first in frame %" PRIu32, v.cut,
                        v.cut == 1 ? "" : "s", v.first_cut);
    }
    if (v.first_past_end > 0) {
        AppendFormatted(line, "; frame %" PRIu32 " reaches past the end of the file", v.first_past_end);
    }
    AppendFormatted(line, "; %u frames, speed %u", player::FlickHeader.frames, player::FlickHeader.speed);
    return line;
}

std::string Details(const char* file, const FileVerdict& v) {
    std::string out;
    if (v.header_read) {
        WriteIndexHeader(out, file);
        AppendFormatted(out, "bytes  %" PRIu64 "\n", v.file_bytes);
    }
    for (const FrameRecord& frame : v.frames) {
        player::FrameHeader.Bytes = frame.bytes;
        player::FrameHeader.Chunks = frame.chunks;
        g_types = frame.types;
        WriteIndexFrame(out, frame.facts);
        if (frame.past_end) {
            out.pop_back();
            out += " (past the end of the file)\n";
        }
    }
    return out + SummaryLine(file, v) + "\n";
}

std::string Json(const char* file, const FileVerdict& v) {
    std::string out = "{\"file\":" + JsonString(file) + ",\"verdict\":\"" + VerdictNames[v.kind] + "\"";
    AppendFormatted(out, ",\"result\":%d", v.result);
    if (v.kind != FileVerdict::Plays) out += ",\"message\":" + JsonString(v.message);
    AppendFormatted(out, ",\"bytes\":%" PRIu64, v.file_bytes);
    if (v.header_read) {
        const player::FlickHeaderRecord& h = player::FlickHeader;
        AppendFormatted(out,
                        ",\"header\":{\"size\":%" PRIu32
                        ",\"magic\":%u,\"frames\":%u,\"width\":%u,\"height\":%u,\"bpp\":%u,"
                        "\"flags\":%u,\"speed\":%u,\"next\":%" PRIu32 ",\"frit\":%u}",
                        h.size, h.magic, h.frames, h.width, h.height, h.bpp, h.flags, h.speed, h.next, h.frit);
    }
    if (v.kind == FileVerdict::Unreadable || v.kind == FileVerdict::Refused) return out + "}";
    AppendFormatted(out, ",\"reports\":%" PRIu32 ",\"cut\":%" PRIu32, v.reports, v.cut);
    if (v.kind == FileVerdict::Stops) {
        AppendFormatted(out, ",\"bad_frame\":{\"number\":%zu,\"at\":%" PRIu32 "}", v.frames.size() + 1, v.bad_frame_at);
    }
    out += ",\"frames\":[";
    for (const FrameRecord& frame : v.frames) {
        if (&frame != &v.frames.front()) out += ',';
        AppendFormatted(out, "{\"at\":%" PRIu32 ",\"bytes\":%" PRIu32 ",\"chunks\":%u,\"types\":[",
                        frame.facts.position, frame.bytes, frame.chunks);
        for (int run = 0; run < frame.types.runs; ++run) {
            AppendFormatted(out, "%s[%u,%" PRIu32 "]", run > 0 ? "," : "", frame.types.type[run],
                            frame.types.count[run]);
        }
        out += "]";
        if (frame.types.more) out += ",\"more_types\":true";
        if (frame.types.reported > 0) AppendFormatted(out, ",\"reports\":%" PRIu32, frame.types.reported);
        if (frame.facts.end == player::WalkEnd::WorkLimit) out += ",\"cut\":true";
        if (frame.past_end) out += ",\"past_end\":true";
        out += "}";
    }
    return out + "]}";
}

// 0 when every file plays through as it should, 1 when one does not.
int Inspect(const Options& options, HeldSignals& signals) {
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    const bool detailed = options.files.size() == 1 && !options.json;
    bool all_play = true;
    if (options.json) std::fputs("[\n", stdout);
    FlickLink link(FlickLink::ManyFiles);
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        if (const int signal_number = signals.Arrived()) {
            const char* name = sigabbrev_np(signal_number);
            std::fflush(stdout);
            std::fprintf(stderr, "flidump: stopped by %s%s after %zu of %zu files\n",
                         name != nullptr ? "SIG" : "signal ",
                         name != nullptr ? name : std::to_string(signal_number).c_str(), i, options.files.size());
            return StatusCannotWrite;
        }
        const char* file = options.files[i];
        const FileVerdict verdict = InspectFile(file, link);
        if (verdict.no_temporary_directory) {
            std::fflush(stdout);
            std::fprintf(stderr, "flidump: %s\n", verdict.message.c_str());
            return StatusCannotWrite;
        }
        all_play = all_play && verdict.kind == FileVerdict::Plays;
        const std::string text = options.json ? Json(file, verdict) + (i + 1 < options.files.size() ? ",\n" : "\n")
                                 : detailed   ? Details(file, verdict)
                                              : SummaryLine(file, verdict) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (options.json) std::fputs("]\n", stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "flidump: cannot write standard output: %s\n", std::strerror(errno));
        return StatusCannotWrite;
    }
    return all_play ? 0 : 1;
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
    // Beyond a file size limit a write fails and says so, as on a full disk,
    // instead of the signal ending the dump in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Nor may a signal end it while the private link is there.
    HeldSignals signals;
    signals.Hold();
    int status = 0;
    switch (options.mode) {
        case Options::Dump:
        case Options::Crc:
            status = Dump(options, signals);
            break;
        case Options::Apng:
        case Options::Gif:
            status = Export(options, signals);
            break;
        case Options::Thumbnail:
            status = MakeThumbnail(options, signals);
            break;
        case Options::Inspect:
            status = Inspect(options, signals);
            break;
    }
    // A signal held back until now ends the program as it would have.
    signals.Release();
    return status;
}
