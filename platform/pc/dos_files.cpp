#include "platform/pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

DosFiles::~DosFiles() {
    for (const int fd : fds_) {
        if (fd >= 0) close(fd);
    }
}

std::optional<FileHandle> DosFiles::Open(const std::string& host_path) {
    // Without blocking: should a pipe have taken the file's place since the
    // drive looked, the open must not wait for a writer (the check below
    // turns it away). Reads of a regular file are not changed by the flag.
    const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::size_t slot = 0;
    while (slot < fds_.size() && fds_[slot] >= 0) ++slot;
    if (slot == fds_.size()) fds_.push_back(-1);
    if (slot + FirstFileHandle > 0xFFFF) {
        close(fd);
        return std::nullopt;
    }
    fds_[slot] = fd;
    return static_cast<FileHandle>(slot + FirstFileHandle);
}

int DosFiles::FdOf(FileHandle handle) const {
    if (handle < FirstFileHandle || static_cast<std::size_t>(handle - FirstFileHandle) >= fds_.size()) return -1;
    return fds_[handle - FirstFileHandle];
}

std::size_t DosFiles::OpenCount() const {
    return static_cast<std::size_t>(std::count_if(fds_.begin(), fds_.end(), [](int fd) { return fd >= 0; }));
}

bool DosFiles::SeekFromStart(FileHandle handle, std::uint32_t offset) {
    const int fd = FdOf(handle);
    if (fd < 0) return false;
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::uint16_t DosFiles::Read(FileHandle handle, void* buffer, std::uint16_t count) {
    const int fd = FdOf(handle);
    if (fd < 0) return 0;
    std::size_t done = 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (done < count) {
        const ssize_t got = read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::uint16_t>(done);
}

void DosFiles::Close(FileHandle handle) {
    const int fd = FdOf(handle);
    if (fd < 0) return;
    close(fd);
    fds_[handle - FirstFileHandle] = -1;
}

}  // namespace platform
