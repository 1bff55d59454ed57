// The real program in a real terminal: movarix runs in tmux on the terminal
// host, keys go in with send-keys, and what tmux shows (capture-pane -e) must
// be what the headless host's snapshots of the same states say, character
// for character and colour for colour. Afterwards the terminal must be as it
// was: the normal screen with the farewell on it, the cursor, and the modes
// stty reports. Every test skips when tmux is not installed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fli_fixture.h"
#include "platform/host/terminal/terminal_cells.h"
#include "platform/host/terminal/terminal_colours.h"
#include "platform/shared/cp437.h"
#include "pty_terminal.h"
#include "test_files.h"

namespace {

using namespace platform;
using namespace platform::terminal;
using movarix_test::Slurp;
using movarix_test::SplitLines;

// Generous: a loaded CI machine may be slow, and every wait polls.
constexpr int TimeoutMs = 30000;

// Runs a command line through the shell and returns what it wrote to standard output. The status
// is the exit code, or -1 when a signal ended the command. It is left untouched when the pipe
// can't be opened, so callers should set it to a failing value first.
std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // pclose waits for the command to end, so whatever the command itself did is done when this
    // returns.
    const int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

// Only the end is trimmed. Leading spaces are part of how a screen row looks and must still count
// in a comparison.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

bool HaveTmux() { return std::system("tmux -V > /dev/null 2>&1") == 0; }

// --- Screens: what tmux shows, and what the snapshots say it should show

struct ScreenCell {
    // A fresh cell is also the pen after an SGR reset: a space in the terminal's own colours, not
    // blinking. ParseCapture relies on that for code 0.
    char32_t glyph = U' ';
    std::uint32_t foreground = DefaultColour;
    std::uint32_t background = DefaultColour;
    bool blink = false;
    bool operator==(const ScreenCell&) const = default;
};
using Screen = std::vector<std::vector<ScreenCell>>;

// Turns UTF-8 into code points. The lead byte tells how many bytes follow: E2 96 92 has two, so
// the lead gives 2, the others add 0x16 and 0x12, six bits each, and the result is U+2592. A
// sequence cut off by the end of the text gives what was read so far.
std::u32string DecodeUtf8(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        char32_t c = extra ? byte & (0x3F >> extra) : byte;
        for (int k = 1; k <= extra && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
        out += c;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Reads the colour after a 38 or 48, in the form "5;n" or "2;r;g;b". The index comes in on the 38
// or 48 and is left on the last number used, so the caller's own increment moves to the next code.
// The list must hold the whole form.
std::uint32_t SgrColour(const std::vector<int>& p, std::size_t& k) {
    if (p[k + 1] == 5) {
        k += 2;
        return static_cast<std::uint32_t>(p[k]);
    }
    k += 4;
    // The three bytes are packed with red on top, and RgbColour marks the value as 24-bit so that
    // it can't be taken for a palette index: 170, 85, 0 becomes 0xAA5500 plus the mark.
    return RgbColour | static_cast<std::uint32_t>(p[k - 2] << 16 | p[k - 1] << 8 | p[k]);
}

// capture-pane -p -e -N: one line a row, SGR sequences where the pen changes.
Screen ParseCapture(const std::string& capture) {
    Screen screen;
    // The pen lives outside the loop over the lines, because a capture writes a sequence only
    // where the colours change. A row that begins without one goes on in the colours of the row
    // before.
    ScreenCell pen;
    for (const std::string& line : SplitLines(capture)) {
        std::vector<ScreenCell> row;
        std::size_t i = 0;
        while (i < line.size()) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                const std::size_t end = line.find('m', i);
                std::vector<int> p;
                std::stringstream parameters(line.substr(i + 2, end - i - 2));
                std::string value;
                while (std::getline(parameters, value, ';')) p.push_back(std::atoi(value.c_str()));
                // A sequence without numbers, Escape [ m, means the same as code 0, a reset.
                if (p.empty()) p.push_back(0);
                // One sequence can carry several codes, and they apply in order: "0;5;31" resets,
                // then sets blink and colour 1. SgrColour moves the index past the numbers of a
                // long colour, which would otherwise be read as codes of their own.
                for (std::size_t k = 0; k < p.size(); ++k) {
                    const int code = p[k];
                    if (code == 0)
                        pen = ScreenCell{};
                    else if (code == 5)
                        pen.blink = true;
                    else if (code == 25)
                        pen.blink = false;
                    else if (code >= 30 && code <= 37)
                        pen.foreground = static_cast<std::uint32_t>(code - 30);
                    else if (code >= 90 && code <= 97)
                        pen.foreground = static_cast<std::uint32_t>(code - 90 + 8);
                    else if (code == 38)
                        pen.foreground = SgrColour(p, k);
                    else if (code == 39)
                        pen.foreground = DefaultColour;
                    else if (code >= 40 && code <= 47)
                        pen.background = static_cast<std::uint32_t>(code - 40);
                    else if (code >= 100 && code <= 107)
                        pen.background = static_cast<std::uint32_t>(code - 100 + 8);
                    else if (code == 48)
                        pen.background = SgrColour(p, k);
                    else if (code == 49)
                        pen.background = DefaultColour;
                }
                i = end + 1;
                continue;
            }
            // Bytes of the form 10xxxxxx continue a character, so they are gathered here and the
            // whole character becomes one cell.
            std::size_t next = i + 1;
            while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
            ScreenCell cell = pen;
            cell.glyph = DecodeUtf8(line.substr(i, next - i))[0];
            row.push_back(cell);
            i = next;
        }
        screen.push_back(row);
    }
    return screen;
}

// Finds the code page 437 byte for a character by searching the table from the top, so a character
// listed twice would give its higher code. One that isn't in the table gives a question mark.
std::uint8_t Cp437CodeOf(char32_t glyph) {
    for (int code = 255; code >= 0; --code) {
        if (Cp437ToUnicode[code] == glyph) return static_cast<std::uint8_t>(code);
    }
    return '?';
}

// The headless snapshot's text and attributes, as the terminal should show
// them, centred in a window of the given size.
Screen ExpectedScreen(const std::string& text, const std::string& attributes, ColourDepth depth, int columns,
                      int rows) {
    const std::vector<std::string> text_rows = SplitLines(text);
    const std::vector<std::string> attribute_rows = SplitLines(attributes);
    const int screen_rows = static_cast<int>(text_rows.size());
    // The 28-row screens are the program's own, in its own font.
    const bool program_font = screen_rows == 28;
    // Everything outside the 80 columns of the program's screen is expected as blanks in colour 7
    // on colour 0, and not in the terminal's own default colours.
    ScreenCell border;
    border.foreground = TextColour(7, depth);
    border.background = TextColour(0, depth);
    Screen screen(static_cast<std::size_t>(rows), std::vector<ScreenCell>(static_cast<std::size_t>(columns), border));
    // The margins are halved with integer division: in a window of 90x30 a 28-row screen starts at
    // row 1 and column 5, and in one of 80x28 at 0 and 0. The window must be at least as large as
    // the screen, since negative margins would index outside it.
    const int top = (rows - screen_rows) / 2;
    const int left = (columns - 80) / 2;
    for (int row = 0; row < screen_rows; ++row) {
        const std::u32string glyphs = DecodeUtf8(text_rows[static_cast<std::size_t>(row)]);
        for (int column = 0; column < 80; ++column) {
            // The attribute file has two hex digits a cell, without separators: column 3 is read
            // from characters 6 and 7 of its row.
            const int attribute =
                std::stoi(attribute_rows[static_cast<std::size_t>(row)].substr(column * 2, 2), nullptr, 16);
            ScreenCell& cell = screen[static_cast<std::size_t>(top + row)][static_cast<std::size_t>(left + column)];
            // The snapshot's character is taken back to its code page 437 byte and then through
            // TerminalGlyph, because the glyph the terminal host writes depends on whether the
            // screen uses the program's own font.
            cell.glyph = TerminalGlyph(Cp437CodeOf(glyphs[static_cast<std::size_t>(column)]), program_font);
            const CellColours colours = TextColours(static_cast<std::uint8_t>(attribute), depth);
            cell.foreground = colours.foreground;
            cell.background = colours.background;
            // The top bit of a text attribute is blink: 0x9E blinks, 0x1E doesn't.
            cell.blink = (attribute & 0x80) != 0;
        }
    }
    return screen;
}

std::string Utf8(char32_t glyph) {
    std::string out;
    AppendUtf8(out, glyph);
    return out;
}

// Empty when the screens agree; else the first few differences.
std::string Differences(const Screen& shown, const Screen& expected) {
    std::string out;
    int reported = 0;
    if (shown.size() != expected.size()) {
        out += "rows: " + std::to_string(shown.size()) + " shown, " + std::to_string(expected.size()) + " expected\n";
    }
    // Only rows that both screens have are compared, and the report stops after six differing rows
    // to stay readable. A difference in the number of rows has been noted above, so it never
    // passes as agreement.
    for (std::size_t row = 0; row < std::min(shown.size(), expected.size()) && reported < 6; ++row) {
        if (shown[row] == expected[row]) continue;
        ++reported;
        out += "row " + std::to_string(row) + ":\n  shown    ";
        for (const auto& cell : shown[row]) out += Utf8(cell.glyph);
        out += "\n  expected ";
        for (const auto& cell : expected[row]) out += Utf8(cell.glyph);
        // Within a row only the first differing cell is spelled out, with its glyph, foreground,
        // background and blink. This shows a wrong colour that the two printed lines of text
        // can't.
        for (std::size_t column = 0; column < std::min(shown[row].size(), expected[row].size()); ++column) {
            const ScreenCell& a = shown[row][column];
            const ScreenCell& b = expected[row][column];
            if (a == b) continue;
            char detail[160];
            std::snprintf(detail, sizeof detail, "\n  column %zu: shown %s %X/%X%s, expected %s %X/%X%s", column,
                          Utf8(a.glyph).c_str(), a.foreground, a.background, a.blink ? " blink" : "",
                          Utf8(b.glyph).c_str(), b.foreground, b.background, b.blink ? " blink" : "");
            out += detail;
            break;
        }
        if (shown[row].size() != expected[row].size()) out += "\n  " + std::to_string(shown[row].size()) + " cells";
        out += "\n";
    }
    return out;
}

// --- The program in tmux

class TmuxSession {
public:
    // Starts a tmux server of its own with one session of the given size that runs the script. The
    // socket's name has the process number and a counter in it, so neither the user's tmux nor
    // another test's is touched, and kill-server in the destructor ends just this one.
    TmuxSession(const std::string& directory, int columns, int rows, const std::string& script) {
        static int sessions = 0;
        socket_ = "movarix-terminal-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
        config_ = directory + "/tmux.conf";
        // Without the status line all rows belong to the pane, so 28 rows stay 28 and not 27. An
        // escape time of 0 makes tmux pass Escape on at once instead of waiting to see whether it
        // begins a sequence.
        std::ofstream(config_) << "set -g status off\nset -g escape-time 0\n";
        // The configuration has to be on disk by now: tmux reads it as its server starts, which
        // this first command brings about.
        Tmux("new-session -d -s movarix -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " 'sh " +
             script + "'");
    }
    ~TmuxSession() { Tmux("kill-server"); }

