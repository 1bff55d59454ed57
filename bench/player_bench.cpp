// How fast the player draws: each decoder on the data of a real animation,
// the frame loop of flidump and the playback loop at speed 0 on the headless
// host, with memcpy and memset of a whole picture in the same run as the
// bound that block moves set. After the usual table a summary gives each
// decoder's time against that bound and, for BRUN and LC, per packet.
//
//   player_bench [--benchmark_repetitions=5 ...]   the usual Google Benchmark options

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/flick_content.h"
#include "fuzz/bounded_playback.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/shared/crc32.h"
#include "platform/simd.h"
#include "player/chunk_decoders.h"
#include "player/chunk_report.h"
#include "player/flick_reader.h"
#include "player/player.h"

namespace {

using namespace movarix_bench;

// FrameData as ReadFrame leaves it: the frame's first chunk header at offset 0.
alignas(64) std::uint8_t g_frame_data[65536];

struct ChunkCase {
    std::uint16_t type;
    Encoded encoded;
};

// Frame 10 of the LC animation and its delta to frame 11: the ball and the
// bird move, a few thousand pixels change.
const Picture& PictureOfFrame(int frame) {
    static const Picture landscape = Landscape();
    static std::map<int, Picture> pictures;
    auto found = pictures.find(frame);
    if (found == pictures.end()) found = pictures.emplace(frame, Scene(landscape, frame)).first;
    return found->second;
}

const ChunkCase& BrunCase() {
    static const ChunkCase chunk{ChunkBrun, EncodeBrun(PictureOfFrame(10))};
    return chunk;
}
const ChunkCase& LcCase() {
    static const ChunkCase chunk{ChunkLc, EncodeLc(PictureOfFrame(10), PictureOfFrame(11))};
    return chunk;
}
// The other kinds of content: a plasma picture of short fills, and the
// sparkles' big and small deltas, each from frame 10 to 11.
Encoded PlasmaChunk(int frame) { return EncodeBrun(PlasmaPicture(frame)); }
Encoded BigDeltaChunk(int frame) {
    static const Picture background = SparkleBackground();
    return EncodeLc(SparklePicture(background, frame - 1, 18, 6, 10), SparklePicture(background, frame, 18, 6, 10));
}
Encoded SmallDeltaChunk(int frame) {
    static const Picture background = SparkleBackground();
    return EncodeLc(SparklePicture(background, frame - 1, 5, 5, 6), SparklePicture(background, frame, 5, 5, 6));
}
Encoded SceneBrunChunk(int frame) { return EncodeBrun(PictureOfFrame(frame)); }
Encoded SceneLcChunk(int frame) { return EncodeLc(PictureOfFrame(frame - 1), PictureOfFrame(frame)); }

const ChunkCase& CopyCase() {
    static const ChunkCase chunk{ChunkCopy,
                                 {std::string(PictureOfFrame(10).begin(), PictureOfFrame(10).end()), 1,
                                  static_cast<std::uint32_t>(PictureBytes)}};
    return chunk;
}
const ChunkCase& ColorCase() {
    static const ChunkCase chunk{ChunkColor, EncodeColor(ScenePalette())};
    return chunk;
}
const ChunkCase& BlackCase() {
    static const ChunkCase chunk{ChunkBlack, {{}, 0, static_cast<std::uint32_t>(PictureBytes)}};
    return chunk;
}

// Puts the chunk, header and all, at the start of FrameData, and the picture
// before it on the screen.
void Load(const ChunkCase& chunk) {
    const std::string bytes = ChunkBytes(chunk.type, chunk.encoded.data);
    std::memcpy(g_frame_data, bytes.data(), bytes.size());
    player::FrameData = g_frame_data;
    player::FrameBuffer = platform::DisplayMemory();
    std::memcpy(player::FrameBuffer, PictureOfFrame(10).data(), PictureBytes);
}

void QuietReportAction(std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t) { player::EnterGraphicsMode(); }

void CountPackets(benchmark::State& state, const Encoded& encoded) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * encoded.pixels);
    if (encoded.packets > 0) {
        state.counters["packets"] = encoded.packets;
        state.counters["pixels"] = encoded.pixels;
    }
}

