/*
 * Turns pictures and palettes into the chunks of an FLI animation, joins them into frames and a
 * file in memory, and reads a frame back. Data passes through in layers: an encoder returns bare
 * chunk data, MakeChunk adds size, type and padding, MakeFrame joins chunks behind a frame header,
 * and AddFrame collects frames until File lays them out behind the file header. DecodeFrame undoes
 * the encoding over the picture and palette it is given, so frames that hold only differences must
 * be decoded in the order they were encoded. The collected frames are the only state kept between
 * calls.
 */
#include "tools/samplegen/flick_writer.h"

#include <cstdio>
#include <cstring>

namespace samplegen {

namespace {

// Low byte first, whatever the host's byte order: 0xF1FA goes out as FA F1.
void Put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Reads in[at] and in[at + 1] unchecked, so the caller must know that both exist; Get32 needs four
// bytes in the same way.
std::uint16_t Get16(const Bytes& in, std::size_t at) { return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8); }

std::uint32_t Get32(const Bytes& in, std::size_t at) {
    return static_cast<std::uint32_t>(Get16(in, at)) | static_cast<std::uint32_t>(Get16(in, at + 2)) << 16;
}

// Runs of at least this many equal pixels are worth a packet of their own.
constexpr int MinimumRun = 3;

int RunLength(const std::uint8_t* row, int x, int end, int limit) {
    // The pixel at x counts without a test, so x must lie before end. The limit is either the
    // longest run a packet can hold, or MinimumRun when the caller only asks whether a run starts
    // here and need not scan further.
    int length = 1;
    while (x + length < end && length < limit && row[x + length] == row[x]) ++length;
    return length;
}

// One BRUN row: positive sizes repeat one byte, negative sizes copy bytes.
void EncodeBrunRow(const std::uint8_t* row, Bytes& out) {
    // Packets are held back because their count goes out ahead of them.
    Bytes packets;
    int count = 0;
    int x = 0;
    while (x < PictureWidth) {
        // The size is read back as a signed byte, so a repeat stops at 127, while a copy, being
        // negative, may reach 128.
        const int run = RunLength(row, x, PictureWidth, 127);
        if (run >= MinimumRun) {
            packets.push_back(static_cast<std::uint8_t>(run));
            packets.push_back(row[x]);
            x += run;
        } else {
            // The literal grows until a run worth its own packet begins: in A B C C C it takes A
            // and B and leaves the three Cs to the next turn.
            int literal = 0;
            while (x + literal < PictureWidth && literal < 128 &&
                   RunLength(row, x + literal, PictureWidth, MinimumRun) < MinimumRun) {
                ++literal;
            }
            if (literal == 0) literal = 1;
            // Two's complement in one byte: 5 literal pixels give 0xFB, 128 give 0x80.
            packets.push_back(static_cast<std::uint8_t>(-literal & 0xFF));
            packets.insert(packets.end(), row + x, row + x + literal);
            x += literal;
        }
        ++count;
    }
    // The densest row alternates one odd pixel with a run of three, two packets for four pixels,
    // so 320 pixels need at most 160 packets and the count fits its byte.
    out.push_back(static_cast<std::uint8_t>(count));
    out.insert(out.end(), packets.begin(), packets.end());
}

// One LC row: skips over unchanged pixels, then packets of changed ones
// (positive sizes copy bytes, negative sizes repeat one byte).
int EncodeLcRow(const std::uint8_t* before, const std::uint8_t* after, Bytes& out) {
    int count = 0;
    int x = 0;
    // Unchanged pixels since the last packet. Those at the end of the row are never sent, and an
    // unchanged row yields no packets at all.
    int skip = 0;
    // Unchanged pixels shorter than this inside a changed stretch are cheaper sent again than skipped.
    constexpr int GapWorthSkipping = 3;
    while (x < PictureWidth) {
        if (before[x] == after[x]) {
            ++skip;
            ++x;
            continue;
        }
        int end = x + 1;
        for (int gap = 0; end < PictureWidth; ++end) {
            if (before[end] == after[end]) {
                if (++gap >= GapWorthSkipping) {
                    // Steps back to the first pixel of the gap. With 10 and 11 changed and 12 to
                    // 14 equal, the gap reaches 3 at end 14, and end becomes 12.
                    end -= gap - 1;
                    break;
                }
            } else {
                gap = 0;
            }
        }
        if (end >= PictureWidth) {
            // The row ended before a gap grew long enough, so one or two equal pixels may trail
            // the stretch. Trimming them stops at x at the latest, which is known to differ.
            end = PictureWidth;
            while (before[end - 1] == after[end - 1]) --end;
        }
        // A packet's skip is one byte. A skip of 300 becomes an empty packet that skips 255, and
        // 45 remain for the first real packet.
        while (skip > 255) {
            // A repeat of no pixels moves nothing and carries one byte.
            out.insert(out.end(), {255, 0, 0});
            skip -= 255;
            ++count;
        }
        while (x < end) {
            // The signs are the reverse of BRUN, so here repeats may reach 128 and copies 127.
            const int run = RunLength(after, x, end, 128);
            if (run >= MinimumRun) {
                out.insert(out.end(),
                           {static_cast<std::uint8_t>(skip), static_cast<std::uint8_t>(-run & 0xFF), after[x]});
                x += run;
            } else {
                int literal = 0;
                while (x + literal < end && literal < 127 &&
                       RunLength(after, x + literal, end, MinimumRun) < MinimumRun) {
                    ++literal;
                }
                if (literal == 0) literal = 1;
                out.push_back(static_cast<std::uint8_t>(skip));
                out.push_back(static_cast<std::uint8_t>(literal));
                out.insert(out.end(), after + x, after + x + literal);
                x += literal;
            }
            // Only the first packet of a stretch carries the skip; the others continue where the
            // one before ended.
            skip = 0;
            ++count;
        }
    }
    return count;
}

// MakeChunk and DecodeFrame both ask this, so they must agree on it: a type added here changes
// what is written and what is accepted.
bool NeedsPad(std::uint16_t type) { return type == ChunkColor || type == ChunkLc || type == ChunkBrun; }

}  // namespace

