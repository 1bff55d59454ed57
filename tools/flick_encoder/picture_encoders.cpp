/*
 * Compresses whole pictures and palettes into chunk data, and applies finished frames to a picture
 * and palette. The picture encoders work row by row, cutting each row into fills and literals with
 * the help of RunLength, and add up packets and pixels in Encoded as they go. EncodeLc codes only
 * what differs between two pictures, so its output makes sense only on top of the earlier one. The
 * encoders return data without a chunk header. DecodeFrame reads complete frames and changes the
 * picture and palette it is given, which must therefore hold the previous frame's result.
 */
#include "tools/flick_encoder/picture_encoders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace flick_encoder {

namespace {

// Each char goes through an unsigned byte first; where char is signed, a byte such as FFh would
// otherwise spread ones into the high half. Nothing checks the bounds here, so callers make sure
// that both bytes exist.
std::uint16_t Get16(const std::string& in, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(in[at]) | static_cast<std::uint8_t>(in[at + 1]) << 8);
}

std::uint32_t Get32(const std::string& in, std::size_t at) {
    return static_cast<std::uint32_t>(Get16(in, at)) | static_cast<std::uint32_t>(Get16(in, at + 2)) << 16;
}

std::uint8_t At(const std::string& in, std::size_t at) { return static_cast<std::uint8_t>(in[at]); }

void Append(std::string& out, const std::uint8_t* bytes, int count) {
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

// Counts equal pixels from x on, x included, so the result is at least 1 and x must lie before
// end. The limit also makes it a cheap test for "at least this many": 5 5 5 7 with limit 2 stops
// at 2.
int RunLength(const std::uint8_t* row, int x, int end, int limit) {
    int length = 1;
    while (x + length < end && length < limit && row[x + length] == row[x]) ++length;
    return length;
}

// A row's packet count is one byte; the packets these encoders choose never
// come near it, so more is a fault of the encoder, not of the picture.
char PacketCount(int packets, int y) {
    if (packets > 255) {
        std::fprintf(stderr, "flick_encoder: row %d needs %d packets\n", y, packets);
        std::abort();
    }
    return static_cast<char>(packets);
}

// A fill costs two bytes. Two equal pixels cost the same inside a literal, and cutting the literal
// there would add another size byte: 1 2 2 3 takes 5 bytes as one literal but 6 as literal, fill,
// literal.
constexpr int BrunShortestFill = 3;

void EncodeBrunRow(const std::uint8_t* row, int y, Encoded& out) {
    // The packets are gathered apart because their count must be written before them and is known
    // only at the end of the row.
    std::string packets;
    int count = 0;
    for (int x = 0; x < PictureWidth; ++count) {
        // Fills have positive sizes in BRUN, and 127 is the largest a signed byte holds; literals
        // are negative and may reach 128.
        const int run = RunLength(row, x, PictureWidth, 127);
        if (run >= BrunShortestFill) {
            packets += static_cast<char>(run);
            packets += static_cast<char>(row[x]);
            x += run;
        } else {
            int literal = 0;
            // The literal grows until a run worth a fill begins: 1 2 2 5 5 5 gives a literal of
            // three pixels, then a fill of three.
            while (x + literal < PictureWidth && literal < 128 &&
                   RunLength(row, x + literal, PictureWidth, BrunShortestFill) < BrunShortestFill) {
                ++literal;
            }
            if (literal == 0) literal = 1;
            packets += static_cast<char>(-literal & 0xFF);
            Append(packets, row + x, literal);
            x += literal;
        }
    }
    out.data += PacketCount(count, y);
    out.data += packets;
    out.packets += static_cast<std::uint32_t>(count);
}

// One LC row: skips over unchanged pixels, then packets of changed ones
// (positive sizes copy bytes, negative sizes repeat one byte).
void EncodeLcRow(const std::uint8_t* before, const std::uint8_t* after, int y, const LcStyle& style, Encoded& out) {
    std::string packets;
    int count = 0;
    int position = 0;  // the pixel after the last one a packet reached
    // Size and bytes differ for a repeat, which passes -run with a single byte; a copy passes the
    // same number for both. The skip is measured from position, so packets must come in order from
    // left to right.
    const auto packet = [&](int at, int size, const std::uint8_t* pixels, int bytes) {
        int skip = at - position;
        // A skip is one byte, so longer gaps need extra packets. A gap of 300 becomes an empty
        // repeat over 255 pixels and a skip of 45, or else a skip of 255 with one copied pixel and
        // a skip of 44.
        while (skip > 255) {
            if (style.long_skip == LongSkip::EmptyRepeat) {
                // The third byte is the pixel repeated zero times; a reader still consumes it.
                packets += {static_cast<char>(255), 0, 0};
                position += 255;
                skip -= 255;
            } else {
                // This pixel lies inside the unchanged gap, so copying it leaves the picture as it
                // was, though it counts as a written pixel.
                packets += {static_cast<char>(255), 1, static_cast<char>(after[position + 255])};
                position += 256;
                skip -= 256;
                ++out.pixels;
            }
            ++count;
        }
        packets += static_cast<char>(skip);
        packets += static_cast<char>(size & 0xFF);
        Append(packets, pixels, bytes);
        position = at + std::abs(size);
        out.pixels += static_cast<std::uint32_t>(std::abs(size));
        ++count;
    };
    for (int x = 0; x < PictureWidth;) {
        if (before[x] == after[x]) {
            ++x;
            continue;
        }
        int end = x + 1;
        // A stretch takes in unchanged gaps shorter than shortest_skip. With shortest_skip 3, a
        // change at 10 and 11 to 13 unchanged, the loop stops at 13 and sets end back to 11. If
        // the row runs out first, the trim below drops the unchanged tail; it stops at x at the
        // latest, as that pixel changed.
        for (int unchanged = 0; end < PictureWidth; ++end) {
            unchanged = before[end] == after[end] ? unchanged + 1 : 0;
            if (unchanged == style.shortest_skip) {
                end -= unchanged - 1;
                break;
            }
        }
        while (before[end - 1] == after[end - 1]) --end;
        for (int at = x; at < end;) {
            // Signs are the reverse of BRUN: repeats are negative and reach 128, copies are
            // positive and stop at 127. Runs are bounded by end, not by the row, so that they
            // don't spill into the next gap.
            const int run = RunLength(after, at, end, 128);
            if (run >= style.shortest_fill) {
                packet(at, -run, after + at, 1);
                at += run;
            } else {
                int literal = 0;
                while (at + literal < end && literal < 127 &&
                       RunLength(after, at + literal, end, style.shortest_fill) < style.shortest_fill) {
                    ++literal;
                }
                // With a shortest_fill above 128, a long run is cut to 128 and fails the fill
                // test, yet stops this loop at once. One copied pixel keeps the row moving.
                if (literal == 0) literal = 1;
                packet(at, literal, after + at, literal);
                at += literal;
            }
        }
        x = end;
    }
    // A row without changes writes just a zero count, which is how unchanged rows between changed
    // ones are passed over.
    out.data += PacketCount(count, y);
    out.data += packets;
    out.packets += static_cast<std::uint32_t>(count);
}

bool RowsEqual(Pixels a, Pixels b, int y) {
    return std::memcmp(&a[static_cast<std::size_t>(y * PictureWidth)], &b[static_cast<std::size_t>(y * PictureWidth)],
                       PictureWidth) == 0;
}

}  // namespace

