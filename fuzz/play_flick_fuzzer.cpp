// libFuzzer target: every input is played as an animation file through
// PlayFlick on the headless machine (see bounded_playback.h). A crash, a
// sanitizer report, an input that runs too long, or a playback that leaves
// the file open, memory taken or the timer changed, is a finding.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/bounded_playback.h"
#include "fuzz/slowest_input.h"

namespace {

// The directory shown as drive F:, private to this process and removed when it ends.
class FlickDirectory {
public:
    FlickDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "movarix-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("movarix-fuzz: cannot make a temporary directory");
            std::abort();
        }
        path_ = pattern;
        file_ = path_ + "/" + movarix_fuzz::FlickFileName;
    }
    ~FlickDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    void Write(const std::uint8_t* data, std::size_t size) const {
        std::FILE* file = std::fopen(file_.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(data, 1, size, file) == size;
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            std::perror("movarix-fuzz: cannot write the input");
            std::abort();
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FlickDirectory directory;
    movarix_fuzz::SlowestInput timing("play_flick_fuzzer");
    directory.Write(data, size);
    const movarix_fuzz::Outcome outcome = movarix_fuzz::PlayBounded(directory.path());
    if (!outcome.Released()) {
        std::fprintf(stderr,
                     "movarix-fuzz: playback returned %d and left %zu files open, %u paragraphs taken, "
                     "timer divisor %u, timer vector %s\n",
                     outcome.result, outcome.open_files, outcome.allocated_paragraphs, outcome.timer_divisor,
                     outcome.timer_vector_restored ? "restored" : "changed");
        std::abort();
    }
    timing.Done(size);
    return 0;
}
