// The terminal host on a pseudo-terminal: what it asks the terminal, how it
// waits, how keys reach the machine, how a slow terminal costs frames and
// not time, and that the terminal is given back as it was.

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "platform/host/terminal/terminal_host.h"
#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "pty_terminal.h"
#include "sixel_screen.h"
#include "test_machine.h"

namespace {

using namespace platform;
using namespace platform::terminal;
using movarix_test::PtyTerminal;

// Runs a terminal host on a pseudo-terminal and judges it by the bytes that come out, the keys the
// machine reads, the time spent and the terminal modes left behind. The pty's answer is scripted
// before Start, because Start asks the terminal and waits for the reply. The machine is made after
// Start, and Shutdown is called while it still lives because it needs the machine's port. Where a
// screen must appear or a break arrive, Halt keeps the machine running. The last test needs no pty
// and only reads options from the environment.
constexpr std::int64_t Ms = 1'000'000;

// Counts only the CPU time of the calling thread, so both readings of a pair must be taken on the
// thread that waits, and work done by other threads stays out of the difference.
std::int64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Compares the four flag words and the control characters one by one and leaves the line speeds
// aside.
bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The colour depth is fixed so that the environment of the test run has no say in it. The kind of
// graphics is left open, so the host works it out from the answers. The wait is the longest that
// Start may spend on a silent terminal.
TerminalOptions OptionsFor(const PtyTerminal& pty, int reply_wait_ms = 3000) {
    TerminalOptions options;
    options.tty_path = pty.path();
    options.depth = ColourDepth::TrueColour;
    options.reply_wait_ms = reply_wait_ms;
    return options;
}

// A machine on the terminal host, current while it lives.
struct TerminalMachine {
    explicit TerminalMachine(TerminalHost& host) : machine(host, movarix_test::TestSettings()), scope(machine) {}
    // The machine must be declared before the scope that makes it current. Destruction runs the
    // other way, so it stops being current before it goes.
    Machine machine;
    ScopedMachine scope;

    // Runs the machine (its retraces present the screen) until the pty shows a text.
    bool RunUntilShown(PtyTerminal& pty, const std::string& text) {
        // Halt is called between looks at the output for up to five seconds, as the machine has to
        // keep running for its screen to be presented.
        return pty.WaitFor(text, 5000, [] { Halt(); });
    }
};

TEST(TerminalHostTest, AsksWhatTheTerminalCanShowAndKeepsKeysTypedMeanwhile) {
    struct Case {
        const char* what;
        std::string answer;
        GraphicsKind kind;
    };
    // A graphics reply of OK means kitty, a 4 among the device attributes means sixel, and without
    // either the host falls back to symbols.
    const Case cases[] = {
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", GraphicsKind::Kitty},
        {"sixel", "\x1b[?63;1;2;4;6;9;15;22c", GraphicsKind::Sixel},
        {"neither", "\x1b[?1;2c", GraphicsKind::Symbols},
        {"no answer at all", "", GraphicsKind::Symbols},
    };
    for (const Case& c : cases) {
        PtyTerminal pty;
        // A key typed while the host waits for the answer: it must still
        // reach the program.
        pty.AnswerWith("q" + c.answer);
        TerminalHost host;
        std::string error;
        // The silent case uses up its whole wait, so it gets a short one. The others end at the
        // answer and can afford a limit that a slow machine will not reach.
        ASSERT_TRUE(host.Start(OptionsFor(pty, c.answer.empty() ? 200 : 5000), error)) << error;
        EXPECT_EQ(host.graphics(), c.kind) << c.what;
        TerminalMachine pc(host);
        // The high byte is the scan code of Q, 0x10, and the low byte the character, 0x71.
        EXPECT_EQ(BiosReadKey(), 0x1071) << c.what;
        host.Shutdown(pc.machine.port(), 0);
        EXPECT_EQ(pty.Output().find("\x1b[?62"), std::string::npos) << "no answer is echoed";
    }
}

TEST(TerminalHostTest, GivesTheTerminalBackAsItWasWithTheFarewellOnTheNormalScreen) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    // The pty has to start in line mode, or finding the same modes afterwards would not show that
    // raw mode was undone.
    ASSERT_TRUE(before.c_lflag & ICANON);
    {
        // The block ends the machine and then the host before the modes are read again.
        TerminalHost host;
        std::string error;
        ASSERT_TRUE(host.Start(OptionsFor(pty), error)) << error;
        termios during{};
        tcgetattr(pty.slave(), &during);
        EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG)) << "raw while the program runs";

        TerminalMachine pc(host);
        ConsolePrint("Bye bye, my friend.\r\n");
        // One word: should a retrace show the blank screen first, the host
        // moves the cursor over the blanks that stay and writes only the words.
        ASSERT_TRUE(pc.RunUntilShown(pty, "friend.")) << pty.Output();
        // This test makes no Shutdown call itself: leaving through Exit and the end of the block
        // has to be enough to restore the terminal.
        EXPECT_THROW(Exit(0), MachineExit);
    }
    ASSERT_TRUE(pty.WaitFor("\x1b[?1049lBye bye, my friend.\r\n", 5000));
    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_TRUE(SameModes(before, after));

    const std::string out = pty.Output();
    const auto entered = out.find("\x1b[?1049h");
    const auto left = out.find("\x1b[?1049l");
    ASSERT_NE(entered, std::string::npos);
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(entered, left);
    // The search starts 20 bytes before the switch back, so a cursor shown earlier in the run does
    // not count.
    EXPECT_NE(out.find("\x1b[?25h", left - 20), std::string::npos) << "the cursor is shown again";
    // The switch back is 8 bytes long, and the exact comparison also proves that nothing follows
    // the farewell.
    EXPECT_EQ(out.substr(left + 8), "Bye bye, my friend.\r\n") << "the farewell, after the normal screen is back";
}

