// The real program in a real window under Xvfb: keys typed with xdotool,
// the window's picture taken with import and compared, pixel for pixel
// after the scaling is undone, with the headless host's snapshot of the
// same moment. Skips when Xvfb, xdotool or import are not installed.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/host/sdl/window_layout.h"
#include "test_flicks.h"
#include "test_machine.h"
#include "x_session.h"

namespace {

using window_test::Rgb;
using window_test::WindowProgram;

constexpr int StartTimeoutMs = 30000;
constexpr int PictureTimeoutMs = 30000;
constexpr int ExitTimeoutMs = 30000;

const char* const kFarewell[] = {"Exiting Program Due to User Request", "Bye bye, my friend. See you later!"};

// What differs between a screenshot of the window and a rendered picture,
// or empty. Each pixel of the picture is looked up at the middle of the
// cells it was scaled to; everything around the picture must be black.
std::string Mismatch(const Rgb& shot, const Rgb& picture) {
    const platform::sdl::PictureBox box = platform::sdl::FitPicture(picture.width, shot.width, shot.height);
    if (box.scale == 0) return "the window is too small for the picture";
    std::ostringstream out;
    const int margins[][2] = {{0, 0},
                              {shot.width - 1, shot.height - 1},
                              {box.x - 1, box.y + box.height / 2},
                              {box.x + box.width, box.y + box.height / 2},
                              {box.x + box.width / 2, box.y - 1},
                              {box.x + box.width / 2, box.y + box.height}};
    for (const auto& at : margins) {
        if (at[0] < 0 || at[1] < 0 || at[0] >= shot.width || at[1] >= shot.height) continue;
        if (at[0] >= box.x && at[0] < box.x + box.width && at[1] >= box.y && at[1] < box.y + box.height) continue;
        const std::uint8_t* p = shot.At(at[0], at[1]);
        if (p[0] || p[1] || p[2]) {
            out << "not black around the picture at " << at[0] << "," << at[1];
            return out.str();
        }
    }
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
        const int sy = box.y + (2 * y + 1) * box.height / (2 * picture.height);
        for (int x = 0; x < picture.width; ++x) {
            const int sx = box.x + (2 * x + 1) * box.width / (2 * picture.width);
            const std::uint8_t* want = picture.At(x, y);
            const std::uint8_t* got = shot.At(sx, sy);
            if (want[0] == got[0] && want[1] == got[1] && want[2] == got[2]) continue;
            if (wrong++ == 0) {
                out << "pixel " << x << "," << y << " (window " << sx << "," << sy << ") is " << int(got[0]) << ","
                    << int(got[1]) << "," << int(got[2]) << " instead of " << int(want[0]) << "," << int(want[1]) << ","
                    << int(want[2]);
            }
        }
    }
    if (wrong > 0) out << "; " << wrong << " pixels differ in a " << shot.width << "x" << shot.height << " window";
    return out.str();
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (window_test::FindProgram(tool).empty()) {
                skip_reason_ = new std::string(std::string(tool) + " is not installed");
                return;
            }
        }
        server_ = new window_test::XServer;
        std::string error;
        if (!server_->Start(error)) skip_reason_ = new std::string(error);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete skip_reason_;
        skip_reason_ = nullptr;
    }

    void SetUp() override {
        if (skip_reason_ != nullptr) GTEST_SKIP() << *skip_reason_;
        tree_ = temp_.MakeDir("tree");
        temp_.MakeDir("snapshots");
        temp_.Write("tree/SUB/INNER.FLI", window_test::StillFlick());
        temp_.Write("tree/STILL.FLI", window_test::StillFlick());
    }

    // The headless host's snapshots of a key script on the same tree.
    void HeadlessSnapshots(const std::string& script) {
        int status = 0;
        const std::string output = window_test::RunProgram({MOVARIX_BINARY},
                                                           {{"MOVARIX_VIDEO", "headless"},
                                                            {"MOVARIX_KEYS", script},
                                                            {"MOVARIX_SNAPSHOTS", temp_.path() + "/snapshots"},
                                                            {"MOVARIX_DRIVES", "C=" + tree_}},
                                                           60000, status, tree_);
        ASSERT_EQ(status, 0) << output;
    }

    Rgb Snapshot(const std::string& name) {
        Rgb picture;
        EXPECT_TRUE(window_test::ReadPng(temp_.path() + "/snapshots/" + name + ".png", picture)) << name;
        return picture;
    }

    std::unique_ptr<WindowProgram> StartWindow(const std::map<std::string, std::string>& extra = {}) {
        auto program = std::make_unique<WindowProgram>(MOVARIX_BINARY, server_->display(), tree_);
        std::map<std::string, std::string> env = {{"MOVARIX_VIDEO", "sdl"}, {"MOVARIX_DRIVES", "C=" + tree_}};
        for (const auto& [name, value] : extra) env[name] = value;
        std::string error;
        EXPECT_TRUE(program->Start(env, error)) << error;
        EXPECT_FALSE(program->WaitForWindow(StartTimeoutMs).empty())
            << "no window; the program said: " << program->StandardError();
        return program;
    }

    enum class Shot { Window, Screen };

    // Waits until the window (or the whole screen) shows the snapshot; the
    // last screenshot is kept beside the test when it never does.
    void ExpectPicture(WindowProgram& program, const std::string& name, Shot what = Shot::Window) {
        const Rgb picture = Snapshot(name);
        ASSERT_GT(picture.width, 0);
        const std::string shot_path = temp_.path() + "/window-" + name + ".png";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PictureTimeoutMs);
        std::string mismatch = "no screenshot";
        while (std::chrono::steady_clock::now() < deadline) {
            Rgb shot;
            const bool taken = what == Shot::Window ? program.Screenshot(shot_path) : program.ScreenShot(shot_path);
            if (taken && window_test::ReadPng(shot_path, shot)) {
                mismatch = Mismatch(shot, picture);
                if (mismatch.empty()) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::error_code ignored;
        std::filesystem::copy_file(shot_path, "window-" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        ADD_FAILURE() << "the window never showed \"" << name << "\": " << mismatch << " (last screenshot: window-"
                      << name << ".png)";
    }

    static bool WaitForGeometry(WindowProgram& program, const window_test::Geometry& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PictureTimeoutMs);
        std::optional<window_test::Geometry> got;
        while (std::chrono::steady_clock::now() < deadline) {
            got = program.WindowGeometry();
            if (got == wanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the window is "
                      << (got ? std::to_string(got->width) + "x" + std::to_string(got->height) + " at " +
                                    std::to_string(got->x) + "," + std::to_string(got->y)
                              : std::string("gone"))
                      << ", not " << wanted.width << "x" << wanted.height << " at " << wanted.x << "," << wanted.y;
        return false;
    }

    static void ExpectFarewellOnTerminalOnly(WindowProgram& program) {
        const std::string terminal = program.TerminalOutput();
        for (const char* line : kFarewell) EXPECT_NE(terminal.find(line), std::string::npos) << terminal;
        EXPECT_EQ(program.StandardOutput(), "");
    }

    static inline window_test::XServer* server_ = nullptr;
    static inline std::string* skip_reason_ = nullptr;
    movarix_test::TempDir temp_;
    std::string tree_;
};

TEST_F(WindowTest, ShowsWhatTheHeadlessHostSnapshotsFromStartToFarewell) {
    ASSERT_NO_FATAL_FAILURE(
        HeadlessSnapshots("snap=main enter period down snap=browser enter wait=2 snap=play esc snap=back esc"));
    EXPECT_EQ(Snapshot("play").width, 320) << "the still animation is not playing in the snapshot";

    // Whole rows a scan line, so that each pixel of the snapshot has window
    // pixels of its own colour.
    auto program = StartWindow({{"MOVARIX_SDL_LINGER_MS", "60000"}, {"MOVARIX_SCALE", "integer"}});
    ASSERT_FALSE(program->window().empty());
    ExpectPicture(*program, "main");

    // One row a scan line in a smaller window, centred.
    ASSERT_TRUE(program->ResizeWindow(800, 600));
    ASSERT_TRUE(program->TypeKeys("Return period Down"));
    ExpectPicture(*program, "browser");

    // The host's own keys: if Alt+Enter reached the program as Enter, the
    // animation under the cursor would start. With no window manager the
    // host makes the window fullscreen itself, and gives it back.
    const auto windowed = program->WindowGeometry();
    ASSERT_TRUE(windowed.has_value());
    ASSERT_TRUE(program->TypeKeys("alt+Return"));
    EXPECT_TRUE(WaitForGeometry(*program, {0, 0, 1280, 1024}));
    ExpectPicture(*program, "browser", Shot::Screen);
    ASSERT_TRUE(program->TypeKeys("F11"));
    EXPECT_TRUE(WaitForGeometry(*program, *windowed));
    ExpectPicture(*program, "browser");
    ASSERT_TRUE(program->TypeKeys("F11 alt+Return"));
    EXPECT_TRUE(WaitForGeometry(*program, *windowed));
    ASSERT_TRUE(program->ResizeWindow(1100, 850));
    ExpectPicture(*program, "browser");

    ASSERT_TRUE(program->TypeKeys("Return"));
    ExpectPicture(*program, "play");
    ASSERT_TRUE(program->TypeKeys("Escape"));
    ExpectPicture(*program, "back");
    ASSERT_TRUE(program->TypeKeys("Escape"));
    // The farewell stays up while the window lingers, until a key.
    ExpectPicture(*program, "exit");
    ASSERT_TRUE(program->TypeKeys("Escape"));
    EXPECT_EQ(program->WaitForExit(ExitTimeoutMs), 0) << program->StandardError();
    ExpectFarewellOnTerminalOnly(*program);
}

// A paste far longer than any typing costs the program a few dozen keys,
// and the Escape typed after it still ends the run, also when all of it
// comes at once to a program that was busy (here: stopped) meanwhile. The
// bound only catches a program that works through the paste, or one that
// lost the Escape.
TEST_F(WindowTest, EscapeAfterALongPasteEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(HeadlessSnapshots("snap=main esc"));
    auto program = StartWindow({{"MOVARIX_SDL_LINGER_MS", "0"}, {"MOVARIX_SCALE", "integer"}});
    ASSERT_FALSE(program->window().empty());
    ExpectPicture(*program, "main");
    std::string paste;
    while (paste.size() < 4000) paste += "0123456789 ";
    program->Signal(SIGSTOP);
    ASSERT_TRUE(program->TypeText(paste));
    ASSERT_TRUE(program->TypeKeys("Escape"));
    program->Signal(SIGCONT);
    EXPECT_EQ(program->WaitForExit(ExitTimeoutMs), 0) << program->StandardError();
    ExpectFarewellOnTerminalOnly(*program);
}

// Closing the window and the signals that end a process without a core ask
// for a break: the program leaves by its own path, playback ending as by a
// key and the browser as by Escape, so the exit handler still writes the
// farewell. A closed window is a normal end (0); a signal's end is 128 plus
// its number. SIGQUIT ends the window as it ends any program, with a core.
TEST_F(WindowTest, CloseAndSignalsLeaveThroughTheProgramsOwnPath) {
    struct Case {
        const char* name;
        bool during_playback;
        int signal_number;  // 0: the window's close button
    };
    const Case cases[] = {
        {"close in the browser", false, 0},         {"close during playback", true, 0},
        {"SIGTERM during playback", true, SIGTERM}, {"SIGINT in the browser", false, SIGINT},
        {"SIGHUP in the browser", false, SIGHUP},   {"SIGUSR1 in the browser", false, SIGUSR1},
        {"SIGUSR2 during playback", true, SIGUSR2}, {"SIGPIPE in the browser", false, SIGPIPE},
        {"SIGALRM during playback", true, SIGALRM}, {"SIGQUIT during playback", true, SIGQUIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string trace_path = temp_.path() + "/trace.txt";
        std::filesystem::remove(trace_path);
        auto program = StartWindow({{"MOVARIX_TRACE", trace_path}});
        ASSERT_FALSE(program->window().empty());
        if (c.during_playback) {
            ASSERT_TRUE(program->TypeKeys("Down Return"));
        }
        // Wait until the trace shows the browser waiting, or the animation running.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PictureTimeoutMs);
        bool ready = false;
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            std::ifstream trace(trace_path);
            std::stringstream text;
            text << trace.rdbuf();
            ready = c.during_playback ? text.str().find(" mode 13") != std::string::npos
                                      : text.str().find(" present ") != std::string::npos;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(ready);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (c.signal_number == 0) {
            ASSERT_TRUE(program->CloseWindow());
        } else {
            program->Signal(c.signal_number);
        }
        const int status = c.signal_number == 0 ? 0 : 128 + c.signal_number;
        EXPECT_EQ(program->WaitForExit(ExitTimeoutMs), status) << program->StandardError();
        if (c.signal_number == SIGQUIT) continue;
        ExpectFarewellOnTerminalOnly(*program);
        std::ifstream trace(trace_path);
        std::stringstream text;
        text << trace.rdbuf();
        EXPECT_NE(text.str().find(" break requested"), std::string::npos);
        EXPECT_NE(text.str().find(" exit " + std::to_string(status)), std::string::npos);
    }
}

// What differs between a screenshot and the picture scaled sharply into
// the area at (left, top) of the shot, or empty: every pixel of the frame,
// within the tolerance (a texture's linear filter rounds its own way), black
// around it, and every colour of the picture somewhere in the frame.
std::string SharpMismatch(const Rgb& shot, const Rgb& picture, int left, int top, int width, int height,
                          int tolerance) {
    const platform::sdl::PictureBox box =
        platform::sdl::FitPicture(picture.width, width, height, platform::sdl::Scaling::Sharp);
    platform::Image image;
    image.width = picture.width;
    image.height = picture.height;
    image.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            std::uint8_t* q = image.rgba.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
            colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
        }
    }
    std::vector<std::uint32_t> scaled(static_cast<std::size_t>(width) * height, 0);
    platform::sdl::ScaleInto(image, box, {}, scaled.data(), width, platform::sdl::Scaling::Sharp);
    std::ostringstream out;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (left + x >= shot.width || top + y >= shot.height) return "the screenshot is too small";
            const std::uint8_t* got = shot.At(left + x, top + y);
            const std::uint32_t want = scaled[static_cast<std::size_t>(y) * width + x];
            const int want_rgb[3] = {static_cast<int>(want >> 16 & 0xFF), static_cast<int>(want >> 8 & 0xFF),
                                     static_cast<int>(want & 0xFF)};
            bool same = true;
            for (int i = 0; i < 3; ++i) same = same && std::abs(got[i] - want_rgb[i]) <= tolerance;
            const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            colours.erase(static_cast<std::uint32_t>(got[0]) << 16 | got[1] << 8 | got[2]);
            if (same) continue;
            if (wrong++ == 0) {
                out << (inside ? "pixel " : "outside the picture, pixel ") << x << "," << y << " is " << int(got[0])
                    << "," << int(got[1]) << "," << int(got[2]) << " instead of " << want_rgb[0] << "," << want_rgb[1]
                    << "," << want_rgb[2];
            }
        }
    }
    if (wrong > 0) out << "; " << wrong << " pixels differ in " << width << "x" << height;
    if (wrong == 0 && !colours.empty()) out << colours.size() << " colours of the picture are missing";
    return out.str();
}

