#pragma once
// DOS file handles (3Dh open for reading, 42h seek, 3Fh read, 3Eh close)
// over host files. Handles 0 to 4 are the standard devices; files get the
// lowest free handle from 5 on, as DOS gives them.
//
// A handle keeps its own position, so that a seek costs no system call, and
// each read takes the 16 bytes behind what it was asked for too, in the same
// call, and keeps them with the last 16 it gave: a later read that lies
// within those 32 bytes (the next frame's header, at the end of a frame's
// bytes or behind them) is answered from them. A playback reads each frame
// with one system call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc_constants.h"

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
    static constexpr std::size_t AheadBytes = 16;
    struct OpenFile {
        int fd = -1;  // -1 for a free handle
        std::uint64_t position = 0;
        std::uint64_t kept_at = 0;  // where the bytes kept come from
        std::size_t kept_count = 0;
        std::uint8_t kept[2 * AheadBytes] = {};
    };
    OpenFile* FileOf(FileHandle handle);

    std::vector<OpenFile> files_;  // by handle from 5 on
};

}  // namespace platform
