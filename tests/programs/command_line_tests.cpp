/*
 * Tests how the command line is turned into an action with its values, and holds the texts of
 * --help and the manual page against what the program takes. Parse runs the program's parser on a
 * list of arguments, and a table of cases states the outcome expected of each. The settings' table
 * is the common source for the documentation tests: UsageEntry and ManualEntry cut out the text
 * about one variable, and HoldsWord looks in it for that variable's words. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "platform/shared/ending_signals.h"
#include "platform/shared/start_settings.h"
#include "programs/command_line.h"
#include "programs/exit_status.h"
#include "test_files.h"

namespace {

using programs::CommandAction;

// The program's name goes in front because a command line's first entry is the program itself. The
// vector is taken by value, so the insertion leaves the caller's list as it was. No null pointer
// follows the last argument here, unlike in main's argv, so the parser has to go by the count.
programs::CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "movarix");
    return programs::ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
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
    // In the rows for Refuse only the action and the part of the sentence are compared; their
    // path, video and drives are fillers.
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
        // The quotes make an empty argument visible in a failure: --drives with an empty value and
        // x shows as movarix '--drives' '' 'x'.
        for (const char* argument : c.arguments) shown += std::string(" '") + argument + "'";
        SCOPED_TRACE("movarix" + shown);
        const programs::CommandLine line = Parse(c.arguments);
        ASSERT_EQ(line.action, c.action) << line.error;
        if (c.action == CommandAction::Refuse) {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
            continue;
        }
        EXPECT_EQ(line.path, c.path);
        EXPECT_EQ(line.video_given, c.video != nullptr);
        if (c.video != nullptr) {
            EXPECT_EQ(line.video, c.video);
        }
        // The flag tells an empty value from an absent option: --drives followed by "" must count
        // as given with an empty string, while a null here means it was not on the line.
        EXPECT_EQ(line.drives_given, c.drives != nullptr);
        if (c.drives != nullptr) {
            EXPECT_EQ(line.drives, c.drives);
        }
    }
}

// What --help promises is what the program does: every option and every
// exit status it can end with is in it.
TEST(CommandLineTest, TheUsageNamesEveryOptionAndStatus) {
    const std::string usage = programs::UsageText();
    for (const char* promised : {"-h, --help", "-V, --version", "--video=", "--drives=", "MOVARIX_VIDEO",
                                 "MOVARIX_DRIVES", "MOVARIX_TERMINAL_GRAPHICS", "MOVARIX_CPU", "Escape", "Ctrl-C"}) {
        EXPECT_NE(usage.find(promised), std::string::npos) << promised;
    }
    for (int status :
         {programs::ExitNormal, programs::ExitProgramFault, programs::ExitBadSetting, programs::ExitKeyScriptDry}) {
        // The line break and the spaces on both sides tie the number to the list of statuses, so a
        // digit inside a sentence or a longer number does not count.
        EXPECT_NE(usage.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
    }
    const std::vector<int> ending = platform::BreakSignals();
    for (int signal_number : {SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM}) {
        EXPECT_NE(usage.find(std::to_string(programs::ExitStatusAfterSignal(signal_number)) + " SIG"),
                  std::string::npos)
            << signal_number;
        // The signal must also be among those the platform ends on, so that --help does not list a
        // status for one it leaves alone.
        EXPECT_NE(std::find(ending.begin(), ending.end(), signal_number), ending.end()) << signal_number;
    }
    // 13 is the length of the expected text with its line end, so a version of another length
    // needs both changed.
    EXPECT_EQ(programs::VersionText().substr(0, 13), "movarix 0.95\n");
}

// Whether text holds word standing alone, not as a part of a longer one
// ("286" in "80286" is not it).
bool HoldsWord(const std::string& text, const std::string& word) {
    const auto inside = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // The search resumes one character behind a refused hit. For "286" in "80286 286" the hit at 2
    // fails because a 0 stands before it, and the one at 6 is accepted.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !inside(text[at - 1]);
        const bool ends = at + word.size() == text.size() || !inside(text[at + word.size()]);
        if (starts && ends) return true;
    }
    return false;
}

// The entry of --help that names a variable: its line in the list and the
// lines below it that go on with it.
std::string UsageEntry(const std::string& usage, const std::string& name) {
    std::string entry;
    bool in_entry = false;
    for (const std::string& line : movarix_test::SplitLines(usage)) {
        const bool starts_entry = line.rfind("  MOVARIX_", 0) == 0;
        // Decided afresh at each line that starts an entry, which also ends the entry before it.
        // An underscore counts as part of a word, so a name that only begins a longer variable's
        // name does not match.
        if (starts_entry) in_entry = HoldsWord(line, name);
        // Lines indented by four spaces or more carry the entry on; anything less, an empty line
        // included, closes it.
        if (!starts_entry && line.rfind("    ", 0) != 0) in_entry = false;
        if (in_entry) entry += line + "\n";
    }
    return entry;
}

// The entry of the manual page's ENVIRONMENT that names a variable.
std::string ManualEntry(const std::string& manual, const std::string& name) {
    // The line end behind the name keeps a longer name with the same beginning from matching.
    const std::size_t at = manual.find(".TP\n.B " + name + "\n");
    if (at == std::string::npos) return "";
    // Skips the four characters of ".TP" and its line end, so the search for the next ".TP" cannot
    // find this entry's own.
    const std::size_t body = at + 4;
    // A search that finds nothing gives npos, the largest value, so min picks the mark that
    // exists. With neither, substr stops at the end of the text.
    const std::size_t end = std::min(manual.find("\n.TP", body), manual.find("\n.SH", body));
    return manual.substr(body, end - body);
}

// What the program takes is what --help and the manual page say: each
// variable of the settings' table is there, with every word it takes.
TEST(CommandLineTest, TheUsageAndTheManualNameEveryVariableAndEveryWordItTakes) {
    const std::string usage = programs::UsageText();
    const std::string manual = movarix_test::Slurp(MOVARIX_MANUAL);
    ASSERT_FALSE(manual.empty()) << MOVARIX_MANUAL;
    for (const platform::SettingVariable& variable : platform::SettingVariables()) {
        SCOPED_TRACE(variable.name);
        const std::string in_usage = UsageEntry(usage, variable.name);
        const std::string in_manual = ManualEntry(manual, variable.name);
        EXPECT_FALSE(in_usage.empty()) << "--help names it";
        EXPECT_FALSE(in_manual.empty()) << "the manual page names it";
        for (const char* word : variable.words) {
            // A null ends the words before the array does; a variable without words only has to be
            // named.
            if (word == nullptr) break;
            EXPECT_TRUE(HoldsWord(in_usage, word)) << word << " in --help:\n" << in_usage;
            EXPECT_TRUE(HoldsWord(in_manual, word)) << word << " in the manual page:\n" << in_manual;
        }
    }
}

// --video takes what MOVARIX_VIDEO takes.
TEST(CommandLineTest, TheVideoOptionTakesTheWordsOfItsVariable) {
    for (const platform::SettingVariable& variable : platform::SettingVariables()) {
        if (std::string(variable.name) != "MOVARIX_VIDEO") continue;
        for (const char* word : variable.words) {
            if (word == nullptr) break;
            std::string shouted = word;
            for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The word goes in as capitals and must come back in the table's spelling: SDL gives
            // sdl.
            const programs::CommandLine line = Parse({"--video", shouted.c_str()});
            EXPECT_EQ(line.action, CommandAction::Run) << shouted << ": " << line.error;
            EXPECT_EQ(line.video, word);
        }
        // Leaves once the variable is found, since the line behind the loop fails the test.
        return;
    }
    FAIL() << "no MOVARIX_VIDEO in the table";
}

}  // namespace
