// A program that takes the terminal through the terminal host, shows a
// line, waits for a key and then ends badly: a segmentation fault, an abort,
// or exit() past the machine's own exit. The terminal must come back anyway.

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_select.h"
#include "platform/machine/machine.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    const char* how = argc > 1 ? argv[1] : "segv";
    std::string error;
    platform::StartSettings settings;
    std::unique_ptr<platform::Host> host;
    if (platform::ReadStartSettings(settings, error)) host = platform::terminal::MakeHost(settings, error);
    if (!host) {
        std::fprintf(stderr, "crash probe: %s\n", error.c_str());
        return 2;
    }
    platform::Machine machine(*host);
    platform::ScopedMachine current(machine);
    platform::ConsolePrint("Crash probe ready\r\n");
    platform::BiosReadKey();
    if (std::strcmp(how, "segv") == 0) {
        // A page that may not be touched: a real fault, and not one the
        // undefined-behaviour checker of a sanitized build reports first.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    }
    std::exit(0);
}
