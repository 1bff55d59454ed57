// libFuzzer target: movarix's command line. The input is the arguments,
// each ended by a zero byte (the last one by the input's end). A finding is
// a crash, a sanitizer report, a refusal without a sentence, a sentence for
// a line that is not refused, or a path that is not one of the arguments.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/slowest_input.h"
#include "programs/command_line.h"

namespace {
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "movarix-fuzz: the command line %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    movarix_fuzz::SlowestInput timing("command_line_fuzzer");
    std::vector<std::string> arguments{"movarix"};
    std::string argument;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 0) arguments.push_back(argument);
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    const programs::CommandLine line = programs::ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
    if (line.action == programs::CommandAction::Refuse && line.error.empty()) Fail("was refused without a sentence");
    if (line.action != programs::CommandAction::Refuse && !line.error.empty())
        Fail("has a sentence but is not refused");
    if (!line.path.empty()) {
        bool found = false;
        for (std::size_t i = 1; i < arguments.size() && !found; ++i) found = arguments[i] == line.path;
        if (!found) Fail("gave a path that is none of its arguments");
    }
    timing.Done(size);
    return 0;
}
