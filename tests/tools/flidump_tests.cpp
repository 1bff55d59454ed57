// flidump as its users run it: the built program on hand-made files and on
// animations other programs made, each run under a time limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/shared/crc32.h"
#include "platform/shared/printable.h"
#include "platform/shared/vga_tables.h"
#include "test_files.h"
#include "test_machine.h"
#include "tools/flick_encoder/flick_bytes.h"

// Checks flidump from the outside: a test builds an animation byte by byte, writes it to a scratch
// folder, starts the built program as a child process and judges its exit status, signal, two
// output streams and the files it leaves. One callable object does the starting, waiting and
// collecting. Its settings (start folder, file size limit, command in front) stay in force for the
// later runs of the same test, so they have to be made before the run they are meant for. After
// each test the fixture looks into the child's temporary directory, which must be empty. The tests
// that need sample animations skip themselves when the samples folder is not there.
extern char** environ;

namespace {

using namespace flick_encoder;
namespace fs = std::filesystem;

using movarix_test::Slurp;
using movarix_test::SplitLines;

// How a run ended is told by three fields together. After a normal exit status holds the code and
// signal stays 0; after a death by signal status stays -1 and signal names it. A run killed at the
// time limit has timed_out set, status -1 and, as a rule, signal SIGKILL.
struct DumpRun {
    int status = -1;  // the exit status, or -1 when it did not exit by itself
    bool timed_out = false;
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs flidump with the arguments, its temporary directory a fresh one of
// ours, and kills it when it takes longer than the limit.
class Flidump {
public:
    // while_running, when given, is called once flidump has started.
    DumpRun operator()(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(60),
                       const std::function<void(pid_t)>& while_running = {}) {
        // Both streams go to files and not to pipes: nobody reads while the child runs, so a child
        // with much to say would block on a full pipe and look like a hang. O_TRUNC below clears
        // what an earlier run of the same object left in them.
        const std::string out_path = scratch_.path() + "/stdout";
        const std::string err_path = scratch_.path() + "/stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in the child in the order they were added, so the two output files are
        // opened before the folder changes.
        if (!cwd_.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd_.c_str());
        std::vector<std::string> words = before_;
        words.push_back(FLIDUMP_PATH);
        words.insert(words.end(), args.begin(), args.end());
        // argv holds bare pointers into words, so it is filled only when words has its final size.
        // A push_back after this could move the strings and leave the pointers dangling. The same
        // holds for envp and env_words below, and both arrays need the closing null pointer.
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_words = {"TMPDIR=" + tmp()};
        // Our own environment is passed on without its TMPDIR, so that the child finds exactly
        // one, the one set above. The 7 is the length of "TMPDIR=" with its equals sign, so a
        // variable whose name merely begins with TMPDIR is kept.
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "TMPDIR=", 7) != 0) env_words.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (auto& word : env_words) envp.push_back(word.data());
        envp.push_back(nullptr);

        DumpRun run;
        pid_t pid = 0;
        // The limit is the child's: ours is lowered only while it is made.
        rlimit ours{};
        getrlimit(RLIMIT_FSIZE, &ours);
        // Only the soft limit is lowered. The hard one stays as it was, which is why the process
        // may raise its own limit again after the spawn without any privilege. The child inherits
        // the lowered value, and its stdout and stderr files fall under it too.
        if (file_size_limit_ != 0) {
            rlimit limited = ours;
            limited.rlim_cur = file_size_limit_;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        // The p form searches PATH when argv[0] has no slash, which a command in front such as
        // "unshare" needs.
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        if (file_size_limit_ != 0) setrlimit(RLIMIT_FSIZE, &ours);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawnp returns an error number and leaves no child to wait for. The default
        // DumpRun goes back with status -1, so a test that expects an exit code fails on that as
        // well.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << FLIDUMP_PATH;
            return run;
        }
        // The clock starts before the callback, so the time while_running takes counts against the
        // limit. The callback may send signals to pid without fear of hitting another process: the
        // child is not reaped until the loop below, so its number cannot be given away even if it
        // has ended already.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        if (while_running) while_running(pid);
        int wait_status = 0;
        // With WNOHANG waitpid returns 0 as long as the child runs, so this polls about every 2
        // ms. Past the deadline the child is killed and then waited for without WNOHANG, which
        // reaps it and gives the final wait status.
        while (waitpid(pid, &wait_status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &wait_status, 0);
                run.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A child that exits by itself just as the limit strikes still counts as timed out, so its
        // exit code is not reported.
        if (!run.timed_out && WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
        if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
        run.out = Slurp(out_path);
        run.err = Slurp(err_path);
        return run;
    }

    // flidump's temporary directory: it must be empty again after every run.
    std::string tmp() {
        // Made on first use and then kept, so the runs of one object share one directory and
        // leftovers of any of them are still there at the end. A test that starts nothing gets a
        // fresh, empty one when the fixture asks.
        if (tmp_.empty()) tmp_ = scratch_.MakeDir("tmp");
        return tmp_;
    }
    const movarix_test::TempDir& scratch() const { return scratch_; }
    // Files of the runs after this cannot grow beyond that many bytes, as if the disk were full there.
    void LimitFileSize(rlim_t bytes) { file_size_limit_ = bytes; }
    // The runs after this start in that folder.
    void StartIn(const std::string& folder) { cwd_ = folder; }
    // The runs after this start flidump through that command, which ends with it.
    void RunThrough(const std::vector<std::string>& command) { before_ = command; }

private:
    movarix_test::TempDir scratch_;
    std::string tmp_;
    std::string cwd_;
    std::vector<std::string> before_;
    // 0 stands for no limit of our own; the child then keeps the one this process has.
    rlim_t file_size_limit_ = 0;
};

// Common ground for the tests: a folder for input files and one runner. OutDir only names a folder
// and does not make it, so a test can see whether flidump made it. Put gives back the path it
// wrote, ready to be used as an argument. TearDown looks at the temporary directory once, after
// the last run, and so covers all the runs of the test.
class FlidumpTest : public ::testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& bytes) { return files_.Write(name, bytes); }
    std::string OutDir() { return files_.path() + "/out"; }
    std::string Output(const std::string& name) { return Slurp(OutDir() + "/" + name); }
    void TearDown() override {
        EXPECT_TRUE(fs::is_empty(flidump_.tmp())) << "flidump leaves nothing in its temporary directory";
    }

    movarix_test::TempDir files_;
    Flidump flidump_;
};

// The CRC of the pixels is handed on as the start value for the palette, so one number covers both
// and a change in either shows. The order matters: pixels first, then palette, as the --crc lines
// are compared with this.
std::uint32_t PictureCrc(const std::string& idx, const std::string& pal) {
    return platform::Crc32(platform::Crc32(0, idx.data(), idx.size()), pal.data(), pal.size());
}

// Eight digits with leading zeros and a closing NUL make the nine bytes; a 32-bit value never
// needs more than eight hex digits.
std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string DefaultPaletteBytes() {
    const auto palette = platform::DefaultPalette();
    return std::string(palette.begin(), palette.end());
}

