/*
 * Splits a path into a resolved folder and a file name, after checking that the path can be used.
 * The kind found by stat decides the rest: a folder is tested for access, a regular file by
 * opening it, and anything else is refused.
 */
#include "platform/shared/start_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

std::optional<StartingPoint> ExaminePath(const std::string& path, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The folder as the kernel finds it: links followed, and ".." taken from
    // the folder a link leads to, not from the text before it.
    const bool folder = S_ISDIR(info.st_mode);
    const auto slash = path.find_last_of('/');
    // The slash stays in the text, so "/x" gives "/" rather than an empty path; a bare name gives
    // the current folder.
    const std::string folder_text = folder ? path : slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char* resolved = realpath(folder_text.c_str(), nullptr);
    if (resolved == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string directory = resolved;
    std::free(resolved);
    if (folder) {
        // Listing a folder takes read permission, entering it takes search permission.
        if (access(path.c_str(), R_OK | X_OK) != 0) {
            error = "cannot open the folder " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        return StartingPoint{directory, ""};
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot open " + path + ": it is neither a file nor a folder";
        return std::nullopt;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    close(fd);
    // A link as last component keeps its own name and folder; only the folder part was resolved.
    return StartingPoint{directory, path.substr(slash == std::string::npos ? 0 : slash + 1)};
}

}  // namespace platform