    std::string Tmux(const std::string& arguments) {
        // Errors are joined to the output, so what tmux complains about shows up in the text of a
        // failed check.
        return Shell("tmux -L " + socket_ + " -f " + config_ + " " + arguments + " 2>&1");
    }
    std::string Capture(bool colours = true) {
        // The N option keeps the spaces at the end of each row. Without it rows would come back
        // shorter than the window and couldn't equal the expected ones. The e option adds the
        // colours as SGR sequences.
        return Tmux(std::string("capture-pane -p -N -t movarix") + (colours ? " -e" : ""));
    }
    // The string goes to the shell unquoted, so each word is a key of its own: "End Up Enter"
    // presses three. Literal text needs the l option and quotes, as the paste test passes them.
    void Keys(const std::string& keys) { Tmux("send-keys -t movarix " + keys); }
    // The quotes are needed because a format begins with a hash sign, which would start a comment
    // in the shell.
    std::string Show(const std::string& format) { return Trimmed(Tmux("display -p -t movarix '" + format + "'")); }
    void Resize(int columns, int rows) {
        Tmux("resize-window -t movarix -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    // Polls until the pane shows the screen; empty, or the last differences.
    std::string WaitForScreen(const Screen& expected) {
        // Returns the last differences and not just a failure, so comparing the result with an
        // empty string prints what was wrong. The screen is looked at once at least, then every 50
        // ms until the time is up.
        std::string differences;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        do {
            differences = Differences(ParseCapture(Capture()), expected);
            if (differences.empty()) return differences;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < give_up);
        return differences;
    }
    template <typename Test>
    bool WaitUntil(Test test) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        do {
            if (test()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < give_up);
        // One last look after the time is up, so a condition that came true during the final sleep
        // still counts.
        return test();
    }
    // The text must stand within one row of the pane, because the capture has a line break after
    // each.
    bool WaitForText(const std::string& text) {
        return WaitUntil([&] { return Capture(false).find(text) != std::string::npos; });
    }

private:
    std::string socket_;
    std::string config_;
};

// A scratch directory whose path has only short names. The program shows
// the current directory in DOS form, and a long name's alias depends on its
// neighbours, which other tests running at the same time change.
class ShortNamedDir {
public:
    ShortNamedDir() {
        char name[32];
        // The process number in hex keeps the name short: 4660 gives "mv1234". Even the number
        // 4194304 makes only "mv400000", eight characters, which still fits a DOS name.
        std::snprintf(name, sizeof name, "/tmp/mv%x", static_cast<unsigned>(getpid()));
        path_ = name;
        // An earlier process with the same number may have left a directory behind, and its files
        // would mix with this test's.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ShortNamedDir() {
        // The form that takes an error code doesn't throw, as an exception from a destructor would
        // end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string MakeDir(const std::string& relative) const {
        std::filesystem::create_directories(path_ + "/" + relative);
        return path_ + "/" + relative;
    }
    // The directory must exist already, made by MakeDir. The stream is a temporary, so the file is
    // written and closed when the statement ends.
    void Write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(path_ + "/" + relative, std::ios::binary) << bytes;
    }

private:
    std::string path_;
};

// The fixture tree, the headless snapshots, and the script the pane runs.
class TerminalInTmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and keeps the test's body from running, so no directory
        // or session is made without tmux.
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
        tree_ = temp_.MakeDir("tree");
        temp_.MakeDir("tree/aaa");
        temp_.MakeDir("drive");
        // The names decide the order in the browser, and the tests steer by it: End reaches
        // zzbroken.fli, the last entry, and Up from there good.fli. So "End Enter" brings the
        // error and "End Up Enter" a playback. Another file sorted behind these would break the
        // key sequences.
        temp_.Write("tree/good.fli", movarix_test::MovingSquareFli(16, 5));
        temp_.Write("tree/zzbroken.fli", movarix_test::NotAFli());
        drives_ = "D=" + temp_.path() + "/drive";
        snapshots_ = temp_.MakeDir("snapshots");
    }