// PNG's header chunk: width and height, big-endian, at bytes 16 and 20.
std::pair<int, int> PngSize(const std::string& png) {
    // The height ends at byte 23, so 24 bytes is the least that can be read. The comparison starts
    // at byte 1, as byte 0 of the signature is not a letter. Anything too short or of another kind
    // gives {0, 0}, which fails the caller's comparison instead of reading past the end.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    // Each byte passes through uint8_t first, as a plain char may be signed and a byte from 0x80
    // up would fill the higher bits with ones. For 320 the bytes are 00 00 01 40: 1 << 8 is 256,
    // and 0x40 adds 64.
    auto be32 = [&](std::size_t at) {
        return static_cast<int>(static_cast<std::uint8_t>(png[at]) << 24 |
                                static_cast<std::uint8_t>(png[at + 1]) << 16 |
                                static_cast<std::uint8_t>(png[at + 2]) << 8 | static_cast<std::uint8_t>(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

TEST_F(FlidumpTest, ACommandLineThatMakesNoSenseIsRefused) {
    const std::string file = Put("A.FLI", Flick({}, {Frame({})}));
    // Command lines with too few or too many names, a --frames without a usable number, or an
    // unknown option. The last two are about "--": in the first of them it is no name, so one name
    // is left where two are needed; in the second it turns --frames into a third name. Status 64
    // is EX_USAGE of sysexits.h.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {file},
        {"--crc"},
        {"--crc", file, "extra"},
        {file, OutDir(), "--frames"},
        {file, OutDir(), "--frames", "many"},
        {file, OutDir(), "--frames", "-1"},
        {file, OutDir(), "--fast"},
        {"--", file},
        {file, OutDir(), "--", "--frames"},
    };
    for (const auto& args : lines) {
        const DumpRun run = flidump_(args);
        EXPECT_EQ(run.status, 64) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find("usage: flidump"), std::string::npos) << run.err;
    }
}

TEST_F(FlidumpTest, HelpAndVersionGoToStandardOutput) {
    for (const char* option : {"-h", "--help"}) {
        const DumpRun run = flidump_({option});
        EXPECT_EQ(run.status, 0) << option;
        // rfind with position 0 can match only at the start, so comparing its result with 0 asks
        // whether the text begins that way. What follows the first line is left open.
        EXPECT_EQ(run.out.rfind("Usage: flidump FILE OUTDIR [--frames N] [--square]\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("Exit status:"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    for (const char* option : {"-V", "--version"}) {
        const DumpRun run = flidump_({option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.out.rfind("flidump 0.95\n", 0), 0u) << run.out;
    }
}

TEST_F(FlidumpTest, TwoDashesEndTheOptions) {
    // Both names look like options: the animation is -A.FLI and the output folder is --frames.
    // They must be given without a path in front, or they would not begin with a dash, which is
    // why the run starts in the folder that holds the file.
    Put("-A.FLI", Flick({}, {Frame({SetPixel(0, 0, 1)}), Frame({SetPixel(1, 0, 2)})}));
    flidump_.StartIn(files_.path());
    // The first --frames is an option with the value 1 and the second, behind the two dashes, is
    // the output folder. The file has two frames, so the missing second one shows that the option
    // took effect.
    const DumpRun dump = flidump_({"--frames", "1", "--", "-A.FLI", "--frames"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(Slurp(files_.path() + "/--frames/frame_0001.idx").size(), 64000u);
    EXPECT_FALSE(fs::exists(files_.path() + "/--frames/frame_0002.idx")) << "--frames 1 before -- still counts";
    const DumpRun crc = flidump_({"--crc", "--", "-A.FLI"});
    EXPECT_EQ(crc.status, 0) << crc.err;
    EXPECT_EQ(SplitLines(crc.out).size(), 2u);
    const DumpRun dashes = flidump_({"--crc", "--", "--"});
    EXPECT_EQ(dashes.err, "flidump: --: No such file or directory\nflidump: Unable to open file. Wiered Huh?\n")
        << "a second -- is a name";
}

// Names and values from outside, as the messages and the index repeat them.
TEST_F(FlidumpTest, ControlCharactersOfNamesAreShownEscaped) {
    // A file name with an escape sequence and a line break in it, both legal in a Unix name.
    // Printed raw, the first would act on the terminal and the second would split the index's name
    // line in two.
    const std::string file = Put("Red\x1b[31m\nline.fli", Flick({}, {Frame({})}));
    const std::string shown_file = files_.path() + "/Red\\e[31m\\nline.fli";
    const std::string plain = Put("A.FLI", Flick({}, {Frame({})}));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a file that is not there",
         {files_.path() + "/no\x1b]0;title\x07.fli", OutDir()},
         "flidump: " + files_.path() + "/no\\e]0;title\\x07.fli: No such file or directory\n"},
        {"an output folder that cannot be made",
         {plain, plain + "/\x1b[2Jout"},
         "flidump: cannot write " + plain + "/\\e[2Jout: Not a directory\n"},
        {"an unknown option", {"--\x1b[2J"}, "flidump: unknown option --\\e[2J\n"},
    };
    for (const Case& c : cases) {
        // Only the beginning of the message is compared, so more text may follow it; the search
        // for a raw escape character covers the whole of stderr.
        const DumpRun run = flidump_(c.args);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.what;
    }
    const DumpRun dump = flidump_({file, OutDir()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const auto index = SplitLines(Output("index.txt"));
    // The index has 11 lines of header and then one for each frame. With the line break written
    // raw there would be 13 lines instead of 12.
    ASSERT_EQ(index.size(), 11u + 1u) << "the name takes one line of the index";
    EXPECT_EQ(index[0], "file   " + shown_file);
}

TEST_F(FlidumpTest, RefusedFilesEndWithThePlayersResultAndItsMessage) {
    struct Case {
        const char* name;
        std::string path;
        int status;
        std::string message;
    };
    FlickFields flc;
    flc.magic = 0xAF12;
    FlickFields wide;
    wide.width = 321;
    FlickFields tall;
    tall.height = 201;
    const std::string pipe = files_.path() + "/PIPE.FLI";
    // Nobody ever writes to this pipe, so opening it for reading in the ordinary way would block.
    // The runs below get 20 seconds, and a wait on the pipe would then show as status -1 instead
    // of 3.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Continues a message onto a second line. The loop adds the leading "flidump: " and the final
    // line break, so this part brings along its own line break and prefix for the line in between.
    const std::string unopened = "\nflidump: Unable to open file. Wiered Huh?";
    const Case cases[] = {
        // A file that cannot be opened is named with the system's reason first.
        {"no such file", files_.path() + "/NONE.FLI", 3,
         files_.path() + "/NONE.FLI: No such file or directory" + unopened},
        {"a directory", files_.MakeDir("DIR.FLI"), 3, files_.path() + "/DIR.FLI: Is a directory" + unopened},
        // What the player will not read, as it may never end or wait for ever.
        {"a device", "/dev/zero", 3, "/dev/zero: it is a character device, not a plain file" + unopened},
        {"a named pipe", pipe, 3, pipe + ": it is a named pipe, not a plain file" + unopened},
        {"an FLC", Put("FLC.FLI", Flick(flc, {Frame({})})), 4, "Invalid FLI file. (Is is really a FLC?)"},
        {"too wide", Put("WIDE.FLI", Flick(wide, {Frame({})})), 5, "Images wider than 320 pels are not supported"},
        {"too tall", Put("TALL.FLI", Flick(tall, {Frame({})})), 6, "Images taller than 200 pels are not supported"},
        {"empty", Put("EMPTY.FLI", ""), 4, "Invalid FLI file. (Is is really a FLC?)"},
    };
    for (const Case& c : cases) {
        // Both modes must refuse a file in the same way: same status, same message and nothing on
        // stdout. The statuses go by what is wrong: 3 for a file that is not opened, 4 for a wrong
        // or absent header, 5 for too wide and 6 for too tall.
        for (const bool crc : {false, true}) {
            const DumpRun run = crc ? flidump_({"--crc", c.path}, std::chrono::seconds(20))
                                    : flidump_({c.path, OutDir()}, std::chrono::seconds(20));
            EXPECT_EQ(run.status, c.status) << c.name;
            EXPECT_EQ(run.err, "flidump: " + c.message + "\n") << c.name;
            EXPECT_TRUE(run.out.empty()) << c.name;
        }
        EXPECT_FALSE(fs::exists(OutDir())) << c.name << ": nothing is written for a refused file";
    }
}

// The player reads an error as the end of the file; the message names it.
TEST_F(FlidumpTest, AFileThatFailsToReadIsNamedWithTheError) {
    // A plain file by its type whose first bytes, the reader's own memory, never read.
    const std::string file = "/proc/self/mem";
    if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
    // Address 0 of a process is normally not mapped, so the read fails with EIO although the open
    // succeeded. Stderr then has two lines, the system's error with the file's name and the
    // player's own verdict, and the status is the player's 4.
    for (const bool crc : {false, true}) {
        const DumpRun run = crc ? flidump_({"--crc", file}) : flidump_({file, OutDir()});
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.err,
                  "flidump: " + file + ": Input/output error\nflidump: Invalid FLI file. (Is is really a FLC?)\n");
    }
}

// Frame 1: a palette and a picture; frame 2: one pixel by LC; frame 3: a
// chunk the player reports, then a pixel on the cleared screen.
struct ThreeFrames {
    std::string palette = Repeat(0, 768);
    std::string picture;
    std::string file;
    ThreeFrames() {
        // Values stay below 64, the range of a VGA palette entry. In the picture the period of 199
        // does not divide the row length of 320, so neighbouring rows differ (each starts 121
        // further on, modulo 199) and a row written to the wrong place would be noticed.
        for (std::size_t i = 0; i < 768; ++i) palette[i] = static_cast<char>((i * 7) % 64);
        for (std::size_t i = 0; i < 64000; ++i) picture += static_cast<char>(i % 199);
        file = Flick({}, {Frame({ColorChunk({{0, palette}}), CopyChunk(picture)}), Frame({SetPixel(10, 20, 0xEE)}),
                          Frame({ChunkClaiming(10, 14, "abcd"), SetPixel(0, 199, 5)})});
    }
};

// Works out by hand what each frame must look like and compares it byte for byte. Frame 2 is frame
// 1 with the pixel at x 10, y 20 changed, at offset 20 * 320 + 10 = 6410, and keeps the palette.
// Frame 3 carries nothing over from them, as its first chunk leads to a report that clears the
// screen, so only the pixel at 199 * 320 = 63680 is set.
TEST_F(FlidumpTest, EachFrameIsWrittenAsThePlayerShowsIt) {
    const ThreeFrames three;
    const DumpRun run = flidump_({Put("Three frames.fli", three.file), OutDir()});
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(Output("frame_0001.idx"), three.picture);
    EXPECT_EQ(Output("frame_0001.pal"), three.palette);
    std::string second = three.picture;
    second[20 * 320 + 10] = '\xEE';
    EXPECT_EQ(Output("frame_0002.idx"), second);
    EXPECT_EQ(Output("frame_0002.pal"), three.palette);
    std::string third(64000, '\0');
    third[199 * 320] = 5;
    EXPECT_EQ(Output("frame_0003.idx"), third) << "the report leaves the screen black";
    EXPECT_EQ(Output("frame_0003.pal"), DefaultPaletteBytes()) << "and the BIOS palette set";
    for (const char* png : {"frame_0001.png", "frame_0002.png", "frame_0003.png"}) {
        EXPECT_EQ(PngSize(Output(png)), std::make_pair(320, 200)) << png;
    }
    EXPECT_FALSE(fs::exists(OutDir() + "/frame_0004.idx"));

    const auto index = SplitLines(Output("index.txt"));
    ASSERT_EQ(index.size(), 11u + 3u);
    EXPECT_EQ(index[2], "magic  AF11");
    EXPECT_EQ(index[3], "frames 3");
    // The first frame stands right behind the 128-byte file header. The 17 characters compared are
    // the length of that text; the rest of the line is checked by searching it.
    EXPECT_EQ(index[11].substr(0, 17), "frame 0001 at 128");
    EXPECT_NE(index[11].find("Chunks 2: 11 16"), std::string::npos) << index[11];
    EXPECT_NE(index[12].find("Chunks 1: 12"), std::string::npos) << index[12];
    EXPECT_NE(index[13].find("Chunks 2: 14 12 (1 reported)"), std::string::npos) << index[13];
}

TEST_F(FlidumpTest, CrcModeGivesALineAFrameAndWritesNoFiles) {
    const ThreeFrames three;
    const std::string file = Put("THREE.FLI", three.file);
    const DumpRun dump = flidump_({file, OutDir()});
    ASSERT_EQ(dump.status, 0);
    const DumpRun crc = flidump_({"--crc", file});
    ASSERT_EQ(crc.status, 0) << crc.err;
    const auto lines = SplitLines(crc.out);
    ASSERT_EQ(lines.size(), 3u);
    // Ties the two modes together: the CRC is worked out here from the files the dump wrote and
    // must equal the one --crc prints. name + 6 skips "frame_", so the expected line is the four
    // digits, a space and eight hex digits.
    for (int n = 1; n <= 3; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "frame_%04d", n);
        const std::uint32_t expected =
            PictureCrc(Output(std::string(name) + ".idx"), Output(std::string(name) + ".pal"));
        EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], std::string(name + 6) + " " + Hex8(expected));
    }
}

TEST_F(FlidumpTest, MoreFramesThanOnePassRunOnIntoTheNext) {
    const ThreeFrames three;
    const DumpRun run = flidump_({"--crc", Put("THREE.FLI", three.file), "--frames", "7"});
    ASSERT_EQ(run.status, 0);
    const auto lines = SplitLines(run.out);
    // Seven frames from a file of three are two whole passes and the first frame of a third.
    // lines[3] is therefore frame 1 again and lines[4] frame 2; substr(5) takes off the running
    // number and its space, which do differ.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6].substr(0, 5), "0007 ");
    EXPECT_EQ(lines[3].substr(5), lines[0].substr(5)) << "frame 1 of the second pass draws the same";
    EXPECT_EQ(lines[4].substr(5), lines[1].substr(5));

    const DumpRun fewer = flidump_({"--crc", Put("THREE.FLI", three.file), "--frames", "2"});
    EXPECT_EQ(SplitLines(fewer.out).size(), 2u);
    // With no frame in the file, passes could be repeated for ever without getting nearer to the
    // five asked for. The run has to end by itself, with status 0 and no lines.
    const DumpRun none = flidump_({"--crc", Put("NONE.FLI", Flick({}, {})), "--frames", "5"});
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.empty()) << "a pass without frames has nothing to show";
}

TEST_F(FlidumpTest, ABadFrameEndsWith9AfterTheFramesBeforeIt) {
    const std::string file =
        Put("BAD.FLI", Flick({}, {Frame({SetPixel(0, 0, 1)}), Frame({SetPixel(1, 0, 2)}), Frame({}, {0xF1FB})}));
    const DumpRun run = flidump_({file, OutDir()});
    EXPECT_EQ(run.status, 9);
    EXPECT_EQ(run.err, "flidump: Invalid frame ID number. (Is is really a FLC?)\n");
    EXPECT_TRUE(fs::exists(OutDir() + "/frame_0002.png"));
    EXPECT_FALSE(fs::exists(OutDir() + "/frame_0003.idx"));
    EXPECT_EQ(SplitLines(Output("index.txt")).size(), 11u + 2u);
    const DumpRun crc = flidump_({"--crc", file});
    EXPECT_EQ(crc.status, 9);
    EXPECT_EQ(SplitLines(crc.out).size(), 2u);
}

TEST_F(FlidumpTest, FramesOfGarbageEndPromptly) {
    // LC chunks of 65,506 lines: all but the last without packets, the last
    // one copy that reaches the end of FrameData, so that the walk meets the
    // same chunk again behind each one. The copy takes the next frame's
    // header, which the load puts behind the frame's own bytes.
    std::string chunks = ChunkClaiming(6, 12, Le16(0) + Le16(65506));
    // The sizes add up to the 65,535 bytes the frame claims: 16 of frame header, 6 of chunk
    // header, 4 for first line and line count, 65,505 lines of a single zero packet count, and 4
    // for the last line. That line has one packet with skip 0 and size 18; only one of its 18
    // bytes is in the frame, so the copy runs on behind it.
    chunks += std::string(65505, '\0') + Bytes({1, 0, 18, 0});
    FrameFields fields;
    fields.chunks = 65535;
    fields.bytes = 65535;
    const std::string garbage = Frame({chunks}, fields);
    const DumpRun run =
        flidump_({Put("GARBAGE.FLI", Flick({}, {garbage, garbage})), OutDir()}, std::chrono::seconds(30));
    // Garbage is no error here: the status must be 0 and both frames must be in the index. The
    // index line shows the walk was cut short, which is how 65,535 chunks of some 65,000 lines can
    // end inside the 30 seconds.
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto index = SplitLines(Output("index.txt"));
    ASSERT_EQ(index.size(), 11u + 2u);
    EXPECT_NE(index[11].find("Chunks 65535: 12*"), std::string::npos) << index[11];
    EXPECT_NE(index[11].find(" (walk cut short"), std::string::npos) << index[11];
}

// Under a file size limit a write fails as it does on a full disk.
TEST_F(FlidumpTest, AFullDiskStopsTheDumpAndLeavesOnlyWholeFrames) {
    // Frame 1 black, a small PNG; frame 2 noise in 256 colours, a PNG of
    // more than the limit, which its .idx and .pal are not.
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += Bytes({i % 64, (i * 5) % 64, (i * 11) % 64});
    std::string noise;
    // A fixed seed gives the same noise on every run, so the size of the PNG does not vary between
    // runs. The unsigned multiplication wraps at 32 bits by rule, and the top byte is taken
    // because the low bits of such a generator repeat after short periods.
    std::uint32_t seed = 1;
    for (int i = 0; i < 64000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    const std::string file =
        Put("NOISE.FLI",
            Flick({}, {Frame({BlackChunk()}), Frame({ColorChunk({{0, palette}}), CopyChunk(noise)}), Frame({})}));
    flidump_.LimitFileSize(100000);
    const DumpRun run = flidump_({file, OutDir()});
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends a process by default; the "File too
    // large" error is seen only by a program that ignores or handles it. Status 73, EX_CANTCREAT
    // of sysexits.h, therefore also shows that flidump lived through the signal, and the failure
    // text names the signal in case it did not.
    EXPECT_EQ(run.status, 73) << "signal " << run.signal;
    EXPECT_NE(run.err.find("flidump: cannot write " + OutDir() + "/frame_0002.png: File too large\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("frame 1 is written whole, index.txt is not"), std::string::npos) << run.err;
    EXPECT_EQ(Output("frame_0001.idx").size(), 64000u);
    EXPECT_EQ(Output("frame_0001.pal").size(), 768u);
    EXPECT_EQ(PngSize(Output("frame_0001.png")), std::make_pair(320, 200));
    // The .idx and .pal of frame 2 would fit under the limit, but a frame counts only with its
    // three files, so they must be gone along with the PNG that failed.
    for (const char* gone :
         {"frame_0002.idx", "frame_0002.pal", "frame_0002.png", "frame_0003.idx", "index.txt", "index.txt.partial"}) {
        EXPECT_FALSE(fs::exists(OutDir() + "/" + gone)) << gone;
    }
}

// The names in a folder that begin with a dot: a dump's files not yet named.
std::vector<std::string> Hidden(const std::string& folder) {
    // A folder that was never made counts as one without hidden files, as directory_iterator would
    // throw on it. The directory iterator leaves out "." and "..", so those cannot turn up here.
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') names.push_back(name);
    }
    return names;
}

// What stands at a name, as lstat sees it, with a link's target.
std::string WhatIsAt(const std::string& path) {
    // lstat and not stat, so that a link is seen as itself: a dangling one would look like nothing
    // at all through stat, and a replaced link could pass for the file it led to.
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0) return "nothing";
    if (S_ISLNK(found.st_mode)) return "link to " + fs::read_symlink(path).string();
    if (S_ISDIR(found.st_mode)) return "folder";
    if (S_ISFIFO(found.st_mode)) return "pipe";
    return "file";
}

TEST_F(FlidumpTest, WhatIsPlantedAtAnOutputNameIsLeftAsItIs) {
    struct Case {
        const char* name;   // in OUTDIR
        const char* plant;  // "link", "dangling link", "folder", "pipe" or "hard link"
        int status;
        std::uint32_t whole_frames;  // written before the dump stopped
        const char* reason;
    };
    // The number of whole frames tells when the obstacle is noticed. One at a name of frame 2
    // stops the dump after frame 1 is complete, but one at index.txt stops it with no frame
    // written, so that name is looked at before the frames. In the two cases with status 0 nothing
    // is in the way and the three frames are written.
    const Case cases[] = {
        {"frame_0001.png", "link", 73, 0, "it is a symbolic link, left as it is"},
        // The animation itself, by a second name.
        {"frame_0002.png", "the animation", 73, 1, "itself, left as it is"},
        {"frame_0002.idx", "dangling link", 73, 1, "it is a symbolic link, left as it is"},
        {"frame_0001.pal", "folder", 73, 0, "it is not a plain file"},
        {"frame_0002.idx", "pipe", 73, 1, "it is not a plain file"},
        {"index.txt", "link", 73, 0, "it is a symbolic link, left as it is"},
        // A name no dump writes any more, left alone.
        {"index.txt.partial", "link", 0, 3, ""},
        // The name is given to a new file: the other name keeps the old one.
        {"frame_0001.idx", "hard link", 0, 3, ""},
    };
    const ThreeFrames three;
    const std::string file = Put("THREE.FLI", three.file);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plant) + " at " + c.name);
        // Each case starts with an empty output folder and a freshly written victim, so what an
        // earlier case planted or left cannot decide this one.
        fs::remove_all(OutDir());
        fs::create_directory(OutDir());
        const std::string victim = Put("victim.txt", "the user's own words\n");
        const std::string at = OutDir() + "/" + c.name;
        const std::string plant = c.plant;
        // The calls below return 0 on success and -1 on failure, and no more than one of them runs
        // for a case, so a single check after them is enough. It also keeps the test from passing
        // because nothing had been planted.
        int planted = 0;
        if (plant == "link") planted = symlink(victim.c_str(), at.c_str());
        if (plant == "dangling link") planted = symlink((files_.path() + "/made.txt").c_str(), at.c_str());
        if (plant == "folder") planted = mkdir(at.c_str(), 0700);
        if (plant == "pipe") planted = mkfifo(at.c_str(), 0600);
        if (plant == "hard link") planted = link(victim.c_str(), at.c_str());
        if (plant == "the animation") planted = link(file.c_str(), at.c_str());
        ASSERT_EQ(planted, 0);
        const std::string before = WhatIsAt(at);

        // Opening a named pipe for writing blocks while it has no reader; the 20 seconds turn such
        // a wait into a failure.
        const DumpRun run = flidump_({file, OutDir()}, std::chrono::seconds(20));
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(Slurp(victim), "the user's own words\n");
        EXPECT_FALSE(fs::exists(files_.path() + "/made.txt")) << "nothing is made at the end of a link";
        if (c.status == 0) {
            EXPECT_EQ(Output("frame_0001.idx"), three.picture);
            EXPECT_EQ(SplitLines(Output("index.txt")).size(), 11u + 3u);
        } else {
            EXPECT_EQ(WhatIsAt(at), before);
            // The message for the animation holds its path, which is known only at run time, so
            // that reason is put together here from the path and the end of the sentence in the
            // table.
            const std::string reason = plant == "the animation" ? "it is " + file + " " + c.reason : c.reason;
            EXPECT_NE(run.err.find("flidump: cannot write " + at + ": " + reason + "\n"), std::string::npos) << run.err;
            // A dump that stopped must not leave an index, which would speak for frames that are
            // not there. The exception is the case where index.txt is itself the planted link:
            // exists follows it to the victim and finds a file.
            EXPECT_FALSE(fs::exists(OutDir() + "/index.txt") && std::string(c.name) != "index.txt");
        }
        for (std::uint32_t n = 1; n <= 3; ++n) {
            char stem[32];
            std::snprintf(stem, sizeof stem, "/frame_%04u", n);
            for (const char* kind : {".idx", ".pal", ".png"}) {
                const std::string path = OutDir() + stem + kind;
                // The planted name is left out only when the dump was refused, as it then still
                // holds the plant, which was compared above. After a successful dump it must be a
                // plain file like the others.
                if (path == at && c.status != 0) continue;
                EXPECT_EQ(WhatIsAt(path), n <= c.whole_frames ? "file" : "nothing") << path;
            }
        }
        EXPECT_EQ(Hidden(OutDir()), std::vector<std::string>{}) << "no file that is not whole is left";
    }
}

