// The decoders' speed and pictures on every path this build has, without
// Google Benchmark, so that the same loop runs natively and, built for node
// by the web build, as the page's WebAssembly runs it:
//
//   decode_speed [--rounds N] [FILE...]
//   decode_speed --check N
//
// For each path: the BRUN and LC chunks of the bench's scene and plasma, each
// decoded over and over from eight successive frames, in microseconds a
// frame; then each FILE read and walked frame by frame as flidump does, in
// microseconds a frame, with the CRC-32 of every frame's picture in turn.
// Each figure is the fastest of N rounds (5 unless told). A file that a path
// draws otherwise than the portable path ends the program with status 1.
//
// --check draws N chunks of random rows, packets and bytes, BRUN and LC, put
// anywhere in FrameData over a window of random pixels (many of them close to
// the ends of both), on every path, and ends with status 1 at the first that
// a path draws otherwise than the portable path: another byte in the window,
// another cursor or other work counted. A web build has no other way to hold
// its own path against the portable one.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/flick_content.h"
#include "fuzz/every_path_drawing.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/shared/crc32.h"
#include "platform/shared/printable.h"
#include "platform/simd.h"
#include "player/chunk_decoders.h"
#include "player/chunk_report.h"
#include "player/flick_reader.h"
#include "player/player.h"

namespace {

using namespace movarix_bench;
using Clock = std::chrono::steady_clock;

constexpr int CaseFrames = 8;

struct ChunkCase {
    const char* name;
    void (*decode)();
    std::uint16_t type;
    bool plasma;
};
constexpr ChunkCase ChunkCases[] = {
    {"BRUN, the scene", &player::DecodeBrunChunk, ChunkBrun, false},
    {"LC, the scene", &player::DecodeLcChunk, ChunkLc, false},
    {"BRUN, the plasma", &player::DecodeBrunChunk, ChunkBrun, true},
};

// Eight frames' chunks, each at the start of a FrameData of its own, and the
// picture they are drawn over.
struct Blocks {
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(CaseFrames * player::FrameDataBytes);
    Picture first;
};

Blocks BlocksOf(const ChunkCase& c) {
    static const Picture landscape = Landscape();
    Blocks blocks;
    for (int f = 0; f < CaseFrames; ++f) {
        const int frame = 10 + f;
        Encoded encoded;
        if (c.plasma) {
            encoded = EncodeBrun(PlasmaPicture(frame));
        } else if (c.type == ChunkBrun) {
            encoded = EncodeBrun(Scene(landscape, frame));
        } else {
            encoded = EncodeLc(Scene(landscape, frame - 1), Scene(landscape, frame));
        }
        const std::string bytes = ChunkBytes(c.type, encoded.data);
        std::memcpy(&blocks.data[f * player::FrameDataBytes], bytes.data(), bytes.size());
    }
    blocks.first = c.plasma ? PlasmaPicture(9) : Scene(landscape, 9);
    return blocks;
}

// Microseconds a frame, the fastest of rounds.
double TimeChunks(const ChunkCase& c, const Blocks& blocks, int rounds) {
    constexpr int Frames = 4000;
    player::FrameBuffer = platform::DisplayMemory();
    std::memcpy(player::FrameBuffer, blocks.first.data(), PictureBytes);
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < Frames; ++i) {
            player::FrameData = const_cast<std::uint8_t*>(&blocks.data[(i % CaseFrames) * player::FrameDataBytes]);
            player::ReadCursor = 6;
            player::ResetWorkBudget();
            c.decode();
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / Frames;
        best = std::min(best, us);
    }
    return best;
}

void QuietReportAction(std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t) { player::EnterGraphicsMode(); }

struct FileRun {
    bool opened = false;
    std::uint32_t frames = 0;
    std::uint32_t crc = 0;  // of every frame's picture, one after the other
    double us_a_frame = 0;
};

