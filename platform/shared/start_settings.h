#pragma once
// What a run is asked for by its command line and its environment, read once
// as the program starts into one record: the machine's settings and the host
// are made from it, and nothing else looks at the environment.
//
// Each variable of the program's own is a row of one table, with the words
// it takes (in any case) and what it means unset; an empty value is unset.
// A value it does not take ends the program before anything is shown, with
// one sentence that names the variable and what it takes. --help and the
// manual page are checked against the table. The variables the system sets
// (TERM, COLORTERM, DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER) are read into
// the same record and taken as they come.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/machine/processor_model.h"
#include "platform/simd.h"

namespace platform {

// Where the screen is shown: chosen, or by what there is (a display, a terminal).
enum class VideoChoice { Any, Sdl, Terminal, Headless };
// How the terminal shows a picture: chosen, or asked of the terminal.
enum class TerminalPictures { Ask, Symbols, Sixel, Kitty };
// How the window scales the picture (window_layout.h).
enum class WindowScaling { Sharp, Integer };
// How the window paints: as its host finds best, or as chosen, for measuring.
enum class WindowPaint { Best, Texture, Pixels };

struct StartSettings {
    VideoChoice video = VideoChoice::Any;
    std::string drive_map;  // "A=/media/floppy;D=/mnt/cd", or empty
    ProcessorModel processor = ProcessorModel::I80486;
    std::optional<SimdPath> simd;  // empty: the best the processor has
    std::string keys;              // the headless host's key script
    std::string snapshots;         // the headless host's snapshot folder, or empty
    std::string trace;             // the trace file, or empty for none
    TerminalPictures terminal_pictures = TerminalPictures::Ask;
    WindowScaling scaling = WindowScaling::Sharp;
    WindowPaint paint = WindowPaint::Best;
    int linger_ms = 0;  // how long the window shows its last screen

    // What the system says.
    std::string term;         // TERM
    std::string colour_term;  // COLORTERM
    // Where the terminal's terminfo entry is looked for before the system's
    // folders, as ncurses looks: TERMINFO, HOME/.terminfo, TERMINFO_DIRS.
    std::string terminfo;
    std::string home_terminfo;
    std::string terminfo_dirs;
    bool x_display = false;            // DISPLAY is set
    bool wayland_display = false;      // WAYLAND_DISPLAY is set
    bool video_driver_chosen = false;  // SDL_VIDEODRIVER is set: SDL picks the display itself
    // Where the window keeps its size and place between runs: XDG_STATE_HOME
    // (or HOME/.local/state) and movarix; empty when neither is a full path.
    std::string window_state_folder;
};

// The longest MOVARIX_SDL_LINGER_MS takes.
constexpr int LongestLingerMs = 600'000;

// One variable of the program's own.
struct SettingVariable {
    static constexpr std::size_t MostWords = 5;
    const char* name;
    // The words it takes, in any case, in the order a refusal lists them;
    // none for a value of the user's own (a folder, a script, a number).
    std::array<const char*, MostWords> words;
    // What it takes, for a refusal, when it takes no words: "a number ...".
    const char* takes;
    // What an unset (or empty) variable means.
    const char* unset;
    // Puts the value into the record: word is the index of the word it is,
    // for a variable of words. False for a value it does not take.
    bool (*store)(StartSettings& settings, std::size_t word, const std::string& value);
};

// Every variable the program reads of its own, in the order --help gives them.
std::span<const SettingVariable> SettingVariables();

// What the command line says that a variable says too, and wins over it.
struct CommandLineSettings {
    std::optional<std::string> video;   // --video
    std::optional<std::string> drives;  // --drives
};

// The environment: a variable's value, or null when it is unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;
const char* ProcessEnvironment(const char* name);

// Reads every variable, then the command line over them. False, with one
// sentence in error, at the first value that is not one its variable takes.
bool ReadStartSettings(StartSettings& settings, std::string& error, const CommandLineSettings& given = {},
                       const EnvironmentLookup& lookup = ProcessEnvironment);

// MOVARIX_SIMD alone, for the tools that read nothing else: makes the path it
// asks for the one in use. False, with one sentence in error, when it names none.
bool UseSimdPathOfEnvironment(std::string& error, const EnvironmentLookup& lookup = ProcessEnvironment);

}  // namespace platform