TEST_F(FlidumpTest, ADumpThatStopsKeepsTheIndexThatWasThere) {
    // Frame 2 is a noisy picture whose PNG cannot be written under the limit.
    std::string noise;
    std::uint32_t seed = 7;
    for (int i = 0; i < 64000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    const std::string file = Put("NOISE.FLI", Flick({}, {Frame({BlackChunk()}), Frame({CopyChunk(noise)})}));
    Put("out/index.txt", "an earlier dump's index\n");
    // The limit lies between the sizes: the 64,000 bytes of an .idx pass, and the noisy PNG does
    // not. The index from before has to survive with its text unchanged, so a new one may not be
    // begun in its place before the dump has succeeded.
    flidump_.LimitFileSize(70000);
    const DumpRun run = flidump_({file, OutDir()});
    EXPECT_EQ(run.status, 73);
    EXPECT_NE(run.err.find("frame 1 is written whole, index.txt is not (the one there is from before)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Output("index.txt"), "an earlier dump's index\n");
    EXPECT_EQ(Hidden(OutDir()), std::vector<std::string>{});
}

// A disk that is really full: a small tmpfs, mounted in a mount namespace
// of the run's own, with what it holds copied out once flidump has ended.
TEST_F(FlidumpTest, AFullTmpfsStopsTheDumpAndKeepsTheIndexThatWasThere) {
    const std::string mount_point = files_.MakeDir("disk");
    // Tries the mount once in a throwaway namespace, as many systems and containers do not let an
    // ordinary user do this. The word after the sh -c script becomes $0, which is how the mount
    // point gets in. Without the right to mount, the test is skipped and not failed.
    const std::string probe =
        "unshare --mount --map-root-user sh -c 'mount -t tmpfs tmpfs \"$0\"' " + mount_point + " > /dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "no mount namespace of our own to mount a tmpfs in";
    std::string noise;
    std::uint32_t seed = 3;
    for (int i = 0; i < 64000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    const std::string file = Put("NOISE.FLI", Flick({}, {Frame({CopyChunk(noise)})}));
    // What the disk holds before, and after the run.
    const std::string held = files_.MakeDir("held");
    Put("held/out/index.txt", "an earlier dump's index\n");
    // $1 is the mount point and $2 the folder held; after shift 2 "$@" is the whole flidump
    // command. The earlier index goes onto the disk, and held's own copy is deleted so that what
    // comes back can only be from the disk. flidump's status is saved in r before the copy
    // overwrites $?. The copy must be made inside the script, as the mount is gone when its
    // namespace ends. 120 and 121 mark failures of the script itself.
    const char* script =
        "m=$1 s=$2; shift 2; mount -t tmpfs -o size=300k tmpfs \"$m\" || exit 120; cp -a \"$s/.\" \"$m/\" || exit 121;"
        " rm -rf \"$s/out\"; \"$@\"; r=$?; cp -a \"$m/.\" \"$s/\" || exit 121; exit $r";
    flidump_.RunThrough({"unshare", "--mount", "--map-root-user", "sh", "-c", script, "sh", mount_point, held});
    // Ten frames need 10 * 64,768 = 647,680 bytes for pixels and palettes alone, over twice the
    // 300 KiB of the disk, so it must fill up on the way. How many frames fit depends on the PNG
    // sizes, so the test counts them and asks only for at least one and fewer than ten.
    const DumpRun run = flidump_({file, mount_point + "/out", "--frames", "10"});
    EXPECT_EQ(run.status, 73) << run.err;
    EXPECT_NE(run.err.find("No space left on device\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("written whole, index.txt is not (the one there is from before)"), std::string::npos)
        << run.err;
    EXPECT_EQ(Slurp(held + "/out/index.txt"), "an earlier dump's index\n");
    EXPECT_EQ(Hidden(held + "/out"), std::vector<std::string>{});
    EXPECT_EQ(Slurp(held + "/out/frame_0001.idx"), noise);
    std::size_t frames = 0;
    for (const auto& entry : fs::directory_iterator(held + "/out")) {
        frames += entry.path().extension() == ".png";
        if (entry.path().extension() == ".png") {
            const std::string png = Slurp(entry.path().string());
            // A PNG ends with the IEND chunk: four bytes of length, the four letters and four of
            // CRC. The letters therefore begin 8 bytes before the end, and a file cut short would
            // have something else there.
            EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << entry.path() << " is whole";
        }
    }
    EXPECT_GE(frames, 1u);
    EXPECT_LT(frames, 10u);
    // The last frame with a PNG must have its other two files, and the one after it must have
    // neither, though both may have fitted before the disk was full.
    for (const char* kind : {".idx", ".pal"}) {
        char name[32];
        std::snprintf(name, sizeof name, "/out/frame_%04zu%s", frames, kind);
        EXPECT_TRUE(fs::exists(held + name)) << name;
        std::snprintf(name, sizeof name, "/out/frame_%04zu%s", frames + 1, kind);
        EXPECT_FALSE(fs::exists(held + name)) << name;
    }
}

TEST_F(FlidumpTest, ASignalEndsTheDumpBetweenFramesWithOnlyWholeFramesLeft) {
    const ThreeFrames three;
    const std::string file = Put("THREE.FLI", three.file);
    Put("out/index.txt", "an earlier dump's index\n");
    // 3,000 frames keep flidump busy long enough to be caught at work. The callback waits for the
    // .idx of frame 5, by which time frames 1 to 4 should be complete; that is where the lower
    // bound of 4 further down comes from. It gives up after 30 seconds, so a dump that never gets
    // there fails instead of hanging.
    const DumpRun run = flidump_({file, OutDir(), "--frames", "3000"}, std::chrono::seconds(60), [&](pid_t pid) {
        // Once a few frames are there, in the middle of the next.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(OutDir() + "/frame_0005.idx") && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, SIGTERM);
    });
    // flidump tidies up, says how far it got and then still ends by the signal itself and not by
    // an exit code, so a shell or script that started it sees that it was stopped.
    EXPECT_EQ(run.signal, SIGTERM) << run.err;
    EXPECT_NE(run.err.find("flidump: stopped by SIGTERM: frames 1 to "), std::string::npos) << run.err;
    EXPECT_EQ(Output("index.txt"), "an earlier dump's index\n");
    EXPECT_EQ(Hidden(OutDir()), std::vector<std::string>{});
    std::uint32_t frames = 0;
    // Counts up to the first missing PNG. The number is padded by hand to four digits, so 12
    // becomes "00" and "12"; with at most 3,000 frames the padding length cannot fall below zero.
    while (fs::exists(OutDir() + "/frame_" + std::string(4 - std::to_string(frames + 1).size(), '0') +
                      std::to_string(frames + 1) + ".png")) {
        ++frames;
    }
    EXPECT_GE(frames, 4u);
    // Frames 1 to frames whole, and nothing of the one after.
    std::size_t files = 0;
    // Three files a frame and the old index are all that may be in the folder. A stray file of the
    // frame in progress would make the count larger than 3 * frames.
    for (const auto& entry : fs::directory_iterator(OutDir())) files += entry.path().filename() != "index.txt";
    EXPECT_EQ(files, 3u * frames);
    for (std::uint32_t n = 1; n <= frames; ++n) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "frame_%04u", n);
        SCOPED_TRACE(stem);
        const std::string picture = Output(std::string(stem) + ".idx");
        EXPECT_EQ(picture.size(), 64000u);
        EXPECT_EQ(Output(std::string(stem) + ".pal").size(), 768u);
        const std::string png = Output(std::string(stem) + ".png");
        EXPECT_EQ(PngSize(png), std::make_pair(320, 200));
        EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << "the PNG is whole";
    }
}

TEST_F(FlidumpTest, ADumpOfMoreThanAGigabyteSaysSoFirst) {
    struct Case {
        std::vector<std::string> frames;
        const char* note;  // or null for none
    };
    // A frame takes 64,000 bytes of pixels and 768 of palette: 65,535 * 64,768 = 4,244,570,880 and
    // 20,000 * 64,768 = 1,295,360,000. With 15,000 frames it is 971,520,000, below the
    // 1,000,000,000 at which the note would be due, so that case expects none.
    const Case cases[] = {
        {{}, "writing 65,535 frames into OUT: 4,244,570,880 bytes (4.2 GB) and a PNG a frame"},
        {{"--frames", "20000"}, "writing 20,000 frames into OUT: 1,295,360,000 bytes (1.3 GB) and a PNG a frame"},
        {{"--frames", "15000"}, nullptr},
    };
    // A file that claims 65,535 frames and holds one empty one.
    FlickFields many;
    many.frames = 65535;
    const std::string file = Put("MANY.FLI", Flick(many, {Frame({})}, false));
    // Not a frame can be written: each run stops at its first file.
    flidump_.LimitFileSize(1000);
    for (const Case& c : cases) {
        std::vector<std::string> args = {file, OutDir()};
        args.insert(args.end(), c.frames.begin(), c.frames.end());
        const DumpRun run = flidump_(args);
        EXPECT_EQ(run.status, 73) << run.err;
        std::string err = run.err;
        // The output path differs from run to run, so it is replaced by OUT before the comparison
        // with the table. The loop ends because the replacement does not contain the path.
        for (std::size_t at; (at = err.find(OutDir())) != std::string::npos;) err.replace(at, OutDir().size(), "OUT");
        const std::size_t note = c.note == nullptr ? std::string::npos : err.find(c.note);
        if (c.note == nullptr) {
            EXPECT_EQ(err.find("writing"), std::string::npos) << err;
        } else {
            // The note must stand directly behind the first "flidump: ", which makes it the first
            // thing said, before the message about the failed write.
            EXPECT_EQ(note, std::string("flidump: ").size()) << err;
        }
        EXPECT_NE(err.find("stopped: no frame is written, nor index.txt"), std::string::npos) << err;
    }
}

// The animations other programs made, when they are at hand.

std::string Samples() {
    const std::string dir = MOVARIX_SAMPLES_DIR;
    return fs::is_directory(dir) ? dir : std::string();
}

// A macro and not a function because GTEST_SKIP returns from the function it is written in; inside
// a helper it would only leave the helper and the test would go on. The closing
// static_assert(true) makes the semicolon after the call belong to something.
#define SKIP_WITHOUT_SAMPLES()                                                                \
    if (Samples().empty()) GTEST_SKIP() << "no sample animations in " << MOVARIX_SAMPLES_DIR; \
    static_assert(true)

// The highest byte is widened to an unsigned 32-bit type before the shift, as a uint8_t is
// promoted to int and from 0x80 up would be shifted into the sign bit. Neither this nor Le16At
// checks the length, so the caller has to know that the bytes are there.
std::uint32_t Le32At(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
           static_cast<std::uint8_t>(s[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}
std::uint16_t Le16At(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8);
}

// Where a well-formed file keeps its frames and chunks, found by their sizes.
struct FileChunk {
    std::size_t data;  // file offset of the chunk's data
    std::uint16_t type;
};
// A second, simple reading of the file that shares no code with flidump. Frames begin after the
// 128-byte header and chunks 16 bytes into a frame; both loops also stop when the next header
// would not fit. A chunk ending at an odd distance from its frame is followed by a pad byte: one
// of 13 bytes at 144 in a frame at 128 ends at 157, which is 29 on, so the next starts at 158. The
// next frame is found by the frame's own size, not by where the chunks ended.
std::vector<std::vector<FileChunk>> ChunksOf(const std::string& file) {
    std::vector<std::vector<FileChunk>> frames;
    std::size_t at = 128;
    for (int f = 0; f < Le16At(file, 6) && at + 16 <= file.size(); ++f) {
        std::vector<FileChunk> chunks;
        std::size_t chunk = at + 16;
        for (int k = 0; k < Le16At(file, at + 6) && chunk + 6 <= file.size(); ++k) {
            chunks.push_back({chunk + 6, Le16At(file, chunk + 4)});
            chunk += Le32At(file, chunk);
            if ((chunk - at) % 2) ++chunk;  // a pad byte some programs leave out of the size
        }
        frames.push_back(chunks);
        at += Le32At(file, at);
    }
    return frames;
}

// The palette a COLOR chunk makes of the one before it.
std::string ApplyColor(std::string palette, const std::string& file, std::size_t data) {
    std::size_t at = data + 2;
    std::uint8_t index = 0;
    for (int packet = 0; packet < Le16At(file, data); ++packet) {
        index = static_cast<std::uint8_t>(index + static_cast<std::uint8_t>(file[at]));
        const int count = static_cast<std::uint8_t>(file[at + 1]) ? static_cast<std::uint8_t>(file[at + 1]) : 256;
        at += 2;
        for (int c = 0; c < count; ++c, ++index, at += 3) palette.replace(index * 3u, 3, file, at, 3);
    }
    return palette;
}

// Compares flidump's pictures with what can be read straight from the file without a full decoder:
// the number of frames, the whole palette after each one, and the first run of pixels of the
// full-picture and line chunks. The palette is carried from frame to frame, since a frame without
// a color chunk keeps the one before it.
TEST_F(FlidumpTest, AnimationsOfOtherProgramsDecodeAsTheirFilesSay) {
    SKIP_WITHOUT_SAMPLES();
    for (const char* name : {"gimp-320x200-10f.fli", "a.fli"}) {
        SCOPED_TRACE(name);
        fs::remove_all(OutDir());
        const std::string path = Samples() + "/other-programs/" + name;
        const std::string file = Slurp(path);
        const DumpRun run = flidump_({path, OutDir()});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto frames = ChunksOf(file);
        ASSERT_EQ(frames.size(), Le16At(file, 6));

        std::string palette = DefaultPaletteBytes();
        std::string previous_picture;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            char stem[32];
            std::snprintf(stem, sizeof stem, "frame_%04zu", f + 1);
            const std::string picture = Output(std::string(stem) + ".idx");
            const std::string shown_palette = Output(std::string(stem) + ".pal");
            ASSERT_EQ(picture.size(), 64000u) << stem;
            for (const FileChunk& chunk : frames[f]) {
                if (chunk.type == 11) palette = ApplyColor(palette, file, chunk.data);
                // In this chunk type a row begins with its packet count, then comes a signed size.
                // A positive size repeats the one byte that follows, a negative one is followed by
                // that many separate pixels.
                if (chunk.type == 15 && file[chunk.data] != 0) {
                    // The first run of the top row.
                    const auto size = static_cast<std::int8_t>(file[chunk.data + 1]);
                    const std::string run_pixels =
                        size > 0 ? std::string(static_cast<std::size_t>(size), file[chunk.data + 2])
                                 : file.substr(chunk.data + 2, static_cast<std::size_t>(-size));
                    EXPECT_EQ(picture.substr(0, run_pixels.size()), run_pixels) << stem;
                }
                // Here the data begins with the first changed line and the line count, two bytes
                // each; byte 4 is that line's packet count, 5 the skip and 6 the size. The sign
                // means the opposite of what it does in the chunk above: positive is followed by
                // separate pixels, negative repeats one.
                if (chunk.type == 12 && static_cast<std::uint8_t>(file[chunk.data + 4]) > 0) {
                    // The first packet of the first line.
                    const std::size_t y = Le16At(file, chunk.data);
                    const std::size_t x = static_cast<std::uint8_t>(file[chunk.data + 5]);
                    const auto size = static_cast<std::int8_t>(file[chunk.data + 6]);
                    const std::string run_pixels =
                        size > 0 ? file.substr(chunk.data + 7, static_cast<std::size_t>(size))
                                 : std::string(static_cast<std::size_t>(-size), file[chunk.data + 7]);
                    EXPECT_EQ(picture.substr(y * 320 + x, run_pixels.size()), run_pixels) << stem;
                }
            }
            EXPECT_EQ(shown_palette, palette) << stem;
            if (frames[f].empty()) {
                EXPECT_EQ(picture, previous_picture) << stem << " has no chunks";
            }
            previous_picture = picture;
        }
        char beyond[32];
        std::snprintf(beyond, sizeof beyond, "/frame_%04zu.idx", frames.size() + 1);
        EXPECT_FALSE(fs::exists(OutDir() + beyond));
    }
}

TEST_F(FlidumpTest, ASecondPassBeginsWithTheFirstFrameAgain) {
    SKIP_WITHOUT_SAMPLES();
    // The file holds a ring frame behind its 384 frames; a pass never reads it.
    const DumpRun run = flidump_({"--crc", Samples() + "/other-programs/a.fli", "--frames", "770"});
    ASSERT_EQ(run.status, 0);
    const auto lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 770u);
    EXPECT_EQ(lines[384].substr(5), lines[0].substr(5));
    EXPECT_EQ(lines[769].substr(5), lines[385].substr(5));
}

TEST_F(FlidumpTest, FlcFilesAreRefused) {
    SKIP_WITHOUT_SAMPLES();
    // One of the two names ends in .fli and is still refused with the FLC message, so the verdict
    // comes from what is in the file and not from its extension.
    for (const char* name : {"2422.flc", "hopper.fli"}) {
        const DumpRun run = flidump_({"--crc", Samples() + "/other-programs/" + name});
        EXPECT_EQ(run.status, 4) << name;
        EXPECT_EQ(run.err, "flidump: Invalid FLI file. (Is is really a FLC?)\n") << name;
    }
}

TEST_F(FlidumpTest, MalformedFilesEndWithoutCrashOrHang) {
    SKIP_WITHOUT_SAMPLES();
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Samples() + "/malformed")) {
        const std::string path = entry.path().string();
        ++files;
        for (const bool crc : {true, false}) {
            fs::remove_all(OutDir());
            const DumpRun run = crc ? flidump_({"--crc", path}, std::chrono::seconds(60))
                                    : flidump_({path, OutDir(), "--frames", "20"}, std::chrono::seconds(60));
            EXPECT_FALSE(run.timed_out) << path;
            EXPECT_EQ(run.signal, 0) << path;
            // Any orderly verdict will do for a malformed file: played through, refused by its
            // header (4, 5, 6) or stopped at a bad frame (9). Status 3 is not among them, as these
            // files can all be opened.
            EXPECT_TRUE(run.status == 0 || run.status == 4 || run.status == 5 || run.status == 6 || run.status == 9)
                << path << " ended with " << run.status << ": " << run.err;
        }
    }
    // Without this an empty folder would let the test pass with nothing tested.
    EXPECT_GT(files, 0);
}

}  // namespace

