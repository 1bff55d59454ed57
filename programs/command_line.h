#pragma once
// The command line: movarix [OPTION]... [PATH]. Pure policy, apart from the
// program that acts on it, so that its table of cases can be tested alone:
// nothing here looks at the file system or the screen.

#include <string>

namespace programs {

// The version the program gives for itself; its title line carries the same.
inline constexpr char ProgramVersion[] = "0.95";

enum class CommandAction {
    Run,      // start the program (on PATH when one is given)
    Help,     // print the usage and end with status 0
    Version,  // print the version and end with status 0
    Refuse,   // print the sentence in error and end with ExitBadSetting
};

struct CommandLine {
    CommandAction action = CommandAction::Run;
    std::string path;   // PATH, or empty
    std::string video;  // --video=, in lower case, when video_given
    bool video_given = false;
    std::string drives;  // --drives=, when drives_given
    bool drives_given = false;
    std::string error;  // one sentence without the program's name, for Refuse
};

// Reads the arguments left to right; help and version win over what follows
// them, the first fault wins over everything after it.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The text of --help and of --version, each ending in a line end.
std::string UsageText();
std::string VersionText();

}  // namespace programs
