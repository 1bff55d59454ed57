/*
 * Turns the program's arguments into a CommandLine and supplies the help and version texts. One
 * pass from left to right gathers the PATH and the option values; a help or version option, or the
 * first refusal, ends it at once, so nothing behind that point is looked at. The value of --video
 * is tested only after the pass, while that of --drives is handed on as typed. Nothing is printed
 * or opened here: the outcome is the returned action, with a sentence in error for a refusal.
 */
#include "programs/command_line.h"

#include <cctype>
#include <cstring>

namespace programs {

namespace {

// Where the screen can be shown, as MOVARIX_VIDEO names it; any case.
const char* const kVideoNames[] = {"sdl", "terminal", "headless"};

// Works on its own copy, so the caller's text stays as typed. The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which a plain char above 127 can have.
std::string LowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A text shorter than the prefix is no match: the comparison stops at its terminating zero.
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Starts from a fresh CommandLine, so a PATH or option values gathered before the error are
// dropped.
CommandLine Refusal(std::string sentence) {
    CommandLine line;
    line.action = CommandAction::Refuse;
    line.error = std::move(sentence);
    return line;
}

// An option that takes a value, as --name=VALUE or as --name VALUE.
struct ValueOption {
    const char* name;
    void (*store)(CommandLine& line, const std::string& value);
};

// One row an option; the parser finds options by this table alone, but UsageText has to be
// extended by hand. The lambdas capture nothing, which lets them convert to plain function
// pointers.
const ValueOption kValueOptions[] = {
    {"--video",
     [](CommandLine& line, const std::string& value) {
         line.video = value;
         // Tells an empty value from an absent option: "--video=" is still tested, and refused.
         line.video_given = true;
     }},
    {"--drives",
     [](CommandLine& line, const std::string& value) {
         line.drives = value;
         line.drives_given = true;
     }},
};

}  // namespace

// PATH and options may come in any order, and an option given twice keeps its last value. With no
// arguments the line is returned as constructed.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-" counts as a PATH, and so does an empty argument, which is then refused below.
        const bool is_option = !options_ended && argument[0] == '-' && argument[1] != '\0';
        if (!is_option) {
            // An empty PATH is never stored, so a non-empty line.path means that one has been
            // seen.
            if (!line.path.empty()) {
                return Refusal("only one PATH can be given, but there are \"" + line.path + "\" and \"" + argument +
                               "\"");
            }
            if (argument[0] == '\0') return Refusal("the PATH given is empty");
            line.path = argument;
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            // Only the first "--" gets here; a second one is taken as the PATH.
            options_ended = true;
            continue;
        }
        if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            line.action = CommandAction::Help;
            return line;
        }
        if (std::strcmp(argument, "-V") == 0 || std::strcmp(argument, "--version") == 0) {
            line.action = CommandAction::Version;
            return line;
        }
        const ValueOption* matched = nullptr;
        std::string value;
        for (const ValueOption& option : kValueOptions) {
            const std::size_t length = std::strlen(option.name);
            if (std::strcmp(argument, option.name) == 0) {
                if (i + 1 >= argc) return Refusal(std::string(option.name) + " wants a value");
                matched = &option;
                // The next argument is the value whatever it looks like: "--video --help" yields
                // the value "--help". Moving i on keeps the loop from reading it again as an
                // argument.
                value = argv[++i];
            } else if (StartsWith(argument, option.name) && argument[length] == '=') {
                matched = &option;
                // For "--video=sdl" length is 7, argument[7] is '=' and the value starts at 8.
                // "--videos" has an 's' there and does not match.
                value = argument + length + 1;
            }
            if (matched != nullptr) break;
        }
        if (matched == nullptr) {
            return Refusal(std::string("there is no option \"") + argument + "\" (movarix --help lists them)");
        }
        matched->store(line, value);
    }
    if (line.video_given) {
        const std::string wanted = LowerAscii(line.video);
        bool known = false;
        for (const char* name : kVideoNames) known = known || wanted == name;
        // Quotes the value as typed; only an accepted one is replaced by its lower-case form, so
        // "SDL" becomes "sdl".
        if (!known) return Refusal("--video must be sdl, terminal or headless, not \"" + line.video + "\"");
        line.video = wanted;
    }
    return line;
}