// The file read and walked as flidump's loop does, from the folder where it
// lies as FLICK.FLI.
FileRun WalkFile(const std::string& folder, int rounds) {
    platform::headless::HeadlessHost host;
    host.SetExitWhenExhausted(false);
    platform::MachineSettings settings;
    settings.drive_map = "F=" + folder;
    settings.working_directory = "/";
    platform::Machine machine(host, settings);
    platform::ScopedMachine scope(machine);
    FileRun run;
    double best = 1e30;
    for (int round = 0; round <= rounds; ++round) {
        player::ResetProgramState();
        if (player::OpenFlick("F:\\FLICK.FLI") != player::PlayDone) return run;
        run.opened = true;
        player::RewindFlick();
        // The first round draws and sums the pictures; the others are timed.
        const Clock::time_point start = Clock::now();
        std::uint32_t crc = 0;
        for (std::uint16_t f = 0; f < player::FlickHeader.frames; ++f) {
            player::ReadFrame();
            player::WalkChunks(f, &QuietReportAction);
            if (round == 0) crc = platform::Crc32(crc, platform::DisplayMemory(), PictureBytes);
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        player::CloseFlickFile();
        player::FreeFrameData();
        run.frames = player::FlickHeader.frames;
        if (round == 0) {
            run.crc = crc;
        } else if (run.frames > 0) {
            best = std::min(best, us / run.frames);
        }
    }
    run.us_a_frame = run.frames > 0 ? best : 0;
    return run;
}

// A small generator of its own, the same on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {}
    std::uint32_t Next(std::uint32_t below) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>((state_ >> 16) % below);
    }

private:
    std::uint64_t state_;
};

// A chunk's data of random rows: a row's packet count, then packets of a
// skip (LC) and a size, mostly short, now and then up to the limits, with
// as many bytes as a copy takes or one fill value.
std::string RandomChunk(Random& random, bool lc, std::uint16_t& first) {
    std::string out;
    const std::uint32_t rows = lc ? 1 + random.Next(200) : static_cast<std::uint32_t>(Height);
    first = lc ? static_cast<std::uint16_t>(random.Next(201 - rows)) : 0;
    if (lc) {
        for (const std::uint32_t word : {std::uint32_t{first}, rows}) {
            out += static_cast<char>(word & 0xFF);
            out += static_cast<char>(word >> 8);
        }
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint32_t packets = random.Next(4) == 0 ? random.Next(256) : random.Next(90);
        out += static_cast<char>(packets);
        for (std::uint32_t k = 0; k < packets; ++k) {
            if (lc) out += static_cast<char>(random.Next(4) == 0 ? random.Next(256) : random.Next(12));
            const std::uint32_t length = random.Next(8) == 0 ? random.Next(129) : random.Next(17);
            const bool copied = random.Next(2) == 0;
            // LC copies on a positive size, BRUN on a size of 0 or less.
            const int size = lc == copied ? static_cast<int>(length) : -static_cast<int>(length);
            out += static_cast<char>(static_cast<std::int8_t>(std::clamp(size, -128, 127)));
            const std::uint32_t bytes = copied ? static_cast<std::uint32_t>(std::abs(std::clamp(size, -128, 127))) : 1;
            for (std::uint32_t b = 0; b < bytes; ++b) out += static_cast<char>(random.Next(256));
        }
    }
    return out;
}