    // The headless run of the same keys; its snapshots are the truth.
    void Snapshots(const std::string& keys) {
        // Starts as a failure, so a command that could not be started at all doesn't count as a
        // clean run.
        int status = -1;
        const std::string errors =
            Shell("cd '" + tree_ + "' && MOVARIX_VIDEO=headless MOVARIX_KEYS='" + keys + "' MOVARIX_SNAPSHOTS='" +
                      snapshots_ + "' MOVARIX_DRIVES='" + drives_ + "' '" MOVARIX_BINARY "' 2>&1 < /dev/null",
                  &status);
        ASSERT_EQ(status, 0) << errors;
    }
    Screen Expected(const std::string& name, ColourDepth depth, int columns = 80, int rows = 28) {
        // A snapshot is a pair of files under the name given after "snap=" in the keys: the
        // characters in one and the attributes in the other.
        return ExpectedScreen(Slurp(snapshots_ + "/" + name + ".txt"), Slurp(snapshots_ + "/" + name + ".attr"), depth,
                              columns, rows);
    }

    // The pane's script: the modes before, the program, its status, the
    // modes after, then it stays so the screen can be looked at.
    std::string Script(const std::string& environment, const std::string& program = "'" MOVARIX_BINARY "'") {
        const std::string path = temp_.path() + "/run.sh";
        // The case's environment comes after the defaults because env lets the last assignment
        // win: "TERM=xterm" replaces tmux-256color. The inner shell writes its process number and
        // then becomes the program through exec, so the number in the pid file is the program's
        // and signals sent to it reach the program itself.
        std::ofstream(path) << "ulimit -c 0\n"  // a signal that dumps a core leaves none behind
                            << "cd '" << tree_ << "'\n"
                            << "stty -g > '" << temp_.path() << "/stty.before'\n"
                            << "env MOVARIX_VIDEO=terminal MOVARIX_DRIVES='" << drives_
                            << "' TERM=tmux-256color COLORTERM= MOVARIX_TERMINAL_GRAPHICS= " << environment
                            << " sh -c 'echo $$ > \"" << temp_.path() << "/pid\"; exec " << program << "'\n"
                            << "echo \"movarix status $?\"\n"
                            << "stty -g > '" << temp_.path() << "/stty.after'\n"
                            << "exec sleep 600\n";
        return path;
    }

    void ExpectTerminalGivenBack(TmuxSession& tmux) {
        // The status line is printed by the shell once the program has ended, so the checks below
        // look at the terminal after it and not during its exit.
        ASSERT_TRUE(tmux.WaitForText("movarix status")) << tmux.Capture(false);
        EXPECT_EQ(tmux.Show("#{alternate_on}"), "0") << "the normal screen is back";
        EXPECT_EQ(tmux.Show("#{cursor_flag}"), "1") << "the cursor is back";
        EXPECT_EQ(tmux.Show("#{wrap_flag}"), "1") << "autowrap is back";
        const std::string before = Slurp(temp_.path() + "/stty.before");
        // The script writes the modes after it has printed the status line, so the file may be
        // missing or empty for a moment yet.
        ASSERT_TRUE(tmux.WaitUntil([&] { return !Slurp(temp_.path() + "/stty.after").empty(); }));
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(Slurp(temp_.path() + "/stty.after"), before) << "stty -g before and after";
    }

    // The final text screen's lines, then the shell's next line.
    void ExpectFarewell(TmuxSession& tmux, const std::string& status_line) {
        std::vector<std::string> expected;
        // The snapshot's rows lose their trailing spaces, and the loop below drops the blank rows
        // at the end, since the shell prints its status line directly under the last line of the
        // farewell.
        for (const std::string& line : SplitLines(Slurp(snapshots_ + "/exit.txt"))) expected.push_back(Trimmed(line));
        while (!expected.empty() && expected.back().empty()) expected.pop_back();
        ASSERT_FALSE(expected.empty());
        expected.push_back(status_line);
        const std::vector<std::string> shown = SplitLines(tmux.Capture(false));
        // The loop below indexes the shown rows by the expected ones, so there must be at least as
        // many.
        ASSERT_GE(shown.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Trimmed(shown[i]), expected[i]) << "line " << i;
    }

