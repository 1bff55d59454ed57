#include "platform/host/sdl/window_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/shared/output_file.h"

namespace platform::sdl {

namespace {

// More than one line could ever need.
constexpr std::size_t LongestPlacementFile = 128;

}  // namespace

std::string PlacementFile(const std::string& folder) { return folder + "/window"; }

// Opened without following a link and without waiting for a writer, and
// read only when it is a plain file of a line's length.
std::optional<WindowPlacement> LoadPlacement(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const int fd = open(PlacementFile(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::size_t>(info.st_size) <= LongestPlacementFile) {
        char buffer[LongestPlacementFile + 1];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) text.assign(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    if (text.empty() || text.size() > LongestPlacementFile) return std::nullopt;
    return ReadPlacement(text);
}

bool SavePlacement(const std::string& folder, const WindowPlacement& placement, std::string& error) {
    if (folder.empty()) {
        error = "no folder to keep it in (neither XDG_STATE_HOME nor HOME is a full path)";
        return false;
    }
    // Each folder on the way, for the user alone; one that is there is used.
    // A folder at the top of the tree (a home that is not there) is never made.
    for (std::size_t slash = folder.find('/', folder.find('/', 1) + 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    const std::string text = PlacementText(placement);
    return WriteOutputFile(PlacementFile(folder), text.data(), text.size(), error);
}

}  // namespace platform::sdl