// The row decoders on each path the processor has, as Name/path
// (BM_Decode/Brun/avx2), on eight successive frames of an animation in turn,
// each in a FrameData of its own: the same frame again and again would let
// the processor learn its runs by heart. Counted per frame, on average.
struct PathCase {
    const char* name;
    void (*decode)();
    std::uint16_t type;
    Encoded (*chunk)(int frame);
};
constexpr PathCase PathCases[] = {
    {"Brun", &player::DecodeBrunChunk, ChunkBrun, &SceneBrunChunk},
    {"Lc", &player::DecodeLcChunk, ChunkLc, &SceneLcChunk},
    {"BrunPlasma", &player::DecodeBrunChunk, ChunkBrun, &PlasmaChunk},
    {"LcBigDelta", &player::DecodeLcChunk, ChunkLc, &BigDeltaChunk},
    {"LcSmallDelta", &player::DecodeLcChunk, ChunkLc, &SmallDeltaChunk},
};
constexpr int CaseFrames = 8;

void BM_DecodeOn(benchmark::State& state, platform::SimdPath path, const PathCase* c) {
    const platform::SimdPath before = platform::ActiveSimdPath();
    platform::UseSimdPath(path);
    static std::vector<std::uint8_t> blocks(CaseFrames * player::FrameDataBytes);
    Encoded total;
    for (int f = 0; f < CaseFrames; ++f) {
        const Encoded encoded = c->chunk(10 + f);
        const std::string bytes = ChunkBytes(c->type, encoded.data);
        std::memcpy(&blocks[f * player::FrameDataBytes], bytes.data(), bytes.size());
        total.packets += encoded.packets;
        total.pixels += encoded.pixels;
    }
    player::FrameBuffer = platform::DisplayMemory();
    std::memcpy(player::FrameBuffer, PictureOfFrame(10).data(), PictureBytes);
    int f = 0;
    for (auto _ : state) {
        player::FrameData = &blocks[f * player::FrameDataBytes];
        f = (f + 1) % CaseFrames;
        player::ReadCursor = 6;
        player::ResetWorkBudget();
        c->decode();
        benchmark::ClobberMemory();
    }
    player::FrameData = g_frame_data;
    total.packets /= CaseFrames;
    total.pixels /= CaseFrames;
    CountPackets(state, total);
    platform::UseSimdPath(before);
}

void BM_Decode(benchmark::State& state, void (*decode)(), const ChunkCase& (*chunk)()) {
    Load(chunk());
    for (auto _ : state) {
        player::ReadCursor = 6;
        player::ResetWorkBudget();
        decode();
        benchmark::ClobberMemory();
    }
    CountPackets(state, chunk().encoded);
}

// The block moves alone: the runs of a BRUN or LC chunk, parsed beforehand,
// replayed as memset and memcpy calls. What a decoder spends beyond this goes
// into reading its packet headers.
struct Move {
    std::uint16_t position;
    std::uint16_t source;  // the run's bytes in FrameData, or the fill value
    std::uint8_t length;
    bool fill;
};

std::vector<Move> MovesOf(std::uint16_t type, const std::string& data) {
    std::vector<Move> moves;
    std::size_t at = 0;
    auto byte = [&] { return static_cast<std::uint8_t>(data[at++]); };
    const std::size_t base = 6;  // where the data lies in FrameData
    auto add = [&](int position, int size, bool fill) {
        if (fill) {
            moves.push_back({static_cast<std::uint16_t>(position), byte(), static_cast<std::uint8_t>(size), true});
        } else {
            moves.push_back({static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(base + at),
                             static_cast<std::uint8_t>(size), false});
            at += static_cast<std::size_t>(size);
        }
    };
    if (type == ChunkBrun) {
        for (int y = 0; y < Height; ++y) {
            int position = y * Width;
            for (int packets = byte(); packets > 0; --packets) {
                const auto size = static_cast<std::int8_t>(byte());
                add(position, size > 0 ? size : -size, size > 0);
                position += size > 0 ? size : -size;
            }
        }
    } else {
        const int first = byte() | byte() << 8;
        const int lines = byte() | byte() << 8;
        for (int y = first; y < first + lines; ++y) {
            int position = y * Width;
            for (int packets = byte(); packets > 0; --packets) {
                position += byte();
                const auto size = static_cast<std::int8_t>(byte());
                add(position, size > 0 ? size : -size, size <= 0);
                position += size > 0 ? size : -size;
            }
        }
    }
    return moves;
}

