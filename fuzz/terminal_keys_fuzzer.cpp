// libFuzzer target: bytes a remote terminal sends, through the terminal
// host's key decoder. The first byte says whether replies to queries are
// expected and how the rest is fed: all at once, a byte at a time, or in
// pieces with pauses between them. A finding is a crash, a sanitizer report,
// a flood of events out of a few bytes, a reply larger than the decoder
// keeps, a decoding that depends on how the bytes were split when they all
// came at once, or a deadline that Expire leaves in the past (the host would
// wake for it again and again, never waiting).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/slowest_input.h"
#include "platform/host/terminal/terminal_keys.h"

namespace {

using platform::terminal::KeyDecoder;
using platform::terminal::TerminalEvent;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "movarix-fuzz: the key decoder %s\n", what);
    std::abort();
}

bool Same(const std::vector<TerminalEvent>& a, const std::vector<TerminalEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].scan_code != b[i].scan_code || a[i].character != b[i].character ||
            a[i].values != b[i].values || a[i].text != b[i].text) {
            return false;
        }
    }
    return true;
}

void CheckEvents(const std::vector<TerminalEvent>& events, std::size_t bytes) {
    // Escape, then a byte that is Alt with a key: at most two keys a byte.
    if (events.size() > 2 * bytes + 2) Fail("made more events than its bytes can hold");
    for (const TerminalEvent& event : events) {
        if (event.text.size() > 4096) Fail("kept a reply longer than 4,096 bytes");
        if (event.values.size() > 33) Fail("kept more parameters than it takes");
    }
}

// Settles what is due at now, and checks that nothing due is left.
void Settle(KeyDecoder& decoder, std::int64_t now, std::vector<TerminalEvent>& out) {
    decoder.Expire(now, out);
    if (const auto deadline = decoder.Deadline(); deadline && *deadline <= now) Fail("left a deadline in the past");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    movarix_fuzz::SlowestInput timing("terminal_keys_fuzzer");
    const std::uint8_t how = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool replies = (how & 1) != 0;

    // All at once, and a byte at a time, at the same moment: the same keys.
    KeyDecoder whole;
    KeyDecoder single;
    whole.ExpectReplies(replies);
    single.ExpectReplies(replies);
    std::vector<TerminalEvent> from_whole;
    std::vector<TerminalEvent> from_single;
    whole.Feed(bytes, 0, from_whole);
    for (const char byte : bytes) single.Feed(std::string_view(&byte, 1), 0, from_single);
    if (!Same(from_whole, from_single)) Fail("decodes differently when the bytes come one by one");
    if (whole.Deadline() != single.Deadline()) Fail("waits differently when the bytes come one by one");
    const std::int64_t late = 10 * KeyDecoder::SequenceWaitNs;
    Settle(whole, late, from_whole);
    Settle(single, late, from_single);
    if (!Same(from_whole, from_single)) Fail("settles differently when the bytes came one by one");
    CheckEvents(from_whole, bytes.size());

    // In pieces, with pauses between them that the second byte scales: each
    // piece's length is its first byte's low nibble.
    KeyDecoder paced;
    paced.ExpectReplies(replies);
    std::vector<TerminalEvent> from_paced;
    const std::int64_t pause = (how >> 1) * 1'000'000;
    std::int64_t now = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = 1 + (static_cast<std::uint8_t>(bytes[at]) & 0x0F);
        const std::string_view piece = bytes.substr(at, length);
        paced.Feed(piece, now, from_paced);
        at += piece.size();
        now += pause;
        Settle(paced, now, from_paced);
    }
    Settle(paced, now + late, from_paced);
    CheckEvents(from_paced, bytes.size());
    timing.Done(size);
    return 0;
}