TEST(TerminalHostTest, KeysReachTheMachineInOrderAndAFloodKeepsItsEnd) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    TerminalHost host;
    std::string error;
    ASSERT_TRUE(host.Start(OptionsFor(pty), error)) << error;
    TerminalMachine pc(host);

    // Far more than the BIOS buffer's 15 keys, all at once: the buffer
    // takes the first 15, and the newest few wait behind them.
    std::string typed;
    for (int i = 0; i < 40; ++i) typed += static_cast<char>('a' + i % 26);
    pty.Type(typed +
             "\x1b[B\x1bOP"
             "\x1b");
    std::string read;
    for (int i = 0; i < 15 + 6; ++i) read += static_cast<char>(BiosReadKey() & 0xFF);
    EXPECT_EQ(read, typed.substr(0, 15) + typed.substr(34, 6));
    EXPECT_EQ(BiosReadKey(), 0x5000) << "Down";
    EXPECT_EQ(BiosReadKey(), 0x3B00) << "F1";
    EXPECT_EQ(BiosReadKey(), 0x011B) << "Escape, once it stood alone long enough";
    host.Shutdown(pc.machine.port(), 0);
}

// Ctrl-C passes every key typed before it, and the run ends as an
// interrupt ends it; so does the terminal's hang-up, as SIGHUP.
TEST(TerminalHostTest, CtrlCBehindAFloodBreaksAtOnceAndEndsAsAnInterrupt) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    TerminalHost host;
    std::string error;
    ASSERT_TRUE(host.Start(OptionsFor(pty), error)) << error;
    TerminalMachine pc(host);
    pty.Type(std::string(3000, 'x') + "\x03" + "yz");
    for (int i = 0; i < 1000 && !BreakRequested(); ++i) Halt();
    ASSERT_TRUE(BreakRequested());
    EXPECT_EQ(BiosReadKey(), 0x011B) << "the first key read after the break";
    EXPECT_EQ(pc.machine.BreakSignal(), SIGINT);
    for (int i = 0; i < 20; ++i) Halt();
    EXPECT_EQ(BiosReadKey(), 0x011B) << "and every key read after it";
    host.Shutdown(pc.machine.port(), 0);
}

