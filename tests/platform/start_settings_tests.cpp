// The settings of a run: every variable of the program's own takes the words
// its row of the table names, in any case, and nothing else; the command
// line wins over the environment; the system's variables come as they are.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/shared/start_settings.h"

namespace {

using platform::StartSettings;

using Environment = std::map<std::string, std::string>;

// The lookup holds a reference to the map, and the pointers it gives out point into the map's
// strings. The map must therefore outlive each use: a temporary passed in a call lasts until that
// full expression ends, which is enough for a reader that is done with the lookup when it returns.
platform::EnvironmentLookup LookIn(const Environment& environment) {
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        // A variable that is not set gives null, one set to nothing gives an empty string. Keeping
        // the two apart here lets the rows test how the reader treats each.
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

TEST(StartSettingsTest, EachVariableTakesItsWordsInAnyCaseAndRefusesTheRest) {
    // A row sets either holds or refusal. The loop goes by refusal, and a row with neither would
    // call an empty std::function, which throws.
    struct Case {
        Environment environment;
        std::function<bool(const StartSettings&)> holds;  // for a run that starts
        const char* refusal;                              // the sentence, or null
    };
    // The first row pins down what a run gets when nothing is set. The later rows name one or a
    // few variables and check what differs from that, or the exact sentence of the refusal.
    const Case cases[] = {
        {{},
         [](const StartSettings& s) {
             // An unset simd is a state of its own, apart from each named path, so it is tested as
             // empty and not against a default path.
             return s.video == platform::VideoChoice::Any && s.processor == platform::ProcessorModel::I80486 &&
                    !s.simd && s.terminal_pictures == platform::TerminalPictures::Ask &&
                    s.scaling == platform::WindowScaling::Sharp && s.paint == platform::WindowPaint::Best &&
                    s.linger_ms == 0 && s.trace.empty() && s.snapshots.empty();
         },
         nullptr},
        // An empty value is no value.
        {{{"MOVARIX_SIMD", ""}, {"MOVARIX_CPU", ""}, {"MOVARIX_VIDEO", ""}},
         [](const StartSettings& s) { return !s.simd && s.processor == platform::ProcessorModel::I80486; },
         nullptr},
        {{{"MOVARIX_SIMD", "AVX2"}},
         [](const StartSettings& s) { return s.simd == platform::SimdPath::Avx2; },
         nullptr},
        {{{"MOVARIX_SIMD", "portable"}},
         [](const StartSettings& s) { return s.simd == platform::SimdPath::Portable; },
         nullptr},
        {{{"MOVARIX_SIMD", "foo"}}, nullptr, "MOVARIX_SIMD must be avx512, avx2 or portable, not \"foo\""},
        {{{"MOVARIX_SIMD", "avx"}}, nullptr, "MOVARIX_SIMD must be avx512, avx2 or portable, not \"avx\""},
        {{{"MOVARIX_SCALE", "Integer"}},
         [](const StartSettings& s) { return s.scaling == platform::WindowScaling::Integer; },
         nullptr},
        {{{"MOVARIX_SCALE", "foo"}}, nullptr, "MOVARIX_SCALE must be sharp or integer, not \"foo\""},
        {{{"MOVARIX_TERMINAL_GRAPHICS", "KITTY"}},
         [](const StartSettings& s) { return s.terminal_pictures == platform::TerminalPictures::Kitty; },
         nullptr},
        {{{"MOVARIX_TERMINAL_GRAPHICS", "Auto"}},
         [](const StartSettings& s) { return s.terminal_pictures == platform::TerminalPictures::Ask; },
         nullptr},
        {{{"MOVARIX_TERMINAL_GRAPHICS", "ascii"}},
         nullptr,
         "MOVARIX_TERMINAL_GRAPHICS must be symbols, sixel, kitty or auto, not \"ascii\""},
        {{{"MOVARIX_CPU", "386"}},
         [](const StartSettings& s) { return s.processor == platform::ProcessorModel::I80386; },
         nullptr},
        {{{"MOVARIX_CPU", "999"}}, nullptr, "MOVARIX_CPU must be 8086, 186, 286, 386 or 486, not \"999\""},
        {{{"MOVARIX_VIDEO", "HeadLess"}},
         [](const StartSettings& s) { return s.video == platform::VideoChoice::Headless; },
         nullptr},
        {{{"MOVARIX_VIDEO", "vga"}}, nullptr, "MOVARIX_VIDEO must be sdl, terminal or headless, not \"vga\""},
        {{{"MOVARIX_SDL_PAINT", "Pixels"}},
         [](const StartSettings& s) { return s.paint == platform::WindowPaint::Pixels; },
         nullptr},
        {{{"MOVARIX_SDL_PAINT", "gpu"}}, nullptr, "MOVARIX_SDL_PAINT must be texture or pixels, not \"gpu\""},
        {{{"MOVARIX_SDL_LINGER_MS", "600000"}}, [](const StartSettings& s) { return s.linger_ms == 600000; }, nullptr},
        {{{"MOVARIX_SDL_LINGER_MS", "600001"}},
         nullptr,
         "MOVARIX_SDL_LINGER_MS must be a whole number of milliseconds up to 600000, not \"600001\""},
        {{{"MOVARIX_SDL_LINGER_MS", "99999999999999999999"}},
         nullptr,
         "MOVARIX_SDL_LINGER_MS must be a whole number of milliseconds up to 600000, not \"99999999999999999999\""},
        {{{"MOVARIX_SDL_LINGER_MS", "-5"}},
         nullptr,
         "MOVARIX_SDL_LINGER_MS must be a whole number of milliseconds up to 600000, not \"-5\""},
        // Only the whole word, with nothing around it.
        {{{"MOVARIX_SCALE", " sharp"}}, nullptr, "MOVARIX_SCALE must be sharp or integer, not \" sharp\""},
        // A value repeated in the sentence cannot move the cursor or clear the screen.
        {{{"MOVARIX_SCALE", "\x1b[2J\x07"}}, nullptr, "MOVARIX_SCALE must be sharp or integer, not \"\\e[2J\\x07\""},
        // Text of the user's own is taken as it is.
        {{{"MOVARIX_DRIVES", "A=/media/floppy"}, {"MOVARIX_KEYS", "down esc"}, {"MOVARIX_TRACE", "t"}},
         [](const StartSettings& s) {
             return s.drive_map == "A=/media/floppy" && s.keys == "down esc" && s.trace == "t";
         },
         nullptr},
        // The system's variables are not ours to refuse.
        {{{"TERM", "linux"},
          {"COLORTERM", "odd"},
          {"DISPLAY", ":0"},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", "x11"}},
         [](const StartSettings& s) {
             // Being set to something is what counts for the displays: \":0\" gives x_display,
             // while the empty WAYLAND_DISPLAY reads as not there. An unfamiliar word such as
             // \"odd\" is passed on and not refused.
             return s.term == "linux" && s.colour_term == "odd" && s.x_display && !s.wayland_display &&
                    s.video_driver_chosen;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The variables of the row serve as its name, since the rows have no title of their own.
        for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
        // The trace is attached to each failure until the end of this pass, so the checks below
        // need not name the row themselves.
        SCOPED_TRACE(shown);
        // Settings and error are new for each row, so that a value read for one row cannot satisfy
        // the next.
        StartSettings settings;
        std::string error;
        // The empty braces are a command line that gives nothing, which leaves the environment as
        // the one source.
        const bool read = platform::ReadStartSettings(settings, error, {}, LookIn(c.environment));
        if (c.refusal != nullptr) {
            EXPECT_FALSE(read);
            // The whole sentence is compared, so the variable's name, the list of words and the
            // quoted value all have to match.
            EXPECT_EQ(error, c.refusal);
        } else {
            // A failed read ends the test here, before holds would judge settings that were not
            // fully read. The error text then tells why.
            ASSERT_TRUE(read) << error;
            EXPECT_TRUE(c.holds(settings));
        }
    }
}

TEST(StartSettingsTest, TheCommandLineWinsOverTheEnvironment) {
    // By itself this value of MOVARIX_VIDEO is refused, as the table above shows. Here it must not
    // matter, because --video is given.
    const Environment environment = {{"MOVARIX_VIDEO", "vga"}, {"MOVARIX_DRIVES", "A=/a"}};
    StartSettings settings;
    std::string error;
    platform::CommandLineSettings given;
    given.video = "terminal";
    // An empty value on the command line counts as given and hides A=/a. That differs from the
    // environment, where an empty MOVARIX_VIDEO or MOVARIX_CPU is the same as none.
    given.drives = "";
    ASSERT_TRUE(platform::ReadStartSettings(settings, error, given, LookIn(environment))) << error;
    EXPECT_EQ(settings.video, platform::VideoChoice::Terminal) << "the variable's bad value is not looked at";
    EXPECT_EQ(settings.drive_map, "") << "an empty --drives maps nothing";

    // The same bad word now comes from the command line, with an empty environment. The sentence
    // has to begin with --video, so that the user learns which of the two places to correct.
    given.video = "vga";
    EXPECT_FALSE(platform::ReadStartSettings(settings, error, given, LookIn({})));
    EXPECT_EQ(error, "--video must be sdl, terminal or headless, not \"vga\"");
}

// The one setting the tools read: the path it names is the one in use.
TEST(StartSettingsTest, TheVectorPathOfTheEnvironmentIsTheOneInUse) {
    // The path in use outlives this test, so it is noted here and put back on the last line for
    // the tests that follow in the same process.
    const platform::SimdPath before = platform::ActiveSimdPath();
    std::string error;
    // Portable is a choice that does not hang on the processor. A request for avx2 could end on
    // another path where the processor lacks it, and the check below would then fail.
    ASSERT_TRUE(platform::UseSimdPathOfEnvironment(error, LookIn({{"MOVARIX_SIMD", "PORTABLE"}}))) << error;
    EXPECT_EQ(platform::ActiveSimdPath(), platform::SimdPath::Portable);
    // The refusal comes second on purpose: the portable path set above is what must still be in
    // use afterwards.
    EXPECT_FALSE(platform::UseSimdPathOfEnvironment(error, LookIn({{"MOVARIX_SIMD", "sse"}})));
    EXPECT_EQ(error, "MOVARIX_SIMD must be avx512, avx2 or portable, not \"sse\"");
    EXPECT_EQ(platform::ActiveSimdPath(), platform::SimdPath::Portable) << "a refused value changes nothing";
    platform::UseSimdPath(before);
}

}  // namespace
