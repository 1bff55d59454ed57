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

// The work budget of one frame's chunk walk. Work is counted in units of
// about a pixel's cost: a pixel drawn, a line or packet or
// chunk header visited; a chunk report counts as a whole picture. Real
// frames stay below three pictures' worth (a palette and a picture with a
// packet for every pixel); broken ones (a cut-off file, a wrong line count)
// can need a few thousand, and garbage thousands of millions of units. The
// budget is there to end the frames that would take hours, not to change
// what a file shows: a frame of up to FrameWorkPictures pictures' worth is
// walked whole, and the costliest units (LC packets that draw nothing) still
// bring a frame cut at the limit to a fraction of a second. Work is counted
// once a row of LC or BRUN, a COLOR packet or a chunk is done; every
// picture's worth the walk looks at the break flag, and once a frame has
// spent more than FrameWorkPictures pictures' worth its walk ends.
constexpr std::uint32_t PictureWork = 64000;
// A colour sent to the DAC counts this much: a full palette is 4,097 units.
constexpr std::uint32_t ColourWork = 16;
constexpr std::uint32_t FrameWorkPictures = 2048;
constexpr std::uint32_t FrameWorkBudget = PictureWork * FrameWorkPictures;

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