    // A missing or empty file gives 0, and kill with 0 would signal the tests' own process group.
    // That is why the signal test checks for a number above 0 first.
    int Pid() { return std::atoi(Slurp(temp_.path() + "/pid").c_str()); }

    // The test framework builds a new fixture object for each test, so each one starts with an
    // empty directory, under the same path, and removes it at the end.
    ShortNamedDir temp_;
    std::string tree_;
    std::string drives_;
    std::string snapshots_;
};

TEST_F(TerminalInTmuxTest, BrowsingAFailureAndTheFarewellLookAsTheSnapshotsSayInEveryColourDepth) {
    Snapshots("snap=main down snap=moved end enter snap=failure space esc");
    // Makes sure the snapshot really holds the error dialog. If the keys had missed the broken
    // file, both hosts could agree on a wrong screen.
    ASSERT_NE(Slurp(snapshots_ + "/failure.txt").find("FATAL FLI ERROR"), std::string::npos);
    struct Case {
        const char* what;
        const char* environment;
        ColourDepth depth;
    };
    const Case cases[] = {
        {"24-bit colour", "COLORTERM=truecolor", ColourDepth::TrueColour},
        {"256 colours", "COLORTERM= TERM=xterm-256color", ColourDepth::Indexed256},
        {"16 colours", "COLORTERM= TERM=xterm", ColourDepth::Ansi16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TmuxSession tmux(temp_.path(), 80, 28, Script(c.environment));
        EXPECT_EQ(tmux.WaitForScreen(Expected("main", c.depth)), "");
        EXPECT_EQ(tmux.Show("#{alternate_on}"), "1");
        EXPECT_EQ(tmux.Show("#{cursor_flag}"), "0") << "the program hides the cursor";
        tmux.Keys("Down");
        // Each screen is awaited before the next keys go in, so every key meets the state it is
        // meant for.
        EXPECT_EQ(tmux.WaitForScreen(Expected("moved", c.depth)), "");
        tmux.Keys("End Enter");
        EXPECT_EQ(tmux.WaitForScreen(Expected("failure", c.depth)), "");
        tmux.Keys("Space Escape");
        ExpectTerminalGivenBack(tmux);
        ExpectFarewell(tmux, "movarix status 0");
    }
}

TEST_F(TerminalInTmuxTest, PlaybackShowsAPictureAndTheBrowserComesBackAfterAKey) {
    Snapshots("snap=main end up enter wait=1 space snap=back esc");
    TmuxSession tmux(temp_.path(), 80, 28, Script("COLORTERM=truecolor MOVARIX_TERMINAL_GRAPHICS=symbols"));
    ASSERT_EQ(tmux.WaitForScreen(Expected("main", ColourDepth::TrueColour)), "");
    // Up from the last entry, the broken file, is good.fli, so this starts a playback.
    tmux.Keys("End Up Enter");
    // The picture: block symbols in 24-bit colour, no text of the browser.
    const bool picture = tmux.WaitUntil([&] {
        const std::string capture = tmux.Capture();
        // All three must hold at once: the browser's title is gone, a 24-bit foreground is set,
        // and a character beginning with the bytes E2 96 is there. Those two bytes open U+2580 to
        // U+25BF, where the block symbols are.
        return capture.find("Movarix Version") == std::string::npos && capture.find("38;2;") != std::string::npos &&
               capture.find("\xe2\x96") != std::string::npos;
    });
    EXPECT_TRUE(picture) << tmux.Capture(false);
    tmux.Keys("Space");
    EXPECT_EQ(tmux.WaitForScreen(Expected("back", ColourDepth::TrueColour)), "");
    tmux.Keys("Escape");
    ExpectTerminalGivenBack(tmux);
}

TEST_F(TerminalInTmuxTest, ASmallWindowAsksToGrowAndAResizeBringsTheScreenAtOnce) {
    Snapshots("snap=main esc");
    TmuxSession tmux(temp_.path(), 70, 20, Script(""));
    EXPECT_TRUE(tmux.WaitForText("Please make this window at least 80x28 (it is 70x20).")) << tmux.Capture(false);
    // Typed blind: the browser must not move, nor a playback start unseen.
    tmux.Keys("End Up Enter");
    // Nothing is expected to happen, so there is nothing to poll for: the pause gives a key that
    // was wrongly taken the time to have its effect.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tmux.Resize(90, 30);
    // The screen must still be "main", with the selection where it was at the start, which proves
    // that none of the three keys was kept for later. At 90x30 it has a margin of one row and five
    // columns.
    EXPECT_EQ(tmux.WaitForScreen(Expected("main", ColourDepth::Indexed256, 90, 30)), "");
    tmux.Keys("Escape");
    ExpectTerminalGivenBack(tmux);
    ExpectFarewell(tmux, "movarix status 0");
}

// A paste far longer than any typing costs the program a few dozen keys:
// the Escape typed after it still ends the run, at once, as a Ctrl-C typed
// after it does (as an interrupt, 130). The bound only catches a program
// that works through the whole paste.
TEST_F(TerminalInTmuxTest, EscapeOrCtrlCAfterALongPasteEndsTheRun) {
    Snapshots("snap=main esc");
    struct Case {
        const char* key;
        const char* status_line;
    };
    const Case cases[] = {{"Escape", "movarix status 0"}, {"C-c", "movarix status 130"}};
    // The loop adds eleven characters at a time until there are at least 4000: 364 rounds, 4004
    // characters.
    std::string paste;
    while (paste.size() < 4000) paste += "0123456789 ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TmuxSession tmux(temp_.path(), 80, 28, Script(""));
        ASSERT_EQ(tmux.WaitForScreen(Expected("main", ColourDepth::Indexed256)), "");
        // The l option makes tmux send the text as it stands and not look for key names in it.
        tmux.Keys("-l '" + paste + "'");
        tmux.Keys(c.key);
        ExpectTerminalGivenBack(tmux);
        ExpectFarewell(tmux, c.status_line);
        // All rounds share one directory. With the old file left there, the next round's wait for
        // the modes would be over before its own shell had written them.
        unlink((temp_.path() + "/stty.after").c_str());
    }
}