// Without a previous palette all 256 colours are sent, otherwise only the differences. Equal
// palettes give a packet count of 0 and nothing after it.
Bytes EncodeColor(const Palette& palette, const Palette* previous) {
    Bytes out;
    Put16(out, 0);  // the packet count, filled in below
    std::uint16_t packets = 0;
    if (previous == nullptr) {
        out.push_back(0);
        out.push_back(0);  // 0 stands for all 256 colours
        out.insert(out.end(), palette.begin(), palette.end());
        packets = 1;
    } else {
        int index = 0;  // the entry after the last one defined
        int entry = 0;
        while (entry < 256) {
            // A colour is three bytes, compared as a whole.
            const auto differs = [&](int e) { return std::memcmp(&palette[e * 3], &(*previous)[e * 3], 3) != 0; };
            if (!differs(entry)) {
                ++entry;
                continue;
            }
            // A single equal entry between two changed ones is taken along: if 5 and 7 differ but
            // 6 does not, one packet covers 5 to 7. The stretch never ends on an equal entry.
            int last = entry;
            while (last + 1 < 256 && (differs(last + 1) || (last + 2 < 256 && differs(last + 2)))) ++last;
            const int count = last - entry + 1;
            // The skip counts from the end of the previous packet. Changes at 5 to 7 and at 20
            // give skips of 5 and 12.
            out.push_back(static_cast<std::uint8_t>(entry - index));
            out.push_back(static_cast<std::uint8_t>(count & 0xFF));
            out.insert(out.end(), &palette[entry * 3], &palette[entry * 3] + count * 3);
            ++packets;
            index = last + 1;
            entry = last + 1;
        }
    }
    out[0] = static_cast<std::uint8_t>(packets & 0xFF);
    out[1] = static_cast<std::uint8_t>(packets >> 8);
    return out;
}