// The C library's own memcpy and memset, called: the compiler would
// otherwise expand them in place its own way.
void* (*volatile g_memcpy)(void*, const void*, std::size_t) = std::memcpy;
void* (*volatile g_memset)(void*, int, std::size_t) = std::memset;

void BM_BlockMoves(benchmark::State& state, const ChunkCase& (*chunk)()) {
    Load(chunk());
    const std::vector<Move> moves = MovesOf(chunk().type, chunk().encoded.data);
    std::uint8_t* screen = player::FrameBuffer;
    auto* const copy = g_memcpy;
    auto* const fill = g_memset;
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen);
        for (const Move& move : moves) {
            if (move.fill) {
                fill(screen + move.position, move.source, move.length);
            } else {
                copy(screen + move.position, g_frame_data + move.source, move.length);
            }
        }
        benchmark::ClobberMemory();
    }
    CountPackets(state, chunk().encoded);
}

// The bounds: the COPY chunk's own move, and the BLACK chunk's fill.
void BM_Memcpy64000(benchmark::State& state) {
    Load(CopyCase());
    std::uint8_t* screen = player::FrameBuffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen);
        std::memcpy(screen, g_frame_data + 6, PictureBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * PictureBytes);
}

void BM_Memset64000(benchmark::State& state) {
    Load(BlackCase());
    std::uint8_t* screen = player::FrameBuffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen);
        std::memset(screen, 0, PictureBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * PictureBytes);
}