TEST(TerminalHostTest, WaitingEndsAtTheDeadlineOrAtAKeyAndCostsNoCpu) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    TerminalHost host;
    std::string error;
    ASSERT_TRUE(host.Start(OptionsFor(pty), error)) << error;

    const std::int64_t start = host.NowNs();
    const std::int64_t cpu_start = ThreadCpuNs();
    // No machine exists yet, and the host has to be able to wait without one. The deadline is a
    // time on the clock that NowNs reads.
    host.WaitUntil(start + 300 * Ms);
    const std::int64_t waited = host.NowNs() - start;
    EXPECT_GE(waited, 300 * Ms);
    // A spin would burn the whole wait; a poll() burns next to nothing.
    EXPECT_LT(ThreadCpuNs() - cpu_start, 60 * Ms);

    // The key is typed 50 ms into a wait of ten seconds. The limit of five seconds below leaves
    // room for a busy machine and still tells a key from the deadline.
    std::thread typist([&pty] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.Type("z");
    });
    const std::int64_t key_start = host.NowNs();
    host.WaitUntil(key_start + 10'000 * Ms);
    // The thread uses the pty and must have ended before either of them is destroyed.
    typist.join();
    EXPECT_LT(host.NowNs() - key_start, 5'000 * Ms) << "the key ended the wait";

    TerminalMachine pc(host);
    // The key came before there was a machine, so the host must have kept it: scan code 0x2C,
    // character z.
    EXPECT_EQ(BiosReadKey(), 0x2C7A);
    host.Shutdown(pc.machine.port(), 0);
}

TEST(TerminalHostTest, ASlowTerminalLosesFramesButNeverHoldsTheMachine) {
    for (const GraphicsKind kind : {GraphicsKind::Sixel, GraphicsKind::Kitty}) {
        SCOPED_TRACE(kind == GraphicsKind::Sixel ? "sixel" : "kitty");
        PtyTerminal pty;
        pty.AnswerWith("\x1b[?1;2c");
        TerminalHost host;
        TerminalOptions options = OptionsFor(pty);
        options.graphics = kind;
        std::string error;
        ASSERT_TRUE(host.Start(options, error)) << error;
        TerminalMachine pc(host);

        // The terminal stops reading; the machine goes on presenting noise,
        // which makes large pictures.
        pty.Pause(true);
        SetVideoMode(ModeGraphics320x200);
        std::mt19937 random(1);
        constexpr int Frames = 200;
        for (int frame = 0; frame < Frames; ++frame) {
            std::uint8_t* pixels = DisplayMemory();
            for (int at = 0; at < 64000; ++at) pixels[at] = static_cast<std::uint8_t>(random());
            host.Present(pc.machine.Video());
        }
        const ScreenStatistics paused = host.Statistics();
        EXPECT_GE(paused.presents, static_cast<std::uint64_t>(Frames));
        EXPECT_LT(paused.drawn, 5u) << "a terminal that reads nothing gets no new pictures";

        // The last screen is the one that reaches the terminal once it reads again.
        SetVideoMode(ModeText80x25);
        ConsolePrint("The last screen");
        host.Present(pc.machine.Video());
        pty.Pause(false);
        // The machine runs meanwhile, reading the terminal's answers.
        EXPECT_TRUE(pty.WaitFor("The last screen", 10000, [] { Halt(); }));
        EXPECT_LT(host.Statistics().drawn, static_cast<std::uint64_t>(Frames));
        host.Shutdown(pc.machine.port(), 0);
    }
}

// Keeps the machine running (its waits read the terminal's answers) until
// the condition holds, for at most timeout_ms.
template <typename Condition>
bool RunUntil(Condition condition, int timeout_ms) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        Halt();
    }
    return true;
}

void PresentNoise(TerminalHost& host, TerminalMachine& pc, std::mt19937& random) {
    std::uint8_t* pixels = DisplayMemory();
    for (int at = 0; at < 64000; ++at) pixels[at] = static_cast<std::uint8_t>(random());
    host.Present(pc.machine.Video());
}

// A picture of few bytes in every kind: two bands of colour, the first
// changing.
void PresentBands(TerminalHost& host, TerminalMachine& pc, int frame) {
    std::uint8_t* pixels = DisplayMemory();
    std::memset(pixels, frame % 15 + 1, 32000);
    std::memset(pixels + 32000, 0, 32000);
    host.Present(pc.machine.Video());
}