std::string EncodeColor(const Palette& palette, const Palette* previous) {
    if (previous == nullptr) {
        return ColorData({{0, std::string(reinterpret_cast<const char*>(palette.data()), palette.size())}});
    }
    std::vector<ColorPacket> packets;
    const auto differs = [&](int e) { return std::memcmp(&palette[e * 3], &(*previous)[e * 3], 3) != 0; };
    int index = 0;  // the entry after the last one defined
    for (int entry = 0; entry < 256;) {
        if (!differs(entry)) {
            ++entry;
            continue;
        }
        // Runs of changed entries take in gaps of one unchanged entry.
        int last = entry;
        while (last + 1 < 256 && (differs(last + 1) || (last + 2 < 256 && differs(last + 2)))) ++last;
        // Skips count from the entry after the previous packet: changes at 5 to 7 and at 20 give
        // skips of 5 and 12.
        packets.push_back(
            {static_cast<std::uint8_t>(entry - index), std::string(reinterpret_cast<const char*>(&palette[entry * 3]),
                                                                   static_cast<std::size_t>(last - entry + 1) * 3)});
        index = last + 1;
        entry = last + 1;
    }
    // Equal palettes leave the list empty, and the data is then just a packet count of 0.
    return ColorData(packets);
}

Encoded EncodeBrun(Pixels picture) {
    Encoded out;
    for (int y = 0; y < PictureHeight; ++y) EncodeBrunRow(&picture[static_cast<std::size_t>(y * PictureWidth)], y, out);
    // BRUN writes the full picture, whatever the packets look like.
    out.pixels = PictureBytes;
    return out;
}