// What flidump checksums each frame: the picture and the palette.
void BM_Crc32Picture(benchmark::State& state, platform::SimdPath path) {
    const platform::SimdPath before = platform::ActiveSimdPath();
    platform::UseSimdPath(path);
    std::vector<std::uint8_t> bytes(PictureBytes + 768);
    std::memcpy(bytes.data(), PictureOfFrame(10).data(), PictureBytes);
    std::uint32_t crc = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        crc = platform::Crc32(0, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    platform::UseSimdPath(before);
}

void RegisterPathBenchmarks() {
    for (const platform::SimdPath path : platform::SimdPaths) {
        if (path > platform::BestSimdPath()) continue;
        const std::string suffix = std::string("/") + platform::SimdPathName(path);
        for (const PathCase& c : PathCases) {
            benchmark::RegisterBenchmark(("BM_Decode/" + std::string(c.name) + suffix).c_str(), BM_DecodeOn, path, &c);
        }
        benchmark::RegisterBenchmark(("BM_Crc32Picture" + suffix).c_str(), BM_Crc32Picture, path);
    }
}

// --- Frames of garbage, walked until the work budget ends them: what one
// frame of a broken file can cost at most, in the shapes the fuzzer found
// slowest.

std::string Le16Bytes(std::uint32_t value) {
    std::string out;
    Put16(out, value);
    return out;
}

// Puts a frame of 65,535 chunks into FrameData: the first one's header, the
// start of its data, and a pattern repeated to the end of the block; the
// walk finds the other chunks' headers wherever the one before ends.

void LoadGarbageFrame(std::uint16_t type, const std::string& start, const std::string& pattern) {
    std::string bytes;
    Put32(bytes, 6);
    Put16(bytes, type);
    bytes += start;
    while (bytes.size() < sizeof g_frame_data) bytes += pattern;
    std::memcpy(g_frame_data, bytes.data(), sizeof g_frame_data);
    player::FrameData = g_frame_data;
    player::FrameBuffer = platform::DisplayMemory();
    player::FrameHeader.Chunks = 65535;
}

void WalkGarbage(benchmark::State& state) {
    player::WalkEnd end = player::WalkEnd::Complete;
    for (auto _ : state) {
        player::ReadCursor = 0;
        end = player::WalkChunks(0, &QuietReportAction);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = player::WorkSpent;
    state.counters["cut"] = end == player::WalkEnd::WorkLimit;
}

// COLOR: 65,535 packets, every one a whole palette (a count of 0) sent to the DAC.
void BM_GarbageFrame_Colour(benchmark::State& state) {
    LoadGarbageFrame(ChunkColor, "\xFF\xFF", std::string(64, '\0'));
    WalkGarbage(state);
}

// LC: 65,535 lines, every byte behind FFh, so every line is 255 fills of
// one pixel: the most packets the budget lets through.
void BM_GarbageFrame_LcOnePixelFills(benchmark::State& state) {
    LoadGarbageFrame(ChunkLc, std::string(2, '\0') + "\xFF\xFF", std::string(64, '\xFF'));
    WalkGarbage(state);
}

// LC: 65,535 lines, every byte behind 80h, so every line is 128 fills of 128 pixels.
void BM_GarbageFrame_LcFills(benchmark::State& state) {
    LoadGarbageFrame(ChunkLc, std::string(2, '\0') + "\xFF\xFF", std::string(64, '\x80'));
    WalkGarbage(state);
}

// The costliest units: LC chunks that fill FrameData exactly, so that the
// walk meets the same chunk again behind each one, 65,535 times. First, lines
// without packets: 65,526 of them a chunk, a unit each.
void BM_GarbageFrame_LcEmptyLines(benchmark::State& state) {
    LoadGarbageFrame(ChunkLc, std::string(2, '\0') + Le16Bytes(65526), std::string(64, '\0'));
    WalkGarbage(state);
}

// Lines of 54 packets that draw nothing (fills of size 0): 402 lines a chunk.
void BM_GarbageFrame_LcEmptyPackets(benchmark::State& state) {
    std::string line = "\x36";
    line += std::string(3 * 54, '\0');
    std::string chunk = std::string(2, '\0') + Le16Bytes(402);
    for (int i = 0; i < 402; ++i) chunk += line;
    LoadGarbageFrame(ChunkLc, chunk, std::string(64, '\0'));
    WalkGarbage(state);
}

// BRUN: 200 rows of 128 copies of 128 pixels, then chunks of an unknown type.
void BM_GarbageFrame_BrunCopies(benchmark::State& state) {
    LoadGarbageFrame(ChunkBrun, {}, std::string(64, '\x80'));
    WalkGarbage(state);
}

// 65,535 BLACK chunks, a picture's worth each.
void BM_GarbageFrame_Black(benchmark::State& state) {
    LoadGarbageFrame(ChunkBlack, {}, ChunkBytes(ChunkBlack, {}));
    WalkGarbage(state);
}

// 65,535 chunks of an unknown type (the report quiet, as in flidump).
void BM_GarbageFrame_Reports(benchmark::State& state) {
    LoadGarbageFrame(14, {}, ChunkBytes(14, {}));
    WalkGarbage(state);
}

// COPY chunks, each followed by an LC chunk of 1,520 lines without packets
// that ends exactly where the COPY began, so that the walk meets the pair
// again and again.
void BM_GarbageFrame_Copies(benchmark::State& state) {
    std::string bytes;
    Put32(bytes, 64006);
    Put16(bytes, ChunkCopy);
    bytes += std::string(64000, '\x2A');
    Put32(bytes, 1530);
    Put16(bytes, ChunkLc);
    bytes += std::string(2, '\0') + Le16Bytes(1520);
    bytes += std::string(1520, '\0');
    std::memcpy(g_frame_data, bytes.data(), sizeof g_frame_data);
    player::FrameData = g_frame_data;
    player::FrameBuffer = platform::DisplayMemory();
    player::FrameHeader.Chunks = 65535;
    WalkGarbage(state);
}

// Chunks of an unknown type with the report on the screen, as playback shows
// it, every key answered at once.
void BM_GarbageFrame_ShownReports(benchmark::State& state) {
    movarix_fuzz::BoundedKeysHost host;
    host.SetExitWhenExhausted(false);
    platform::Machine machine(host, platform::MachineSettings{});
    platform::ScopedMachine scope(machine);
    machine.SetVideoMode(platform::ModeGraphics320x200);
    LoadGarbageFrame(14, {}, ChunkBytes(14, {}));
    player::WalkEnd end = player::WalkEnd::Complete;
    for (auto _ : state) {
        player::ReadCursor = 0;
        end = player::WalkChunks(0, &player::ShowChunkReport);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = player::WorkSpent;
    state.counters["cut"] = end == player::WalkEnd::WorkLimit;
}

// A frame of 4,091 chunks in 164 bytes: LC chunks of 100 empty lines, each
// followed by a chunk of an unknown type whose size leads the walk back to
// it. It needs little work, so it is walked whole, every report shown.
void BM_AlternatingReports(benchmark::State& state) {
    movarix_fuzz::BoundedKeysHost host;
    host.SetExitWhenExhausted(false);
    platform::Machine machine(host, platform::MachineSettings{});
    platform::ScopedMachine scope(machine);
    machine.SetVideoMode(platform::ModeGraphics320x200);
    std::string bytes;
    Put32(bytes, 110);
    Put16(bytes, ChunkLc);
    bytes += std::string(2, '\0') + Le16Bytes(100) + std::string(100, '\0');
    Put32(bytes, static_cast<std::uint32_t>(-110));
    Put16(bytes, 14);
    std::memset(g_frame_data, 0, sizeof g_frame_data);
    std::memcpy(g_frame_data, bytes.data(), bytes.size());
    player::FrameData = g_frame_data;
    player::FrameBuffer = platform::DisplayMemory();
    player::FrameHeader.Chunks = 4091;
    player::WalkEnd end = player::WalkEnd::WorkLimit;
    for (auto _ : state) {
        player::ReadCursor = 0;
        end = player::WalkChunks(0, &player::ShowChunkReport);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = player::WorkSpent;
    state.counters["cut"] = end == player::WalkEnd::WorkLimit;
}

// --- Whole frames: the animations of compare_ffmpeg.sh, 300 frames each,
// shown to the machine as drive F:.

constexpr int PlaybackFrames = 300;

class FlickFiles {
public:
    FlickFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "movarix-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("player_bench: cannot make a temporary directory");
            std::exit(1);
        }
        directory_ = pattern;
        Write("BRUN.FLI", SceneFlick(Animation::FullBrun, PlaybackFrames, 0));
        Write("LC.FLI", SceneFlick(Animation::LcDeltas, PlaybackFrames, 0));
    }
    ~FlickFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    const std::string& directory() const { return directory_; }

private:
    void Write(const char* name, const std::string& bytes) {
        std::FILE* file = std::fopen((directory_ + "/" + name).c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::perror("player_bench: cannot write an animation");
            std::exit(1);
        }
    }
    std::string directory_;
};

const FlickFiles& Files() {
    static const FlickFiles files;
    return files;
}

const char* DosPathOf(Animation animation) { return animation == Animation::FullBrun ? "F:\\BRUN.FLI" : "F:\\LC.FLI"; }

platform::MachineSettings BenchSettings() {
    platform::MachineSettings settings;
    settings.drive_map = "F=" + Files().directory();
    return settings;
}

// flidump's loop without its output: read a frame, walk its chunks.
void BM_ReadAndWalk(benchmark::State& state, Animation animation) {
    platform::headless::HeadlessHost host;
    host.SetExitWhenExhausted(false);
    platform::Machine machine(host, BenchSettings());
    platform::ScopedMachine scope(machine);
    for (auto _ : state) {
        if (player::OpenFlick(DosPathOf(animation)) != player::PlayDone) {
            state.SkipWithError("the animation does not open");
            break;
        }
        player::RewindFlick();
        for (std::uint16_t f = 0; f < player::FlickHeader.frames; ++f) {
            player::ReadFrame();
            player::WalkChunks(f, &QuietReportAction);
        }
        player::CloseFlickFile();
        player::FreeFrameData();
    }
    state.counters["frames"] = PlaybackFrames;
    state.counters["frames/s"] = benchmark::Counter(PlaybackFrames, benchmark::Counter::kIsIterationInvariantRate);
}

// PlayFlick itself at speed 0. At that speed every frame waits for one
// retrace, which the virtual clock jumps to; a key pressed at the time of
// the last frame's retrace ends the playback one frame later.
void BM_PlayFlickSpeed0(benchmark::State& state, Animation animation) {
    const double key_at = (PlaybackFrames - 1) * static_cast<double>(platform::RetracePeriodNs) / 1e9;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            platform::headless::HeadlessHost host;
            host.SetExitWhenExhausted(false);
            std::string error;
            host.SetScript("wait=" + std::to_string(key_at) + " space", error);
            platform::Machine machine(host, BenchSettings());
            platform::ScopedMachine scope(machine);
            state.ResumeTiming();
            const player::PlayResult result = player::PlayFlick(DosPathOf(animation));
            state.PauseTiming();
            if (result != player::PlayDone) state.SkipWithError("the playback failed");
            frames = machine.NowNs() / platform::RetracePeriodNs;
        }
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Memcpy64000);
BENCHMARK(BM_Memset64000);
BENCHMARK_CAPTURE(BM_BlockMoves, Brun, &BrunCase);
BENCHMARK_CAPTURE(BM_BlockMoves, Lc, &LcCase);
BENCHMARK_CAPTURE(BM_Decode, Copy, &player::DecodeCopyChunk, &CopyCase);
BENCHMARK_CAPTURE(BM_Decode, Black, &player::DecodeBlackChunk, &BlackCase);
BENCHMARK_CAPTURE(BM_Decode, Color256, &player::DecodeColorChunk, &ColorCase);
BENCHMARK(BM_GarbageFrame_Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_LcOnePixelFills)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_LcFills)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_LcEmptyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_LcEmptyPackets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_BrunCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_Black)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_Reports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_Copies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarbageFrame_ShownReports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlternatingReports)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadAndWalk, Brun, Animation::FullBrun)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadAndWalk, Lc, Animation::LcDeltas)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayFlickSpeed0, Brun, Animation::FullBrun)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayFlickSpeed0, Lc, Animation::LcDeltas)->Unit(benchmark::kMillisecond);

