#include "platform/shared/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

std::string Reason(int error_number) { return std::strerror(error_number); }

// What the name holds now may be replaced only when it is nothing yet or a
// plain file; a link stays, and so does a folder, a device or a pipe.
bool NameMayBeReplaced(const std::string& path, std::string& error) {
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0) {
        if (errno == ENOENT) return true;
        error = Reason(errno);
        return false;
    }
    if (S_ISLNK(found.st_mode)) {
        error = "it is a symbolic link, left as it is";
        return false;
    }
    if (!S_ISREG(found.st_mode)) {
        error = "it is not a plain file";
        return false;
    }
    return true;
}

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ < 0) return;
    close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool OutputFile::Create(const std::string& path, std::string& error) {
    path_ = path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error = "it names a folder";
        return false;
    }
    if (!NameMayBeReplaced(path, error)) return false;
    // A hidden name of our own in the same folder, made only if nothing has
    // it yet (O_EXCL never follows a link), so the rename stays in the folder.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint32_t salt = static_cast<std::uint32_t>(now.tv_nsec) ^ static_cast<std::uint32_t>(getpid()) << 12;
    for (int attempt = 0; attempt < 100; ++attempt) {
        salt = salt * 1664525u + 1013904223u;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", salt);
        temporary_ = folder + "." + name + suffix;
        fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) return true;
        if (errno != EEXIST) break;
    }
    error = Reason(errno);
    temporary_.clear();
    return false;
}

bool OutputFile::Write(const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? Reason(errno) : "nothing could be written";
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::Commit(std::string& error, bool keep_open) {
    if (fd_ < 0) {
        error = "the file was not made";
        return false;
    }
    // A link planted since the look in Create is replaced, not followed:
    // the rename takes the name whatever it held.
    if (!NameMayBeReplaced(path_, error)) return false;
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = Reason(errno);
        return false;
    }
    temporary_.clear();
    if (!keep_open) {
        const int result = close(fd_);
        fd_ = -1;
        if (result != 0) {
            error = Reason(errno);
            return false;
        }
    }
    return true;
}

int OutputFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool WriteOutputFile(const std::string& path, const void* data, std::size_t size, std::string& error) {
    OutputFile file;
    return file.Create(path, error) && file.Write(data, size, error) && file.Commit(error);
}

std::FILE* CreateOutputStream(const std::string& path, std::string& error) {
    int fd = -1;
    struct stat found {};
    // A device or a pipe may be reached through a link (/dev/stderr): what
    // is written there overwrites nothing. It is opened without being
    // created or emptied, and given up if it turns out to be a file after all.
    // The open does not wait: a pipe nobody reads (or a line without its
    // carrier) would hold the program before it starts, without a word.
    if (stat(path.c_str(), &found) == 0 && (S_ISCHR(found.st_mode) || S_ISFIFO(found.st_mode))) {
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat opened {};
        if (fd >= 0 && (fstat(fd, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode)))) {
            // Something else took the name meanwhile: not ours to write.
            close(fd);
            error = "it changed while it was being opened";
            return nullptr;
        }
        if (fd < 0) {
            error =
                errno == ENXIO && S_ISFIFO(found.st_mode) ? "it is a named pipe that nobody is reading" : Reason(errno);
            return nullptr;
        }
        // Once open, a write waits for the reader as writes to a pipe do.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            error = Reason(errno);
            close(fd);
            return nullptr;
        }
    } else {
        OutputFile file;
        if (!file.Create(path, error) || !file.Commit(error, true)) return nullptr;
        fd = file.Release();
    }
    std::FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        error = Reason(errno);
        close(fd);
    }
    return stream;
}

}  // namespace platform
