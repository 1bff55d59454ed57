// The movarix program of the web page: the same entry on the web host, with
// the bundled samples as drive C: and what the user drops on the page as A:.

#include <emscripten.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/host/web/web_host.h"
#include "platform/machine/machine.h"
#include "platform/pc/dos_drives.h"
#include "platform/platform.h"
#include "programs/exit_status.h"
#include "shell/shell.h"

// The page's side, in JavaScript, which clang-format would take for C++.
// clang-format off

// The page asks for the trace with ?trace; it reads the file back itself.
EM_JS(int, movarix_wants_trace, (), { return Module.page.wantsTrace ? 1 : 0; });

// The file the page was opened on (a link's ?open=, a file the desktop
// handed the installed page), as a name in A:'s folder, or empty.
EM_JS(int, movarix_opening_name, (char* name, int size), {
    const opening = Module.page.openingName || "";
    if (opening === "") return 0;
    stringToUTF8(opening, name, size);
    return 1;
});

// clang-format on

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
    // It plays at once, as "movarix FILE" does, and the browser then opens on it.
    char name[256] = {};
    std::optional<std::string> opening_file;
    if (movarix_opening_name(name, sizeof name) != 0 && machine.drives().StartIn("/floppy")) {
        opening_file = machine.drives().DosPathOf("/floppy", name);
    }
    shell::ProgramEntry(opening_file ? opening_file->c_str() : nullptr, name);
    platform::Exit(programs::ExitNormal);
}
