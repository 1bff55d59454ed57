#pragma once
// Runs the real movarix program on the headless host and compares what it
// showed with the golden screens in golden/<test>/<snapshot>.txt and .attr.
//
// To write the golden screens afresh (after a change that is meant to change
// what the program shows), run the tests with MOVARIX_REGENERATE_GOLDEN=1:
//   MOVARIX_REGENERATE_GOLDEN=1 ctest --test-dir build -R e2e
// The new files go into the source tree, and every snapshot's PNG is copied
// to review/ in the build tree. Look at each PNG before committing the
// golden files.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"
#include "test_machine.h"
#include "tools/flick_encoder/picture_encoders.h"

namespace e2e {

namespace fs = std::filesystem;

using movarix_test::Slurp;
using movarix_test::SplitLines;

inline bool Regenerating() {
    const char* value = std::getenv("MOVARIX_REGENERATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

struct RunResult {
    int status = -1;     // the exit status, or -1 when the program did not exit by itself
    std::string errors;  // what it wrote to standard error
    std::string output;  // what it wrote to standard output
    std::string snapshots;
};

struct RunOptions {
    std::string keys;
    std::string drives;
    std::string processor;  // MOVARIX_CPU, or empty
    std::string program = MOVARIX_BINARY;
    std::vector<std::string> arguments;  // after the program's name
    int time_limit_seconds = 60;
    std::vector<std::string> environment;  // more NAME=VALUE entries; a name above is replaced
    bool unprivileged = false;             // run as nobody when the tests run as root, so that permissions hold
};

// Starts the program with nothing in its environment but what the options
// say, waits for it and keeps its snapshots in a directory of the run.
inline RunResult RunMovarix(const RunOptions& options, const std::string& run_directory) {
    RunResult run;
    run.snapshots = run_directory + "/snapshots";
    fs::create_directories(run.snapshots);
    const std::string errors_path = run_directory + "/stderr.txt";
    std::vector<std::string> environment = {"MOVARIX_VIDEO=headless", "MOVARIX_KEYS=" + options.keys,
                                            "MOVARIX_SNAPSHOTS=" + run.snapshots, "MOVARIX_DRIVES=" + options.drives};
    if (!options.processor.empty()) environment.push_back("MOVARIX_CPU=" + options.processor);
    for (const std::string& entry : options.environment) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = options.program;
    std::vector<std::string> arguments = options.arguments;
    std::vector<char*> argv = {program.data()};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string output_path = run_directory + "/stdout.txt";

    const pid_t child = fork();
    if (child == 0) {
        std::FILE* errors = std::freopen(errors_path.c_str(), "w", stderr);
        std::FILE* output = std::freopen(output_path.c_str(), "w", stdout);
        if (errors == nullptr || output == nullptr || chdir(run_directory.c_str()) != 0) _exit(126);
        constexpr uid_t Nobody = 65534;
        if (options.unprivileged && geteuid() == 0 &&
            (chown(run.snapshots.c_str(), Nobody, Nobody) != 0 || setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 ||
             setuid(Nobody) != 0)) {
            _exit(125);
        }
        // A program that hangs is ended by the alarm, which survives the exec.
        alarm(static_cast<unsigned>(options.time_limit_seconds));
        execve(program.c_str(), argv.data(), envp.data());
        std::fprintf(stderr, "e2e: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    int wait_status = 0;
    if (child > 0 && waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    }
    run.errors = Slurp(errors_path);
    run.output = Slurp(output_path);
    return run;
}

// A text screen from its two snapshot files.
struct TextScreen {
    std::vector<std::string> text;        // one UTF-8 line a row
    std::vector<std::string> attributes;  // one line of 80 hex pairs a row
};

inline TextScreen ReadScreen(const std::string& directory, const std::string& name) {
    return {SplitLines(Slurp(directory + "/" + name + ".txt")), SplitLines(Slurp(directory + "/" + name + ".attr"))};
}

inline std::string GoldenDirectory(const std::string& test) { return std::string(E2E_GOLDEN_DIR) + "/" + test; }

inline std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Compares a snapshot of the run with its golden screen, row by row; with
// MOVARIX_REGENERATE_GOLDEN=1 writes the golden screen instead.
inline void ExpectGolden(const RunResult& run, const std::string& name) {
    const std::string test = CurrentTestName();
    const std::string golden = GoldenDirectory(test);
    const std::string shot = run.snapshots + "/" + name;
    ASSERT_TRUE(fs::exists(shot + ".txt")) << "the run took no text snapshot " << name << "; stderr: " << run.errors;
    if (Regenerating()) {
        fs::create_directories(golden);
        fs::copy_file(shot + ".txt", golden + "/" + name + ".txt", fs::copy_options::overwrite_existing);
        fs::copy_file(shot + ".attr", golden + "/" + name + ".attr", fs::copy_options::overwrite_existing);
        const std::string review = std::string(E2E_REVIEW_DIR) + "/" + test;
        fs::create_directories(review);
        fs::copy_file(shot + ".png", review + "/" + name + ".png", fs::copy_options::overwrite_existing);
        return;
    }
    ASSERT_TRUE(fs::exists(golden + "/" + name + ".txt")) << "no golden screen " << test << "/" << name;
    const TextScreen want = ReadScreen(golden, name);
    const TextScreen got = ReadScreen(run.snapshots, name);
    ASSERT_EQ(got.text.size(), want.text.size()) << name << ": another number of rows";
    for (std::size_t row = 0; row < want.text.size(); ++row) {
        EXPECT_EQ(got.text[row], want.text[row]) << name << ", row " << row + 1 << " (characters)";
        EXPECT_EQ(got.attributes[row], want.attributes[row]) << name << ", row " << row + 1 << " (attributes)";
    }
}

// Compares several snapshots of the run, each named in its failures.
inline void ExpectGolden(const RunResult& run, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ExpectGolden(run, std::string(name));
    }
}

// The 64,000 pixel bytes of a graphics snapshot, or empty.
inline std::string GraphicsPixels(const RunResult& run, const std::string& name) {
    return Slurp(run.snapshots + "/" + name + ".idx");
}

// ---------------------------------------------------------------------------
// Animations for the fixture trees

using Bytes = std::string;
using flick_encoder::Palette;
using flick_encoder::Picture;

// A picture of horizontal bands, different for every seed.
inline Picture Bands(int seed) {
    Picture picture{};
    for (int y = 0; y < flick_encoder::PictureHeight; ++y) {
        for (int x = 0; x < flick_encoder::PictureWidth; ++x) {
            picture[y * flick_encoder::PictureWidth + x] = static_cast<std::uint8_t>(1 + (y / 20 + x / 40 + seed) % 15);
        }
    }
    return picture;
}

inline Palette RainbowPalette() {
    Palette palette{};
    for (int i = 1; i < 16; ++i) {
        palette[i * 3] = static_cast<std::uint8_t>(i * 4);
        palette[i * 3 + 1] = static_cast<std::uint8_t>(63 - i * 4);
        palette[i * 3 + 2] = static_cast<std::uint8_t>(i % 2 ? 63 : 10);
    }
    return palette;
}

// frames frames: the first a COLOR and BRUN picture, the others LC deltas to
// the next pictures; a single frame shows one picture however long it plays.
inline Bytes Animation(int frames, int seed, flick_encoder::FlickFields fields = {.speed = 5}) {
    using namespace flick_encoder;
    const Palette palette = RainbowPalette();
    Picture shown = Bands(seed);
    std::vector<std::string> body = {
        Frame({Chunk(ChunkColor, EncodeColor(palette, nullptr)), Chunk(ChunkBrun, EncodeBrun(shown).data)})};
    for (int f = 1; f < frames; ++f) {
        const Picture next = Bands(seed + f);
        body.push_back(Frame({Chunk(ChunkLc, EncodeLc(shown, next).data)}));
        shown = next;
    }
    return Flick(fields, body);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::string error;
    ASSERT_TRUE(flick_encoder::WriteFile(path, bytes, error)) << path << ": " << error;
}

}  // namespace e2e
