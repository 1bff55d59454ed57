#pragma once
// DOS file handles (3Dh open for reading, 42h seek, 3Fh read, 3Eh close)
// over host files. Handles 0 to 4 are the standard devices; files get the
// lowest free handle from 5 on, as DOS gives them.
//
// A handle keeps its own position, so that a seek costs no system call, and
// bytes of the file it read: a read of up to half of WindowBytes that they
// cannot answer reads WindowBytes from its start on, in one call, and later
// reads that lie within them (the next frames of a file of small ones) are
// answered from them; a longer read goes straight into the reader's buffer,
// and takes the 16 bytes behind it too, in the same call, kept with the last
// 16 it gave (the next frame's header, at the end of a frame's bytes or
// behind them). A playback reads at most one frame with each system call.

#include <cstddef>
#include <cstdint>
#include <memory>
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
    static constexpr std::size_t WindowBytes = 32768;
    struct OpenFile {
        int fd = -1;  // -1 for a free handle
        std::uint64_t position = 0;
        std::uint64_t kept_at = 0;  // where the bytes kept come from
        std::size_t kept_count = 0;
        std::unique_ptr<std::uint8_t[]> kept;  // WindowBytes, made at the first read
    };
    OpenFile* FileOf(FileHandle handle);

    std::vector<OpenFile> files_;  // by handle from 5 on
};

}  // namespace platform
