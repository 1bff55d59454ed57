/*
 * Drives the shell's program on a simulated PC with scripted keys and compares the text screens,
 * the trace and the program's globals with what a run should leave. Flicks of 150 bytes are
 * written to a scratch directory mapped as drive C. The fixture's cases read the screens its host
 * keeps at key waits. The drop cases build their own machine around DroppingHost, which also hands
 * the program a file or folder. A trace is read only after the machine writing it is gone, and
 * host screens are read while their host still lives.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "platform/self_check.h"
#include "player/flick_reader.h"
#include "player/player.h"
#include "selector/selector.h"
#include "shell/shell.h"
#include "shell_test_support.h"
#include "test_machine.h"
#include "textui/textui.h"

namespace {

using movarix_test::ExitCodeOf;
using shell_test::Screen;

// Low byte first: 0xAF11 gives 11h AFh. The braces build the string from two characters, so a zero
// byte counts as one.
std::string Le16(unsigned value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)}; }
std::string Le32(unsigned value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

// One frame that blacks the picture; magic AF11h makes it an FLI, AF12h an FLC.
std::string TinyFlick(unsigned magic = 0xAF11) {
    // The chunk is its header alone, 4 + 2 = 6 bytes, and its size field counts the header.
    const std::string chunk = Le32(6) + Le16(13);
    // The size field counts the 16 header bytes too: 16 + 6 = 22.
    const std::string frame =
        Le32(16 + static_cast<unsigned>(chunk.size())) + Le16(0xF1FA) + Le16(1) + std::string(8, '\0') + chunk;
    // The whole file is 128 + 22 = 150 bytes, for one frame of 320 by 200 at 8 bits.
    std::string header = Le32(128 + static_cast<unsigned>(frame.size())) + Le16(magic) + Le16(1) + Le16(320) +
                         Le16(200) + Le16(8) + Le16(0) + Le16(0);
    // The fields above take 18 bytes, so 110 zeros bring the header to its fixed 128 and the frame
    // starts where a reader looks for it.
    header += std::string(128 - header.size(), '\0');
    return header + frame;
}

// Stands outside the fixture because the drop test has none. Both texts must be there: the title
// in row 2, columns 22 to 58, and the drive list's label in row 23.
bool ProgramEntryTest_IsBrowser(const Screen& screen) {
    return screen.Text(22, 2, 37) == "Movarix Version 0.95 beta By Quorvane" && screen.Text(23, 20, 7) == "Drives:";
}

// ShellTest's constructor resets the program's state before each case. Start and StartOn only swap
// the machine, so the program's globals carry over from one machine to the next within a case.
class ProgramEntryTest : public shell_test::ShellTest {
protected:
    // Maps the tree as drive C. Call it before Keys and before looking at screens(), since script
    // and screens belong to the host it replaces. The trace stays the caller's to close, once
    // another Start has retired the machine that writes to it.
    void StartOn(const movarix_test::TempDir& tree, std::FILE* trace = nullptr) {
        platform::MachineSettings settings = movarix_test::TestSettingsWithDrive('C', tree.path());
        settings.trace = trace;
        Start(settings);
    }
    // Checks the help box at the foot of the 28 rows by two opposite corners, top left at (8, 23)
    // and bottom right at (71, 26), and by its two lines of text. Browser and dialog leave this
    // area alone, so it must hold under either.
    static void ExpectMainScreenBeneath(const Screen& screen) {
        EXPECT_EQ(screen.rows, 28);
        EXPECT_EQ(screen.Character(8, 23), 0xDA);
        EXPECT_EQ(screen.Attribute(8, 23), 0x7F);
        EXPECT_EQ(screen.Character(71, 26), 0xD9);
        EXPECT_EQ(screen.Attribute(71, 26), 0x78);
        EXPECT_EQ(screen.Text(10, 24, 60), "Use up and down to move,  enter to select and escape to exit");
        EXPECT_TRUE(screen.AttributeRun(10, 24, 60, 0x78));
        EXPECT_EQ(screen.Text(12, 25, 56), "Press drive letter to change drives and \\ to got to root");
        EXPECT_TRUE(screen.AttributeRun(12, 25, 56, 0x78));
        EXPECT_EQ(screen.cursor_start, 0xFF);
        EXPECT_EQ(screen.cursor_end, 0xFF);
    }
    static bool IsBrowser(const Screen& screen) { return ProgramEntryTest_IsBrowser(screen); }
    // The dialog of a file that is no FLI: its message starts at column 21.
    static bool IsNotFlickDialog(const Screen& screen) {
        // Both lines are centred on column 40: the first spans 24 to 56, the second 21 to 59.
        return screen.Text(24, 13, 33) == "FATAL FLI ERROR! (OOER, INDEEDY!)" &&
               screen.Text(21, 14, 39) == "Invalid FLI file. (Is is really a FLC?)";
    }
};

TEST_F(ProgramEntryTest, TheProgramFileOfTheTestsIsSealed) {
    EXPECT_EQ(platform::CheckOwnExecutable(), platform::SealState::Intact);
}

TEST_F(ProgramEntryTest, StartUpWarnsAboutAnOldProcessorAndGoesOn) {
    struct Case {
        platform::ProcessorModel model;
        bool warns;
    };
    // The 80186 and the 80286 stand on either side of the limit, so a limit off by one model fails
    // a case.
    const Case cases[] = {{platform::ProcessorModel::I8086, true},
                          {platform::ProcessorModel::I80186, true},
                          {platform::ProcessorModel::I80286, false},
                          {platform::ProcessorModel::I80486, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.model));
        platform::MachineSettings settings = movarix_test::TestSettings();
        settings.processor = c.model;
        Start(settings);
        // Away from the corner, so that a warning written at a fixed place instead of the cursor
        // is noticed.
        platform::ConsoleGotoXY(3, 2);
        // Any value but 0 will do: it shows that StartUp itself clears the result, which the state
        // reset would otherwise hide.
        shell::LastPlayResult = 7;
        shell::StartUp();
        const Screen screen = ScreenNow();
        const std::string message = "Sorry bud, a 80286 or higher is required for this beauteee!";
        if (c.warns) {
            // At the cursor, in the current attribute, with no line end.
            EXPECT_EQ(screen.Text(3, 2, static_cast<int>(message.size())), message);
            EXPECT_TRUE(screen.AttributeRun(3, 2, static_cast<int>(message.size()), 0x07));
            EXPECT_EQ(screen.cursor_row, 1);
            // The cursor counts from 0 and Text from 1: 59 characters from column 3 end in column
            // 61, and the cursor rests in the next cell, 61 counted from 0.
            EXPECT_EQ(screen.cursor_column, 2 + static_cast<int>(message.size()));
        } else {
            EXPECT_EQ(screen.Text(1, 2, 80), std::string(80, ' '));
        }
        EXPECT_EQ(selector::SelectedSize, 1);
        EXPECT_EQ(shell::LastPlayResult, 0);
        // The exit handler is registered: an exit now ends on the farewell.
        EXPECT_EQ(ExitCodeOf([] { platform::Exit(0); }), 0);
        EXPECT_EQ(ScreenNow().Text(1, 1, 35), "Exiting Program Due to User Request");
    }
}

// One captured screen means one browser; the trace without mode 13h means that DEMO.FLI, though
// there to be chosen, was not played.
TEST_F(ProgramEntryTest, EscapeOnTheFirstBrowserEndsAfterOneIterationWithoutPlaying) {
    movarix_test::TempDir tree;
    tree.Write("DEMO.FLI", TinyFlick());
    std::FILE* trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    StartOn(tree, trace);
    // The wait lets the program reach its key wait before the key comes, which is when the host
    // keeps a screen.
    Keys("wait=1 esc");
    shell::ProgramEntry();
    // An assertion, as the lines below index the list.
    ASSERT_EQ(screens().size(), 1u);
    EXPECT_TRUE(IsBrowser(screens()[0]));
    ExpectMainScreenBeneath(screens()[0]);
    EXPECT_EQ(selector::SelectedSize, -1);
    EXPECT_EQ(ExitCodeOf([] { platform::Exit(0); }), 0);
    EXPECT_EQ(ScreenNow().Text(1, 2, 34), "Bye bye, my friend. See you later!");
    // Retires the machine that writes the trace. It drops the kept screens as well, so it has to
    // follow the last screen check.
    Start(movarix_test::TestSettings());
    std::rewind(trace);
    char line[256];
    while (std::fgets(line, sizeof line, trace)) EXPECT_EQ(std::strstr(line, " mode 13"), nullptr) << line;
    std::fclose(trace);
}

TEST_F(ProgramEntryTest, AGoodPlaybackLeadsStraightBackToTheBrowser) {
    movarix_test::TempDir tree;
    tree.Write("DEMO.FLI", TinyFlick());
    StartOn(tree);
    Keys("wait=1 enter wait=1 space wait=1 esc");
    shell::ProgramEntry();
    // Three keys but two screens: the playback that space ends does not wait for a key, so it adds
    // none. An error dialog would add a third.
    ASSERT_EQ(screens().size(), 2u);
    EXPECT_TRUE(IsBrowser(screens()[0]));
    EXPECT_TRUE(IsBrowser(screens()[1]));
    ExpectMainScreenBeneath(screens()[1]);
    EXPECT_EQ(shell::LastPlayResult, 0);
}

// Whether the run's trace shows the player at work: it sets mode 13h for every file it opens.
bool TraceShowsAPlayback(std::FILE* trace) {
    // The trace was last written at its end, so reading starts with a rewind; the machine must be
    // done with it by then.
    std::rewind(trace);
    char line[256];
    while (std::fgets(line, sizeof line, trace)) {
        if (std::strstr(line, " mode 13") != nullptr) return true;
    }
    return false;
}

TEST_F(ProgramEntryTest, OnlyMinusOneMeansNothingWasChosen) {
    // Sizes that are no "nothing chosen" though one half or the sign says otherwise.
    struct Case {
        const char* what;
        off_t size;
    };
    // Seen as signed 32 bits, -1 is 0xFFFFFFFF. 0x80000000 is negative too, 0x0001FFFF shares its
    // low 16 bits and 0xFFFFFFFE, which is -2, its high 16. A test of the sign or of one half
    // alone would take one of them for "nothing chosen".
    const Case cases[] = {
        {"an empty file, size 0", 0},
        {"2 GiB, only the top bit set", off_t{0x80000000}},
        {"the low half all ones", off_t{0x0001FFFF}},
        {"the high half all ones, the largest size a file shows", off_t{0xFFFFFFFE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        movarix_test::TempDir tree;
        const std::string path = tree.Write("CHOSEN.FLI", "");
        // Extends the empty file without writing data, so that sizes near 4 GiB cost next to no
        // disk space. Where that fails the whole test is skipped, later cases included.
        if (truncate(path.c_str(), c.size) != 0) GTEST_SKIP() << "no sparse files here";
        std::FILE* trace = std::tmpfile();
        ASSERT_NE(trace, nullptr);
        // As at the start of a run: an empty file leaves the header record as an earlier playback left it.
        movarix_test::ResetProgramState();
        StartOn(tree, trace);
        // However the playback goes, a key ends it or its dialog, and Escape the browser after.
        Keys("wait=1 enter wait=1 space wait=1 space wait=1 esc");
        shell::ProgramEntry();
        Start(movarix_test::TestSettings());  // the traced machine is done with its file
        EXPECT_TRUE(TraceShowsAPlayback(trace));
        // Comes from the last Escape, which chose nothing, and not from the file played before.
        EXPECT_EQ(selector::SelectedSize, -1);
        std::fclose(trace);
    }
}

TEST_F(ProgramEntryTest, EachFailedPlaybackIsReportedOnceBeforeTheBrowserComesBack) {
    movarix_test::TempDir tree;
    tree.Write("FLC.FLI", TinyFlick(0xAF12));
    StartOn(tree);
    // Five keys, five screens: enter brings the dialog, space closes it, enter brings it again,
    // down closes it and Escape leaves. Any key closes the dialog, hence two different ones.
    Keys("wait=1 enter wait=1 space wait=1 enter wait=1 down wait=1 esc");
    shell::ProgramEntry();
    ASSERT_EQ(screens().size(), 5u);
    EXPECT_TRUE(IsBrowser(screens()[0]));
    // Dialogs are the odd screens, browsers the even ones.
    for (std::size_t i : {1u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsNotFlickDialog(screens()[i]));
        EXPECT_FALSE(IsBrowser(screens()[i]));
        ExpectMainScreenBeneath(screens()[i]);
    }
    EXPECT_TRUE(IsBrowser(screens()[2]));
    EXPECT_TRUE(IsBrowser(screens()[4]));
    // The failure has been cleared after its report, so it is not told again.
    EXPECT_EQ(shell::LastPlayResult, 0);
    // Two dialogs and three browsers have come and gone; one that left its screen on the stack
    // would make the depth greater.
    EXPECT_EQ(textui::ScreenDepth(), 1);
}

// Hands the PC a file or folder, as a window does with one dropped on it:
// at the program's first wait for a key, or once a picture plays.
class DroppingHost : public shell_test::CapturingHost {
public:
    enum class When { FirstKeyWait, Playing, WithABreak };
    DroppingHost(std::string path, When when) : path_(std::move(path)), when_(when) {}
    // Drops before the base class pumps the script, so the drop and not a scripted key ends the
    // picture.
    void PumpInput(platform::HostPort& port) override {
        if (!dropped_ && when_ == When::Playing && port.Video().Graphics()) Drop(port);
        CapturingHost::PumpInput(port);
    }
    platform::KeySupply KeyWanted(platform::HostPort& port, platform::KeyWant how) override {
        // Taken at each wait, where the base class keeps one screen per key; after the run it
        // shows the last wait, from before any drop made in that same call.
        if (how == platform::KeyWant::Wait) last_wait = Screen::Of(port.Video());
        if (!dropped_ && when_ != When::Playing && how == platform::KeyWant::Wait) {
            // The break is asked for first, so the run is already due to end when the file
            // arrives.
            if (when_ == When::WithABreak) port.RequestBreak();
            Drop(port);
        }
        return CapturingHost::KeyWanted(port, how);
    }
    Screen last_wait;  // the screen as the program last waited for a key
    std::vector<std::string> notices;
    void Notice(const std::string& text) override { notices.push_back(text); }

private:
    // One drop per host: the flag keeps both callers from dropping again. The path is the host's,
    // and the program has to find the drive that holds it.
    void Drop(platform::HostPort& port) {
        dropped_ = true;
        port.RequestOpen(path_);
    }
    std::string path_;
    When when_;
    bool dropped_ = false;
};

// Looks row by row, so a text that runs on into the next row is not found.
bool ScreenHolds(const Screen& screen, const std::string& text) {
    for (int row = 1; row <= screen.rows; ++row) {
        if (screen.Text(1, row, 80).find(text) != std::string::npos) return true;
    }
    return false;
}

// Lines longer than the buffer arrive in pieces, which are joined again here.
std::string TraceText(std::FILE* trace) {
    std::rewind(trace);
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, trace)) text += line;
    return text;
}

// A drop ends what the program is doing as a key would, then plays the file
// as the command line does (the browser next opens on its folder) or
// browses the folder; what no drive can name is refused, and the browser
// comes back as it was.
TEST(ProgramEntryDropTest, ADroppedFilePlaysAndADroppedFolderIsBrowsed) {
    struct Case {
        const char* name;
        const char* dropped;  // below the drive's root; "" for nothing there
        DroppingHost::When when;
        const char* keys;
        const char* traced;        // the open the trace shows, or ""
        int playbacks;             // of the dropped file: 0 or 1
        const char* last_browser;  // what the last browser shows of its folder
        const char* notice;        // told outside the screen, or ""
    };
    // The traced names are short DOS names: "Long name.fli" loses its space, keeps six letters and
    // becomes LONGNA~1.FLI. In the cases where one plays, down and enter start TOP.FLI, and the
    // drop ends it.
    const Case cases[] = {
        {"file in the browser", "SUB/Long name.fli", DroppingHost::When::FirstKeyWait, "wait=1 esc wait=1 esc",
         "open file C:\\SUB\\LONGNA~1.FLI", 1, "C:\\SUB", ""},
        {"file while one plays", "SUB/Long name.fli", DroppingHost::When::Playing,
         "wait=1 down wait=1 enter wait=1 esc wait=1 esc", "open file C:\\SUB\\LONGNA~1.FLI", 1, "C:\\SUB", ""},
        {"folder in the browser", "SUB", DroppingHost::When::FirstKeyWait, "wait=1 esc wait=1 esc",
         "open folder C:\\SUB", 0, "C:\\SUB", ""},
        {"folder while one plays", "SUB", DroppingHost::When::Playing, "wait=1 down wait=1 enter wait=1 esc",
         "open folder C:\\SUB", 0, "C:\\SUB", ""},
        {"file as the run is asked to end", "TOP.FLI", DroppingHost::When::WithABreak, "", "", 0, "C:\\", ""},
        {"nothing there", "GONE.FLI", DroppingHost::When::FirstKeyWait, "wait=1 esc", "", 0, "C:\\", "No such file"},
        {"a named pipe", "PIPE.FLI", DroppingHost::When::FirstKeyWait, "wait=1 esc", "", 0, "C:\\",
         "neither a file nor a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no fixture here, so each case resets the state itself.
        movarix_test::ResetProgramState();
        movarix_test::TempDir tree;
        tree.Write("TOP.FLI", TinyFlick());
        tree.Write("SUB/Long name.fli", TinyFlick());
        // Opening a pipe that has no writer blocks, so a program that opened it just to look would
        // hang. Compared as a string, since == on two char pointers compares addresses.
        if (std::string(c.dropped) == "PIPE.FLI") {
            ASSERT_EQ(mkfifo((tree.path() + "/PIPE.FLI").c_str(), 0600), 0);
        }
        std::FILE* trace = std::tmpfile();
        ASSERT_NE(trace, nullptr);
        platform::MachineSettings settings = movarix_test::TestSettingsWithDrive('C', tree.path());
        settings.trace = trace;
        // Declared outside the block below: it has to outlive the machine that uses it, and its
        // last screen and notices are read afterwards.
        DroppingHost host(tree.path() + "/" + c.dropped, c.when);
        host.SetExitWhenExhausted(false);
        {
            platform::Machine machine(host, settings);
            platform::ScopedMachine scope(machine);
            std::string error;
            ASSERT_TRUE(host.SetScript(c.keys, error)) << error;
            shell::ProgramEntry();
        }
        const std::string text = TraceText(trace);
        std::fclose(trace);
        if (c.traced[0] != '\0') {
            EXPECT_NE(text.find(c.traced), std::string::npos) << text;
        }
        // Only a dropped file is traced this way. TOP.FLI, chosen in the browser, plays in the
        // "folder while one plays" case and yet no "open file" may appear.
        const auto opened = text.find("open file");
        EXPECT_EQ(opened != std::string::npos, c.playbacks > 0);
        if (opened != std::string::npos) {
            // Searched from the open onwards, so that the mode 13h of a picture that played before
            // the drop does not count.
            EXPECT_NE(text.find(" mode 13", opened), std::string::npos) << "the dropped file did not play\n" << text;
        }
        EXPECT_TRUE(ProgramEntryTest_IsBrowser(host.last_wait));
        // The space ends the path: without it "C:\" would also be found in "C:\SUB".
        EXPECT_TRUE(ScreenHolds(host.last_wait, std::string(c.last_browser) + " ")) << c.last_browser << "\n" << text;
        if (c.notice[0] != '\0') {
            ASSERT_EQ(host.notices.size(), 1u);
            EXPECT_NE(host.notices[0].find(c.notice), std::string::npos) << host.notices[0];
        } else {
            EXPECT_TRUE(host.notices.empty());
        }
        EXPECT_EQ(textui::ScreenDepth(), 1);
    }
}

}  // namespace
