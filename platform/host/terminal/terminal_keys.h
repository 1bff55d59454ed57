#pragma once
// The terminal's input bytes as PC keys. Pure: bytes and the time they came
// in, events out; the host feeds it and hands the keys to the machine. Split
// from the host so the decoding table can be tested without a terminal.
//
// What it understands: printable ASCII and UTF-8 (characters of code page
// 437 come through with scan code 0, as the BIOS gives Alt-keypad input),
// control bytes as Ctrl-letters, Enter, Tab, Backspace; the cursor block,
// Home, End, Page Up and Down, Insert, Delete and F1 to F12 in the xterm,
// VT220, rxvt and Linux console encodings, with xterm's modifier parameter;
// Escape followed by a character as Alt. Escape alone becomes the Escape key
// once nothing followed it for EscapeWaitNs. Every other escape sequence is
// swallowed whole: its bytes never reach the program as keys. Ctrl-C is a
// break request. Replies to the host's own queries (device attributes, cell
// size, the kitty graphics answer, the cursor's position) come out as events
// of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::terminal {

struct TerminalEvent {
    enum class Kind {
        Key,               // scan_code, character
        Break,             // Ctrl-C
        DeviceAttributes,  // the primary device attributes; values hold the parameters
        CellSize,          // a cell in pixels: values = {height, width}
        WindowSize,        // the text area in pixels: values = {height, width}
        GraphicsReply,     // the kitty graphics protocol answered; text holds its payload
        CursorReport,      // where the cursor is, when asked: values = {row, column}
    };
    Kind kind = Kind::Key;
    std::uint8_t scan_code = 0;
    std::uint8_t character = 0;
    std::vector<int> values;
    std::string text;
};

class KeyDecoder {
public:
    // How long a lone Escape waits for the rest of a sequence.
    static constexpr std::int64_t EscapeWaitNs = 50'000'000;
    // How long an unfinished sequence may take before it is thrown away.
    static constexpr std::int64_t SequenceWaitNs = 1'000'000'000;

    // Whether ESC P, ESC ], ESC _ and friends start a control string (a reply
    // to a query is expected) or are Alt with that key.
    void ExpectReplies(bool expect) { expect_replies_ = expect; }
    // Whether CSI row;column R is the answer to a question about the cursor.
    // Shift, Alt or Ctrl with F3 (CSI 1;2R to CSI 1;16R) stay keys: the host
    // asks with the cursor below the first row.
    void ExpectCursorReports(bool expect) { expect_cursor_reports_ = expect; }

    void Feed(std::string_view bytes, std::int64_t now_ns, std::vector<TerminalEvent>& out);
    // When Expire next has work to do, if anything is waiting.
    std::optional<std::int64_t> Deadline() const;
    // Settles what has waited long enough: a lone Escape becomes the key, an
    // unfinished sequence is dropped.
    void Expire(std::int64_t now_ns, std::vector<TerminalEvent>& out);

private:
    enum class State { Ground, Escape, EscapeEscape, Csi, Ss3, LinuxFunction, String, StringEscape, Utf8 };

    void Byte(std::uint8_t byte, std::vector<TerminalEvent>& out);
    void Ground(std::uint8_t byte, std::vector<TerminalEvent>& out);
    void AfterEscape(std::uint8_t byte, std::vector<TerminalEvent>& out);
    void FinishCsi(std::uint8_t final_byte, std::vector<TerminalEvent>& out);
    void FinishString(std::vector<TerminalEvent>& out);
    void Begin(State state);

    State state_ = State::Ground;
    std::int64_t now_ns_ = 0;
    std::int64_t started_ns_ = 0;  // when the sequence in progress began
    bool alt_ = false;             // the sequence in progress came after an extra Escape
    bool expect_replies_ = false;
    bool expect_cursor_reports_ = false;
    std::string parameters_;     // of the CSI in progress
    std::string intermediates_;  // of the CSI in progress
    std::string string_;         // body of the control string in progress
    char string_kind_ = 0;       // its introducer: 'P', ']', '_', '^' or 'X'
    char32_t code_point_ = 0;    // of the UTF-8 character in progress
    int utf8_left_ = 0;
};

}  // namespace platform::terminal