// --info: the player's verdict on each file, a line a file.
TEST_F(FlidumpTest, InfoGivesThePlayersVerdictOnEachFile) {
    const ThreeFrames three;
    // LC chunks that fill the frame's block exactly, so that the walk meets
    // the same chunk again behind each one: 65,526 empty lines a chunk, and
    // 65,535 chunks, far more work than a frame may take.
    std::string garbage = ChunkClaiming(6, 12, Le16(0) + Le16(65526));
    // Fills the frame up to 65,535 bytes with its 16-byte header included. Each zero is the packet
    // count of a line without packets, so the walk spends a step on it and draws nothing.
    garbage += Repeat(0x00, 65535 - 16 - garbage.size());
    FrameFields cut_fields;
    cut_fields.chunks = 65535;
    cut_fields.bytes = 65535;
    FlickFields flc;
    flc.magic = 0xAF12;
    std::string cut_off = Flick({}, {Frame({SetPixel(0, 0, 1)}), Frame({CopyChunk(std::string(64000, '\1'))})});
    // Takes 1,000 bytes off the end of the last frame's picture while the headers go on claiming
    // the full size. The expected verdict is still "plays", with a remark about the frame that
    // reaches past the end.
    cut_off.resize(cut_off.size() - 1000);
    struct Case {
        const char* name;
        std::string bytes;  // empty: no such file
        std::string verdict;
        std::string json;
    };
    // The bad frame's place follows from the sizes: 128 bytes of file header and two empty frames
    // of 16 bytes put the third at 160. In the last case the backslash is doubled in the JSON
    // text, since the printable form of the name already has one and JSON has to escape it.
    const Case cases[] = {
        {"PLAYS.FLI", Flick({}, {Frame({SetPixel(0, 0, 1)}), Frame({})}), "plays; 2 frames, speed 0",
         "\"verdict\":\"plays\""},
        {"REPORTS.FLI", three.file, "plays; 1 chunk report, the first in frame 3; 3 frames, speed 0",
         "\"verdict\":\"reports\""},
        {"CUT.FLI", Flick({}, {Frame({}), Frame({garbage}, cut_fields)}),
         "plays; 1 walk cut short by the work limit, the first in frame 2; 2 frames, speed 0", "\"cut\":true"},
        {"BADFRAME.FLI", Flick({}, {Frame({}), Frame({}), Frame({}, {0xF1FB})}),
         "stops at frame 3 of 3 (at 160): Invalid frame ID number. (Is is really a FLC?); 3 frames, speed 0",
         "\"bad_frame\":{\"number\":3,\"at\":160}"},
        {"CUTOFF.FLI", cut_off, "plays; frame 2 reaches past the end of the file; 2 frames, speed 0",
         "\"past_end\":true"},
        {"FLC.FLI", Flick(flc, {Frame({})}), "refused: Invalid FLI file. (Is is really a FLC?)",
         "\"verdict\":\"refused\""},
        {"NONE.FLI", "", "cannot be opened: No such file or directory", "\"verdict\":\"unreadable\""},
        {"Name\x1b[2J.FLI", Flick({}, {Frame({})}), "plays; 1 frames, speed 0", "Name\\\\e[2J.FLI"},
    };
    std::vector<std::string> args = {"--info"};
    for (const Case& c : cases) {
        args.push_back(c.bytes.empty() ? files_.path() + "/" + c.name : Put(c.name, c.bytes));
    }
    const DumpRun run = flidump_(args, std::chrono::seconds(30));
    // One status speaks for the whole list: 1 as soon as some file does not play through, while
    // the verdicts themselves go to stdout and stderr stays empty.
    EXPECT_EQ(run.status, 1) << "not every file plays through";
    EXPECT_EQ(run.err, "");
    const auto lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), std::size(cases)) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // args begins with --info, so the file of case i is at i + 1.
        EXPECT_EQ(lines[i], platform::Printable(args[i + 1]) + ": " + cases[i].verdict);
    }
    args.insert(args.begin() + 1, "--json");
    const DumpRun json = flidump_(args, std::chrono::seconds(30));
    EXPECT_EQ(json.status, 1);
    const auto objects = SplitLines(json.out);
    // The array has a bracket on a line of its own at each end and one object a line between them,
    // so case i is found at i + 1 here as well.
    ASSERT_EQ(objects.size(), std::size(cases) + 2) << json.out;
    EXPECT_EQ(objects.front(), "[");
    EXPECT_EQ(objects.back(), "]");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NE(objects[i + 1].find(cases[i].json), std::string::npos) << objects[i + 1];
        EXPECT_EQ(objects[i + 1].find('\x1b'), std::string::npos);
    }

    // With --json inserted above, the first file has moved from args[1] to args[2]. A single file
    // gets the long form: 11 header lines, the size, a line for each frame and the verdict.
    const DumpRun plays = flidump_({"--info", args[2]});
    EXPECT_EQ(plays.status, 0) << "one file that plays through";
    const auto detail = SplitLines(plays.out);
    ASSERT_EQ(detail.size(), 11u + 1u + 2u + 1u) << plays.out;
    EXPECT_EQ(detail[0], "file   " + args[2]);
    // 128 bytes of header, 30 for the frame with one pixel and 16 for the empty one. The 30 are 16
    // of frame header and a 14-byte chunk: 6 of header, 4 for first line and line count, and one
    // byte each for packet count, skip, size and pixel.
    EXPECT_EQ(detail[11], "bytes  174");
    EXPECT_EQ(detail[12], "frame 0001 at 128 Bytes 30 Chunks 1: 12");
    EXPECT_EQ(detail[13], "frame 0002 at 158 Bytes 16 Chunks 0:");
    EXPECT_EQ(detail[14], args[2] + ": " + cases[0].verdict);
}