// A terminal that goes away ends the run as a hang-up (129), even when
// SIGHUP does not come: here the shell that started the program traps it.
TEST_F(TerminalInTmuxTest, ALostTerminalEndsTheRunAsAHangUp) {
    // The script writes the status under another name and then renames it, so the test, which
    // polls this file, sees either nothing or the whole number.
    const std::string status = temp_.path() + "/status";
    const std::string script = temp_.path() + "/hangup.sh";
    // The trap keeps the shell alive when its terminal goes away, so it can still write down how
    // the program ended. The pane and all it showed are gone by then, which is why the result goes
    // through a file.
    std::ofstream(script) << "trap : HUP\n"
                          << "cd '" << tree_ << "'\n"
                          << "MOVARIX_VIDEO=terminal MOVARIX_DRIVES='" << drives_ << "' '" MOVARIX_BINARY "'\n"
                          << "echo $? > '" << status << ".new'\n"
                          << "mv '" << status << ".new' '" << status << "'\n";
    TmuxSession tmux(temp_.path(), 80, 28, script);
    ASSERT_TRUE(tmux.WaitForText("Drives")) << tmux.Capture(false);
    tmux.Tmux("kill-pane -t movarix");
    ASSERT_TRUE(tmux.WaitUntil([&] { return !Slurp(status).empty(); })) << "the program did not end";
    EXPECT_EQ(Trimmed(Slurp(status)), "129");
}

// Every signal that ends a process gives the terminal back. Those that end
// it without a core ask for a break: the program leaves through its own
// exit, farewell and all, and ends with 128 plus the signal's number. Those
// that end it with a core (SIGQUIT) give the terminal back and then end it
// so, as a crash does.
TEST_F(TerminalInTmuxTest, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
    Snapshots("snap=main esc");
    struct Case {
        int signal_number;
        bool during_playback;
        bool farewell;  // through the program's own exit; else the signal's own end
    };
    // SIGALRM and SIGQUIT come twice, once in the browser and once while a picture is on, because
    // the terminal has to be given back from either state.
    const Case cases[] = {
        {SIGINT, false, true},   {SIGTERM, false, true}, {SIGHUP, false, true},  {SIGUSR1, false, true},
        {SIGUSR2, false, true},  {SIGPIPE, false, true}, {SIGALRM, false, true}, {SIGALRM, true, true},
        {SIGQUIT, false, false}, {SIGQUIT, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.during_playback ? " during playback" : ""));
        TmuxSession tmux(temp_.path(), 80, 28, Script("COLORTERM=truecolor MOVARIX_TERMINAL_GRAPHICS=symbols"));
        ASSERT_EQ(tmux.WaitForScreen(Expected("main", ColourDepth::TrueColour)), "");
        // Without a number from the script the kill below would reach the wrong processes.
        ASSERT_GT(Pid(), 0);
        if (c.during_playback) {
            tmux.Keys("End Up Enter");
            ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.Capture().find("\xe2\x96") != std::string::npos; }))
                << "the picture is on: " << tmux.Capture(false);
        }
        kill(Pid(), c.signal_number);
        ExpectTerminalGivenBack(tmux);
        // One line serves both kinds of ending. A shell reports a program killed by a signal as
        // 128 plus its number, the same value the program returns when it leaves by itself: 143
        // for SIGTERM, 131 for SIGQUIT.
        const std::string status_line = "movarix status " + std::to_string(128 + c.signal_number);
        if (c.farewell) {
            ExpectFarewell(tmux, status_line);
        } else {
            // After such an end the row on which the status line lands isn't fixed by a farewell,
            // so the text is searched for anywhere in the pane.
            EXPECT_NE(tmux.Capture(false).find(status_line), std::string::npos) << tmux.Capture(false);
            EXPECT_EQ(tmux.Capture(false).find("Bye bye"), std::string::npos) << "no farewell";
        }
        unlink((temp_.path() + "/stty.after").c_str());
    }
}

TEST_F(TerminalInTmuxTest, AStopGivesTheTerminalBackAndContinuingTakesItAgain) {
    Snapshots("snap=main esc");
    TmuxSession tmux(temp_.path(), 80, 28, Script(""));
    ASSERT_EQ(tmux.WaitForScreen(Expected("main", ColourDepth::Indexed256)), "");
    kill(Pid(), SIGTSTP);
    EXPECT_TRUE(tmux.WaitUntil([&] { return tmux.Show("#{alternate_on}") == "0"; }));
    const std::string before = Slurp(temp_.path() + "/stty.before");
    // The pane's terminal isn't the tests' own, so stty is given it as standard input. The program
    // is only stopped, so the script hasn't reached its own second stty yet.
    const std::string tty = tmux.Show("#{pane_tty}");
    EXPECT_TRUE(tmux.WaitUntil([&] { return Shell("stty -g < '" + tty + "'") == before; }))
        << "the shell's modes while the program is stopped";
    // The program has to take the terminal again by itself: no key is sent, and the whole screen
    // must be back.
    kill(Pid(), SIGCONT);
    EXPECT_EQ(tmux.WaitForScreen(Expected("main", ColourDepth::Indexed256)), "") << "drawn again at once";
    tmux.Keys("Escape");
    ExpectTerminalGivenBack(tmux);
    ExpectFarewell(tmux, "movarix status 0");
}

// The drive map's warnings are said before the program takes the terminal,
// so they stand above the farewell on the normal screen: where the user
// looks as the program starts, not after it has ended.
TEST_F(TerminalInTmuxTest, TheDriveMapsWarningsComeBeforeTheScreenIsTaken) {
    // Adds a drive whose folder doesn't exist. This must come before Snapshots and Script, since
    // both read the drive map when they are called.
    drives_ += ";E=" + temp_.path() + "/gone";
    Snapshots("snap=main esc");
    TmuxSession tmux(temp_.path(), 80, 28, Script(""));
    ASSERT_EQ(tmux.WaitForScreen(Expected("main", ColourDepth::Indexed256)), "");
    tmux.Keys("Escape");
    ExpectTerminalGivenBack(tmux);
    std::string farewell;
    for (const std::string& line : SplitLines(Slurp(snapshots_ + "/exit.txt"))) {
        // Keeps the first row that isn't blank: the value stays empty, and is tried again, until a
        // row has text.
        if (farewell.empty()) farewell = Trimmed(line);
    }
    ASSERT_FALSE(farewell.empty());
    // A long warning wraps: the rows are read as one text.
    std::string shown;
    // The capture keeps the spaces at the end of rows, so a space that falls on the wrap isn't
    // lost when the rows are joined.
    for (const std::string& line : SplitLines(tmux.Capture(false))) shown += line;
    const std::string warning =
        "movarix: MOVARIX_DRIVES: the folder " + temp_.path() + "/gone of E: does not exist, so E: is not ready";
    const std::size_t warning_at = shown.find(warning);
    ASSERT_NE(warning_at, std::string::npos) << shown;
    EXPECT_EQ(shown.find(warning, warning_at + 1), std::string::npos) << "said once";
    EXPECT_LT(warning_at, shown.find(farewell)) << shown;
}

