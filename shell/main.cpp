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

#include "platform/ending_signals.h"
#include "platform/pc/dos_drives.h"
#include "platform/host/host_select.h"
#include "platform/machine.h"
#include "platform/output_file.h"
#include "platform/self_check.h"
#include "platform/platform.h"
#include "shell/command_line.h"
#include "shell/exit_status.h"
#include "shell/shell.h"

namespace {

// Turns the command line and the MOVARIX_ environment variables into machine settings, then runs
// the shell's entry on a machine built over the chosen host. PATH, the processor name and the
// trace file are checked first, and a failure there ends the run with one sentence on standard
// error before a host exists. The signal handlers go in next, then the host, the machine and the
// search for PATH on the drives, whose failures are reported through platform::TellUser. A file
// reaches the entry as a DOS path, while a folder just sets where the drives start.
void OnBreakSignal(int signal_number) { platform::RequestBreakFromSignal(signal_number); }

// False means a bad value, with the sentence in error. Unset or empty counts as success and leaves
// model as the caller had it.
bool ProcessorFromEnvironment(platform::ProcessorModel& model, std::string& error) {
    const char* text = std::getenv("MOVARIX_CPU");
    if (text == nullptr || *text == '\0') return true;
    struct Named {
        const char* name;
        platform::ProcessorModel model;
    };
    // Names must match exactly: "286" selects I80286, while "80286" is refused.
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

// What PATH names, found out before anything is shown.
struct StartingPoint {
    // For a file this keeps its closing slash: /home/u/A.FLI gives "/home/u/" and "A.FLI".
    std::string directory;  // the folder to start in
    std::string file;       // the file's name in it, or empty for a folder
};

// On nullopt, error holds the reason without a closing full stop, since Refuse adds one.
std::optional<StartingPoint> ExaminePath(const std::string& path, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string absolute = path;
    if (absolute[0] != '/') {
        // With a null buffer getcwd allocates one of the right size, hence the free below once it
        // is copied.
        char* here = getcwd(nullptr, 0);
        if (here == nullptr) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        absolute = std::string(here) + "/" + path;
        std::free(here);
    }
    if (S_ISDIR(info.st_mode)) {
        // A folder needs both rights: read to list its names, execute to reach what is in it.
        if (access(path.c_str(), R_OK | X_OK) != 0) {
            error = "cannot open the folder " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        return StartingPoint{absolute, ""};
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot open " + path + ": it is neither a file nor a folder";
        return std::nullopt;
    }
    // Opened just to prove that the file can be read, and closed again at once. O_NONBLOCK keeps
    // the open from waiting should the path have become a pipe since the stat.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    close(fd);
    // A slash is always found, because absolute starts with one by now.
    const auto slash = absolute.find_last_of('/');
    return StartingPoint{absolute.substr(0, slash + 1), absolute.substr(slash + 1)};
}

int Refuse(const std::string& sentence) {
    std::fprintf(stderr, "movarix: %s.\n", sentence.c_str());
    return shell::ExitBadSetting;
}

}  // namespace

int main(int argc, char** argv) {
    // Which signals to take is settled before a library (the window's) can
    // change what the program was started with.
    std::vector<int> break_signals;
    // A signal already ignored at the start, as nohup does with SIGHUP, gets no handler and so
    // stays ignored.
    for (int signal_number : platform::BreakSignals()) {
        if (!platform::IgnoredSinceStart(signal_number)) break_signals.push_back(signal_number);
    }
    const shell::CommandLine line = shell::ParseCommandLine(argc, argv);
    switch (line.action) {
        case shell::CommandAction::Help:
            std::fputs(shell::UsageText().c_str(), stdout);
            // Output is buffered, so a failed write, to a full disk for instance, may show only at
            // the flush.
            return std::fflush(stdout) == 0 ? shell::ExitNormal : shell::ExitBadSetting;
        case shell::CommandAction::Version:
            std::fputs(shell::VersionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? shell::ExitNormal : shell::ExitBadSetting;
        case shell::CommandAction::Refuse:
            return Refuse(line.error);
        case shell::CommandAction::Run:
            break;
    }

    std::string error;
    std::optional<StartingPoint> start;
    if (!line.path.empty()) {
        start = ExaminePath(line.path, error);
        if (!start) return Refuse(error);
    }
    // The 1 overwrites an inherited value, so the command line wins over the environment.
    if (line.video_given) setenv("MOVARIX_VIDEO", line.video.c_str(), 1);
    platform::MachineSettings settings;
    if (!ProcessorFromEnvironment(settings.processor, error)) return Refuse(error);
    // The command line comes first, then the variable, even when it is set but empty; with
    // neither, the default map of MachineSettings stays.
    if (line.drives_given) {
        settings.drive_map = line.drives;
    } else if (const char* drives = std::getenv("MOVARIX_DRIVES")) {
        settings.drive_map = drives;
    }
    if (const char* trace = std::getenv("MOVARIX_TRACE"); trace && *trace) {
        settings.trace = platform::CreateOutputStream(trace, error);
        if (settings.trace == nullptr) {
            return Refuse(std::string("cannot write the trace file ") + trace + ": " + error);
        }
        // Line buffering passes each finished line on at once, so a run that ends abruptly still
        // leaves its trace up to there.
        std::setvbuf(settings.trace, nullptr, _IOLBF, 0);
    }
    // Before the host: the terminal host takes the terminal while it makes
    // itself, and a signal from then on must end the run its own way.
    struct sigaction action {};
    // The flags stay zero, without SA_RESTART, so a blocking call that a signal interrupts can
    // return with EINTR instead of carrying on.
    action.sa_handler = &OnBreakSignal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : break_signals) sigaction(signal_number, &action, nullptr);
    auto host = platform::ChooseHost(error);
    if (!host) return Refuse(error);

    platform::Machine machine(*host, settings);
    platform::ScopedMachine current(machine);
    std::optional<std::string> opening_file;
    if (start) {
        if (!machine.drives().StartIn(start->directory)) {
            platform::TellUser(("no drive holds " + line.path + " (MOVARIX_DRIVES maps C: elsewhere)").c_str());
            platform::Exit(shell::ExitBadSetting);
        }
        if (!start->file.empty()) {
            // An empty result means that the file has no DOS path, although its folder was found
            // on a drive.
            opening_file = machine.drives().DosPathOf(start->directory, start->file);
            if (!opening_file) {
                platform::TellUser(("cannot reach " + line.path + ": its folder lies too deep for a DOS path").c_str());
                platform::Exit(shell::ExitBadSetting);
            }
        }
    }
    // Null, for a folder or no PATH, makes the entry go to the browser without playing a file
    // first. The string belongs to main, so the pointer holds for the whole call.
    shell::ProgramEntry(opening_file ? opening_file->c_str() : nullptr);
    // A normal end runs the exit handler; a signal's end says which signal,
    // and so does a break that stands for one (Ctrl-C typed in the terminal).
    const int signal_number = machine.BreakSignal();
    platform::Exit(signal_number != 0 ? shell::ExitStatusAfterSignal(signal_number) : shell::ExitNormal);
}
