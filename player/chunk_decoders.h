#pragma once
// The five chunk decoders. Each starts with ReadCursor on the first byte
// behind its chunk's header, reads FrameData through it and draws straight
// into FrameBuffer or the VGA palette; each returns with ReadCursor behind
// what it consumed (and behind the pad byte where it ends aligned). They test
// nothing: every offset, in FrameData and in the window, wraps at 65,536.
//
// They also count their work against the frame's work budget (below), so
// that a frame of garbage cannot keep the player busy for hours. To call a
// decoder on its own (a benchmark, a test), set FrameData, FrameBuffer and
// ReadCursor, and call ResetWorkBudget before each frame's worth of calls.

#include <cstdint>

namespace player {

void DecodeColorChunk();
void DecodeLcChunk();
void DecodeBlackChunk();
void DecodeBrunChunk();
void DecodeCopyChunk();

// The work budget of one frame's chunk walk. Each step is charged what it
// costs, in units of about a nanosecond of the portable path (see the
// garbage frames of bench/player_bench): a line of LC or BRUN, each packet,
// the pixels its runs drew, a COLOR packet and its colours, a chunk, a fill
// or a copy of the whole picture, a chunk report with its two mode sets and
// its screen of text. So the budget bounds a frame at about a second, and a
// frame that needs less is walked whole, however many chunks it has: it is
// there to end the frames that would take hours, not to change what a file
// shows. Work is counted once a row of LC or BRUN, a COLOR packet or a chunk
// is done; every WorkCheckInterval units the walk looks at the break flag,
// and once a frame has spent more than FrameWorkBudget its walk ends.
constexpr std::uint32_t LineWork = 1;
constexpr std::uint32_t PacketWork = 4;
constexpr std::uint32_t PixelsPerWork = 32;
constexpr std::uint32_t ColourPacketWork = 24;
constexpr std::uint32_t ColoursPerWork = 8;
constexpr std::uint32_t ChunkWork = 40;
constexpr std::uint32_t PictureFillWork = 400;
constexpr std::uint32_t PictureCopyWork = 600;
constexpr std::uint32_t ReportWork = 2'500;
// No step costs more than this.
constexpr std::uint32_t PictureWork = 64'000;
constexpr std::uint32_t WorkCheckInterval = 64'000;
#if defined(MOVARIX_FRAME_WORK_BUDGET)
// An instrumented build (the sanitizers', the fuzzer's) does the same work
// many times slower, and ends frames sooner.
constexpr std::uint32_t FrameWorkBudget = MOVARIX_FRAME_WORK_BUDGET;
#else
constexpr std::uint32_t FrameWorkBudget = 1'000'000'000;
#endif

enum class WorkVerdict : std::uint8_t { Going, WorkLimit, BreakRequest };

extern std::uint32_t WorkSpent;
extern std::uint32_t NextWorkCheckpoint;
extern WorkVerdict WorkStop;

void ResetWorkBudget();
// The slow path of SpendWork, once a checkpoint is reached.
bool PassWorkCheckpoint();

// Counts work; true when the walk must end now.
inline bool SpendWork(std::uint32_t units) {
    WorkSpent += units;
    return WorkSpent >= NextWorkCheckpoint && PassWorkCheckpoint();
}

}  // namespace player
