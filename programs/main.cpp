// The movarix program: reads its command line, picks a host, builds the PC
// it runs on, and runs the program's entry on it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_select.h"
#include "platform/machine/machine.h"
#include "platform/pc/dos_drives.h"
#include "platform/platform.h"
#include "platform/self_check.h"
#include "platform/shared/ending_signals.h"
#include "platform/shared/output_file.h"
#include "platform/shared/printable.h"
#include "platform/shared/start_path.h"
#include "platform/shared/start_settings.h"
#include "platform/simd.h"
#include "programs/command_line.h"
#include "programs/exit_status.h"
#include "shell/shell.h"

namespace {

void OnBreakSignal(int signal_number) { platform::RequestBreakFromSignal(signal_number); }

// Every message repeats outside text (a PATH, an option, an environment
// value) with its control characters escaped.
int Refuse(const std::string& sentence) {
    std::fprintf(stderr, "movarix: %s.\n", platform::Printable(sentence).c_str());
    return programs::ExitBadSetting;
}

}  // namespace

int main(int argc, char** argv) {
    // Which signals to take is settled before a library (the window's) can
    // change what the program was started with.
    std::vector<int> break_signals;
    for (int signal_number : platform::BreakSignals()) {
        if (!platform::IgnoredSinceStart(signal_number)) break_signals.push_back(signal_number);
    }
    const programs::CommandLine line = programs::ParseCommandLine(argc, argv);
    switch (line.action) {
        case programs::CommandAction::Help:
            std::fputs(programs::UsageText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? programs::ExitNormal : programs::ExitBadSetting;
        case programs::CommandAction::Version:
            std::fputs(programs::VersionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? programs::ExitNormal : programs::ExitBadSetting;
        case programs::CommandAction::Refuse:
            return Refuse(line.error);
        case programs::CommandAction::Run:
            break;
    }

    std::string error;
    std::optional<platform::StartingPoint> start;
    if (!line.path.empty()) {
        start = platform::ExaminePath(line.path, error);
        if (!start) return Refuse(error);
    }
    platform::CommandLineSettings given;
    if (line.video_given) given.video = line.video;
    if (line.drives_given) given.drives = line.drives;
    platform::StartSettings start_settings;
    if (!platform::ReadStartSettings(start_settings, error, given)) return Refuse(error);
    if (start_settings.simd) platform::UseSimdPath(*start_settings.simd);
    platform::MachineSettings settings;
    settings.processor = start_settings.processor;
    settings.drive_map = start_settings.drive_map;
    if (!start_settings.trace.empty()) {
        settings.trace = platform::CreateOutputStream(start_settings.trace, error);
        if (settings.trace == nullptr) {
            return Refuse("cannot write the trace file " + platform::Printable(start_settings.trace) + ": " + error);
        }
        std::setvbuf(settings.trace, nullptr, _IOLBF, 0);
    }
    // Said now, on standard error: once the host has the terminal, nothing
    // written there would be seen until the farewell.
    for (const std::string& warning : platform::DosDrives::ReadDriveMap(settings.drive_map).warnings) {
        std::fprintf(stderr, "movarix: %s\n", platform::Printable(warning).c_str());
    }
    settings.drive_map_told = true;
    // Before the host: the terminal host takes the terminal while it makes
    // itself, and a signal from then on must end the run its own way.
    struct sigaction action {};
    action.sa_handler = &OnBreakSignal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : break_signals) sigaction(signal_number, &action, nullptr);
    auto host = platform::ChooseHost(start_settings, error);
    if (!host) return Refuse(error);

    platform::Machine machine(*host, settings);
    platform::ScopedMachine current(machine);
    std::optional<std::string> opening_file;
    if (start) {
        std::string unreachable;
        if (!machine.drives().StartIn(start->directory, &unreachable)) {
            platform::TellUser(("no drive holds " + line.path + " (MOVARIX_DRIVES maps C: elsewhere)").c_str());
            platform::Exit(programs::ExitBadSetting);
        }
        if (!unreachable.empty()) {
            platform::TellUser(("cannot reach " + line.path + ": " + unreachable).c_str());
            platform::Exit(programs::ExitBadSetting);
        }
        if (!start->file.empty()) {
            opening_file = machine.drives().DosPathOf(start->directory, start->file, &unreachable);
            if (!opening_file) {
                platform::TellUser(("cannot reach " + line.path + ": " + unreachable).c_str());
                platform::Exit(programs::ExitBadSetting);
            }
        }
    }
    const std::string opening_name = platform::Printable(line.path);
    shell::ProgramEntry(opening_file ? opening_file->c_str() : nullptr, opening_name.c_str());
    // A normal end runs the exit handler; a signal's end says which signal,
    // and so does a break that stands for one (Ctrl-C typed in the terminal).
    const int signal_number = machine.BreakSignal();
    platform::Exit(signal_number != 0 ? programs::ExitStatusAfterSignal(signal_number) : programs::ExitNormal);
}