// The console table, and the time of each benchmark kept for the summary:
// the median where there are repetitions, else the one run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            Entry& entry = entries_[name];
            if (median || !entry.median) {
                entry.ns = run.real_accumulated_time / static_cast<double>(run.iterations) * 1e9;
                entry.median = median;
                for (const auto& [key, counter] : run.counters) entry.counters[key] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const {
        const double memcpy_ns = Ns("BM_Memcpy64000");
        const double memset_ns = Ns("BM_Memset64000");
        std::printf("\nSummary (time per call; bounds: memcpy %.0f ns, memset %.0f ns of 64,000 bytes)\n", memcpy_ns,
                    memset_ns);
        Bound("COPY", "BM_Decode/Copy", memcpy_ns, "memcpy", "goal at most 1.5");
        Bound("BLACK", "BM_Decode/Black", memset_ns, "memset", "goal at most 1.5");
        Bound("COLOR", "BM_Decode/Color256", memcpy_ns, "memcpy", "256 colours");
        for (const platform::SimdPath path : platform::SimdPaths) {
            if (path > platform::BestSimdPath()) continue;
            const std::string suffix = std::string("/") + platform::SimdPathName(path);
            std::printf("On the %s path:\n", platform::SimdPathName(path));
            PerPacket("BRUN", "BM_Decode/Brun" + suffix, memcpy_ns);
            Bound("", "BM_Decode/Brun" + suffix, Ns("BM_BlockMoves/Brun"), "its block moves alone",
                  "the same runs, parsed beforehand");
            PerPacket("LC", "BM_Decode/Lc" + suffix, memcpy_ns);
            Bound("", "BM_Decode/Lc" + suffix, Ns("BM_BlockMoves/Lc"), "its block moves alone",
                  "the same runs, parsed beforehand");
            PerPacket("BRUN plasma", "BM_Decode/BrunPlasma" + suffix, memcpy_ns);
            PerPacket("LC big", "BM_Decode/LcBigDelta" + suffix, memcpy_ns);
            PerPacket("LC small", "BM_Decode/LcSmallDelta" + suffix, memcpy_ns);
            if (const double crc_ns = Ns("BM_Crc32Picture" + suffix); crc_ns > 0)
                std::printf("%-11s %9.0f ns  (64,768 bytes, a picture and its palette, %s)\n", "CRC-32", crc_ns,
                            platform::SimdPathName(path));
        }
        for (const char* name : {"BM_GarbageFrame_Colour", "BM_GarbageFrame_LcOnePixelFills", "BM_GarbageFrame_LcFills",
                                 "BM_GarbageFrame_LcEmptyLines", "BM_GarbageFrame_LcEmptyPackets",
                                 "BM_GarbageFrame_BrunCopies", "BM_GarbageFrame_Black", "BM_GarbageFrame_Reports",
                                 "BM_GarbageFrame_Copies", "BM_GarbageFrame_ShownReports"}) {
            const double ns = Ns(name);
            if (ns <= 0) continue;
            const Entry& entry = entries_.at(name);
            const double units = entry.counters.count("units") ? entry.counters.at("units") : 0;
            const bool cut = entry.counters.count("cut") && entry.counters.at("cut") > 0;
            std::printf("%-31s %8.2f ms, %6.3f ns a unit of work (one frame of garbage, %s)\n", name + 3, ns / 1e6,
                        units > 0 ? ns / units : 0.0, cut ? "cut short by the work budget" : "walked whole");
        }
        if (const double ns = Ns("BM_AlternatingReports"); ns > 0)
            std::printf("%-31s %8.2f ms (4,091 chunks, %s)\n", "AlternatingReports", ns / 1e6,
                        entries_.at("BM_AlternatingReports").counters.at("cut") > 0 ? "cut short" : "every one walked");
        for (const char* name :
             {"BM_ReadAndWalk/Brun", "BM_ReadAndWalk/Lc", "BM_PlayFlickSpeed0/Brun", "BM_PlayFlickSpeed0/Lc"}) {
            const auto found = entries_.find(name);
            if (found == entries_.end()) continue;
            const double frames = found->second.counters.count("frames") ? found->second.counters.at("frames") : 0;
            if (frames <= 0) continue;
            std::printf("%-24s %8.1f us a frame, %6.0f frames a second\n", name + 3, found->second.ns / frames / 1e3,
                        frames / found->second.ns * 1e9);
        }
    }

private:
    struct Entry {
        double ns = 0;
        bool median = false;
        std::map<std::string, double> counters;
    };

    double Ns(const std::string& name) const {
        const auto found = entries_.find(name);
        return found == entries_.end() ? 0 : found->second.ns;
    }

    void Bound(const char* label, const std::string& name, double bound_ns, const char* bound, const char* note) const {
        const double ns = Ns(name);
        if (ns <= 0 || bound_ns <= 0) return;
        std::printf("%-11s %9.0f ns  %5.2f x %s  (%s)\n", label, ns, ns / bound_ns, bound, note);
    }

    void PerPacket(const char* label, const std::string& name, double memcpy_ns) const {
        const auto found = entries_.find(name);
        if (found == entries_.end() || memcpy_ns <= 0) return;
        const Entry& entry = found->second;
        const double packets = entry.counters.count("packets") ? entry.counters.at("packets") : 0;
        const double pixels = entry.counters.count("pixels") ? entry.counters.at("pixels") : 0;
        if (packets <= 0) return;
        std::printf(
            "%-11s %9.0f ns  %5.2f x memcpy  (%.0f packets, %.2f ns a packet; %.0f pixels, %.2f x memcpy "
            "of as many bytes)\n",
            label, entry.ns, entry.ns / memcpy_ns, packets, entry.ns / packets, pixels,
            entry.ns / (memcpy_ns * pixels / static_cast<double>(PictureBytes)));
    }

    std::map<std::string, Entry> entries_;
};

}  // namespace

int main(int argc, char** argv) {
    // The decoders send colours through the machine's ports and the walk asks
    // it for break requests: one machine serves the decoder benchmarks.
    platform::headless::HeadlessHost host;
    host.SetExitWhenExhausted(false);
    platform::Machine machine(host, BenchSettings());
    platform::ScopedMachine scope(machine);
    machine.SetVideoMode(platform::ModeGraphics320x200);

    RegisterPathBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
