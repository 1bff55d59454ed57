#pragma once
// DOS file handles (3Dh open for reading, 42h seek, 3Fh read, 3Eh close)
// over host files. Handles 0 to 4 are the standard devices; files get the
// lowest free handle from 5 on, as DOS gives them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

class DosFiles {
public:
    DosFiles() = default;
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Opens a regular host file; empty when it is not one or cannot be read.
    std::optional<FileHandle> Open(const std::string& host_path);
    bool SeekFromStart(FileHandle handle, std::uint32_t offset);
    // Reads until count bytes came or the file ends.
    std::uint16_t Read(FileHandle handle, void* buffer, std::uint16_t count);
    void Close(FileHandle handle);
    std::size_t OpenCount() const;

private:
    static constexpr FileHandle FirstFileHandle = 5;
    int FdOf(FileHandle handle) const;

    std::vector<int> fds_;  // by handle from 5 on; -1 for a free handle
};

}  // namespace platform