TEST(TerminalHostTest, APictureWaitsUntilTheTerminalHasShownTheOneBefore) {
    for (const GraphicsKind kind : {GraphicsKind::Symbols, GraphicsKind::Sixel, GraphicsKind::Kitty}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PtyTerminal pty;
        pty.AnswerWith("\x1b[?1;2c");
        pty.AnswerCursorAtOnce(false);
        TerminalHost host;
        TerminalOptions options = OptionsFor(pty);
        options.graphics = kind;
        std::string error;
        ASSERT_TRUE(host.Start(options, error)) << error;
        TerminalMachine pc(host);
        SetVideoMode(ModeGraphics320x200);

        PresentBands(host, pc, 0);
        ASSERT_TRUE(RunUntil([&] { return pty.CursorQuestions() == 1; }, 5000)) << "asked after the picture";
        for (int frame = 1; frame <= 20; ++frame) {
            PresentBands(host, pc, frame);
            Halt();
        }
        EXPECT_EQ(host.Statistics().drawn, 1u) << "nothing more before the terminal answered";
        EXPECT_EQ(pty.CursorQuestions(), 1);

        pty.AnswerCursorQuestions();
        EXPECT_TRUE(RunUntil([&] { return pty.CursorQuestions() == 2; }, 5000)) << "the newest picture next";
        EXPECT_EQ(host.Statistics().drawn, 2u);
        EXPECT_FALSE(KeyReady()) << "the answer is not a key";

        // A key's screen waits for the picture before it, no longer.
        SetVideoMode(ModeText80x25);
        ConsolePrint("Back in the browser");
        host.Present(pc.machine.Video());
        EXPECT_FALSE(pty.WaitFor("Back in the browser", 200, [] { Halt(); }));
        pty.AnswerCursorQuestions();
        EXPECT_TRUE(pty.WaitFor("Back in the browser", 5000, [] { Halt(); }));
        EXPECT_FALSE(KeyReady());
        host.Shutdown(pc.machine.port(), 0);
    }
}

TEST(TerminalHostTest, AKeysScreenTakesOverFromAPictureOfSymbolsOnItsWay) {
    // Noise in 24-bit colour: tens of kilobytes of symbols, sent in slices
    // with a question after each.
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    pty.AnswerCursorAtOnce(false);
    TerminalHost host;
    TerminalOptions options = OptionsFor(pty);
    options.graphics = GraphicsKind::Symbols;
    std::string error;
    ASSERT_TRUE(host.Start(options, error)) << error;
    TerminalMachine pc(host);
    SetVideoMode(ModeGraphics320x200);
    std::mt19937 random(7);
    PresentNoise(host, pc, random);
    ASSERT_TRUE(RunUntil([&] { return pty.CursorQuestions() == 1; }, 5000));
    const std::size_t first_slice = pty.Output().size();

    SetVideoMode(ModeText80x25);
    ConsolePrint("Back in the browser");
    host.Present(pc.machine.Video());
    pty.AnswerCursorQuestions();
    ASSERT_TRUE(pty.WaitFor("Back in the browser", 5000, [] { Halt(); }));
    EXPECT_EQ(pty.CursorQuestions(), 1) << "the rest of the picture was left out";
    const std::string after = pty.Output().substr(first_slice);
    EXPECT_LT(after.size(), ScreenWriter::SliceBytes) << "only the browser came after the first slice";
    EXPECT_EQ(after.find("\x1b[0m\x1b[H\x1b[2J"), 0u) << "drawn whole";
    host.Shutdown(pc.machine.port(), 0);
}

