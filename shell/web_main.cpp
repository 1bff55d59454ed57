// The movarix program of the web page: the same entry on the web host, with
// the bundled samples as drive C: and what the user drops on the page as A:.

#include <emscripten.h>

#include <cstdio>

#include "platform/host/web/web_host.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "shell/exit_status.h"
#include "shell/shell.h"

// The page asks for the trace with ?trace; it reads the file back itself.
EM_JS(int, movarix_wants_trace, (), { return Module.page.wantsTrace ? 1 : 0; });

int main() {
    platform::web::WebHost host;
    platform::MachineSettings settings;
    // The page makes /samples before the program starts and /floppy at the first drop.
    settings.drive_map = "C=/samples;A=/floppy";
    settings.working_directory = "/samples";
    if (movarix_wants_trace()) {
        settings.trace = std::fopen("/trace.txt", "w");
        if (settings.trace != nullptr) std::setvbuf(settings.trace, nullptr, _IOLBF, 0);
    }
    platform::Machine machine(host, settings);
    platform::ScopedMachine current(machine);
    shell::ProgramEntry();
    platform::Exit(shell::ExitNormal);
}
