/*
 * Checks how a window's size and position are clamped to the screens, written as one line of text,
 * read back, and kept in a file. The first three tests feed tables of values to functions that
 * need no disk: KeepInside, ReadPlacement with PlacementText, and FitPlacement. The last test
 * works on real files in a scratch folder, saving once to create the folder, then planting
 * different things at the file's name and trying a load and a save on each. Its steps share that
 * folder, so each round must clear the name first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/sdl/window_layout.h"
#include "platform/host/sdl/window_state.h"

namespace {

using platform::sdl::FrameInsets;
using platform::sdl::ScreenArea;
using platform::sdl::WindowPlacement;
using platform::sdl::WindowSize;

// Binary mode keeps the bytes exactly as given. A failed ASSERT here leaves only this helper, so
// the calling test carries on.
void WriteText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// A file that cannot be opened reads as empty, so comparing it with known text also fails if the
// file has gone.
std::string ReadText(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// A scratch folder, removed afterwards.
struct ScratchFolder {
    ScratchFolder() {
        char name[] = "/tmp/movarix-state-XXXXXX";
        // mkdtemp fills in the X's in place. If it fails, path stays empty, and the test asserts
        // on that before using it.
        if (mkdtemp(name) != nullptr) path = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // Without owner rights on the locked folder, nothing inside it could be deleted. Both
        // calls take an error code, so a missing folder does not throw from the destructor.
        std::filesystem::permissions(path + "/locked", std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// For an area of 1366x736 the height limits: 736 * 4 / 3 is 981 after rounding down. In 1200x2000
// the width limits: 1200 * 3 / 4 is 900. The 640x480 minimum wins even over the area.
TEST(KeepInside, AResizeNeverTakesTheWindowPastTheArea) {
    struct Case {
        WindowSize asked;
        int area_width;
        int area_height;
        WindowSize expected;
    };
    const Case cases[] = {
        {{1067, 800}, 1366, 736, {981, 736}},     // too tall: the 4:3 frame as tall as there is room
        {{1300, 975}, 1366, 736, {981, 736}},     // what a window manager gave for 1300x400
        {{1300, 400}, 1024, 736, {981, 736}},     // too wide, not 4:3: the height follows
        {{2000, 1500}, 1200, 2000, {1200, 900}},  // too wide: as wide as there is room
        {{800, 600}, 1366, 736, {800, 600}},      // fits: as asked, whatever its shape
        {{981, 736}, 981, 736, {981, 736}},       // exactly the area
        {{1000, 750}, 600, 400, {640, 480}},      // a screen below the smallest window
    };
    for (const Case& c : cases) {
        const WindowSize got = platform::sdl::KeepInside(c.asked, c.area_width, c.area_height);
        EXPECT_EQ(got.width, c.expected.width) << c.asked.width << "x" << c.asked.height;
        EXPECT_EQ(got.height, c.expected.height) << c.asked.width << "x" << c.asked.height;
    }
}

TEST(ReadPlacement, OnlyTheLineWrittenIsRead) {
    const WindowPlacement written{-40, 120, 1067, 800, true};
    const auto read = platform::sdl::ReadPlacement(platform::sdl::PlacementText(written));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, written);
    for (const char* text : {
             "",
             "window",
             "window 10 20 800 600",                           // no state
             "window 10 20 800 600 maximised\n",               // an unknown state
             "window 10 20 800 600 windowed\nwindow 1 1 1 1",  // more than one line
             "window 10 20 800 600  windowed\n",               // two spaces
             "window +10 20 800 600 windowed\n",
             "window 10 20 800.5 600 windowed\n",
             "window 10 20 99999999999999999999 600 windowed\n",  // beyond any screen
             "window 10 20 2000000 1500000 windowed\n",
             "window 10 20 -800 600 windowed\n",
             "window 10 20 320 200 windowed\n",  // below the smallest window
             "WINDOW 10 20 800 600 windowed\n",
         }) {
        EXPECT_FALSE(platform::sdl::ReadPlacement(text).has_value()) << text;
    }
    // The explicit length of 30 keeps the final NUL, which stands where the newline belongs. Built
    // from the bare literal, the string would stop before it.
    EXPECT_FALSE(platform::sdl::ReadPlacement(std::string("window 10 20 800 600 windowed\0", 30)).has_value());
}

// The insets take 24 from the top and 2 from each other side. On the first screen that leaves 768
// - 24 - 2 = 742 rows, and 742 * 4 / 3 gives 989 columns. A window 800 wide can start no further
// right than 1366 - 2 - 800 = 564. On the second screen the top limit is 32 + 24 = 56. A window
// off every screen is still sized to fit the first one, but is not placed.
TEST(FitPlacement, AKeptWindowStaysOnAScreenAndInsideIt) {
    // Two screens side by side, the second with a panel along its top.
    const std::vector<ScreenArea> screens = {{0, 0, 1366, 768}, {1366, 32, 1920, 1048}};
    const FrameInsets frame{24, 2, 2, 2};
    struct Case {
        const char* name;
        WindowPlacement kept;
        bool placed;
        WindowPlacement expected;  // x and y matter only when placed
    };
    const Case cases[] = {
        {"as it was", {100, 60, 800, 600, false}, true, {100, 60, 800, 600, false}},
        {"on the second screen", {2000, 200, 1067, 800, true}, true, {2000, 200, 1067, 800, true}},
        {"taller than its screen", {100, 24, 1300, 975, false}, true, {100, 24, 989, 742, false}},
        {"over the right edge", {900, 100, 800, 600, false}, true, {564, 100, 800, 600, false}},
        {"above the top", {100, -300, 800, 600, false}, true, {100, 24, 800, 600, false}},
        {"under the panel", {1500, 0, 800, 600, false}, true, {1500, 56, 800, 600, false}},
        {"off every screen", {5000, 5000, 800, 600, false}, false, {5000, 5000, 800, 600, false}},
        {"off and too big", {-9000, 0, 2000, 1500, false}, false, {-9000, 0, 989, 742, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the wrong answer, so the check passes only if FitPlacement sets it.
        bool placed = !c.placed;
        const WindowPlacement got = platform::sdl::FitPlacement(c.kept, screens, frame, placed);
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.fullscreen, c.expected.fullscreen);
        if (c.placed) {
            EXPECT_EQ(got.x, c.expected.x);
            EXPECT_EQ(got.y, c.expected.y);
        }
    }
    // With no screens at all there is nowhere to place the window, and the flag must still be
    // written.
    bool placed = true;
    platform::sdl::FitPlacement({0, 0, 800, 600, false}, {}, frame, placed);
    EXPECT_FALSE(placed);
}

// What a hostile or broken file at the placement's name does: nothing is
// read through it, nothing waits on it, nothing is written through it.
TEST(WindowStateFile, OnlyAPlainFileIsReadAndNothingFoundThereIsWrittenThrough) {
    const WindowPlacement placement{10, 20, 800, 600, false};
    ScratchFolder home;
    ASSERT_FALSE(home.path.empty());
    const std::string folder = home.path + "/state/movarix";
    std::string error;
    ASSERT_TRUE(platform::sdl::SavePlacement(folder, placement, error)) << error;
    ASSERT_EQ(platform::sdl::LoadPlacement(folder), placement);
    const std::string file = platform::sdl::PlacementFile(folder);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: the new folder is open to its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string elsewhere = home.path + "/elsewhere";
    // This line is valid and differs from the placement, so a load through the link would succeed
    // and a save through it would change the text.
    WriteText(elsewhere, "window 1 2 800 600 windowed\n");
    struct Case {
        const char* name;
        void (*plant)(const std::string& file, const std::string& elsewhere);
        bool written;  // the placement then takes the name
    };
    // The pipe has no writer, so an ordinary blocking open for reading would hang the test. Plain
    // files with bad contents are replaced by a save; the other kinds are refused and stay.
    const Case cases[] = {
        {"a link", [](const std::string& f, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), f.c_str()), 0); },
         false},
        {"a folder", [](const std::string& f, const std::string&) { ASSERT_EQ(mkdir(f.c_str(), 0700), 0); }, false},
        {"a named pipe", [](const std::string& f, const std::string&) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         false},
        {"garbage", [](const std::string& f, const std::string&) { WriteText(f, "\x1b[2J\xff\n"); }, true},
        {"huge numbers",
         [](const std::string& f, const std::string&) { WriteText(f, "window 1 1 2147483648 99999999999 windowed\n"); },
         true},
        {"a big file", [](const std::string& f, const std::string&) { WriteText(f, std::string(1 << 20, '9')); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // unlink removes a file, pipe or link but not a folder, and rmdir removes only an empty
        // folder, so one of the two is expected to fail.
        unlink(file.c_str());
        rmdir(file.c_str());
        c.plant(file, elsewhere);
        // The load comes before the save, which may replace what was planted.
        EXPECT_FALSE(platform::sdl::LoadPlacement(folder).has_value());
        EXPECT_EQ(platform::sdl::SavePlacement(folder, placement, error), c.written) << error;
        EXPECT_EQ(ReadText(elsewhere), "window 1 2 800 600 windowed\n");
        EXPECT_EQ(platform::sdl::LoadPlacement(folder).has_value(), c.written);
    }
    unlink(file.c_str());
    rmdir(file.c_str());

    // A folder that cannot be made or written in: refused with its reason.
    const std::string locked = home.path + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0500), 0);
    // Root can write despite the mode, so the refusal is checked only where the mode takes effect.
    if (access(locked.c_str(), W_OK) != 0) {
        EXPECT_FALSE(platform::sdl::SavePlacement(locked + "/movarix", placement, error));
        EXPECT_NE(error.find("locked"), std::string::npos) << error;
    }
    chmod(locked.c_str(), 0700);
    // A home that is not there is not made.
    const std::string missing_top = "/" + home.path.substr(5) + "-home";
    EXPECT_FALSE(platform::sdl::SavePlacement(missing_top + "/.local/state/movarix", placement, error));
    EXPECT_NE(access(missing_top.c_str(), F_OK), 0);
    EXPECT_FALSE(platform::sdl::SavePlacement("", placement, error));
    EXPECT_FALSE(platform::sdl::LoadPlacement("").has_value());
}

}  // namespace