Encoded EncodeLc(Pixels before, Pixels after, LcStyle style) {
    Encoded out;
    int first = 0;
    while (first < PictureHeight && RowsEqual(before, after, first)) ++first;
    // Equal pictures must leave here: the backward search below relies on finding a row that
    // differs.
    if (first == PictureHeight) {
        out.data = Le16(0) + Le16(0);
        return out;
    }
    int last = PictureHeight - 1;
    while (RowsEqual(before, after, last)) --last;
    // The header holds the first row and a row count, not the last row: changes in rows 10 to 12
    // give 10 and 3.
    out.data = Le16(static_cast<std::uint16_t>(first)) + Le16(static_cast<std::uint16_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const auto row = static_cast<std::size_t>(y * PictureWidth);
        EncodeLcRow(&before[row], &after[row], y, style, out);
    }
    return out;
}

std::string EncodeCopy(Pixels picture) { return std::string(picture.begin(), picture.end()); }

// Applies the chunks in order and returns false at the first thing that doesn't fit. Chunks are
// written as they are read, so after a failure the picture and palette may be partly changed.
bool DecodeFrame(const std::string& frame, Picture& picture, Palette& palette) {
    // The length test comes first because the reads after it need the 16 header bytes.
    if (frame.size() < 16 || Get32(frame, 0) != frame.size() || Get16(frame, 4) != 0xF1FA) return false;
    const std::uint16_t chunks = Get16(frame, 6);
    std::size_t at = 16;
    // Has to be asked before each read, since neither At nor the Get functions check bounds.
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
                std::uint8_t index = 0;
                for (std::uint16_t p = 0; p < packets; ++p) {
                    if (!have(2)) return false;
                    // The index is a byte and wraps after 255, which keeps writes within 256
                    // entries: a skip of 250 with ten colours sets 250 to 255 and then 0 to 3.
                    index = static_cast<std::uint8_t>(index + At(frame, at));
                    const int count = At(frame, at + 1) == 0 ? 256 : At(frame, at + 1);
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
                    const int packets = At(frame, at++);
                    int x = 0;
                    for (int p = 0; p < packets; ++p) {
                        if (!have(2)) return false;
                        x += At(frame, at);
                        // Read as signed, FDh is -3: one byte repeated three times. Size 0 writes
                        // nothing but still consumes its byte, matching the empty repeats made by
                        // EncodeLcRow.
                        const auto size = static_cast<std::int8_t>(At(frame, at + 1));
                        at += 2;
                        const int length = size > 0 ? size : -size;
                        if (!have(size > 0 ? static_cast<std::size_t>(size) : 1)) return false;
                        // Tested before the pixel loop, so a packet that would leave the picture
                        // writes nothing.
                        if (y >= PictureHeight || x + length > PictureWidth) return false;
                        for (int i = 0; i < length; ++i)
                            picture[y * PictureWidth + x + i] =
                                At(frame, at + static_cast<std::size_t>(size > 0 ? i : 0));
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
                    const int packets = At(frame, at++);
                    int x = 0;
                    for (int p = 0; p < packets; ++p) {
                        if (!have(1)) return false;
                        // Here a positive size repeats one byte and a negative one copies. Unlike
                        // in LC, size 0 takes no pixel byte.
                        const auto size = static_cast<std::int8_t>(At(frame, at++));
                        const int length = size > 0 ? size : -size;
                        if (!have(size > 0 ? 1 : static_cast<std::size_t>(length))) return false;
                        if (x + length > PictureWidth) return false;
                        for (int i = 0; i < length; ++i)
                            picture[y * PictureWidth + x + i] =
                                At(frame, at + static_cast<std::size_t>(size > 0 ? 0 : i));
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
        // Odd data is followed by a pad byte.
        if ((at - chunk_start) % 2 == 1) ++at;
        // The size in the chunk header must match what was consumed, pad included: a COLOR chunk
        // of one colour is 6 + 2 + 2 + 3 = 13 bytes, padded to 14.
        if (at - chunk_start != bytes) return false;
    }
    // Bytes left after the last chunk fail here, and so does a missing final pad byte, which puts
    // the position one past the end.
    return at == frame.size();
}

}  // namespace flick_encoder
