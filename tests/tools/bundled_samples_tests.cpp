// The animations bundled in samples/ are meant for every player, not only
// ours: ffmpeg must decode each of them to the very frames flidump shows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_files.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;

using movarix_test::Slurp;

// A word for the shell, quoted whatever it holds.
std::string Quoted(const std::string& word) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Looks for an executable file in each PATH folder in turn; an unset PATH counts as not found.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    const std::string folders = path;
    // The last folder has no colon after it, so its end is capped at the length. For
    // "/bin:/usr/bin" the starts are 0 and 5, then 14 passes the length of 13 and ends the loop.
    // Empty entries are skipped.
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string folder = folders.substr(at, end - at);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// What a command writes on its standard output; timeout ends one that hangs.
std::string OutputOf(const std::string& command) {
    std::string out;
    // The exit status is not passed on, so a caller has to judge failure by the output's size.
    std::FILE* pipe = popen(("timeout 120 " + command + " </dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    // Appending by count keeps zero bytes, which raw video is full of.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    pclose(pipe);
    return out;
}

std::vector<std::string> BundledSamples() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(BUNDLED_SAMPLES_DIR)) {
        // The extension is compared with its case, so only names in capitals are taken.
        if (entry.is_regular_file() && entry.path().extension() == ".FLI") files.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting keeps the order of reports stable.
    std::sort(files.begin(), files.end());
    return files;
}

int Le16At(const std::string& bytes, std::size_t at) {
    // The casts stop bytes from 0x80 up turning negative where char is signed. The low byte comes
    // first: 40 01 hex is 0x140, or 320.
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

// ffmpeg widens the palette's six bits to eight by repeating the top two.
std::uint8_t Widened(std::uint8_t six_bits) { return static_cast<std::uint8_t>(six_bits << 2 | six_bits >> 4); }

TEST(BundledSamplesTest, FfmpegDecodesEveryFrameToThePictureFlidumpShows) {
    if (!OnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup.sh installs it)";
    const std::vector<std::string> samples = BundledSamples();
    ASSERT_FALSE(samples.empty()) << "no animations in " << BUNDLED_SAMPLES_DIR;
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        const std::string file = Slurp(sample);
        // The header is 128 bytes long, and the reads at 6, 8 and 10 below rely on it being there.
        ASSERT_GE(file.size(), 128u);
        const int width = Le16At(file, 8), height = Le16At(file, 10);
        const int frames = Le16At(file, 6);

        movarix_test::TempDir out;
        const std::string dump =
            "timeout 120 " + Quoted(FLIDUMP_PATH) + " " + Quoted(sample) + " " + Quoted(out.path()) + " >/dev/null";
        ASSERT_EQ(std::system(dump.c_str()), 0);
        const std::string decoded =
            OutputOf("ffmpeg -v error -nostdin -i " + Quoted(sample) + " -f rawvideo -pix_fmt rgb24 -");
        // Raw rgb24 has three bytes a pixel and nothing between frames, so 320 by 200 gives
        // 192,000 bytes. The exact total is checked first, because the frames are later cut out by
        // offset alone.
        const std::size_t frame_bytes = static_cast<std::size_t>(width * height * 3);
        ASSERT_EQ(decoded.size(), frame_bytes * static_cast<std::size_t>(frames)) << "ffmpeg's frames";

        for (int f = 0; f < frames; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%04d", f + 1);
            const std::string pixels = Slurp(out.path() + name + ".idx");
            const std::string palette = Slurp(out.path() + name + ".pal");
            // One palette index for each of 320 * 200 pixels, and below it 256 colours of three
            // components.
            ASSERT_EQ(pixels.size(), 64000u) << name;
            ASSERT_EQ(palette.size(), 768u) << name;
            // The picture stands in the top-left corner of the screen's 320 by 200.
            std::string expected;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Unsigned, so that indices above 127 do not reach before the start of the
                    // palette.
                    const auto index = static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y * 320 + x)]);
                    // Palette components run from 0 to 63: 63 widens to 252 + 3 = 255, and 32 to
                    // 128 + 2 = 130.
                    for (int c = 0; c < 3; ++c) expected += static_cast<char>(Widened(palette[index * 3u + c]));
                }
            }
            const std::string shown = decoded.substr(frame_bytes * static_cast<std::size_t>(f), frame_bytes);
            if (shown != expected) {
                // Dividing the first differing byte by three gives its pixel: at width 320, byte
                // 1000 is pixel 333, which is x 13, y 1.
                const std::size_t at =
                    static_cast<std::size_t>(std::mismatch(shown.begin(), shown.end(), expected.begin()).first -
                                             shown.begin()) /
                    3;
                ADD_FAILURE() << "frame " << f + 1 << " differs first at x " << at % width << ", y " << at / width;
                // Later frames may build on this one, so only the first difference is reported
                // before the next sample.
                break;
            }
        }
    }
}

}  // namespace
