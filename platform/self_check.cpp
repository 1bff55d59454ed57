/*
 * Appends a trailer holding a magic mark, a length and a CRC-32 to a file, and later tells from it
 * whether the bytes before it are still the same. CheckOpenFile does the judging for both checking
 * and sealing, on a descriptor its caller opens and closes. The helpers share that descriptor's
 * position, so each step seeks before it reads or writes.
 */
#include "platform/self_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/crc32.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The length counts the bytes before the trailer, and the CRC covers just those.
struct Seal {
    std::uint32_t length = 0;
    std::uint32_t crc = 0;
};

void PutLittle32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittle32(const std::uint8_t* at) {
    // The top byte is widened to unsigned before its shift, since 24 places could carry it into
    // the sign bit of an int.
    return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<std::uint32_t>(at[3]) << 24;
}

// A read may return less than was asked, so it goes on until count is reached. An interrupted read
// is tried again; the end of the file before count is a failure.
bool ReadExactly(int fd, void* buffer, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The CRC-32 of the first length bytes of an open file.
bool CrcOfStart(int fd, std::uint64_t length, std::uint32_t& crc) {
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    // A file of any size is read through one buffer of 1 MiB, with the running CRC passed from
    // part to part.
    std::vector<std::uint8_t> chunk(1 << 20);
    crc = 0;
    std::uint64_t left = length;
    while (left > 0) {
        const std::size_t part = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        if (!ReadExactly(fd, chunk.data(), part)) return false;
        crc = Crc32(crc, chunk.data(), part);
        left -= part;
    }
    return true;
}

SealState CheckOpenFile(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return SealState::Unreadable;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Too short to hold a trailer; returning here also keeps the subtraction below from wrapping
    // round.
    if (size < SealBytes) return SealState::Unsealed;
    std::uint8_t tail[SealBytes];
    if (lseek(fd, static_cast<off_t>(size - SealBytes), SEEK_SET) < 0 || !ReadExactly(fd, tail, SealBytes)) {
        return SealState::Unreadable;
    }
    // Without the mark the file counts as unsealed, not altered, so a sealed file with bytes added
    // or cut at its end usually reads as unsealed.
    if (std::memcmp(tail, SealMagic, sizeof SealMagic) != 0) return SealState::Unsealed;
    const Seal seal{GetLittle32(tail + 8), GetLittle32(tail + 12)};
    // Bytes put in or taken out before the trailer show up here, without reading the whole file.
    if (seal.length != size - SealBytes) return SealState::Altered;
    std::uint32_t crc = 0;
    if (!CrcOfStart(fd, seal.length, crc)) return SealState::Unreadable;
    return crc == seal.crc ? SealState::Intact : SealState::Altered;
}

}  // namespace

SealState CheckSeal(const char* host_path) {
    const int fd = open(host_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SealState::Unreadable;
    const SealState state = CheckOpenFile(fd);
    close(fd);
    return state;
}

// On Linux this link leads to the running executable, whatever the working directory or the name
// it was started by.
SealState CheckOwnExecutable() { return CheckSeal("/proc/self/exe"); }

bool SealFile(const char* host_path, std::string& error) {
    const int fd = open(host_path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open ") + host_path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    const SealState state = CheckOpenFile(fd);
    if (state == SealState::Unreadable) {
        error = std::string("cannot read ") + host_path;
        ok = false;
    } else if (state != SealState::Intact) {
        // A file that is sealed already is left as it is; any other gets a seal over all its bytes.
        struct stat info {};
        std::uint32_t crc = 0;
        // The upper limit lets the length, and the file with its trailer, fit in 32 bits. The size
        // is looked at only once fstat has succeeded. An altered file's old trailer is covered as
        // ordinary data.
        if (fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFu - SealBytes ||
            !CrcOfStart(fd, static_cast<std::uint64_t>(info.st_size), crc)) {
            error = std::string("cannot read ") + host_path + " to seal it";
            ok = false;
        } else {
            std::uint8_t tail[SealBytes];
            std::memcpy(tail, SealMagic, sizeof SealMagic);
            PutLittle32(tail + 8, static_cast<std::uint32_t>(info.st_size));
            PutLittle32(tail + 12, crc);
            if (lseek(fd, 0, SEEK_END) < 0 || write(fd, tail, SealBytes) != static_cast<ssize_t>(SealBytes)) {
                error = std::string("cannot write the seal to ") + host_path + ": " + std::strerror(errno);
                ok = false;
            }
        }
    }
    // close may report a write that failed late, so its result counts; an earlier error keeps its
    // own message.
    if (close(fd) != 0 && ok) {
        error = std::string("cannot write ") + host_path + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

// Without a current machine there is no host to show the notice, so it goes to standard error.
void TellUser(const char* sentence) {
    if (HasCurrentMachine()) {
        CurrentMachine().host().Notice(sentence);
    } else {
        std::fprintf(stderr, "movarix: %s\n", sentence);
    }
}

}  // namespace platform
