// The terminal's bytes decoded into PC keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/terminal/terminal_keys.h"

namespace {

using platform::terminal::KeyDecoder;
using platform::terminal::TerminalEvent;

// The decoder's clock counts nanoseconds, so the tests write their times in milliseconds: 10 * Ms
// is 10'000'000.
constexpr std::int64_t Ms = 1'000'000;

// Events as text, so a failing row prints what came out: "48:00" for a key,
// "break", "attributes 62,4", "cell 20x10", "graphics i=31;OK".
std::string Describe(const std::vector<TerminalEvent>& events) {
    std::string out;
    for (const auto& event : events) {
        if (!out.empty()) out += ' ';
        char text[64];
        switch (event.kind) {
            case TerminalEvent::Kind::Key:
                // Two hex digits each, padded with a zero: the PC's scan code, then the character.
                // A key without a character, such as the up arrow, ends in 00.
                std::snprintf(text, sizeof text, "%02X:%02X", event.scan_code, event.character);
                out += text;
                break;
            case TerminalEvent::Kind::Break:
                out += "break";
                break;
            case TerminalEvent::Kind::DeviceAttributes:
                out += "attributes";
                // A space goes before the first value and a comma before each later one, so 62 and
                // 4 print as "attributes 62,4".
                for (std::size_t i = 0; i < event.values.size(); ++i)
                    out += (i ? "," : " ") + std::to_string(event.values[i]);
                break;
            case TerminalEvent::Kind::CellSize:
            case TerminalEvent::Kind::WindowSize:
                out += event.kind == TerminalEvent::Kind::CellSize ? "cell " : "window ";
                // The values keep the order in which the terminal sent them, so "6;20;10t" prints
                // as "cell 20x10". at() throws when a value is lacking, which fails the test
                // instead of reading past the end.
                out += std::to_string(event.values.at(0)) + "x" + std::to_string(event.values.at(1));
                break;
            case TerminalEvent::Kind::GraphicsReply:
                out += "graphics " + event.text;
                break;
            case TerminalEvent::Kind::CursorReport:
                out += "cursor " + std::to_string(event.values.at(0)) + "," + std::to_string(event.values.at(1));
                break;
        }
    }
    return out;
}

// Everything at once, then everything settled after the waits.
std::string DecodeWhole(const std::string& bytes, bool expect_replies = false) {
    KeyDecoder decoder;
    decoder.ExpectReplies(expect_replies);
    std::vector<TerminalEvent> events;
    decoder.Feed(bytes, 0, events);
    // An Escape at the end of the bytes is still held back after Feed, since more of a sequence
    // could follow. Ten seconds later the decoder has to settle it, otherwise the row "Escape
    // alone" would give nothing.
    decoder.Expire(10'000 * Ms, events);
    return Describe(events);
}

// One byte a millisecond, as a slow link might deliver them.
std::string DecodeByteByByte(const std::string& bytes, bool expect_replies = false) {
    KeyDecoder decoder;
    decoder.ExpectReplies(expect_replies);
    std::vector<TerminalEvent> events;
    std::int64_t now = 0;
    for (char c : bytes) {
        decoder.Feed(std::string(1, c), now, events);
        now += Ms;
        // The decoder gets a chance to give up after each byte. A gap of one millisecond is far
        // below the fifty an Escape waits, so a sequence must survive it in one piece.
        decoder.Expire(now, events);
    }
    // Counted from the last byte and not from zero, so the final wait is the full ten seconds
    // however long the input was.
    decoder.Expire(now + 10'000 * Ms, events);
    return Describe(events);
}

struct Case {
    const char* what;
    std::string bytes;
    // What Describe must return for the bytes: events separated by spaces, and an empty string
    // where the bytes must give no event at all.
    std::string keys;
};

TEST(KeyDecoderTest, BytesAndSequencesBecomeTheKeysThePcWouldGive) {
    // Characters without a scan code of their own come with 00 and their code page 437 byte: UTF-8
    // C3 A9 gives 00:82. Alt-1 is written as two literals because a hex escape takes every hex
    // digit after it, so "\x1b1" would be one escape and not Escape and a 1.
    const Case cases[] = {
        {"letter", "a", "1E:61"},
        {"capital", "A", "1E:41"},
        {"digit", "7", "08:37"},
        {"full stop", ".", "34:2E"},
        {"backslash", "\\", "2B:5C"},
        {"space", " ", "39:20"},
        {"Enter", "\r", "1C:0D"},
        {"Ctrl-Enter", "\n", "1C:0A"},
        {"Tab", "\t", "0F:09"},
        {"Backspace as DEL", "\x7f", "0E:08"},
        {"Backspace as BS", "\b", "0E:08"},
        {"Ctrl-A", "\x01", "1E:01"},
        {"Ctrl-Z", "\x1a", "2C:1A"},
        {"Ctrl-C is a break", "\x03", "break"},
        {"Escape alone", "\x1b", "01:1B"},
        {"two Escapes", "\x1b\x1b", "01:1B 01:1B"},
        {"up, normal mode", "\x1b[A", "48:00"},
        {"up, application mode", "\x1bOA", "48:00"},
        {"down", "\x1b[B", "50:00"},
        {"right", "\x1b[C", "4D:00"},
        {"left", "\x1bOD", "4B:00"},
        {"Home, xterm", "\x1b[H", "47:00"},
        {"Home, application mode", "\x1bOH", "47:00"},
        {"Home, VT220", "\x1b[1~", "47:00"},
        {"Home, rxvt", "\x1b[7~", "47:00"},
        {"End, xterm", "\x1b[F", "4F:00"},
        {"End, VT220", "\x1b[4~", "4F:00"},
        {"End, rxvt", "\x1b[8~", "4F:00"},
        {"Page Up", "\x1b[5~", "49:00"},
        {"Page Down", "\x1b[6~", "51:00"},
        {"Insert", "\x1b[2~", "52:00"},
        {"Delete", "\x1b[3~", "53:00"},
        {"F1, xterm", "\x1bOP", "3B:00"},
        {"F1, VT220", "\x1b[11~", "3B:00"},
        {"F1, Linux console", "\x1b[[A", "3B:00"},
        {"F4", "\x1bOS", "3E:00"},
        {"F5", "\x1b[15~", "3F:00"},
        {"F5, Linux console", "\x1b[[E", "3F:00"},
        {"F6", "\x1b[17~", "40:00"},
        {"F10", "\x1b[21~", "44:00"},
        {"F11", "\x1b[23~", "85:00"},
        {"F12", "\x1b[24~", "86:00"},
        {"Ctrl-Up, xterm", "\x1b[1;5A", "8D:00"},
        {"Ctrl-Left, rxvt", "\x1bOd", "73:00"},
        {"Ctrl-Page Down", "\x1b[6;5~", "76:00"},
        {"Ctrl-Page Up, rxvt", "\x1b[5^", "84:00"},
        {"Shift-F1", "\x1b[1;2P", "54:00"},
        {"Shift-Insert, rxvt", "\x1b[2$", "52:00"},
        {"Shift-Tab", "\x1b[Z", "0F:00"},
        {"Alt-Up, xterm", "\x1b[1;3A", "98:00"},
        {"Alt-Up, Escape first", "\x1b\x1b[A", "98:00"},
        {"Alt-X", "\x1bx", "2D:00"},
        {"Alt-1",
         "\x1b"
         "1",
         "78:00"},
        {"keypad Enter", "\x1bOM", "1C:0D"},
        {"a key right after a sequence", "\x1b[Ax", "48:00 2D:78"},
        {"Escape, then a control key", "\x1b\x03", "01:1B break"},
        {"a code page 437 letter", "\xc3\xa9", "00:82"},
        {"a code page 437 shade", "\xe2\x96\x92", "00:B1"},
        {"a character the PC lacks", "\xe2\x82\xac", ""},
        {"a stray continuation byte", "\x80z", "2C:7A"},
        {"cursor report, no key", "\x1b[12;40R", ""},
        {"focus report, no key", "\x1b[I", ""},
        {"bracketed paste marks, no key", "\x1b[200~a\x1b[201~", "1E:61"},
        {"a private sequence, no key", "\x1b[?25h", ""},
        {"an unknown numbered key", "\x1b[99~", ""},
        {"a sequence broken off by Escape", "\x1b[1\x1b[B", "50:00"},
    };
    for (const Case& c : cases) {
        // EXPECT and not ASSERT, so one wrong row doesn't hide the rows after it, and the row's
        // name is printed with the failure.
        EXPECT_EQ(DecodeWhole(c.bytes), c.keys) << c.what;
        // However the bytes are split, the keys are the same.
        EXPECT_EQ(DecodeByteByByte(c.bytes), c.keys) << c.what << ", byte by byte";
    }
}

TEST(KeyDecoderTest, RepliesToTheHostsQueriesAreEventsNotKeys) {
    // The name string and the OSC answer give no event, but they still have to be consumed to
    // their end, or their letters would be typed as keys. The last row shows that a key directly
    // after three answers is still a key.
    const Case cases[] = {
        {"device attributes with sixel", "\x1b[?62;4;22c", "attributes 62,4,22"},
        {"device attributes of a VT100", "\x1b[?1;2c", "attributes 1,2"},
        {"cell size", "\x1b[6;20;10t", "cell 20x10"},
        {"window size", "\x1b[4;480;800t", "window 480x800"},
        {"kitty graphics answer", "\x1b_Gi=31;OK\x1b\\", "graphics i=31;OK"},
        {"kitty graphics refusal", "\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\", "graphics i=31;ENOTSUPPORTED:x"},
        {"a terminal's name string", "\x1bP>|xterm(379)\x1b\\", ""},
        {"an OSC answer ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", ""},
        {"all answers, then a key",
         "\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62;4c"
         "q",
         "graphics i=31;OK cell 16x8 attributes 62,4 10:71"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeWhole(c.bytes, true), c.keys) << c.what;
        EXPECT_EQ(DecodeByteByByte(c.bytes, true), c.keys) << c.what << ", byte by byte";
    }
}

TEST(KeyDecoderTest, ACursorReportIsAnEventWhileOneIsDueAndNeverAKey) {
    struct ReportCase {
        const char* what;
        std::string bytes;
        std::string due;      // while the host waits for an answer
        std::string not_due;  // otherwise
    };
    // "1;1R" is both a cursor report for row 1, column 1 and F3 with no modifier, so only the due
    // flag can decide: "cursor 1,1" when due, 3D:00 when not. "1;2R" is read as Shift-F3 either
    // way.
    const ReportCase cases[] = {
        {"the answer below the first row", "\x1b[2;1R", "cursor 2,1", ""},
        {"a one-row window's answer", "\x1b[1;1R", "cursor 1,1", "3D:00"},
        {"answers among keys", "a\x1b[2;1Rb\x1b[2;1R", "1E:61 cursor 2,1 30:62 cursor 2,1", "1E:61 30:62"},
        {"Shift-F3 stays a key", "\x1b[1;2R", "56:00", "56:00"},
        {"Ctrl-F3 stays a key", "\x1b[1;5R", "60:00", "60:00"},
        {"three numbers are no answer", "\x1b[2;1;1R", "", ""},
        {"a private answer is no answer", "\x1b[?2;1R", "", ""},
    };
    for (const ReportCase& c : cases) {
        for (const bool due : {true, false}) {
            KeyDecoder decoder;
            decoder.ExpectCursorReports(due);
            std::vector<TerminalEvent> events;
            // The view points at the loop's own copy of the byte, which lives only until the next
            // turn. All bytes arrive at time 0, so no wait can run out between them.
            for (char byte : c.bytes) decoder.Feed(std::string_view(&byte, 1), 0, events);
            decoder.Expire(10'000 * Ms, events);
            EXPECT_EQ(Describe(events), due ? c.due : c.not_due) << c.what << (due ? ", due" : ", not due");
        }
    }
}

TEST(KeyDecoderTest, EscapeAloneWaitsFiftyMillisecondsForTheRestOfASequence) {
    KeyDecoder decoder;
    std::vector<TerminalEvent> events;
    decoder.Feed("\x1b", 0, events);
    // ASSERT, because the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(decoder.Deadline().has_value());
    // The Escape came at time 0, so the deadline is the wait itself.
    EXPECT_EQ(*decoder.Deadline(), KeyDecoder::EscapeWaitNs);
    // One nanosecond before the deadline nothing may be given out yet.
    decoder.Expire(KeyDecoder::EscapeWaitNs - 1, events);
    EXPECT_EQ(Describe(events), "");
    // The rest of the sequence in time: one key, no Escape.
    decoder.Feed("[B", 10 * Ms, events);
    EXPECT_EQ(Describe(events), "50:00");
    // With the sequence complete nothing is pending, so the host has no time to wake up for.
    EXPECT_FALSE(decoder.Deadline().has_value());

    events.clear();
    // This Escape arrives at 100 ms, so its wait must be counted from its own arrival. Expire at
    // exactly the deadline already settles it.
    decoder.Feed("\x1b", 100 * Ms, events);
    decoder.Expire(100 * Ms + KeyDecoder::EscapeWaitNs, events);
    EXPECT_EQ(Describe(events), "01:1B");
}

TEST(KeyDecoderTest, BytesAfterTheWaitAreKeysOfTheirOwn) {
    // The host may not have looked in between: the late bytes still come
    // after an Escape that has waited long enough.
    KeyDecoder decoder;
    std::vector<TerminalEvent> events;
    decoder.Feed("\x1b", 0, events);
    // No Expire comes between the two bytes, so Feed itself must see that the Escape's time is
    // over. Read as one sequence, the bytes would have been Alt-J and not Escape and j.
    decoder.Feed("j", KeyDecoder::EscapeWaitNs + Ms, events);
    EXPECT_EQ(Describe(events), "01:1B 24:6A");
}

TEST(KeyDecoderTest, AnUnfinishedSequenceIsDroppedNotTyped) {
    KeyDecoder decoder;
    std::vector<TerminalEvent> events;
    decoder.Feed("\x1b[1;5", 0, events);
    // Once more than the Escape has come, the wait is SequenceWaitNs instead of EscapeWaitNs.
    EXPECT_EQ(*decoder.Deadline(), KeyDecoder::SequenceWaitNs);
    decoder.Expire(KeyDecoder::SequenceWaitNs, events);
    EXPECT_EQ(Describe(events), "");
    // Had the beginning been kept, this A would complete "1;5A" and give Ctrl-Up, 8D:00. A plain
    // capital A proves the decoder started afresh.
    decoder.Feed("A", KeyDecoder::SequenceWaitNs + Ms, events);
    EXPECT_EQ(Describe(events), "1E:41");
}

TEST(KeyDecoderTest, AnswersThatNeverEndStopSwallowingKeys) {
    KeyDecoder decoder;
    decoder.ExpectReplies(true);
    std::vector<TerminalEvent> events;
    // Escape and P open a device control string, which runs until a string terminator. None comes
    // here, so only the wait can end it, and the k afterwards must be a key again.
    decoder.Feed("\x1bPno end in sight", 0, events);
    decoder.Expire(KeyDecoder::SequenceWaitNs, events);
    decoder.Feed("k", KeyDecoder::SequenceWaitNs + Ms, events);
    EXPECT_EQ(Describe(events), "25:6B");
}

}  // namespace