// The real program on the screens people have, under a window manager, with
// sharp scaling: the first window is 4:3, fullscreen fills the height at 4:3
// and leaving it gives the window back; in each the picture is the snapshot
// scaled sharply, every colour and every row and column of it there.
TEST(WindowOnScreens, FourByThreeFirstWindowFullscreenAndBack) {
    for (const char* tool : {"Xvfb", "xdotool", "import", "openbox"}) {
        if (window_test::FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    struct Case {
        int width;
        int height;
        const char* paint;  // the painting path forced, or empty
        int tolerance;
        window_test::Geometry first;
        // What asking for 1000x600 gives: 4:3, and never past the screen's
        // usable area, openbox's frame and all.
        window_test::Geometry resized;
    };
    const Case cases[] = {
        {1366, 768, "", 0, {213, 32, 939, 704}, {0, 0, 990, 742}},
        {1920, 1080, "", 0, {426, 140, 1067, 800}, {0, 0, 1000, 750}},
        // The texture path too, which the host would leave aside on this
        // software rasterizer.
        {1366, 768, "texture", 3, {213, 32, 939, 704}, {0, 0, 990, 742}},
    };
    movarix_test::TempDir temp;
    const std::string tree = temp.MakeDir("tree");
    temp.MakeDir("snapshots");
    temp.Write("tree/STILL.FLI", window_test::StillFlick());
    int status = 0;
    const std::string output = window_test::RunProgram({MOVARIX_BINARY},
                                                       {{"MOVARIX_VIDEO", "headless"},
                                                        {"MOVARIX_KEYS", "snap=main esc"},
                                                        {"MOVARIX_SNAPSHOTS", temp.path() + "/snapshots"},
                                                        {"MOVARIX_DRIVES", "C=" + tree}},
                                                       60000, status, tree);
    ASSERT_EQ(status, 0) << output;
    Rgb picture;
    ASSERT_TRUE(window_test::ReadPng(temp.path() + "/snapshots/main.png", picture));

    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + c.paint;
        SCOPED_TRACE(name);
        window_test::XServer server;
        std::string error;
        ASSERT_TRUE(server.Start(error, std::to_string(c.width) + "x" + std::to_string(c.height))) << error;
        ASSERT_TRUE(server.StartWindowManager(error)) << error;
        WindowProgram program(MOVARIX_BINARY, server.display(), tree);
        std::map<std::string, std::string> env = {{"MOVARIX_VIDEO", "sdl"}, {"MOVARIX_DRIVES", "C=" + tree}};
        if (*c.paint != '\0') env["MOVARIX_SDL_PAINT"] = c.paint;
        ASSERT_TRUE(program.Start(env, error)) << error;
        ASSERT_FALSE(program.WaitForWindow(StartTimeoutMs).empty()) << program.StandardError();

        const auto expect = [&](const char* what, bool whole_screen, const window_test::Geometry& area) {
            SCOPED_TRACE(what);
            const std::string shot_path = temp.path() + "/" + name + "-" + what + ".png";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PictureTimeoutMs);
            std::string mismatch = "no screenshot";
            while (std::chrono::steady_clock::now() < deadline) {
                Rgb shot;
                const bool taken = whole_screen ? program.ScreenShot(shot_path) : program.Screenshot(shot_path);
                if (taken && window_test::ReadPng(shot_path, shot)) {
                    mismatch = SharpMismatch(shot, picture, area.x, area.y, area.width, area.height, c.tolerance);
                    if (mismatch.empty()) return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            std::error_code ignored;
            std::filesystem::copy_file(shot_path, "window-" + name + "-" + what + ".png",
                                       std::filesystem::copy_options::overwrite_existing, ignored);
            ADD_FAILURE() << mismatch << " (last screenshot: window-" << name << "-" << what << ".png)";
        };
        const auto geometry_is = [&](const window_test::Geometry& wanted) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PictureTimeoutMs);
            std::optional<window_test::Geometry> got;
            while (std::chrono::steady_clock::now() < deadline) {
                got = program.WindowGeometry();
                if (got && got->width == wanted.width && got->height == wanted.height) return *got;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ADD_FAILURE() << "the window is " << (got ? got->width : 0) << "x" << (got ? got->height : 0) << ", not "
                          << wanted.width << "x" << wanted.height;
            return got.value_or(window_test::Geometry{});
        };

        const window_test::Geometry first = geometry_is(c.first);
        EXPECT_LE(std::abs(first.width * 3 - first.height * 4), 3) << "the first window is not 4:3";
        const auto hints = program.NormalHints();
        ASSERT_TRUE(hints.has_value());
        EXPECT_EQ(hints->min_width, 640);
        EXPECT_EQ(hints->min_height, 480);
        EXPECT_EQ(hints->aspect_width * 3, hints->aspect_height * 4) << "the window manager is told 4:3";
        EXPECT_GT(hints->aspect_width, 0);
        expect("first", false, {0, 0, first.width, first.height});

        ASSERT_TRUE(program.TypeKeys("F11"));
        geometry_is({0, 0, c.width, c.height});
        const auto box = platform::sdl::FitPicture(picture.width, c.width, c.height, platform::sdl::Scaling::Sharp);
        EXPECT_GE(box.height * 100, c.height * 95);
        expect("fullscreen", true, {0, 0, c.width, c.height});

        ASSERT_TRUE(program.TypeKeys("alt+Return"));
        const window_test::Geometry back = geometry_is(first);
        EXPECT_EQ(back.x, first.x);
        EXPECT_EQ(back.y, first.y);
        expect("back", false, {0, 0, back.width, back.height});

        // The window manager keeps a resized window 4:3, and no smaller
        // than 640x480; the host keeps it inside the screen.
        ASSERT_TRUE(program.ResizeWindow(1000, 600));
        const window_test::Geometry resized = geometry_is(c.resized);
        EXPECT_LE(resized.y + resized.height, c.height);
        ASSERT_TRUE(program.ResizeWindow(500, 300));
        geometry_is({0, 0, 640, 480});
        expect("smallest", false, {0, 0, 640, 480});

        ASSERT_TRUE(program.TypeKeys("Escape"));
        EXPECT_EQ(program.WaitForExit(ExitTimeoutMs), 0) << program.StandardError();
    }
}

// Waits until what is asked holds, a tenth of a second between looks.
template <typename Condition>
bool WaitUntil(Condition condition, int timeout_ms = PictureTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file dropped on the window plays, as one named on the command line
// does, and the browser then shows its folder; a folder dropped is
// browsed. The title names what is shown, by its long name.
TEST_F(WindowTest, ADroppedFilePlaysThenItsFolderIsBrowsedAndADroppedFolderIsBrowsed) {
    temp_.Write("tree/SUB/Long name.fli", window_test::StillFlick());
    temp_.MakeDir("tree/Other folder");
    auto program = StartWindow();
    const std::string trace_path = temp_.path() + "/window-trace.txt";
    const auto title_is = [&](const std::string& wanted) {
        std::string title;
        const bool seen = WaitUntil([&] { return (title = program->Title()) == wanted; });
        EXPECT_TRUE(seen) << "the title is \"" << title << "\", not \"" << wanted << "\"";
    };
    title_is("tree - Movarix (F11: fullscreen)");

    std::string error;
    ASSERT_TRUE(program->DropPath(tree_ + "/SUB/Long name.fli", error)) << error;
    const auto played = [&] {
        const std::string trace = ReadText(trace_path);
        const auto opened = trace.find("open file C:\\SUB\\LONGNA~1.FLI");
        return opened != std::string::npos && trace.find(" mode 13", opened) != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil(played)) << ReadText(trace_path);
    title_is("Long name.fli - Movarix (F11: fullscreen)");

    // Any key ends the playback, and the browser is in the file's folder.
    ASSERT_TRUE(program->TypeKeys("space"));
    title_is("SUB - Movarix (F11: fullscreen)");

    ASSERT_TRUE(program->DropPath(tree_ + "/Other folder", error)) << error;
    EXPECT_TRUE(WaitUntil([&] { return ReadText(trace_path).find("open folder C:\\OTHERF~1") != std::string::npos; }))
        << ReadText(trace_path);
    title_is("Other folder - Movarix (F11: fullscreen)");

    ASSERT_TRUE(program->TypeKeys("Escape"));
    EXPECT_EQ(program->WaitForExit(ExitTimeoutMs), 0) << program->StandardError();
}

// The window opens where it was left, as big, fullscreen or not; what the
// state file holds is only a wish, never a window past the screen; and a
// resize never takes the window past the screen either.
TEST(WindowPlacement, KeptBetweenRunsAndNeverPastTheScreen) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox"}) {
        if (window_test::FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    window_test::XServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error, "1366x768")) << error;
    ASSERT_TRUE(server.StartWindowManager(error)) << error;
    movarix_test::TempDir temp;
    const std::string tree = temp.MakeDir("tree");
    temp.Write("tree/STILL.FLI", window_test::StillFlick());
    const std::string state = temp.path() + "/kept";
    const std::string file = state + "/movarix/window";
    const std::map<std::string, std::string> env = {
        {"MOVARIX_VIDEO", "sdl"}, {"MOVARIX_DRIVES", "C=" + tree}, {"XDG_STATE_HOME", state}};
    const auto run = [&](const auto& inside) {
        WindowProgram program(MOVARIX_BINARY, server.display(), tree);
        ASSERT_TRUE(program.Start(env, error)) << error;
        ASSERT_FALSE(program.WaitForWindow(StartTimeoutMs).empty()) << program.StandardError();
        inside(program);
        ASSERT_TRUE(program.TypeKeys("Escape"));
        EXPECT_EQ(program.WaitForExit(ExitTimeoutMs), 0) << program.StandardError();
    };
    const auto geometry_settles = [](WindowProgram& program, const auto& fits) {
        std::optional<window_test::Geometry> got;
        EXPECT_TRUE(WaitUntil([&] { return (got = program.WindowGeometry()) && fits(*got); }))
            << (got ? std::to_string(got->width) + "x" + std::to_string(got->height) + " at " + std::to_string(got->x) +
                          "," + std::to_string(got->y)
                    : std::string("no window"));
        return got.value_or(window_test::Geometry{});
    };
    const auto on_screen = [](const window_test::Geometry& g) {
        return g.x >= 0 && g.y >= 0 && g.x + g.width <= 1366 && g.y + g.height <= 768;
    };

    // Moved and resized, then left.
    window_test::Geometry left;
    run([&](WindowProgram& program) {
        ASSERT_TRUE(program.ResizeWindow(800, 600));
        ASSERT_TRUE(program.MoveWindow(300, 90));
        left = geometry_settles(program, [](const window_test::Geometry& g) { return g.width == 800 && g.x > 250; });
    });
    ASSERT_FALSE(ReadText(file).empty());

    // Back where it was; a resize past the screen is taken back inside it.
    run([&](WindowProgram& program) {
        geometry_settles(program, [&](const window_test::Geometry& g) { return g == left; });
        ASSERT_TRUE(program.ResizeWindow(1300, 400));
        const window_test::Geometry big =
            geometry_settles(program, [&](const window_test::Geometry& g) { return g.width > 800 && on_screen(g); });
        EXPECT_LE(std::abs(big.width * 3 - big.height * 4), 4) << big.width << "x" << big.height;
        ASSERT_TRUE(program.TypeKeys("F11"));
        geometry_settles(program, [](const window_test::Geometry& g) { return g.width == 1366 && g.height == 768; });
    });
    EXPECT_NE(ReadText(file).find("fullscreen"), std::string::npos) << ReadText(file);

    // Fullscreen again, and back to the window it was before.
    run([&](WindowProgram& program) {
        geometry_settles(program, [](const window_test::Geometry& g) { return g.width == 1366 && g.height == 768; });
        ASSERT_TRUE(program.TypeKeys("F11"));
        geometry_settles(program, [&](const window_test::Geometry& g) { return g.width < 1366 && on_screen(g); });
    });

    // What a state file holds that no screen has opens a window on the screen.
    for (const char* kept : {"window 90000 90000 800 600 windowed\n", "window 0 0 99999 99999 windowed\n",
                             "window -5000 200 4000 3000 fullscreen\n", "\x1b]0;pwned\x07\n"}) {
        SCOPED_TRACE(kept);
        std::filesystem::remove_all(file);
        std::ofstream(file) << kept;
        run([&](WindowProgram& program) {
            const window_test::Geometry g =
                geometry_settles(program, [&](const window_test::Geometry& g) { return on_screen(g); });
            EXPECT_GE(g.width, 640);
        });
    }
    // A link at its name is neither read nor written through.
    std::filesystem::remove_all(file);
    const std::string elsewhere = temp.Write("elsewhere", "window 10 10 700 525 windowed\n");
    std::filesystem::create_symlink(elsewhere, file);
    run([&](WindowProgram& program) {
        geometry_settles(program, [&](const window_test::Geometry& g) { return g.width != 700 && on_screen(g); });
    });
    EXPECT_EQ(ReadText(elsewhere), "window 10 10 700 525 windowed\n");
}