int CheckPaths(std::uint32_t cases) {
    std::vector<std::uint8_t> data(player::FrameDataBytes);
    std::vector<std::uint8_t> window(platform::DisplayMemoryBytes);
    player::FrameData = data.data();
    player::FrameBuffer = platform::DisplayMemory();
    movarix_fuzz::EveryPathDrawing paths;
    for (std::uint32_t c = 0; c < cases; ++c) {
        Random random(c);
        const bool lc = random.Next(2) == 0;
        std::uint16_t first = 0;
        const std::string chunk = RandomChunk(random, lc, first);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random.Next(256));
        for (auto& byte : window) byte = static_cast<std::uint8_t>(random.Next(256));
        // Near the end of FrameData one time in two, anywhere the other.
        const auto at = static_cast<std::uint16_t>(random.Next(2) == 0 ? 65536 - random.Next(400) : random.Next(65536));
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            data[(at + i) % data.size()] = static_cast<std::uint8_t>(chunk[i]);
        }
        if (!paths.DrawsAlike(lc, at, window.data())) {
            std::fprintf(stderr,
                         "decode_speed: case %" PRIu32
                         " (%s at %u): %s draws otherwise than portable "
                         "(cursor %u against %u, work %" PRIu32 " against %" PRIu32 ")\n",
                         c, lc ? "LC" : "BRUN", at, platform::SimdPathName(paths.differing), paths.own().cursor,
                         paths.portable().cursor, paths.own().work, paths.portable().work);
            return 1;
        }
    }
    std::printf("%" PRIu32 " chunks drawn alike on every path\n", cases);
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: decode_speed [--rounds N] [FILE...]\n       decode_speed --check N\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    long check = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--rounds" || arg == "--check") && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > 1000000) return Usage();
            if (arg == "--check") {
                check = n;
            } else {
                rounds = static_cast<int>(n);
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (check > 0) {
        if (!files.empty()) return Usage();
        platform::headless::HeadlessHost host;
        host.SetExitWhenExhausted(false);
        platform::Machine machine(host, platform::MachineSettings{});
        platform::ScopedMachine scope(machine);
        return CheckPaths(static_cast<std::uint32_t>(check));
    }
    // Each file is copied under one name into a folder of its own, the
    // drive the machine reads it from.
    char folder_template[] = "/tmp/decode_speed.XXXXXX";
    const char* folder = mkdtemp(folder_template);
    if (folder == nullptr) {
        std::fprintf(stderr, "decode_speed: cannot make a folder in /tmp: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string copy = std::string(folder) + "/FLICK.FLI";

    // The chunk decoders send colours and ask for breaks through a machine.
    int status = 0;
    {
        platform::headless::HeadlessHost host;
        host.SetExitWhenExhausted(false);
        platform::Machine machine(host, platform::MachineSettings{});
        platform::ScopedMachine scope(machine);
        machine.SetVideoMode(platform::ModeGraphics320x200);
        for (const ChunkCase& c : ChunkCases) {
            const Blocks blocks = BlocksOf(c);
            for (const platform::SimdPath path : platform::SimdPaths) {
                if (path > platform::BestSimdPath()) continue;
                platform::UseSimdPath(path);
                std::printf("%-9s %-40s %9.2f us a frame\n", platform::SimdPathName(path), c.name,
                            TimeChunks(c, blocks, rounds));
            }
        }
    }
    for (const std::string& file : files) {
        std::error_code error;
        // A FIFO or a device would be read until its writer ends, maybe never.
        if (!std::filesystem::is_regular_file(file, error)) {
            std::fprintf(stderr, "decode_speed: %s is not a file\n", platform::Printable(file).c_str());
            status = 1;
            continue;
        }
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "decode_speed: cannot copy %s: %s\n", platform::Printable(file).c_str(),
                         error.message().c_str());
            status = 1;
            continue;
        }
        const std::string name = std::filesystem::path(file).filename().string();
        std::uint32_t portable_crc = 0;
        for (const platform::SimdPath path : platform::SimdPaths) {
            if (path > platform::BestSimdPath()) continue;
            platform::UseSimdPath(path);
            const FileRun run = WalkFile(folder, rounds);
            if (!run.opened) {
                std::printf("%-9s %-40s does not open\n", platform::SimdPathName(path),
                            platform::Printable(name).c_str());
                continue;
            }
            std::printf("%-9s %-40s %9.2f us a frame, %5" PRIu32 " frames, CRC-32 %08" PRIX32 "\n",
                        platform::SimdPathName(path), platform::Printable(name).c_str(), run.us_a_frame, run.frames,
                        run.crc);
            if (path == platform::SimdPath::Portable) {
                portable_crc = run.crc;
            } else if (run.crc != portable_crc) {
                std::fprintf(stderr, "decode_speed: %s draws %s otherwise than portable\n",
                             platform::SimdPathName(path), platform::Printable(name).c_str());
                status = 1;
            }
        }
        std::filesystem::remove(copy, error);
    }
    platform::UseSimdPath(platform::BestSimdPath());
    rmdir(folder);
    return status;
}
