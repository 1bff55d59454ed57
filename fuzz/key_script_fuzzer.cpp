// libFuzzer target: the headless host's key script (MOVARIX_KEYS), any
// bytes. A finding is a crash, a sanitizer report, a script refused without
// a sentence, or one read differently the second time.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/slowest_input.h"
#include "platform/host/headless/headless_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    movarix_fuzz::SlowestInput timing("key_script_fuzzer");
    const std::string script(reinterpret_cast<const char*>(data), size);
    platform::headless::HeadlessHost first;
    platform::headless::HeadlessHost second;
    std::string first_error;
    std::string second_error;
    const bool taken = first.SetScript(script, first_error);
    if (!taken && first_error.empty()) {
        std::fprintf(stderr, "movarix-fuzz: a key script was refused without a sentence\n");
        std::abort();
    }
    if (second.SetScript(script, second_error) != taken || second_error != first_error ||
        second.ScriptDone() != first.ScriptDone()) {
        std::fprintf(stderr, "movarix-fuzz: a key script read differently the second time\n");
        std::abort();
    }
    // A refused script leaves nothing to play.
    if (!taken && !first.ScriptDone()) {
        std::fprintf(stderr, "movarix-fuzz: a refused key script left keys to press\n");
        std::abort();
    }
    timing.Done(size);
    return 0;
}