TEST(TerminalHostTest, OnASlowLinkSixelPicturesGoInStripsAndAKeysScreenTakesOver) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2;4c");
    pty.AnswerCursorAtOnce(false);
    TerminalHost host;
    TerminalOptions options = OptionsFor(pty);
    options.graphics = GraphicsKind::Sixel;
    std::string error;
    ASSERT_TRUE(host.Start(options, error)) << error;
    TerminalMachine pc(host);
    SetVideoMode(ModeGraphics320x200);
    const auto images = [&pty](std::size_t from, std::size_t to) {
        int count = 0;
        const std::string out = pty.Output().substr(0, to);
        for (std::size_t at = out.find("\x1bP", from); at != std::string::npos; at = out.find("\x1bP", at + 1)) ++count;
        return count;
    };
    // Until the terminal has answered once, the link may be slow: strips.
    PresentBands(host, pc, 0);
    ASSERT_TRUE(RunUntil([&] { return pty.CursorQuestions() == 1; }, 5000));
    EXPECT_GT(images(0, pty.Output().size()), 1);
    // A quick answer: the next picture is one image.
    pty.AnswerCursorQuestions();
    const std::size_t quick = pty.Output().size();
    PresentBands(host, pc, 1);
    ASSERT_TRUE(RunUntil([&] { return pty.CursorQuestions() == 2; }, 5000));
    const std::size_t whole = pty.Output().size();
    EXPECT_EQ(images(quick, whole), 1) << "one sixel image";
    // The answer comes late: the next pictures go in strips, with a question
    // after each.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * ScreenWriter::SlowAnswerMs));
    std::mt19937 random(9);
    PresentNoise(host, pc, random);
    pty.AnswerCursorQuestions();
    ASSERT_TRUE(RunUntil([&] { return pty.CursorQuestions() == 3; }, 5000));
    const std::size_t first_strip = pty.Output().size();
    EXPECT_EQ(images(whole, first_strip), 1) << "one strip before the question";

    SetVideoMode(ModeText80x25);
    ConsolePrint("Back in the browser");
    host.Present(pc.machine.Video());
    pty.AnswerCursorQuestions();
    ASSERT_TRUE(pty.WaitFor("Back in the browser", 5000, [] { Halt(); }));
    EXPECT_EQ(pty.CursorQuestions(), 3) << "the other strips were left out";
    const std::string after = pty.Output().substr(first_strip);
    EXPECT_EQ(after.find("\x1b[0m\x1b[H\x1b[2J"), 0u) << after.substr(0, 40);
    EXPECT_EQ(after.find("\x1bP"), std::string::npos) << "no more of the picture";
    host.Shutdown(pc.machine.port(), 0);
}

TEST(TerminalHostTest, AnAnswerStillOnItsWayAtTheEndIsTakenNotLeftForTheShell) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    pty.AnswerCursorAtOnce(false);
    TerminalHost host;
    TerminalOptions options = OptionsFor(pty);
    options.graphics = GraphicsKind::Symbols;
    std::string error;
    ASSERT_TRUE(host.Start(options, error)) << error;
    TerminalMachine pc(host);
    SetVideoMode(ModeGraphics320x200);
    PresentBands(host, pc, 0);
    ASSERT_TRUE(RunUntil([&] { return pty.CursorQuestions() == 1; }, 5000));
    // The program ends before the slow terminal answers.
    std::thread late([&pty] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.AnswerCursorQuestions();
    });
    host.Shutdown(pc.machine.port(), 0);
    late.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The shell would read it raw as well as by lines.
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave(), &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &raw), 0);
    int waiting = -1;
    ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0) << "nothing left for the shell to read";
}

TEST(TerminalHostTest, ATerminalThatNeverSaysWhereItsCursorIsStillGetsEveryScreen) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    pty.AnswerCursorAtOnce(false);
    TerminalHost host;
    TerminalOptions options = OptionsFor(pty);
    options.graphics = GraphicsKind::Symbols;
    std::string error;
    ASSERT_TRUE(host.Start(options, error)) << error;
    TerminalMachine pc(host);
    SetVideoMode(ModeGraphics320x200);

    // Questions go unanswered, each for the bounded wait; then the terminal
    // is asked no more and every picture goes out at once.
    const int missed = ScreenWriter::MissedReportsToGiveUp;
    for (int frame = 0; frame < missed; ++frame) {
        PresentBands(host, pc, frame);
        ASSERT_TRUE(RunUntil([&] { return pty.CursorQuestions() == frame + 1; }, 3 * ScreenWriter::ReportWaitMs));
    }
    PresentBands(host, pc, missed);
    ASSERT_TRUE(RunUntil([&] { return host.Statistics().drawn == static_cast<std::uint64_t>(missed + 1); },
                         3 * ScreenWriter::ReportWaitMs));
    for (int frame = missed + 1; frame < missed + 6; ++frame) {
        const std::uint64_t drawn = host.Statistics().drawn;
        PresentBands(host, pc, frame);
        EXPECT_TRUE(RunUntil([&] { return host.Statistics().drawn > drawn; }, 2000)) << "frame " << frame;
    }
    EXPECT_EQ(pty.CursorQuestions(), missed);
    const auto start = std::chrono::steady_clock::now();
    host.Shutdown(pc.machine.port(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ScreenWriter::ReportWaitMs))
        << "a silent terminal is not waited for at the end";
}

