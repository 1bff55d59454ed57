// The movarix program: picks a host, builds the PC it runs on, and runs the
// program's entry on it.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/host_select.h"
#include "platform/machine.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

void OnBreakSignal(int) { platform::RequestBreakFromSignal(); }

bool ProcessorFromEnvironment(platform::ProcessorModel& model, std::string& error) {
    const char* text = std::getenv("MOVARIX_CPU");
    if (text == nullptr || *text == '\0') return true;
    struct Named {
        const char* name;
        platform::ProcessorModel model;
    };
    static const Named kModels[] = {{"8086", platform::ProcessorModel::I8086},
                                    {"186", platform::ProcessorModel::I80186},
                                    {"286", platform::ProcessorModel::I80286},
                                    {"386", platform::ProcessorModel::I80386},
                                    {"486", platform::ProcessorModel::I80486}};
    for (const auto& named : kModels) {
        if (std::strcmp(text, named.name) == 0) {
            model = named.model;
            return true;
        }
    }
    error = std::string("MOVARIX_CPU must be 8086, 186, 286, 386 or 486, not \"") + text + "\"";
    return false;
}

}  // namespace

int main() {
    std::string error;
    platform::MachineSettings settings;
    if (!ProcessorFromEnvironment(settings.processor, error)) {
        std::fprintf(stderr, "movarix: %s.\n", error.c_str());
        return 2;
    }
    if (const char* drives = std::getenv("MOVARIX_DRIVES")) settings.drive_map = drives;
    if (const char* trace = std::getenv("MOVARIX_TRACE"); trace && *trace) {
        settings.trace = platform::CreateOutputStream(trace, error);
        if (settings.trace == nullptr) {
            std::fprintf(stderr, "movarix: cannot write the trace file %s: %s.\n", trace, error.c_str());
            return 2;
        }
        std::setvbuf(settings.trace, nullptr, _IOLBF, 0);
    }
    auto host = platform::ChooseHost(error);
    if (!host) {
        std::fprintf(stderr, "movarix: %s.\n", error.c_str());
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = &OnBreakSignal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);

    platform::Machine machine(*host, settings);
    platform::ScopedMachine current(machine);
    shell::ProgramEntry();
    // A normal end: the exit handler runs, and nothing reads the status.
    platform::Exit(0);
}