// A raw string, so the backslash among the keys stands for itself and line breaks are kept. The
// text starts right behind the parenthesis to avoid an empty first line.
std::string UsageText() {
    return R"(Usage: movarix [OPTION]... [PATH]
Browse and play FLI animations (320x200, 256 colours) in a DOS-era viewer.

With no PATH the browser opens on the folder the program is started in.
PATH a folder: the browser opens on that folder.
PATH a file:   that animation plays at once; afterwards the browser shows its
               folder with the cursor on it.

Options:
  -h, --help              print this help and end
  -V, --version           print the version and end
      --video=WHERE       sdl, terminal or headless (as MOVARIX_VIDEO)
      --drives=MAP        drive letters mapped to folders (as MOVARIX_DRIVES)
      --                  what follows is PATH, even when it begins with -

Keys of the browser:
  Up, Down                move by one entry
  Page Up, Page Down      move by eight entries
  Home, End               first and last row of the window
  Enter                   open a folder, play a file
  A to Z                  change to that drive
  .                       up one folder
  \                       to the root of the drive
  Escape                  end the program
  Ctrl-C                  in the terminal: end the program at once (130)
Keys of playback:
  any key                 stop and go back to the browser on the same entry
  Alt+Enter, F11          fullscreen on and off (in the window)
Keys of the PC around the program (never passed on to it):
  Pause, Ctrl+Num Lock    pause the machine (Ctrl+S in a terminal); pressed
                          again while paused, run to the next picture; any
                          other key goes on
  Print Screen, Ctrl+F12  save the screen as a PNG (Ctrl+P in a terminal)
  Shift+Print Screen, Ctrl+Shift+F12
                          start or stop recording the screen as an animated
                          PNG, timed as shown (Ctrl+R in a terminal). Both
                          go to the pictures folder (xdg-user-dir PICTURES),
                          else the current one; the web page downloads
                          them.

Environment (each word in any case; another value ends the program, status 2):
  MOVARIX_VIDEO           sdl, terminal or headless; by default a window when
                          there is a display, else the terminal
  MOVARIX_DRIVES          "A=/media/floppy;D=/mnt/cd"; C: is the root of the
                          file system unless C=FOLDER is given
  MOVARIX_TERMINAL_GRAPHICS
                          symbols, sixel or kitty: how the terminal shows
                          animations; auto, the default, asks the terminal
  MOVARIX_SCALE           sharp (the default) or integer: how the window
                          scales the picture
  MOVARIX_CPU             8086, 186, 286, 386 or 486: the processor to find
  MOVARIX_SIMD            avx512, avx2 or portable: the vector instructions
                          used at most; by default the best there are
  MOVARIX_KEYS, MOVARIX_SNAPSHOTS, MOVARIX_TRACE
                          key script and snapshot folder of the headless
                          host, and a trace file (see the manual page)
  MOVARIX_SDL_PAINT, MOVARIX_SDL_LINGER_MS
                          texture or pixels, and milliseconds up to 600000:
                          how the window paints, and how long it shows its
                          last screen (for measuring and tests)

Exit status:
  0    a normal end (Escape, or the window closed)
  1    the program file fails its self-check, or a fatal screen error
  2    a bad option, PATH or environment value, or nowhere to show the screen
  3    the headless host's key script ran dry
  128+N  signal N ended the run, as 129 SIGHUP, 130 SIGINT, 138 SIGUSR1,
         140 SIGUSR2, 141 SIGPIPE, 142 SIGALRM, 143 SIGTERM; SIGQUIT still
         ends it with a core dump, once the terminal is given back; 130 too
         for Ctrl-C typed in the terminal, 129 when the terminal is lost

See movarix(1) for more.
)";
}

std::string VersionText() {
    return std::string("movarix ") + ProgramVersion +
           "\nA full-screen viewer for FLI animations, a DOS-era program on an emulated PC.\n";
}

}  // namespace programs
