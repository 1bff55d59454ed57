#pragma once
// What a path handed to the program names (its command line's PATH, or a
// file or folder dropped on its window), found out before the drives are
// asked for it: the folder as the kernel finds it, links followed, and the
// file's name in it.

#include <optional>
#include <string>

namespace platform {

struct StartingPoint {
    std::string directory;  // the folder to start in
    std::string file;       // the file's name in it, or empty for a folder
};

// Empty, with one sentence in error ("cannot open PATH: ..."), for a path
// that is not there, cannot be read, or is neither a file nor a folder.
// A file is opened without waiting (a named pipe never is one).
std::optional<StartingPoint> ExaminePath(const std::string& path, std::string& error);

}  // namespace platform