// Without a display the window host says so in one sentence; with no
// terminal to fall back on, that ends the program.
TEST(WindowHostUnavailable, SaysWhyInOneSentence) {
    struct Case {
        const char* video;
        const char* display;
        const char* expected;
    };
    const Case cases[] = {
        {"sdl", "", "movarix: there is no display to open a window on"},
        {"sdl", ":59999", "movarix: cannot open a window ("},
        {"", ":59999", "and there is no terminal to fall back on."},
    };
    for (const auto& c : cases) {
        int status = 0;
        const std::string output = window_test::RunProgram(
            {MOVARIX_BINARY},
            {{"MOVARIX_VIDEO", c.video}, {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
            30000, status);
        EXPECT_EQ(status, 2) << c.video << " " << c.display;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
}

}  // namespace

// The keys of the PC around the program: a pause that stops the machine, a
// step to the next picture, a picture of the screen and a timed recording.
class WindowHostKeyTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        pictures_ = temp_.MakeDir("pictures");
        temp_.MakeDir("config");
        temp_.Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + pictures_ + "\"\n");
        trace_path_ = temp_.path() + "/host-keys-trace.txt";
    }

    std::unique_ptr<WindowProgram> Start() {
        return StartWindow({{"MOVARIX_TRACE", trace_path_},
                            {"XDG_CONFIG_HOME", temp_.path() + "/config"},
                            {"MOVARIX_SCALE", "integer"}});
    }

    struct TraceLine {
        std::int64_t us;
        std::string event;
        std::string details;
    };
    std::vector<TraceLine> Trace() const {
        std::ifstream file(trace_path_);
        std::vector<TraceLine> lines;
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            TraceLine parsed;
            fields >> parsed.us >> parsed.event;
            std::getline(fields >> std::ws, parsed.details);
            lines.push_back(parsed);
        }
        return lines;
    }
    // Waits until the trace holds a line of the event with these details,
    // after the count of lines given; its index, or -1.
    int WaitForTrace(const std::string& event, const std::string& details_start, std::size_t after = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PictureTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto lines = Trace();
            for (std::size_t i = after; i < lines.size(); ++i) {
                if (lines[i].event == event && lines[i].details.rfind(details_start, 0) == 0)
                    return static_cast<int>(i);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string last;
        const auto lines = Trace();
        for (std::size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) {
            last += std::to_string(lines[i].us) + " " + lines[i].event + " " + lines[i].details + "\n";
        }
        ADD_FAILURE() << "the trace never said " << event << " " << details_start << "; it said:\n" << last;
        return -1;
    }
    std::vector<std::string> Pictures() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(pictures_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The pixel shape a PNG's pHYs gives, wide:tall, or 0:0.
    static std::pair<std::uint32_t, std::uint32_t> PixelShape(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t at = bytes.find("pHYs");
        if (at == std::string::npos || at + 13 > bytes.size()) return {0, 0};
        auto number = [&](std::size_t from) {
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[from + i]);
            return value;
        };
        return {number(at + 8), number(at + 4)};
    }

    std::string pictures_;
    std::string trace_path_;
};

