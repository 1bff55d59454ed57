// Writes the window tests' animations for a measurement by hand:
//   make_test_flick still FILE
//   make_test_flick busy FILE [FRAMES]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/shared/printable.h"
#include "test_flicks.h"

// Builds one of two test animations in memory, picked by the first argument, and writes it to the
// path in the second. It exits with 2 for bad arguments, 1 when the write fails and 0 on success.
int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "still") != 0 && std::strcmp(argv[1], "busy") != 0)) {
        std::fprintf(stderr, "usage: make_test_flick still|busy FILE [FRAMES]\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, so the range check below refuses that too.
    const int frames = argc > 3 ? std::atoi(argv[3]) : 70;
    if (frames < 1 || frames > 4000) {
        std::fprintf(stderr, "make_test_flick: FRAMES must be 1 to 4000\n");
        return 2;
    }
    const std::string bytes =
        std::strcmp(argv[1], "still") == 0 ? window_test::StillFlick() : window_test::BusyFlick(frames);
    std::string error;
    if (!flick_encoder::WriteFile(argv[2], bytes, error)) {
        std::fprintf(stderr, "make_test_flick: cannot write %s: %s\n", platform::Printable(argv[2]).c_str(),
                     error.c_str());
        return 1;
    }
    return 0;
}