TEST_F(TerminalInTmuxTest, ACrashStillGivesTheTerminalBack) {
    for (const char* how : {"segv", "abort", "exit"}) {
        SCOPED_TRACE(how);
        // The probe takes the program's place in the same script, with the way to end as its
        // argument, so the checks after it are the same as for the real program.
        TmuxSession tmux(temp_.path(), 80, 28, Script("", std::string("'" CRASH_PROBE "' ") + how));
        ASSERT_TRUE(tmux.WaitForText("Crash probe ready")) << tmux.Capture(false);
        // Proves that the probe had taken the terminal. Otherwise the normal screen afterwards
        // would say nothing.
        EXPECT_EQ(tmux.Show("#{alternate_on}"), "1");
        tmux.Keys("x");
        ExpectTerminalGivenBack(tmux);
        unlink((temp_.path() + "/stty.after").c_str());
    }
}

// --- The characters a font has

// What fontconfig says a family's font has; empty when the family is not
// installed (or fontconfig is not).
std::set<char32_t> FontCharacters(const std::string& family) {
    std::set<char32_t> out;
    // fc-match names the closest font it has even when the family isn't installed, so the next
    // line asks the file itself for its family before trusting the match.
    const std::string file = Shell("fc-match -f '%{file}' '" + family + "' 2>/dev/null");
    if (Trimmed(Shell("fc-query -f '%{family}' '" + file + "' 2>/dev/null")).find(family) == std::string::npos)
        return out;
    std::stringstream ranges(Shell("fc-query -f '%{charset}' '" + file + "' 2>/dev/null"));
    std::string range;
    // The character set is a list of hex numbers and inclusive ranges separated by spaces: "20-7e"
    // adds 95 characters, "a0" just one.
    while (ranges >> range) {
        const std::size_t dash = range.find('-');
        const unsigned long first = std::stoul(range.substr(0, dash), nullptr, 16);
        const unsigned long last = dash == std::string::npos ? first : std::stoul(range.substr(dash + 1), nullptr, 16);
        for (unsigned long c = first; c <= last; ++c) out.insert(static_cast<char32_t>(c));
    }
    return out;
}

// The characters of a Linux console font (PSF 1 with its Unicode table).
std::set<char32_t> ConsoleFontCharacters(const std::string& path) {
    std::set<char32_t> out;
    const std::string psf = Shell("gzip -dc '" + path + "' 2>/dev/null");
    // A PSF 1 file starts with the bytes 36 04, then a mode byte and the height of a glyph in
    // bytes. Bit 1 of the mode says that a Unicode table follows the glyphs. Anything else, also
    // the empty output for a missing file, gives an empty set.
    if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04 || !(psf[2] & 2)) return out;
    const std::size_t glyphs = (psf[2] & 1) ? 512 : 256;
    // The table begins after the four header bytes and all the glyphs: 512 glyphs of 16 bytes put
    // it at 8196.
    std::size_t at = 4 + glyphs * static_cast<unsigned char>(psf[3]);
    bool sequence = false;
    for (; at + 1 < psf.size(); at += 2) {
        // The table is made of 16-bit words, low byte first. The casts keep bytes from 0x80 up
        // from turning negative.
        const unsigned word = static_cast<unsigned char>(psf[at]) | static_cast<unsigned char>(psf[at + 1]) << 8;
        // FFFF closes the list of one glyph, and FFFE starts the combined sequences in it. Words
        // after an FFFE are parts of a combination and not characters the glyph shows alone, so
        // they are skipped until the next FFFF.
        if (word == 0xFFFF) {
            sequence = false;
        } else if (word == 0xFFFE) {
            sequence = true;
        } else if (!sequence) {
            out.insert(static_cast<char32_t>(word));
        }
    }
    return out;
}

// The characters among bytes written to a terminal, its control sequences
// and the strings of its graphics protocols left out.
std::u32string WrittenCharacters(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') {
            // Line ends and other control characters are dropped. Bytes from 0x80 up are kept, and
            // the whole text is decoded at the end.
            if (static_cast<unsigned char>(bytes[i]) >= 0x20) text += bytes[i];
            continue;
        }
        if (i + 1 >= bytes.size()) break;
        const char kind = bytes[i + 1];
        if (kind == '[') {
            // Skips to the final byte, 0x40 to 0x7E, and leaves the index on it, so the loop's own
            // increment passes it. In "[1;31m" that is the m.
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
        } else if (kind == ']' || kind == '_' || kind == 'P') {
            // Up to the string terminator, or a bell after an OSC.
            std::size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] == '\x1b' && end + 1 < bytes.size() && bytes[end + 1] == '\\') &&
                   !(kind == ']' && bytes[end] == '\a')) {
                ++end;
            }
            // Leaves the index on the last byte of the string's end: the bell, or the backslash
            // after the Escape. A string that never ends takes up the rest of the bytes.
            i = bytes[end] == '\a' ? end : end + 1;
        } else if (kind == '(' || kind == ')') {
            // Choosing a character set takes three bytes, such as Escape ( B. The B must not count
            // as a written letter.
            i += 2;
        } else {
            i += 1;
        }
    }
    return DecodeUtf8(text);
}