TEST(TerminalHostTest, TheCellsUnderASixelPictureAreBlackOnceAndLeftAloneAfter) {
    // The picture's bands of six pixels may end short of its last cells: what
    // shows below them must be the screen's black, not the terminal's own
    // background (white in xterm).
    PtyTerminal pty(80, 28);
    pty.AnswerWith("\x1b[?1;2;4c");
    TerminalHost host;
    TerminalOptions options = OptionsFor(pty);
    options.graphics = GraphicsKind::Sixel;
    std::string error;
    ASSERT_TRUE(host.Start(options, error)) << error;
    TerminalMachine pc(host);
    SetVideoMode(ModeGraphics320x200);
    std::mt19937 random(5);
    PresentNoise(host, pc, random);
    ASSERT_TRUE(RunUntil([&] { return pty.CursorQuestions() >= 1; }, 5000));
    PresentNoise(host, pc, random);
    ASSERT_TRUE(RunUntil([&] { return host.Statistics().drawn >= 2 && pty.CursorQuestions() >= 2; }, 5000));
    host.Shutdown(pc.machine.port(), 0);

    const std::string out = pty.Output();
    const std::size_t cleared = out.rfind("\x1b[2J", out.find("\x1bP"));
    const std::size_t first = out.find("\x1bP", cleared);
    const std::size_t first_end = out.find("\x1b\\", first);
    const std::size_t second = out.find("\x1bP", first_end);
    ASSERT_NE(second, std::string::npos);
    const auto spaces = [&](std::size_t from, std::size_t to) {
        return std::count(out.begin() + static_cast<std::ptrdiff_t>(from),
                          out.begin() + static_cast<std::ptrdiff_t>(to), ' ');
    };
    EXPECT_EQ(spaces(cleared, first), 80 * 28) << "every cell black, the picture's too";
    EXPECT_TRUE(out.substr(cleared, first - cleared).find("48;2;0;0;0") != std::string::npos);
    EXPECT_EQ(spaces(first_end, second), 0) << "nothing written under the next picture";
}

TEST(TerminalHostTest, ASmallWindowGetsANoticeAndAResizeRedrawsAtOnce) {
    PtyTerminal pty(60, 20);
    pty.AnswerWith("\x1b[?1;2c");
    TerminalHost host;
    std::string error;
    ASSERT_TRUE(host.Start(OptionsFor(pty), error)) << error;
    TerminalMachine pc(host);
    ConsolePrint("Fits now");
    EXPECT_TRUE(pc.RunUntilShown(pty, "Please make this window at least 80x25 (it is 60x20)."));
    EXPECT_EQ(pty.Output().find("Fits now"), std::string::npos);

    // Keys typed blind are not acted on; a break still is.
    pty.Type("a\r");
    for (int i = 0; i < 30; ++i) Halt();
    EXPECT_FALSE(KeyReady());

    // No new present: the resize alone brings the screen.
    pty.Resize(80, 25);
    std::raise(SIGWINCH);
    EXPECT_TRUE(pty.WaitFor("Fits now", 5000));
    pty.Type("b");
    EXPECT_EQ(BiosReadKey(), 0x3062) << "the first key typed once the screen is seen";

    pty.Resize(60, 20);
    std::raise(SIGWINCH);
    pty.Type("c\x03");
    EXPECT_EQ(BiosReadKey(), 0x011B);
    EXPECT_TRUE(BreakRequested());
    host.Shutdown(pc.machine.port(), 0);
}

