#include "platform/host/terminal/terminal_keys.h"

#include <array>
#include <cstdlib>

#include "platform/shared/cp437.h"
#include "platform/shared/pc_keys.h"

namespace platform::terminal {

namespace {

// The keys of the cursor and function blocks, and the scan codes the BIOS
// gives them plain, with Shift, with Ctrl and with Alt (the character is 0).
enum class Special {
    Up,
    Down,
    Right,
    Left,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    BackTab,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

struct SpecialScans {
    std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<SpecialScans, 23> kSpecialScans = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x52, 0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x53, 0x93, 0xA3},  // Delete
    {0x49, 0x49, 0x84, 0x99},  // Page Up
    {0x51, 0x51, 0x76, 0xA1},  // Page Down
    {0x0F, 0x0F, 0x94, 0xA5},  // Shift-Tab
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
}};

enum class Modifier { None, Shift, Ctrl, Alt };

// Sequences that end in a letter: CSI A, CSI 1;5A, SS3 A.
struct LetterKey {
    char final_byte;
    Special key;
};

constexpr std::array<LetterKey, 11> kLetterKeys = {{
    {'A', Special::Up},
    {'B', Special::Down},
    {'C', Special::Right},
    {'D', Special::Left},
    {'H', Special::Home},
    {'F', Special::End},
    {'P', Special::F1},
    {'Q', Special::F2},
    {'R', Special::F3},
    {'S', Special::F4},
    {'Z', Special::BackTab},
}};

// Sequences that end in "~" (VT220, xterm) or in "$", "^", "@" (rxvt's
// Shift, Ctrl and Ctrl-Shift), by their number.
struct NumberedKey {
    int number;
    Special key;
};

constexpr std::array<NumberedKey, 20> kNumberedKeys = {{
    {1, Special::Home},     {2, Special::Insert}, {3, Special::Delete}, {4, Special::End},  {5, Special::PageUp},
    {6, Special::PageDown}, {7, Special::Home},   {8, Special::End},    {11, Special::F1},  {12, Special::F2},
    {13, Special::F3},      {14, Special::F4},    {15, Special::F5},    {17, Special::F6},  {18, Special::F7},
    {19, Special::F8},      {20, Special::F9},    {21, Special::F10},   {23, Special::F11}, {24, Special::F12},
}};

// The application keypad's SS3 keys, as the characters they type.
struct KeypadKey {
    char final_byte;
    char character;
};

constexpr std::array<KeypadKey, 17> kKeypadKeys = {{
    {'j', '*'},
    {'k', '+'},
    {'l', ','},
    {'m', '-'},
    {'n', '.'},
    {'o', '/'},
    {'p', '0'},
    {'q', '1'},
    {'r', '2'},
    {'s', '3'},
    {'t', '4'},
    {'u', '5'},
    {'v', '6'},
    {'w', '7'},
    {'x', '8'},
    {'y', '9'},
    {'X', '='},
}};

// Control bytes that are keys of their own rather than Ctrl with a letter.
struct ControlKey {
    std::uint8_t byte;
    KeyStroke key;
};

constexpr std::array<ControlKey, 10> kControlKeys = {{
    {0x00, {0x03, 0x00}},  // Ctrl-@
    {0x08, {0x0E, 0x08}},  // Backspace, as some terminals send it
    {0x09, {0x0F, 0x09}},  // Tab
    {0x0A, {0x1C, 0x0A}},  // Ctrl-Enter
    {0x0D, {0x1C, 0x0D}},  // Enter
    {0x1C, {0x2B, 0x1C}},  // Ctrl-Backslash
    {0x1D, {0x1B, 0x1D}},  // Ctrl-]
    {0x1E, {0x07, 0x1E}},  // Ctrl-^
    {0x1F, {0x0C, 0x1F}},  // Ctrl-_
    {0x7F, {0x0E, 0x08}},  // Backspace, as most terminals send it
}};

// Alt with a character gives the key's scan code and no character; the
// digit row and the two keys beside it have codes of their own.
constexpr std::string_view kAltDigitRow = "1234567890-=";
constexpr std::uint8_t AltDigitRowFirstScan = 0x78;

TerminalEvent KeyEvent(std::uint8_t scan, std::uint8_t character) {
    TerminalEvent event;
    event.kind = TerminalEvent::Kind::Key;
    event.scan_code = scan;
    event.character = character;
    return event;
}

void PutSpecial(Special key, Modifier modifier, std::vector<TerminalEvent>& out) {
    const SpecialScans& scans = kSpecialScans[static_cast<std::size_t>(key)];
    const std::uint8_t scan = modifier == Modifier::Ctrl    ? scans.ctrl
                              : modifier == Modifier::Alt   ? scans.alt
                              : modifier == Modifier::Shift ? scans.shift
                                                            : scans.plain;
    out.push_back(KeyEvent(scan, 0));
}

// xterm's modifier parameter is 1 plus a mask: 1 Shift, 2 Alt, 4 Ctrl.
Modifier ModifierOf(int parameter, bool alt) {
    const int mask = parameter > 1 ? parameter - 1 : 0;
    if (mask & 4) return Modifier::Ctrl;
    if ((mask & 2) || alt) return Modifier::Alt;
    if (mask & 1) return Modifier::Shift;
    return Modifier::None;
}

std::vector<int> ParseParameters(std::string_view text) {
    std::vector<int> values;
    if (!text.empty() && (text[0] == '?' || text[0] == '>' || text[0] == '<' || text[0] == '=')) text.remove_prefix(1);
    if (text.empty()) return values;
    int value = 0;
    for (char c : text) {
        if (c == ';' || c == ':') {
            values.push_back(value);
            value = 0;
        } else if (c >= '0' && c <= '9') {
            if (value < 100000) value = value * 10 + (c - '0');
        }
    }
    values.push_back(value);
    return values;
}

bool Printable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

// Whether the CSI so far is a bare key number, as rxvt sends before "$".
bool RxvtNumber(const std::string& parameters, const std::string& intermediates) {
    if (parameters.empty() || !intermediates.empty()) return false;
    for (char c : parameters) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool StringIntroducer(std::uint8_t byte) {
    return byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X';
}

// Bounds on what a sequence may collect; the rest is read and thrown away.
constexpr std::size_t MaxParameters = 32;
constexpr std::size_t MaxString = 4096;

}  // namespace

void KeyDecoder::Begin(State state) {
    state_ = state;
    started_ns_ = now_ns_;
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
    switch (state_) {
        case State::Ground:
            return std::nullopt;
        case State::Escape:
        case State::EscapeEscape:
            return started_ns_ + EscapeWaitNs;
        default:
            return started_ns_ + SequenceWaitNs;
    }
}

void KeyDecoder::Expire(std::int64_t now_ns, std::vector<TerminalEvent>& out) {
    const auto deadline = Deadline();
    if (!deadline || now_ns < *deadline) return;
    if (state_ == State::EscapeEscape) out.push_back(KeyEvent(0x01, 0x1B));
    if (state_ == State::Escape || state_ == State::EscapeEscape) out.push_back(KeyEvent(0x01, 0x1B));
    // Anything else unfinished is part of a sequence: dropped, never typed.
    state_ = State::Ground;
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ns, std::vector<TerminalEvent>& out) {
    // Bytes that come after the wait belong to no earlier sequence.
    Expire(now_ns, out);
    now_ns_ = now_ns;
    for (char c : bytes) Byte(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::Byte(std::uint8_t byte, std::vector<TerminalEvent>& out) {
    switch (state_) {
        case State::Ground:
            Ground(byte, out);
            return;
        case State::Escape:
            AfterEscape(byte, out);
            return;
        case State::EscapeEscape:
            if (byte == '[' || byte == 'O') {
                alt_ = true;
                parameters_.clear();
                intermediates_.clear();
                state_ = byte == '[' ? State::Csi : State::Ss3;
                return;
            }
            out.push_back(KeyEvent(0x01, 0x1B));
            AfterEscape(byte, out);
            return;
        case State::Csi:
            if (byte == '$' && RxvtNumber(parameters_, intermediates_)) {
                // rxvt ends Shift with a numbered key in "$", which is an
                // intermediate byte by the rules.
                FinishCsi(byte, out);
            } else if (byte >= 0x30 && byte <= 0x3F) {
                if (parameters_.size() <= MaxParameters) parameters_.push_back(static_cast<char>(byte));
            } else if (byte >= 0x20 && byte <= 0x2F) {
                if (intermediates_.size() <= MaxParameters) intermediates_.push_back(static_cast<char>(byte));
            } else if (byte >= 0x40 && byte <= 0x7E) {
                FinishCsi(byte, out);
            } else {
                // A control byte or a non-ASCII byte breaks the sequence off;
                // the byte itself counts.
                state_ = State::Ground;
                Ground(byte, out);
            }
            return;
        case State::Ss3: {
            state_ = State::Ground;
            for (const auto& key : kLetterKeys) {
                if (key.final_byte == static_cast<char>(byte)) {
                    PutSpecial(key.key, alt_ ? Modifier::Alt : Modifier::None, out);
                    return;
                }
            }
            // rxvt's Ctrl with the cursor keys.
            if (byte >= 'a' && byte <= 'd') {
                constexpr Special arrows[] = {Special::Up, Special::Down, Special::Right, Special::Left};
                PutSpecial(arrows[byte - 'a'], Modifier::Ctrl, out);
                return;
            }
            if (byte == 'M') {
                out.push_back(KeyEvent(0x1C, 0x0D));
                return;
            }
            for (const auto& key : kKeypadKeys) {
                if (key.final_byte == static_cast<char>(byte)) {
                    if (auto stroke = KeyForCharacter(key.character)) {
                        out.push_back(KeyEvent(stroke->scan_code, stroke->character));
                    }
                    return;
                }
            }
            if (byte == 0x1B) Begin(State::Escape);
            return;
        }
        case State::LinuxFunction:
            state_ = State::Ground;
            if (byte >= 'A' && byte <= 'E') {
                PutSpecial(static_cast<Special>(static_cast<int>(Special::F1) + (byte - 'A')),
                           alt_ ? Modifier::Alt : Modifier::None, out);
            } else if (byte == 0x1B) {
                Begin(State::Escape);
            }
            return;
        case State::String:
            if (byte == 0x1B) {
                state_ = State::StringEscape;
            } else if (byte == 0x07) {
                FinishString(out);
            } else if (byte == 0x18 || byte == 0x1A) {
                state_ = State::Ground;  // cancelled
            } else if (string_.size() < MaxString) {
                string_.push_back(static_cast<char>(byte));
            }
            return;
        case State::StringEscape:
            if (byte == '\\') {
                FinishString(out);
                return;
            }
            // Not the string terminator: the string was cut off and a new
            // sequence begins.
            state_ = State::Ground;
            Begin(State::Escape);
            AfterEscape(byte, out);
            return;
        case State::Utf8:
            if ((byte & 0xC0) != 0x80) {
                state_ = State::Ground;
                Ground(byte, out);
                return;
            }
            code_point_ = (code_point_ << 6) | (byte & 0x3F);
            if (--utf8_left_ > 0) return;
            state_ = State::Ground;
            // Only the upper half: an overlong form of ASCII is no key.
            if (const std::uint8_t code = Cp437Of(code_point_); code >= 0x80) out.push_back(KeyEvent(0x00, code));
            return;  // else a character the PC cannot type
    }
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<TerminalEvent>& out) {
    if (byte == 0x1B) {
        Begin(State::Escape);
        return;
    }
    if (byte == 0x03) {
        TerminalEvent event;
        event.kind = TerminalEvent::Kind::Break;
        out.push_back(event);
        return;
    }
    for (const auto& control : kControlKeys) {
        if (control.byte == byte) {
            out.push_back(KeyEvent(control.key.scan_code, control.key.character));
            return;
        }
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        if (auto letter = KeyForCharacter(static_cast<char>('a' + byte - 1)))
            out.push_back(KeyEvent(letter->scan_code, byte));
        return;
    }
    if (Printable(byte)) {
        if (auto stroke = KeyForCharacter(static_cast<char>(byte))) {
            out.push_back(KeyEvent(stroke->scan_code, stroke->character));
        }
        return;
    }
    // The lead byte of a UTF-8 character; stray continuation bytes are dropped.
    if ((byte & 0xE0) == 0xC0) {
        code_point_ = byte & 0x1F;
        utf8_left_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
        code_point_ = byte & 0x0F;
        utf8_left_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
        code_point_ = byte & 0x07;
        utf8_left_ = 3;
    } else {
        return;
    }
    Begin(State::Utf8);
}

void KeyDecoder::AfterEscape(std::uint8_t byte, std::vector<TerminalEvent>& out) {
    if (byte == '[' || byte == 'O') {
        alt_ = false;
        parameters_.clear();
        intermediates_.clear();
        state_ = byte == '[' ? State::Csi : State::Ss3;
        return;
    }
    if (byte == 0x1B) {
        state_ = State::EscapeEscape;
        return;
    }
    if (expect_replies_ && StringIntroducer(byte)) {
        string_.clear();
        string_kind_ = static_cast<char>(byte);
        state_ = State::String;
        return;
    }
    state_ = State::Ground;
    // Escape before a key is how terminals send Alt with it.
    if (Printable(byte) && byte != ' ') {
        const auto digit = kAltDigitRow.find(static_cast<char>(byte));
        if (digit != std::string_view::npos) {
            out.push_back(KeyEvent(static_cast<std::uint8_t>(AltDigitRowFirstScan + digit), 0));
        } else if (auto stroke = KeyForCharacter(static_cast<char>(byte))) {
            out.push_back(KeyEvent(stroke->scan_code, 0));
        }
        return;
    }
    constexpr struct {
        std::uint8_t byte;
        std::uint8_t scan;
    } kAltControls[] = {{0x0D, 0x1C}, {0x09, 0xA5}, {0x7F, 0x0E}, {0x08, 0x0E}};
    for (const auto& control : kAltControls) {
        if (control.byte == byte) {
            out.push_back(KeyEvent(control.scan, 0));
            return;
        }
    }
    // Escape, then a key that has no Alt form: both count.
    out.push_back(KeyEvent(0x01, 0x1B));
    Ground(byte, out);
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte, std::vector<TerminalEvent>& out) {
    state_ = State::Ground;
    const bool alt = alt_;
    alt_ = false;
    if (parameters_.size() > MaxParameters || intermediates_.size() > MaxParameters) return;
    const char private_marker = parameters_.empty() ? '\0' : parameters_[0];
    const bool private_sequence =
        private_marker == '?' || private_marker == '>' || private_marker == '<' || private_marker == '=';
    const std::vector<int> values = ParseParameters(parameters_);
    auto value = [&values](std::size_t i, int otherwise) { return i < values.size() ? values[i] : otherwise; };

    if (final_byte == 'c' && private_marker == '?' && intermediates_.empty()) {
        TerminalEvent event;
        event.kind = TerminalEvent::Kind::DeviceAttributes;
        event.values = values;
        out.push_back(event);
        return;
    }
    if (final_byte == 't' && !private_sequence && intermediates_.empty() && values.size() == 3 &&
        (values[0] == 6 || values[0] == 4)) {
        TerminalEvent event;
        event.kind = values[0] == 6 ? TerminalEvent::Kind::CellSize : TerminalEvent::Kind::WindowSize;
        event.values = {values[1], values[2]};
        out.push_back(event);
        return;
    }
    if (private_sequence) return;
    if (final_byte == 'R' && expect_cursor_reports_ && intermediates_.empty() && values.size() == 2 &&
        !(values[0] == 1 && values[1] >= 2 && values[1] <= 16)) {
        TerminalEvent event;
        event.kind = TerminalEvent::Kind::CursorReport;
        event.values = values;
        out.push_back(event);
        return;
    }
    if (final_byte == '[' && parameters_.empty() && intermediates_.empty()) {
        alt_ = alt;
        Begin(State::LinuxFunction);
        return;
    }
    if (intermediates_.empty() && (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@')) {
        Modifier modifier = ModifierOf(value(1, 1), alt);
        if (final_byte == '$') modifier = Modifier::Shift;
        if (final_byte == '^' || final_byte == '@') modifier = Modifier::Ctrl;
        for (const auto& key : kNumberedKeys) {
            if (key.number == value(0, 0)) {
                PutSpecial(key.key, modifier, out);
                return;
            }
        }
        return;
    }
    if (!intermediates_.empty()) return;
    // A key ends in a letter with no parameters or with "1;" and xterm's
    // modifier; anything else there (a cursor report, CSI 12;40R) is not one.
    const bool key_parameters =
        values.empty() || (values.size() == 2 && values[0] == 1 && values[1] >= 1 && values[1] <= 16);
    if (!key_parameters) return;
    for (const auto& key : kLetterKeys) {
        if (key.final_byte == static_cast<char>(final_byte)) {
            PutSpecial(key.key, ModifierOf(value(1, 1), alt), out);
            return;
        }
    }
    // rxvt's Shift with the cursor keys.
    if (final_byte >= 'a' && final_byte <= 'd') {
        constexpr Special arrows[] = {Special::Up, Special::Down, Special::Right, Special::Left};
        PutSpecial(arrows[final_byte - 'a'], Modifier::Shift, out);
    }
    // Anything else (cursor reports, focus, mouse) is not a key.
}

void KeyDecoder::FinishString(std::vector<TerminalEvent>& out) {
    state_ = State::Ground;
    if (string_kind_ == '_' && !string_.empty() && string_[0] == 'G') {
        TerminalEvent event;
        event.kind = TerminalEvent::Kind::GraphicsReply;
        event.text = string_.substr(1);
        out.push_back(event);
    }
    string_.clear();
}

}  // namespace platform::terminal