TEST_F(TerminalInTmuxTest, EveryCharacterWrittenIsOneTheTerminalsFontHas) {
    struct Case {
        const char* what;
        const char* environment;
        std::set<char32_t> font;
    };
    std::set<char32_t> console = ConsoleFontCharacters("/usr/share/consolefonts/Uni2-VGA16.psf.gz");
    const std::set<char32_t> fixed = ConsoleFontCharacters("/usr/share/consolefonts/Uni2-Fixed16.psf.gz");
    // Keeps only the characters both console fonts have, so a character passes only if either font
    // could show it.
    std::erase_if(console, [&](char32_t c) { return fixed.count(c) == 0; });
    const Case cases[] = {
        {"xterm-256color, DejaVu Sans Mono",
         "TERM=xterm-256color COLORTERM=truecolor MOVARIX_TERMINAL_GRAPHICS=symbols",
         FontCharacters("DejaVu Sans Mono")},
        {"xterm-256color, Liberation Mono", "TERM=xterm-256color COLORTERM= MOVARIX_TERMINAL_GRAPHICS=symbols",
         FontCharacters("Liberation Mono")},
        {"xterm-256color, Noto Sans Mono", "TERM=xterm-256color COLORTERM= MOVARIX_TERMINAL_GRAPHICS=symbols",
         FontCharacters("Noto Sans Mono")},
        {"linux, the console's Uni2 fonts", "TERM=linux", console},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.font.empty()) {
            // A missing font is a failure and not a skip, so a machine without it can't seem to
            // have passed the check.
            ADD_FAILURE() << "the font is not installed (scripts/setup.sh installs it)";
            continue;
        }
        // The program waits for the pane's output to be recorded from its first byte.
        const std::string raw = temp_.path() + "/raw";
        const std::string go = temp_.path() + "/go";
        std::filesystem::remove(raw);
        // The file of the round before would let the program start before the recording does.
        std::filesystem::remove(go);
        const std::string script = temp_.path() + "/charset.sh";
        std::ofstream(script) << "cd '" << tree_ << "'\n"
                              << "while [ ! -e '" << go << "' ]; do sleep 0.05; done\n"
                              << "env MOVARIX_VIDEO=terminal MOVARIX_DRIVES='" << drives_ << "' " << c.environment
                              << " '" MOVARIX_BINARY "'\n"
                              << "echo \"movarix status $?\"\n"
                              << "exec sleep 600\n";
        TmuxSession tmux(temp_.path(), 80, 28, script);
        // The recording is set up first and the go file made after it, so the script's loop holds
        // the program back until the pipe is in place.
        tmux.Tmux("pipe-pane -o -t movarix 'cat > \"" + raw + "\"'");
        std::ofstream(go) << "";
        // The browser with its folder marks, a dialog, playback, the farewell.
        ASSERT_TRUE(tmux.WaitForText("Drives")) << tmux.Capture(false);
        // End reaches the broken file, so Enter brings up the error dialog with its own
        // characters.
        tmux.Keys("Down End Enter");
        ASSERT_TRUE(tmux.WaitForText("FATAL FLI ERROR")) << tmux.Capture(false);
        tmux.Keys("Space");
        ASSERT_TRUE(tmux.WaitForText("Drives")) << tmux.Capture(false);
        tmux.Keys("End Up Enter");
        EXPECT_TRUE(tmux.WaitUntil([&] { return tmux.Capture(false).find("Drives") == std::string::npos; }));
        // Gives the playback half a second, so that block symbols get into the recording too.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        tmux.Keys("Space");
        ASSERT_TRUE(tmux.WaitForText("Drives")) << tmux.Capture(false);
        tmux.Keys("Escape");
        ASSERT_TRUE(tmux.WaitForText("movarix status 0")) << tmux.Capture(false);
        std::string missing;
        const std::u32string written = WrittenCharacters(Slurp(raw));
        // An empty recording would have no missing characters either. One full screen of 80x28 has
        // 2240 cells, so a real run easily gets past this.
        EXPECT_GT(written.size(), 2000u) << "too little was recorded";
        std::set<char32_t> seen;
        for (char32_t glyph : written) {
            // Inserting tells whether the character is new, so each missing one is listed once
            // however often it was written.
            if (c.font.count(glyph) == 0 && seen.insert(glyph).second) {
                char hex[16];
                std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(glyph));
                missing += hex;
            }
        }
        EXPECT_EQ(missing, "") << "written, but not in the font";
        EXPECT_NE(written.find(U'\u25A0'), std::u32string::npos) << "the folder mark";
    }
}

// The program on a terminal that never answers what it is asked: the
// terminal is already raw and on the alternate screen while the program
// waits for the answer, so a signal then must give it back as any other.
TEST(TerminalProgramOnAPty, ASignalWhileTheTerminalIsAskedWhatItCanShowStillGivesItBack) {
    ShortNamedDir dir;
    const std::string tree = dir.MakeDir("tree");
    movarix_test::PtyTerminal pty;
    termios before{};
    // The modes are read before the child exists, so they are those the program must bring back.
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    const std::string binary = MOVARIX_BINARY;
    const pid_t child = fork();
    if (child == 0) {
        // A new session has no controlling terminal, so the pseudo-terminal opened next can become
        // the child's own, as a login's would.
        setsid();
        const int terminal = open(pty.path().c_str(), O_RDWR);
        if (terminal < 0) _exit(126);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(terminal, fd);
        // A signal that is ignored stays ignored across exec, so the program would inherit
        // whatever the test runner had set. The defaults give it the same start everywhere.
        for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        if (chdir(tree.c_str()) != 0) _exit(125);
        setenv("MOVARIX_VIDEO", "terminal", 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("MOVARIX_DRIVES", ("C=" + tree).c_str(), 1);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves without running the test program's exit
        // handlers in the child, and 125, 126 and 127 tell which step failed.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // This sequence switches to the alternate screen. The signal must not be sent before it, or
    // there would be nothing to give back.
    ASSERT_TRUE(pty.WaitFor("\x1b[?1049h", TimeoutMs)) << "the program takes the terminal";
    kill(child, SIGTERM);
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    // WNOHANG makes waitpid return 0 while the child still runs, so a program that hangs can't
    // hang the test as well.
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (std::chrono::steady_clock::now() >= give_up) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not end";
    }
    // The program must have left by its own exit with 143. One that was killed by the signal fails
    // here, though a shell would show the same number.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "");
    EXPECT_TRUE(pty.WaitFor("See you later!", TimeoutMs)) << "the farewell";
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag && after.c_cflag == before.c_cflag &&
                after.c_lflag == before.c_lflag)
        << "the modes are as they were";
    const std::string out = pty.Output();
    // Only what follows the last switch to the alternate screen counts, so a sequence written
    // before it can't pass for the restoring one.
    const std::string given_back = out.substr(out.rfind("\x1b[?1049h"));
    for (const char* sequence : {"\x1b[?1049l", "\x1b[?25h", "\x1b[?7h"}) {
        EXPECT_NE(given_back.find(sequence), std::string::npos) << "the normal screen, the cursor and autowrap";
    }
}

}  // namespace