TEST(TerminalHostTest, AHangUpEndsTheProgramAndWaitingStillCostsNothing) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    TerminalHost host;
    std::string error;
    ASSERT_TRUE(host.Start(OptionsFor(pty), error)) << error;
    TerminalMachine pc(host);
    pty.HangUp();
    for (int i = 0; i < 100 && !BreakRequested(); ++i) Halt();
    EXPECT_TRUE(BreakRequested());
    EXPECT_EQ(pc.machine.BreakSignal(), SIGHUP) << "the run ends as a hang-up";

    const std::int64_t start = host.NowNs();
    const std::int64_t cpu_start = ThreadCpuNs();
    host.WaitUntil(start + 200 * Ms);
    EXPECT_GE(host.NowNs() - start, 200 * Ms);
    EXPECT_LT(ThreadCpuNs() - cpu_start, 60 * Ms);
    host.Shutdown(pc.machine.port(), 0);
}

TEST(TerminalHostTest, NoticesWaitForTheNormalScreen) {
    PtyTerminal pty;
    pty.AnswerWith("\x1b[?1;2c");
    TerminalHost host;
    std::string error;
    ASSERT_TRUE(host.Start(OptionsFor(pty), error)) << error;
    TerminalMachine pc(host);
    // Only one capture of stderr can run at a time, so the first is closed after Notice and a
    // second one covers Shutdown, where the held text must come out with its prefix.
    testing::internal::CaptureStderr();
    host.Notice("cannot write the snapshot");
    const std::string early = testing::internal::GetCapturedStderr();
    EXPECT_EQ(early, "") << "not in the middle of the screen";
    testing::internal::CaptureStderr();
    host.Shutdown(pc.machine.port(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "movarix: cannot write the snapshot\n");
}

// The kind of picture is the one the settings force, else the terminal's
// answer; the colours follow COLORTERM, then TERM, and TERM=linux is the console.
TEST(TerminalHostTest, TheOptionsAreWhatTheSettingsAsk) {
    using platform::TerminalPictures;
    struct Case {
        TerminalPictures pictures;
        const char* colour_term;
        const char* term;
        std::optional<GraphicsKind> kind;
        ColourDepth depth;
        bool linux_console;
    };
    const Case cases[] = {
        {TerminalPictures::Sixel, "truecolor", "xterm", GraphicsKind::Sixel, ColourDepth::TrueColour, false},
        {TerminalPictures::Kitty, "24bit", "xterm-kitty", GraphicsKind::Kitty, ColourDepth::TrueColour, false},
        {TerminalPictures::Symbols, "", "xterm-256color", GraphicsKind::Symbols, ColourDepth::Indexed256, false},
        {TerminalPictures::Ask, "", "vt100", std::nullopt, ColourDepth::Ansi16, false},
        // The Linux console keeps the VGA's own pairs in its 16 colours.
        {TerminalPictures::Ask, "", "linux", std::nullopt, ColourDepth::Ansi16Vga, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colour_term) + " " + c.term);
        platform::StartSettings settings;
        settings.terminal_pictures = c.pictures;
        settings.colour_term = c.colour_term;
        settings.term = c.term;
        const TerminalOptions options = TerminalOptionsOf(settings);
        EXPECT_EQ(options.graphics, c.kind);
        EXPECT_EQ(options.depth, c.depth);
        EXPECT_EQ(options.linux_console, c.linux_console);
    }
}

// Sixel images that have reached the terminal whole.
std::size_t WholeSixels(const std::string& out) {
    std::size_t count = 0;
    for (std::size_t at = out.find("\x1bP"); at != std::string::npos; at = out.find("\x1bP", at + 2)) {
        if (out.find("\x1b\\", at) != std::string::npos) ++count;
    }
    return count;
}

