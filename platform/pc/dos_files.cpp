#include "platform/pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// One call for both pieces. Emscripten's preadv (3.1.6) reads every piece
// from the same offset; there each piece is a pread of its own.
ssize_t ReadPiecesAt(int fd, const iovec* pieces, int count, off_t offset) {
#if defined(__EMSCRIPTEN__)
    ssize_t total = 0;
    for (int i = 0; i < count; ++i) {
        const ssize_t got = pread(fd, pieces[i].iov_base, pieces[i].iov_len, offset + total);
        if (got < 0) return total > 0 ? total : got;
        total += got;
        if (static_cast<std::size_t>(got) < pieces[i].iov_len) break;
    }
    return total;
#else
    return preadv(fd, pieces, count, offset);
#endif
}

// Reads count bytes of the file from offset on into bytes, until they all
// came or the file ends; how many came.
std::size_t ReadAt(int fd, std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

DosFiles::~DosFiles() {
    for (const OpenFile& file : files_) {
        if (file.fd >= 0) close(file.fd);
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
    while (slot < files_.size() && files_[slot].fd >= 0) ++slot;
    if (slot == files_.size()) files_.emplace_back();
    if (slot + FirstFileHandle > 0xFFFF) {
        close(fd);
        return std::nullopt;
    }
    files_[slot] = OpenFile{};
    files_[slot].fd = fd;
    return static_cast<FileHandle>(slot + FirstFileHandle);
}

DosFiles::OpenFile* DosFiles::FileOf(FileHandle handle) {
    if (handle < FirstFileHandle || static_cast<std::size_t>(handle - FirstFileHandle) >= files_.size()) return nullptr;
    OpenFile& file = files_[handle - FirstFileHandle];
    return file.fd >= 0 ? &file : nullptr;
}

std::size_t DosFiles::OpenCount() const {
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const OpenFile& file) { return file.fd >= 0; }));
}

bool DosFiles::SeekFromStart(FileHandle handle, std::uint32_t offset) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return false;
    file->position = offset;
    return true;
}

std::uint16_t DosFiles::Read(FileHandle handle, void* buffer, std::uint16_t count) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if (file->kept == nullptr) file->kept = std::make_unique<std::uint8_t[]>(WindowBytes);
    if (file->position >= file->kept_at && file->position + count <= file->kept_at + file->kept_count) {
        std::memcpy(bytes, file->kept.get() + (file->position - file->kept_at), count);
        file->position += count;
        return count;
    }
    if (count <= WindowBytes / 2) {
        file->kept_at = file->position;
        file->kept_count = ReadAt(file->fd, file->position, file->kept.get(), WindowBytes);
        const std::size_t given = std::min<std::size_t>(count, file->kept_count);
        std::memcpy(bytes, file->kept.get(), given);
        file->position += given;
        return static_cast<std::uint16_t>(given);
    }
    // The bytes asked for, and the ones behind them, in one call while the
    // file gives them all.
    std::uint8_t ahead[AheadBytes];
    std::size_t done = 0;
    std::size_t ahead_count = 0;
    while (done < count || ahead_count < AheadBytes) {
        iovec pieces[2];
        int piece_count = 0;
        if (done < count) pieces[piece_count++] = {bytes + done, count - done};
        pieces[piece_count++] = {ahead + ahead_count, AheadBytes - ahead_count};
        const ssize_t got =
            ReadPiecesAt(file->fd, pieces, piece_count, static_cast<off_t>(file->position + done + ahead_count));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const auto into_buffer = std::min(static_cast<std::size_t>(got), count - done);
        done += into_buffer;
        ahead_count += static_cast<std::size_t>(got) - into_buffer;
    }
    const std::size_t tail = std::min(done, AheadBytes);
    std::memcpy(file->kept.get(), bytes + done - tail, tail);
    std::memcpy(file->kept.get() + tail, ahead, ahead_count);
    file->kept_at = file->position + done - tail;
    file->kept_count = tail + ahead_count;
    file->position += done;
    return static_cast<std::uint16_t>(done);
}

void DosFiles::Close(FileHandle handle) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return;
    close(file->fd);
    *file = OpenFile{};
}

}  // namespace platform
