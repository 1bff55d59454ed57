// The frame reader, the small readers the decoders take their data through,
// and the chunk walk with its dispatch table.

#include "player/chunk_decoders.h"
#include "player/flick_reader.h"

namespace player {

FlickHeaderRecord FlickHeader{};
FrameHeaderRecord FrameHeader{};
ChunkHeaderRecord ChunkHeader{};
platform::FileHandle FlickFile = 0;
std::uint32_t NextFramePos = FirstFramePos;
std::uint8_t* FrameData = nullptr;
std::uint16_t ReadCursor = 0;
std::uint8_t* FrameBuffer = nullptr;

namespace {

// The header tests, in the order they are made; the first that fails decides.
struct HeaderTest {
    bool (*refuses)(const FlickHeaderRecord& header);
    PlayResult result;
};
constexpr HeaderTest HeaderTests[] = {
    {[](const FlickHeaderRecord& h) { return h.magic != FlickMagic; }, PlayNotFlick},
    {[](const FlickHeaderRecord& h) { return h.width > MaxFlickWidth; }, PlayTooWide},
    {[](const FlickHeaderRecord& h) { return h.height > MaxFlickHeight; }, PlayTooTall},
};

using ChunkDecoder = void (*)();

// Types 11 to 16 select an entry; every other type, and an entry without a
// decoder, goes to the report action and is passed over by its Bytes.
constexpr std::uint16_t FirstDispatchedType = ChunkColor;
constexpr ChunkDecoder ChunkDispatch[] = {
    DecodeColorChunk,  // 11 COLOR
    DecodeLcChunk,     // 12 LC
    DecodeBlackChunk,  // 13 BLACK
    nullptr,           // 14: reported like any other type
    DecodeBrunChunk,   // 15 BRUN
    DecodeCopyChunk,   // 16 COPY
};
constexpr std::uint16_t DispatchedTypes = sizeof ChunkDispatch / sizeof ChunkDispatch[0];

ChunkDecoder DecoderFor(std::uint16_t type) {
    // Types below 11 wrap to large numbers and fall outside the table.
    const auto entry = static_cast<std::uint16_t>(type - FirstDispatchedType);
    return entry < DispatchedTypes ? ChunkDispatch[entry] : nullptr;
}

WalkEnd EndOf(WorkVerdict verdict) {
    return verdict == WorkVerdict::BreakRequest ? WalkEnd::BreakRequest : WalkEnd::WorkLimit;
}

}  // namespace

PlayResult OpenFlick(const char* path) {
    const auto handle = platform::OpenForReading(path);
    if (!handle) return PlayOpenFailed;
    FlickFile = *handle;
    EnterGraphicsMode();
    platform::SeekFromStart(FlickFile, 0);
    platform::ReadFile(FlickFile, &FlickHeader, sizeof FlickHeader);
    for (const HeaderTest& test : HeaderTests) {
        if (test.refuses(FlickHeader)) {
            CloseFlickFile();
            return test.result;
        }
    }
    FrameData = platform::AllocateParagraphs(FrameDataParagraphs);
    if (FrameData == nullptr) {
        CloseFlickFile();
        return PlayNoFileBuffer;
    }
    FrameBuffer = platform::DisplayMemory();
    return PlayDone;
}

void CloseFlickFile() { platform::CloseFile(FlickFile); }

void FreeFrameData() {
    platform::FreeBlock(FrameData);
    FrameData = nullptr;
}

void EnterGraphicsMode() { platform::SetVideoMode(platform::ModeGraphics320x200); }

void RewindFlick() {
    NextFramePos = FirstFramePos;
    ReadCursor = 0;
}

void ReadFrame() {
    platform::SeekFromStart(FlickFile, NextFramePos);
    platform::ReadFile(FlickFile, &FrameHeader, sizeof FrameHeader);
    // A frame of 65,536 bytes or more loads only Bytes mod 65,536 of them.
    platform::ReadFile(FlickFile, FrameData, static_cast<std::uint16_t>(FrameHeader.Bytes));
    NextFramePos += FrameHeader.Bytes;
    ReadCursor = 0;
}

std::uint8_t FetchByte() { return FrameData[ReadCursor++]; }

std::uint16_t FetchWord() {
    const std::uint8_t low = FetchByte();
    const std::uint8_t high = FetchByte();
    return static_cast<std::uint16_t>(low | high << 8);
}

std::uint32_t FetchLong() {
    const std::uint16_t low = FetchWord();
    const std::uint16_t high = FetchWord();
    return low | std::uint32_t{high} << 16;
}

void ReadChunkHeader() {
    ChunkHeader.Bytes = FetchLong();
    ChunkHeader.Type = FetchWord();
}

void AlignCursor() {
    if (ReadCursor & 1) ++ReadCursor;
}

WalkEnd WalkChunks(std::uint16_t frame, ChunkReportAction report, ChunkSeenAction seen) {
    ResetWorkBudget();
    for (std::uint16_t chunk = 0; chunk < FrameHeader.Chunks; ++chunk) {
        // A break ends the frame at once, even one of 65,535 chunks.
        if (platform::BreakRequested()) return WalkEnd::BreakRequest;
        const std::uint16_t header_at = ReadCursor;
        ReadChunkHeader();
        if (seen != nullptr) seen(chunk);
        if (const ChunkDecoder decoder = DecoderFor(ChunkHeader.Type)) {
            decoder();
        } else {
            report(chunk, frame, ReadCursor, NextFramePos);
            ReadCursor = static_cast<std::uint16_t>(header_at + ChunkHeader.Bytes);
            SpendWork(ReportWork);
        }
        if (SpendWork(ChunkWork)) return EndOf(WorkStop);
    }
    return WalkEnd::Complete;
}

}  // namespace player
