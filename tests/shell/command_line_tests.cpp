/*
 * Checks the parsing of the command line and the text that --help and --version print. A table of
 * argument lists goes through Parse one row at a time, and each row names the expected action
 * together with the path, the video and drive settings or a part of the refusal. A second test
 * searches the usage text for the options, variables, keys and exit statuses it must mention, and
 * compares its signals with those the platform layer reports.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "platform/ending_signals.h"
#include "shell/exit_status.h"

namespace {

using shell::CommandAction;

// Puts the program name in front, as argv[0], so the rows list only what a user types after it.
// The vector is taken by value, so the insertion leaves the caller's row unchanged.
shell::CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "movarix");
    return shell::ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineTest, EveryCommandLineHasOneOutcome) {
    struct Case {
        std::vector<const char*> arguments;
        CommandAction action;
        const char* path;
        const char* video;   // null: not given
        const char* drives;  // null: not given
        const char* error;   // a part of the sentence, for Refuse
    };
    // In a Refuse row only the last column counts; the empty path and the nulls there are fillers.
    // In the video and drives columns null and "" differ: null expects the option to be absent, ""
    // expects it given with an empty value, as in the row with --drives "" x.
    const Case cases[] = {
        {{}, CommandAction::Run, "", nullptr, nullptr, ""},
        {{"demo.fli"}, CommandAction::Run, "demo.fli", nullptr, nullptr, ""},
        {{"-h"}, CommandAction::Help, "", nullptr, nullptr, ""},
        {{"--help"}, CommandAction::Help, "", nullptr, nullptr, ""},
        {{"-V"}, CommandAction::Version, "", nullptr, nullptr, ""},
        {{"--version"}, CommandAction::Version, "", nullptr, nullptr, ""},
        // Help and version win over what follows them, not over a fault before them.
        {{"--help", "--bogus"}, CommandAction::Help, "", nullptr, nullptr, ""},
        {{"--bogus", "--help"}, CommandAction::Refuse, "", nullptr, nullptr, "no option \"--bogus\""},
        {{"-x"}, CommandAction::Refuse, "", nullptr, nullptr, "no option \"-x\""},
        {{"-hV"}, CommandAction::Refuse, "", nullptr, nullptr, "no option \"-hV\""},
        {{"--video=terminal", "dir"}, CommandAction::Run, "dir", "terminal", nullptr, ""},
        {{"--video", "SDL"}, CommandAction::Run, "", "sdl", nullptr, ""},
        {{"--video=Headless"}, CommandAction::Run, "", "headless", nullptr, ""},
        {{"--video=vga"}, CommandAction::Refuse, "", nullptr, nullptr, "not \"vga\""},
        {{"--video="}, CommandAction::Refuse, "", nullptr, nullptr, "not \"\""},
        {{"--video"}, CommandAction::Refuse, "", nullptr, nullptr, "--video wants a value"},
        {{"--drives=A=/media/floppy;D=/mnt/cd"}, CommandAction::Run, "", nullptr, "A=/media/floppy;D=/mnt/cd", ""},
        {{"--drives", "", "x"}, CommandAction::Run, "x", nullptr, "", ""},
        {{"--videos=sdl"}, CommandAction::Refuse, "", nullptr, nullptr, "no option \"--videos=sdl\""},
        {{"a.fli", "b.fli"}, CommandAction::Refuse, "", nullptr, nullptr, "only one PATH"},
        {{""}, CommandAction::Refuse, "", nullptr, nullptr, "empty"},
        // After "--" everything is PATH, and a lone "-" is a name as well.
        {{"--", "--help"}, CommandAction::Run, "--help", nullptr, nullptr, ""},
        {{"-"}, CommandAction::Run, "-", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments) shown += std::string(" '") + argument + "'";
        SCOPED_TRACE("movarix" + shown);
        const shell::CommandLine line = Parse(c.arguments);
        // The action is asserted, not just expected, because the later checks make sense only when
        // it matches. A mismatch ends the whole test, so the rows after it do not run.
        ASSERT_EQ(line.action, c.action) << line.error;
        if (c.action == CommandAction::Refuse) {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
            continue;
        }
        EXPECT_EQ(line.path, c.path);
        // Whether an option was given is checked apart from its value, since an empty drive map
        // that was given must not look like none at all.
        EXPECT_EQ(line.video_given, c.video != nullptr);
        if (c.video != nullptr) {
            EXPECT_EQ(line.video, c.video);
        }
        EXPECT_EQ(line.drives_given, c.drives != nullptr);
        if (c.drives != nullptr) {
            EXPECT_EQ(line.drives, c.drives);
        }
    }
}

// What --help promises is what the program does: every option and every
// exit status it can end with is in it.
TEST(CommandLineTest, TheUsageNamesEveryOptionAndStatus) {
    const std::string usage = shell::UsageText();
    for (const char* promised : {"-h, --help", "-V, --version", "--video=", "--drives=", "MOVARIX_VIDEO",
                                 "MOVARIX_DRIVES", "MOVARIX_TERMINAL_GRAPHICS", "MOVARIX_CPU", "Escape", "Ctrl-C"}) {
        EXPECT_NE(usage.find(promised), std::string::npos) << promised;
    }
    for (int status : {shell::ExitNormal, shell::ExitProgramFault, shell::ExitBadSetting, shell::ExitKeyScriptDry}) {
        // The line break and the spaces on both sides tie the number to the start of its own
        // entry. A status of 1 is searched as "\n  1  ", so the 1 inside a longer number does not
        // count.
        EXPECT_NE(usage.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
    }
    const std::vector<int> ending = platform::BreakSignals();
    for (int signal_number : {SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM}) {
        // Signal statuses need only be followed by " SIG", so they may stand anywhere in a line.
        EXPECT_NE(usage.find(std::to_string(shell::ExitStatusAfterSignal(signal_number)) + " SIG"), std::string::npos)
            << signal_number;
        // A signal the usage promises a status for must also be in the platform's list of ending
        // signals, so the two cannot drift apart unnoticed.
        EXPECT_NE(std::find(ending.begin(), ending.end(), signal_number), ending.end()) << signal_number;
    }
    // The 13 characters are "movarix 0.95" and its line break. Whatever the version text says
    // after its first line is left open.
    EXPECT_EQ(shell::VersionText().substr(0, 13), "movarix 0.95\n");
}

}  // namespace
