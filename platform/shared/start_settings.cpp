/*
 * Fills the start settings from the command line and the environment by way of one table. Each row
 * pairs a variable with the words it takes and a function that writes the value into the record.
 * Store matches a value against its row and builds the refusal, so a variable and a command line
 * option that share a row are checked alike. Variables set by the system bypass the table and are
 * copied without a check. The environment is reached through a lookup function, which a caller can
 * replace.
 */
#include "platform/shared/start_settings.h"

#include <strings.h>

#include <cstdlib>

#include "platform/shared/printable.h"

namespace platform {

namespace {

// The position of a word in its row is the index its function receives, so the words and the array
// inside the function must keep the same order. "terminal" is word 1 and picks kChoices[1].
const SettingVariable kVariables[] = {
    {"MOVARIX_VIDEO",
     {"sdl", "terminal", "headless"},
     nullptr,
     "a window when there is a display, else the terminal when one is attached",
     [](StartSettings& settings, std::size_t word, const std::string&) {
         constexpr VideoChoice kChoices[] = {VideoChoice::Sdl, VideoChoice::Terminal, VideoChoice::Headless};
         settings.video = kChoices[word];
         return true;
     }},
    {"MOVARIX_DRIVES",
     {},
     nullptr,
     "C: is the root of the file system, with the starting folder current",
     [](StartSettings& settings, std::size_t, const std::string& value) {
         settings.drive_map = value;
         return true;
     }},
    {"MOVARIX_TERMINAL_GRAPHICS",
     {"symbols", "sixel", "kitty", "auto"},
     nullptr,
     "auto: the terminal is asked what it can show",
     [](StartSettings& settings, std::size_t word, const std::string&) {
         constexpr TerminalPictures kKinds[] = {TerminalPictures::Symbols, TerminalPictures::Sixel,
                                                TerminalPictures::Kitty, TerminalPictures::Ask};
         settings.terminal_pictures = kKinds[word];
         return true;
     }},
    {"MOVARIX_SCALE",
     {"sharp", "integer"},
     nullptr,
     "sharp",
     [](StartSettings& settings, std::size_t word, const std::string&) {
         settings.scaling = word == 0 ? WindowScaling::Sharp : WindowScaling::Integer;
         return true;
     }},
    {"MOVARIX_CPU",
     {"8086", "186", "286", "386", "486"},
     nullptr,
     "486",
     [](StartSettings& settings, std::size_t word, const std::string&) {
         // Five words fill the row, leaving no null entry after them; WordCount stops at the
         // array's size instead.
         constexpr ProcessorModel kModels[] = {ProcessorModel::I8086, ProcessorModel::I80186, ProcessorModel::I80286,
                                               ProcessorModel::I80386, ProcessorModel::I80486};
         settings.processor = kModels[word];
         return true;
     }},
    {"MOVARIX_SIMD",
     {"avx512", "avx2", "portable"},
     nullptr,
     "the best the processor has",
     [](StartSettings& settings, std::size_t word, const std::string&) {
         constexpr SimdPath kPaths[] = {SimdPath::Avx512, SimdPath::Avx2, SimdPath::Portable};
         settings.simd = kPaths[word];
         return true;
     }},
    {"MOVARIX_KEYS",
     {},
     nullptr,
     "no keys",
     [](StartSettings& settings, std::size_t, const std::string& value) {
         settings.keys = value;
         return true;
     }},
    {"MOVARIX_SNAPSHOTS",
     {},
     nullptr,
     "no snapshots",
     [](StartSettings& settings, std::size_t, const std::string& value) {
         settings.snapshots = value;
         return true;
     }},
    {"MOVARIX_TRACE",
     {},
     nullptr,
     "no trace",
     [](StartSettings& settings, std::size_t, const std::string& value) {
         settings.trace = value;
         return true;
     }},
    {"MOVARIX_SDL_PAINT",
     {"texture", "pixels"},
     nullptr,
     "a texture where a graphics card scales it, else the window's own pixels",
     [](StartSettings& settings, std::size_t word, const std::string&) {
         settings.paint = word == 0 ? WindowPaint::Texture : WindowPaint::Pixels;
         return true;
     }},
    {"MOVARIX_SDL_LINGER_MS",
     {},
     "a whole number of milliseconds up to 600000",
     "0: the window closes at once",
     [](StartSettings& settings, std::size_t, const std::string& value) {
         long ms = 0;
         for (const char digit : value) {
             if (digit < '0' || digit > '9') return false;
             ms = ms * 10 + (digit - '0');
             // Tested after each digit, so ms is at most 600000 before the next multiplication and
             // cannot overflow, however long the value. "600001" is refused at its last digit.
             if (ms > LongestLingerMs) return false;
         }
         settings.linger_ms = static_cast<int>(ms);
         return true;
     }},
};

// Unused entries of a row are null, so the first null ends the words. A count of 0 marks a
// variable that takes free text.
std::size_t WordCount(const SettingVariable& variable) {
    std::size_t count = 0;
    while (count < variable.words.size() && variable.words[count] != nullptr) ++count;
    return count;
}

// The words of a variable as a refusal lists them: "a, b or c".
std::string WordsTaken(const SettingVariable& variable) {
    const std::size_t count = WordCount(variable);
    std::string words;
    for (std::size_t word = 0; word < count; ++word) {
        // With three words, the second is preceded by a comma and the third by "or".
        if (word > 0) words += word + 1 == count ? " or " : ", ";
        words += variable.words[word];
    }
    return words;
}

// Compares the text of the names and returns the row itself, not a copy, so that callers can tell
// rows apart by address.
const SettingVariable& Variable(const char* name) {
    for (const SettingVariable& variable : kVariables) {
        if (std::string_view(variable.name) == name) return variable;
    }
    std::abort();  // a name of this file's own
}

// Puts a value into the record; false, with the sentence in error, when the
// variable does not take it. said_as names it in that sentence.
bool Store(const SettingVariable& variable, const std::string& value, const std::string& said_as,
           StartSettings& settings, std::string& error) {
    const std::size_t count = WordCount(variable);
    if (count == 0) {
        // Without words the function judges the value itself, and the index 0 means nothing to it.
        // One that can return false needs a text in takes, which the refusal is built from.
        if (variable.store(settings, 0, value)) return true;
        error = said_as + " must be " + variable.takes + ", not \"" + Printable(value) + "\"";
        return false;
    }
    for (std::size_t word = 0; word < count; ++word) {
        if (strcasecmp(value.c_str(), variable.words[word]) == 0) {
            // No sentence is written on this path, so a function for a variable of words has to
            // return true.
            return variable.store(settings, word, value);
        }
    }
    error = said_as + " must be " + WordsTaken(variable) + ", not \"" + Printable(value) + "\"";
    return false;
}

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::span<const SettingVariable> SettingVariables() { return kVariables; }

const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

bool ReadStartSettings(StartSettings& settings, std::string& error, const CommandLineSettings& given,
                       const EnvironmentLookup& lookup) {
    // Since --video replaces MOVARIX_VIDEO, the variable is skipped below and even a bad value in
    // it is not refused. An empty --video is refused, whereas an empty variable counts as unset.
    if (given.video && !Store(Variable("MOVARIX_VIDEO"), *given.video, "--video", settings, error)) return false;
    for (const SettingVariable& variable : kVariables) {
        if (given.video && &variable == &Variable("MOVARIX_VIDEO")) continue;
        if (given.drives && &variable == &Variable("MOVARIX_DRIVES")) continue;
        const char* value = lookup(variable.name);
        // The first refusal ends the reading; rows stored before it stay in the record.
        if (IsSet(value) && !Store(variable, value, variable.name, settings, error)) return false;
    }
    // Taken as given, even when empty: an empty --drives still overrides MOVARIX_DRIVES.
    if (given.drives) settings.drive_map = *given.drives;

    // Both pointers are held until after the second lookup, so a lookup must not reuse one buffer
    // for its results.
    const char* term = lookup("TERM");
    const char* colour_term = lookup("COLORTERM");
    settings.term = term != nullptr ? term : "";
    settings.colour_term = colour_term != nullptr ? colour_term : "";
    // These three fields keep what the record already held when their variable is unset or empty.
    if (const char* own = lookup("TERMINFO"); IsSet(own)) settings.terminfo = own;
    if (const char* home = lookup("HOME"); IsSet(home)) settings.home_terminfo = std::string(home) + "/.terminfo";
    if (const char* dirs = lookup("TERMINFO_DIRS"); IsSet(dirs)) settings.terminfo_dirs = dirs;
    settings.x_display = IsSet(lookup("DISPLAY"));
    settings.wayland_display = IsSet(lookup("WAYLAND_DISPLAY"));
    settings.video_driver_chosen = IsSet(lookup("SDL_VIDEODRIVER"));
    // The folder the window keeps its place in, as the XDG base directories say.
    if (const char* state = lookup("XDG_STATE_HOME"); IsSet(state) && state[0] == '/') {
        // A relative XDG_STATE_HOME is passed over and HOME is tried next: with HOME=/home/user
        // the folder becomes /home/user/.local/state/movarix.
        settings.window_state_folder = std::string(state) + "/movarix";
    } else if (const char* home = lookup("HOME"); IsSet(home) && home[0] == '/') {
        settings.window_state_folder = std::string(home) + "/.local/state/movarix";
    }
    return true;
}

bool UseSimdPathOfEnvironment(std::string& error, const EnvironmentLookup& lookup) {
    // A scratch record, there only to take the parsed value from Store.
    StartSettings settings;
    const SettingVariable& simd = Variable("MOVARIX_SIMD");
    const char* value = lookup(simd.name);
    if (IsSet(value) && !Store(simd, value, simd.name, settings, error)) return false;
    // Unset or empty leaves the path in use untouched.
    if (settings.simd) UseSimdPath(*settings.simd);
    return true;
}

}  // namespace platform