// The times in index.txt are the player's: its clock's ticks, then a retrace.
TEST_F(FlidumpTest, TheIndexGivesEachFramesTimeOnTheScreen) {
    FlickFields fields;
    fields.speed = 4;
    const DumpRun run =
        flidump_({Put("A.FLI", Flick(fields, {Frame({SetPixel(0, 0, 1)}), Frame({SetPixel(1, 0, 2)})})), OutDir()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto index = SplitLines(Output("index.txt"));
    ASSERT_EQ(index.size(), 13u);
    // Four ticks of 13.73 ms are 54.9 ms: the frame waits for the fifth
    // retrace (71.3 ms), the next for four retraces more.
    EXPECT_EQ(index[11], "frame 0001 at 128 shown 71340615 for 57072492 ns Bytes 30 Chunks 1: 12");
    EXPECT_EQ(index[12], "frame 0002 at 158 shown 128413107 for 57072492 ns Bytes 30 Chunks 1: 12");
}

TEST_F(FlidumpTest, AThumbnailIsTheFirstFrameThatIsNotMostlyOneColour) {
    std::string picture;
    // Sixteen upright bars of 20 pixels in colours 1 to 16, so no colour covers more than a
    // sixteenth of the picture. Colour 0 keeps its black in the palette below, which starts
    // filling at entry 1.
    for (std::size_t i = 0; i < 64000; ++i) picture += static_cast<char>(i % 320 / 20 + 1);
    std::string palette = Repeat(0, 768);
    for (std::size_t i = 3; i < 768; ++i) palette[i] = static_cast<char>(i * 5 % 64);
    const std::string drawn = Frame({ColorChunk({{0, palette}}), CopyChunk(picture)});
    // Black, then a dot on black: mostly one colour both.
    const std::string fade = Put("FADE.FLI", Flick({}, {Frame({}), Frame({SetPixel(5, 5, 9)}), drawn}));
    const std::string only = Put("ONLY.FLI", Flick({}, {drawn}));
    for (const std::uint32_t size : {128u, 256u, 33u}) {
        SCOPED_TRACE(size);
        const DumpRun from_fade = flidump_({"--thumbnail", std::to_string(size), fade, OutDir() + "-fade.png"});
        ASSERT_EQ(from_fade.status, 0) << from_fade.err;
        const DumpRun from_only = flidump_({"--thumbnail", std::to_string(size), only, OutDir() + "-only.png"});
        ASSERT_EQ(from_only.status, 0) << from_only.err;
        const std::string png = Slurp(OutDir() + "-fade.png");
        // The height is three quarters of the width, rounded to the nearest whole number by the +
        // 2: 128 gives 386 / 4 = 96, and 33 gives 101 / 4 = 25 for an exact 24.75.
        EXPECT_EQ(PngSize(png), std::make_pair(static_cast<int>(size), static_cast<int>((size * 3 + 2) / 4)));
        EXPECT_EQ(png, Slurp(OutDir() + "-only.png")) << "the third frame is the picture";
    }
    // A picture smaller than the screen is its corner, in the shape the 4:3 screen gives it.
    struct Shape {
        std::uint16_t width, height;
        int png_width, png_height;
    };
    // On a 4:3 screen the 200 rows stand as high as 240 columns are wide, so a row counts for 1.2.
    // 160x50 is then 160 to 60, and with the longer side at 128 becomes 128x48. 100x200 is 100 to
    // 240, so the height is the longer side and the width is 53.3, rounded to 53.
    for (const Shape& shape : {Shape{160, 50, 128, 48}, Shape{100, 200, 53, 128}, Shape{320, 200, 128, 96}}) {
        FlickFields fields;
        fields.width = shape.width;
        fields.height = shape.height;
        const DumpRun run =
            flidump_({"--thumbnail", "128", Put("PART.FLI", Flick(fields, {drawn})), OutDir() + "-part.png"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(PngSize(Slurp(OutDir() + "-part.png")), std::make_pair(shape.png_width, shape.png_height))
            << shape.width << "x" << shape.height;
    }
    // All of one colour: the frame that is least so.
    const DumpRun dark =
        flidump_({"--thumbnail", "64", Put("DARK.FLI", Flick({}, {Frame({}), Frame({SetPixel(5, 5, 9)})})),
                  OutDir() + "-dark.png"});
    EXPECT_EQ(dark.status, 0) << dark.err;
    EXPECT_EQ(PngSize(Slurp(OutDir() + "-dark.png")), std::make_pair(64, 48));
}

// What --apng, --gif and --thumbnail cannot make leaves nothing at OUT, and
// what is at OUT as it was.
TEST_F(FlidumpTest, AnAnimationOrThumbnailThatCannotBeMadeLeavesNothing) {
    const std::string good = Put("GOOD.FLI", Flick({}, {Frame({SetPixel(0, 0, 1)}), Frame({SetPixel(1, 0, 2)})}));
    const std::string empty = Put("EMPTY.FLI", Flick({}, {}));
    const std::string bad_first = Put("BAD1.FLI", Flick({}, {Frame({}, {0xF1FB})}));
    const std::string bad_second = Put("BAD2.FLI", Flick({}, {Frame({SetPixel(0, 0, 1)}), Frame({}, {0xF1FB})}));
    const std::string victim = Put("victim.txt", "the user's own words\n");
    const std::string link_at = files_.path() + "/link.out";
    ASSERT_EQ(symlink(victim.c_str(), link_at.c_str()), 0);
    const std::string out = files_.path() + "/made.out";
    struct Case {
        std::vector<std::string> args;
        int status;
        bool made;
        std::string message;
    };
    // The statuses follow sysexits.h: 64 for a command line that makes no sense, 65 for a file
    // with nothing to write and 73 for an output that cannot be made; 9 is the player's own for a
    // bad frame. A bad second frame still gives an animation of the one before it, a bad first
    // frame gives none. The order of the arguments differs: --apng and --gif take OUT before FILE,
    // --thumbnail takes it last.
    const Case cases[] = {
        {{"--apng", out, good}, 0, true, ""},
        {{"--gif", out, good, "--frames", "0"}, 65, false, "has no frame to write"},
        {{"--gif", out, empty}, 65, false, "has no frame to write"},
        {{"--thumbnail", "128", empty, out}, 65, false, "has no frame to write"},
        {{"--apng", out, bad_first}, 9, false, "its first frame is bad"},
        {{"--thumbnail", "128", bad_first, out}, 9, false, "Invalid frame ID number"},
        {{"--gif", out, bad_second}, 9, true, "holds the 1 frames before the bad one"},
        {{"--apng", link_at, good}, 73, false, "it is a symbolic link, left as it is"},
        {{"--gif", link_at, good}, 73, false, "it is a symbolic link, left as it is"},
        {{"--thumbnail", "128", good, link_at}, 73, false, "it is a symbolic link, left as it is"},
        {{"--apng", good, good}, 73, false, "cannot write " + good + ": it is " + good + " itself, left as it is"},
        {{"--thumbnail", "64", good, good}, 73, false, "itself, left as it is"},
        {{"--thumbnail", "0", good, out}, 64, false, "--thumbnail wants a size"},
        {{"--thumbnail", "128", good}, 64, false, "--thumbnail wants SIZE, FILE and OUT.png"},
        {{"--gif", out, good, "--json"}, 64, false, "--json goes with --info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Removed before each run, so that a file found there afterwards was made by this case and
        // not by an earlier one.
        fs::remove(out);
        const DumpRun run = flidump_(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(fs::exists(out), c.made);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Slurp(victim), "the user's own words\n");
        EXPECT_TRUE(fs::is_symlink(link_at));
        // The first eight bytes hold the file's size, its magic and its frame count, so an
        // animation that had been emptied or overwritten by a picture would show here.
        EXPECT_EQ(Slurp(good).substr(0, 8),
                  Flick({}, {Frame({SetPixel(0, 0, 1)}), Frame({SetPixel(1, 0, 2)})}).substr(0, 8))
            << "the animation is kept";
        EXPECT_EQ(Hidden(files_.path()), std::vector<std::string>{}) << "no file that is not whole is left";
    }
}

// An animation a signal ends is not written, and what was at its name stays.
TEST_F(FlidumpTest, ASignalEndsAnAnimationWithNothingWritten) {
    const ThreeFrames three;
    const std::string file = Put("THREE.FLI", three.file);
    for (const char* kind : {"--apng", "--gif"}) {
        SCOPED_TRACE(kind);
        const std::string out = Put("earlier.out", "an earlier animation\n");
        // Four million frames are far more than can be written before the signal comes. The output
        // is built in a hidden file beside OUT, and the callback waits until that has passed
        // 100,000 bytes, so the signal meets a file that is partly written.
        const DumpRun run =
            flidump_({kind, out, file, "--frames", "4000000"}, std::chrono::seconds(60), [&](pid_t pid) {
                // Once its new file has grown, in the middle of the frames.
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (std::chrono::steady_clock::now() < give_up) {
                    const auto hidden = Hidden(files_.path());
                    // The hidden file may vanish between the listing and the question for its
                    // size. The form of file_size with an error code does not throw then, but
                    // returns the largest possible number, which would pass the comparison; hence
                    // the check of gone after it.
                    std::error_code gone;
                    if (!hidden.empty() && fs::file_size(files_.path() + "/" + hidden.front(), gone) > 100000 &&
                        !gone) {
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                kill(pid, SIGTERM);
            });
        EXPECT_EQ(run.signal, SIGTERM) << run.err;
        // The whole of stderr is compared, so nothing besides this one line may be said. The
        // earlier animation keeps its text because the new file would take over the name only once
        // it was finished.
        EXPECT_EQ(run.err, "flidump: stopped by SIGTERM: " + out + " is not written\n");
        EXPECT_EQ(Slurp(out), "an earlier animation\n");
        EXPECT_EQ(Hidden(files_.path()), std::vector<std::string>{});
    }
}