// The picture in the terminal, decoded: the frame in its own colours, then
// only the changed rows of cells, then whole again after a text screen.
TEST(TerminalHostTest, SixelShowsTheFrameInItsColoursAndSendsOnlyWhatChanged) {
    PtyTerminal pty(80, 28);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 28;
    size.ws_xpixel = 80 * 6;
    size.ws_ypixel = 28 * 13;
    ASSERT_EQ(ioctl(pty.slave(), TIOCSWINSZ, &size), 0);
    pty.AnswerWith("\x1b[?63;1;2;4;6;9;15;22c");
    // A quick terminal: it answers where its cursor is at once, so pictures
    // go whole, not in the strips of a slow link.
    pty.AnswerCursorAtOnce(true);
    TerminalHost host;
    TerminalOptions options = OptionsFor(pty);
    options.graphics = GraphicsKind::Sixel;
    std::string error;
    ASSERT_TRUE(host.Start(options, error)) << error;
    TerminalMachine pc(host);

    SetVideoMode(ModeGraphics320x200);
    // Colour 0 to black, colour 1 to a red no default palette has.
    OutPort(0x3C8, 0);
    for (int level : {0, 0, 0, 45, 3, 17}) OutPort(0x3C9, static_cast<std::uint8_t>(level));
    std::uint8_t* pixels = DisplayMemory();
    for (int at = 0; at < 64000; ++at) pixels[at] = static_cast<std::uint8_t>(at % 320 < 160 ? 1 : (at / 320) & 0xFF);
    auto shown = [&pty](std::size_t images) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (WholeSixels(pty.Output()) < images && std::chrono::steady_clock::now() < give_up) Halt();
        return WholeSixels(pty.Output()) >= images;
    };
    const PictureBox box = FitPicture(80, 28, 6, 13, GraphicsKind::Sixel);
    auto expect_frame = [&](const std::string& out) {
        movarix_test::SixelScreen screen(80, 28, 6, 13);
        screen.Feed(out);
        const VideoState video = pc.machine.Video();
        const int width = box.columns * 6;
        const int height = box.rows * 13;
        for (int y = 0; y < height; y += 3) {
            for (int x = 0; x < width; x += 5) {
                const int colour = video.display_memory[(y * 200 / height) * 320 + x * 320 / width];
                const auto& got = screen.At(box.left * 6 + x, box.top * 13 + y);
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(got[k], (video.dac[colour * 3 + k] * 100 + 31) / 63) << x << "," << y;
                }
            }
        }
    };
    // The first picture: the whole box, in strips until the terminal has
    // shown it answers at once (a link is taken as slow until then).
    const std::size_t strips = (box.rows + PictureRenderer::SixelStripRows - 1) / PictureRenderer::SixelStripRows;
    host.Present(pc.machine.Video());
    ASSERT_TRUE(shown(strips));
    expect_frame(pty.Output());
    std::vector<movarix_test::SixelImage> images = movarix_test::DecodeSixels(pty.Output());
    int covered = 0;
    for (const auto& image : images) covered += image.declared_height;
    EXPECT_EQ(covered, box.rows * 13) << "the whole box first";
    EXPECT_TRUE(images.front().defined[1]);
    EXPECT_EQ(images.front().registers[1], (std::array<int, 3>{71, 5, 27}));
    const std::size_t first_images = images.size();

    // A few rows change: the image that follows covers only their cells.
    for (int at = 100 * 320; at < 104 * 320; ++at) pixels[at] = 0;
    host.Present(pc.machine.Video());
    ASSERT_TRUE(shown(first_images + 1));
    expect_frame(pty.Output());
    images = movarix_test::DecodeSixels(pty.Output());
    EXPECT_EQ(images.size(), first_images + 1);
    EXPECT_LE(images.back().declared_height, 2 * 13);
    EXPECT_GT(images.back().row, box.top);

    // A text screen clears the picture; the next picture goes whole.
    SetVideoMode(ModeText80x25);
    ConsolePrint("Between pictures");
    host.Present(pc.machine.Video());
    ASSERT_TRUE(pty.WaitFor("Between pictures", 5000));
    const std::size_t text_at = pty.Output().size();
    SetVideoMode(ModeGraphics320x200);
    OutPort(0x3C8, 1);
    for (int level : {45, 3, 17}) OutPort(0x3C9, static_cast<std::uint8_t>(level));
    for (int at = 0; at < 64000; ++at) pixels[at] = static_cast<std::uint8_t>(at % 320 < 160 ? 1 : (at / 320) & 0xFF);
    host.Present(pc.machine.Video());
    ASSERT_TRUE(shown(first_images + 2));
    const std::string after = pty.Output().substr(text_at);
    EXPECT_NE(after.find("\x1b[2J"), std::string::npos);
    images = movarix_test::DecodeSixels(after);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].declared_height, box.rows * 13);
    expect_frame(after);
    host.Shutdown(pc.machine.port(), 0);
}

}  // namespace