TEST_F(WindowHostKeyTest, AScreenshotIsWhatTheHeadlessHostSnapshotsAtTheScreensOwnSizeAndShape) {
    ASSERT_NO_FATAL_FAILURE(HeadlessSnapshots("enter period down snap=browser enter wait=2 snap=play esc esc"));
    auto program = Start();
    ASSERT_FALSE(program->window().empty());
    ASSERT_TRUE(program->TypeKeys("Return period Down"));
    ExpectPicture(*program, "browser");
    ASSERT_TRUE(program->TypeKeys("Print"));
    ASSERT_GE(WaitForTrace("screenshot", pictures_), 0);
    ASSERT_TRUE(program->TypeKeys("Return"));
    ExpectPicture(*program, "play");
    ASSERT_TRUE(program->TypeKeys("ctrl+F12"));
    ASSERT_GE(WaitForTrace("screenshot", pictures_ + "/STILL-"), 0);
    // If the host's keys reached the program, the playback would have ended.
    ExpectPicture(*program, "play");
    ASSERT_TRUE(program->TypeKeys("Escape Escape"));
    EXPECT_EQ(program->WaitForExit(ExitTimeoutMs), 0) << program->StandardError();

    const auto names = Pictures();
    ASSERT_EQ(names.size(), 2u);
    struct Case {
        std::string path;
        const char* snapshot;
        std::pair<std::uint32_t, std::uint32_t> shape;
    };
    const Case cases[] = {
        {pictures_ + "/" + names[names[0].rfind("movarix-", 0) == 0 ? 0 : 1], "browser", {20, 27}},
        {pictures_ + "/" + names[names[0].rfind("STILL-", 0) == 0 ? 0 : 1], "play", {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " of " + names[0] + " and " + names[1]);
        Rgb saved;
        ASSERT_TRUE(window_test::ReadPng(c.path, saved));
        const Rgb snapshot = Snapshot(c.snapshot);
        EXPECT_EQ(saved.width, snapshot.width);
        EXPECT_EQ(saved.height, snapshot.height);
        EXPECT_TRUE(saved.pixels == snapshot.pixels) << "the picture is not the headless host's snapshot";
        EXPECT_EQ(PixelShape(c.path), c.shape);
    }
    EXPECT_NE(program->StandardError().find("saved the screen as " + pictures_), std::string::npos)
        << program->StandardError();
}

// Paused, the machine shows nothing new and its clock stands; the pause key
// again shows the next picture and stops; any other key goes on, without
// reaching the program (which would end the playback).
TEST_F(WindowHostKeyTest, PauseStandsStillAStepShowsOnePictureAndAKeyGoesOn) {
    temp_.Write("tree/BUSY.FLI", window_test::BusyFlick(400));
    auto program = Start();
    ASSERT_FALSE(program->window().empty());
    ASSERT_TRUE(program->TypeKeys("Return period Down Return"));
    ASSERT_GE(WaitForTrace("mode", "13"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(program->TypeKeys("Pause"));
    const int paused = WaitForTrace("pause", "on");
    ASSERT_GE(paused, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    auto presents_after = [&](std::size_t from, std::size_t to) {
        const auto lines = Trace();
        int count = 0;
        for (std::size_t i = from; i < std::min(to, lines.size()); ++i) count += lines[i].event == "present";
        return count;
    };
    EXPECT_EQ(presents_after(paused, SIZE_MAX), 0) << "a picture was shown while paused";
    int status = 0;
    // The title names what plays, and that the PC is paused.
    EXPECT_EQ(window_test::RunProgram({window_test::FindProgram("xdotool"), "getwindowname", program->window()},
                                      {{"DISPLAY", server_->display()}}, 10000, status),
              "BUSY.FLI - Movarix - paused (F11: fullscreen)\n");

    ASSERT_TRUE(program->TypeKeys("Pause"));
    const int stepped = WaitForTrace("pause", "on", paused + 1);
    ASSERT_GE(stepped, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(presents_after(paused, stepped), 1) << "a step shows one picture";
    EXPECT_EQ(presents_after(stepped, SIZE_MAX), 0);
    const std::int64_t stood_us = Trace()[stepped].us;

    ASSERT_TRUE(program->TypeKeys("space"));
    const int resumed = WaitForTrace("pause", "off", stepped + 1);
    ASSERT_GE(resumed, 0);
    // The clock went on from where it stood.
    EXPECT_LT(Trace()[resumed].us - stood_us, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(presents_after(resumed, SIZE_MAX), 5) << "the playback goes on";
    const auto lines = Trace();
    for (std::size_t i = paused; i < lines.size(); ++i) EXPECT_NE(lines[i].event, "key") << "a key reached the program";
    ASSERT_TRUE(program->TypeKeys("Escape Escape"));
    EXPECT_EQ(program->WaitForExit(ExitTimeoutMs), 0) << program->StandardError();
}

// Each picture of the recording stands for exactly the retraces between
// the presents of the trace, and the recording ends when the key says.
TEST_F(WindowHostKeyTest, ARecordingTimesEveryPictureAsTheMachineShowedIt) {
    const std::string python = "/usr/bin/python3";
    int status = 0;
    window_test::RunProgram({python, "-c", "import PIL.Image"}, {}, 30000, status);
    if (status != 0) GTEST_SKIP() << "python3 with Pillow is not installed";
    temp_.Write("tree/BUSY.FLI", window_test::BusyFlick(400));
    auto program = Start();
    ASSERT_FALSE(program->window().empty());
    ASSERT_TRUE(program->TypeKeys("Return period Down Return"));
    ASSERT_GE(WaitForTrace("mode", "13"), 0);
    ASSERT_TRUE(program->TypeKeys("shift+Print"));
    const int started = WaitForTrace("record", "start ");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A pause in the middle is left out of the recording as of the clock.
    ASSERT_TRUE(program->TypeKeys("Pause"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(program->TypeKeys("space"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program->TypeKeys("ctrl+shift+F12"));
    const int stopped = WaitForTrace("record", "stop");
    ASSERT_GE(started, 0);
    ASSERT_GE(stopped, 0);
    ASSERT_TRUE(program->TypeKeys("Escape Escape"));
    EXPECT_EQ(program->WaitForExit(ExitTimeoutMs), 0) << program->StandardError();

    const auto names = Pictures();
    ASSERT_EQ(names.size(), 1u);
    const std::string decoder =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "print(im.size[0], im.size[1], im.n_frames, im.info.get('aspect'))\n"
        "for i in range(im.n_frames):\n"
        "    im.seek(i)\n"
        "    print(repr(float(im.info['duration'])))\n";
    const std::string output =
        window_test::RunProgram({python, "-c", decoder, pictures_ + "/" + names[0]}, {}, 60000, status);
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    int width = 0, height = 0, frames = 0;
    std::string aspect;
    lines >> width >> height >> frames;
    std::getline(lines >> std::ws, aspect);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(aspect, "(6, 5)");
    std::vector<double> durations_ms;
    for (double ms; lines >> ms;) durations_ms.push_back(ms);
    ASSERT_EQ(static_cast<int>(durations_ms.size()), frames);

    // The times the trace gives, as the retraces that showed them.
    const auto trace = Trace();
    constexpr double PeriodNs = static_cast<double>(platform::RetracePeriodNs);
    // The trace counts whole microseconds, cut short: a picture shown just
    // after a retrace began reads as up to 999 ns earlier, so the retrace
    // is taken at the end of its microsecond.
    auto retrace = [&](std::int64_t us) {
        return static_cast<std::int64_t>((us * 1000 + 999) / platform::RetracePeriodNs);
    };
    // The record lines give the machine's time of the first picture and of the end.
    const auto time_in = [](const std::string& details) { return std::stoll(details.substr(details.find(' ') + 1)); };
    EXPECT_NE(trace[started].details.find(" " + pictures_ + "/BUSY-"), std::string::npos) << trace[started].details;
    std::vector<std::int64_t> shown = {retrace(time_in(trace[started].details))};
    for (int i = started + 1; i < stopped; ++i) {
        if (trace[i].event == "present") shown.push_back(retrace(trace[i].us));
    }
    shown.push_back(retrace(time_in(trace[stopped].details)));
    // A picture shown in the same retrace as the one before stood for none.
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::ostringstream both;
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) both << " " << shown[i + 1] - shown[i];
    both << " against";
    for (double ms : durations_ms) both << " " << ms;
    ASSERT_EQ(durations_ms.size(), shown.size() - 1) << "a picture for every present:" << both.str();
    // Delays are given to a ten-thousandth of a second, which the running
    // total never strays from by more than half of one.
    double recorded = 0;
    for (std::size_t i = 0; i < durations_ms.size(); ++i) {
        recorded += durations_ms[i];
        const double exact = static_cast<double>(shown[i + 1] - shown[0]) * PeriodNs / 1e6;
        ASSERT_NEAR(recorded, exact, 0.051) << "picture " << i;
    }
    EXPECT_GT(durations_ms.size(), 50u);
    // The pause is no picture's: none stood for more than a few retraces.
    for (double ms : durations_ms) EXPECT_LT(ms, 5 * PeriodNs / 1e6);
}