Bytes EncodeLc(const Picture& previous, const Picture& next) {
    int first = 0;
    while (first < PictureHeight &&
           std::memcmp(&previous[first * PictureWidth], &next[first * PictureWidth], PictureWidth) == 0) {
        ++first;
    }
    // Equal pictures give no data at all, not even the two line fields. The caller should then
    // leave the chunk out, as DecodeFrame refuses an LC chunk without them.
    if (first == PictureHeight) return {};
    // The search upwards needs no bound, because row first is known to differ.
    int last = PictureHeight - 1;
    while (std::memcmp(&previous[last * PictureWidth], &next[last * PictureWidth], PictureWidth) == 0) --last;
    Bytes out;
    Put16(out, static_cast<std::uint16_t>(first));
    Put16(out, static_cast<std::uint16_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        Bytes row;
        const int count = EncodeLcRow(&previous[y * PictureWidth], &next[y * PictureWidth], row);
        // An equal row between changed ones costs just this byte, a 0.
        out.push_back(static_cast<std::uint8_t>(count));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes EncodeBrun(const Picture& picture) {
    Bytes out;
    for (int y = 0; y < PictureHeight; ++y) EncodeBrunRow(&picture[y * PictureWidth], out);
    return out;
}

Bytes EncodeCopy(const Picture& picture) { return Bytes(picture.begin(), picture.end()); }

Bytes MakeChunk(std::uint16_t type, const Bytes& data) {
    // The pad byte is part of the stored size: 7 bytes of LC data make a chunk of 6 + 7 + 1 = 14.
    const bool pad = NeedsPad(type) && data.size() % 2 == 1;
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(6 + data.size() + (pad ? 1 : 0)));
    Put16(out, type);
    out.insert(out.end(), data.begin(), data.end());
    if (pad) out.push_back(0);
    return out;
}

Bytes MakeFrame(const std::vector<Bytes>& chunks, std::uint16_t magic) {
    std::size_t size = 16;
    for (const auto& chunk : chunks) size += chunk.size();
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(size));
    Put16(out, magic);
    Put16(out, static_cast<std::uint16_t>(chunks.size()));
    // Size, magic and chunk count fill 8 bytes; the rest of the 16-byte header is zero.
    out.resize(16, 0);
    for (const auto& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// A refused frame is not kept, so the caller must look at the result. A full palette and a raw
// 320x200 picture together take 64800 bytes and still fit; two raw pictures do not.
bool FlickWriter::AddFrame(const Bytes& frame) {
    // The viewer loads a frame's size modulo 64 KiB into its frame store.
    if (frame.size() > 0xFFFF) return false;
    frames_.push_back(frame);
    return true;
}

Bytes FlickWriter::File() const {
    // The stored size counts the 128-byte header as well as the frames.
    std::size_t size = 128;
    for (const auto& frame : frames_) size += frame.size();
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(size));
    Put16(out, fields_.magic);
    Put16(out, static_cast<std::uint16_t>(frames_.size()));
    Put16(out, fields_.width);
    Put16(out, fields_.height);
    Put16(out, 8);  // bits a pixel
    Put16(out, 0);  // flags
    Put16(out, fields_.speed);
    Put32(out, 0);  // next
    Put16(out, 0);  // frit
    out.resize(128, 0);
    for (const auto& frame : frames_) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// Works in place: when it returns false, picture and palette may already hold part of the frame.
bool DecodeFrame(const Bytes& frame, Picture& picture, Palette& palette) {
    if (frame.size() < 16 || Get32(frame, 0) != frame.size() || Get16(frame, 4) != 0xF1FA) return false;
    const std::uint16_t chunks = Get16(frame, 6);
    std::size_t at = 16;
    // Asked before data is read, since neither Get16 nor indexing checks the end of the frame.
    const auto have = [&](std::size_t count) { return at + count <= frame.size(); };
    for (std::uint16_t k = 0; k < chunks; ++k) {
        if (!have(6)) return false;
        const std::uint32_t bytes = Get32(frame, at);
        const std::uint16_t type = Get16(frame, at + 4);
        const std::size_t chunk_start = at;
        at += 6;
        switch (type) {
            case ChunkColor: {
                if (!have(2)) return false;
                const std::uint16_t packets = Get16(frame, at);
                at += 2;
                // Eight bits wide on purpose of the arithmetic below: it wraps from 255 to 0, so
                // index * 3 stays inside the palette.
                std::uint8_t index = 0;
                for (std::uint16_t p = 0; p < packets; ++p) {
                    if (!have(2)) return false;
                    index = static_cast<std::uint8_t>(index + frame[at]);
                    const int count = frame[at + 1] == 0 ? 256 : frame[at + 1];
                    at += 2;
                    if (!have(static_cast<std::size_t>(count) * 3)) return false;
                    for (int c = 0; c < count; ++c, ++index) std::memcpy(&palette[index * 3], &frame[at + c * 3], 3);
                    at += static_cast<std::size_t>(count) * 3;
                }
                break;
            }
            case ChunkLc: {
                if (!have(4)) return false;
                const std::uint16_t first = Get16(frame, at);
                const std::uint16_t lines = Get16(frame, at + 2);
                at += 4;
                for (int y = first; y < first + lines; ++y) {
                    if (!have(1)) return false;
                    const int packets = frame[at++];
                    int x = 0;
                    for (int p = 0; p < packets; ++p) {
                        if (!have(2)) return false;
                        x += frame[at];
                        const auto size = static_cast<std::int8_t>(frame[at + 1]);
                        at += 2;
                        const int length = size > 0 ? size : -size;
                        // A copy carries its pixels, a repeat just one byte, and so does the empty
                        // packet of size 0 that EncodeLcRow uses for long skips.
                        if (!have(size > 0 ? static_cast<std::size_t>(size) : 1)) return false;
                        // Tested before the pixels are stored, so a packet cannot run over into
                        // the next row or past the picture.
                        if (y >= PictureHeight || x + length > PictureWidth) return false;
                        for (int i = 0; i < length; ++i)
                            picture[y * PictureWidth + x + i] = frame[at + (size > 0 ? i : 0)];
                        at += size > 0 ? static_cast<std::size_t>(size) : 1;
                        x += length;
                    }
                }
                break;
            }
            case ChunkBlack:
                picture.fill(0);
                break;
            case ChunkBrun:
                for (int y = 0; y < PictureHeight; ++y) {
                    if (!have(1)) return false;
                    const int packets = frame[at++];
                    int x = 0;
                    for (int p = 0; p < packets; ++p) {
                        if (!have(1)) return false;
                        const auto size = static_cast<std::int8_t>(frame[at++]);
                        const int length = size > 0 ? size : -size;
                        if (!have(size > 0 ? 1 : static_cast<std::size_t>(length))) return false;
                        if (x + length > PictureWidth) return false;
                        for (int i = 0; i < length; ++i)
                            picture[y * PictureWidth + x + i] = frame[at + (size > 0 ? 0 : i)];
                        at += size > 0 ? 1 : static_cast<std::size_t>(length);
                        x += length;
                    }
                }
                break;
            case ChunkCopy:
                if (!have(PictureBytes)) return false;
                std::memcpy(picture.data(), &frame[at], PictureBytes);
                at += PictureBytes;
                break;
            default:
                return false;
        }
        // Chunks start at even distances from the frame header, so an odd position means odd data.
        // The pad is stepped over unread; if the frame ends without it, the final comparison
        // fails.
        if (NeedsPad(type) && (at - 16) % 2 == 1) ++at;
        // The stored size must match what decoding consumed, to the byte.
        if (at - chunk_start != bytes) return false;
    }
    return at == frame.size();
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and because buffered
    // bytes may only fail to reach the disk then.
    return std::fclose(file) == 0 && written;
}

}  // namespace samplegen