namespace {

// Trace lines of one event after a count of lines: their indexes.
std::vector<std::size_t> TraceEvents(const std::string& trace, const std::string& event, std::size_t after = 0) {
    // The second word of a trace line is the event's name. The indexes returned count from the
    // start of the whole trace, not from the given line, so one can be passed on as the next
    // call's starting point.
    std::vector<std::size_t> found;
    const std::vector<std::string> lines = SplitLines(trace);
    for (std::size_t i = after; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string time, name;
        fields >> time >> name;
        if (name == event) found.push_back(i);
    }
    return found;
}

}  // namespace

// The keys the terminal host takes for the PC around the program: Ctrl-S
// pauses, and again steps to the next picture; Ctrl-Q goes on; Ctrl-P
// saves the screen as the headless host's snapshot; Ctrl-R records. None
// reaches the program: the playback would end at a key.
TEST_F(TerminalInTmuxTest, CtrlSPausesAndStepsCtrlPSavesTheScreenAndCtrlRRecordsIt) {
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import PIL.Image' 2> /dev/null").c_str()) != 0) {
        GTEST_SKIP() << "python3 with Pillow is not installed";
    }
    Snapshots("snap=main esc");
    const std::string pictures = temp_.MakeDir("pictures");
    temp_.MakeDir("config");
    // The program is sent to this folder through the desktop's user directories file, so its
    // pictures land in the scratch directory and not among the user's own.
    temp_.Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + pictures + "\"\n");
    const std::string trace_path = temp_.path() + "/trace.txt";
    TmuxSession tmux(temp_.path(), 80, 28,
                     Script("COLORTERM=truecolor MOVARIX_TERMINAL_GRAPHICS=symbols MOVARIX_TRACE='" + trace_path +
                            "' XDG_CONFIG_HOME='" + temp_.path() + "/config'"));
    ASSERT_EQ(tmux.WaitForScreen(Expected("main", ColourDepth::TrueColour)), "");
    tmux.Keys("C-p");
    // The screenshot has to be taken before the next keys change the screen, since it is compared
    // with the "main" snapshot at the end.
    ASSERT_TRUE(tmux.WaitUntil([&] { return !TraceEvents(Slurp(trace_path), "screenshot").empty(); }));

    tmux.Keys("End Up Enter");
    ASSERT_TRUE(tmux.WaitUntil([&] { return Slurp(trace_path).find(" mode 13") != std::string::npos; }));
    tmux.Keys("C-r");
    // Half a second of playback goes into the recording before the pause. The pictures after
    // Ctrl-Q come on top, and the check at the end wants more than ten.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tmux.Keys("C-s");
    ASSERT_TRUE(tmux.WaitUntil([&] { return !TraceEvents(Slurp(trace_path), "pause").empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The index of the first pause line is the mark from which pictures and keys are counted
    // below.
    const std::size_t paused = TraceEvents(Slurp(trace_path), "pause").front();
    EXPECT_TRUE(TraceEvents(Slurp(trace_path), "present", paused).empty()) << "nothing is shown while paused";
    tmux.Keys("C-s");
    // The waits go by the number of pause lines: one after the first Ctrl-S, three once the step
    // is done, four after Ctrl-Q.
    ASSERT_TRUE(tmux.WaitUntil([&] { return TraceEvents(Slurp(trace_path), "pause").size() >= 3; }));
    const std::vector<std::size_t> pauses = TraceEvents(Slurp(trace_path), "pause");
    EXPECT_EQ(TraceEvents(Slurp(trace_path), "present", paused).size(), 1u) << "a step shows one picture";
    tmux.Keys("C-q");
    ASSERT_TRUE(tmux.WaitUntil([&] { return TraceEvents(Slurp(trace_path), "pause").size() >= 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The animation runs at about 14.6 pictures a second, so half a second brings around seven.
    // More than three leaves room for a slow machine.
    EXPECT_GT(TraceEvents(Slurp(trace_path), "present", pauses.back()).size(), 3u) << "the playback goes on";
    tmux.Keys("C-r");
    ASSERT_TRUE(tmux.WaitUntil([&] { return TraceEvents(Slurp(trace_path), "record").size() >= 2; }));
    // Looks at the trace from the pause on, before Space is sent, as that key is meant for the
    // program and would appear there.
    EXPECT_TRUE(TraceEvents(Slurp(trace_path), "key", paused).empty()) << "a host key reached the program";
    tmux.Keys("Space Escape");
    ExpectTerminalGivenBack(tmux);
    EXPECT_NE(tmux.Capture(false).find("saved the screen as " + pictures + "/movarix-"), std::string::npos)
        << tmux.Capture(false);

    // The screenshot is the snapshot at 720x400 with pixels 20:27; the
    // recording has the animation's pictures at 320x200.
    std::string screenshot, recording;
    // The two files are told apart by "-recording" in the name, and any other file counts as the
    // screenshot.
    for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
        const std::string name = entry.path().filename().string();
        (name.find("-recording") != std::string::npos ? recording : screenshot) = entry.path().string();
    }
    ASSERT_FALSE(screenshot.empty());
    ASSERT_FALSE(recording.empty());
    const std::string compare = temp_.path() + "/compare.py";
    // Pixels are compared after conversion to RGB, so two images with different palettes but the
    // same colours are equal. The aspect is given in pixels per unit, across and down, so pixels
    // with sides of 20:27 read as (27, 20).
    std::ofstream(compare) << "import sys\n"
                              "from PIL import Image\n"
                              "a, b, r = (Image.open(p) for p in sys.argv[1:4])\n"
                              "print(a.size, a.info.get('aspect'), a.convert('RGB').tobytes() == "
                              "b.convert('RGB').tobytes(), r.size, r.n_frames > 10)\n";
    EXPECT_EQ(Shell(python + " '" + compare + "' '" + screenshot + "' '" + snapshots_ + "/main.png' '" + recording +
                    "' 2>&1"),
              "(720, 400) (27, 20) True (320, 200) True\n");
}
