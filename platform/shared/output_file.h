#pragma once
// The files the program writes for its user (the headless host's snapshots,
// the trace) are made afresh: a new file beside the name, which then takes
// the name in one rename. Nothing found at the name is ever written through:
// a symbolic link planted there, or a second name of someone's file, is not
// followed, and a symbolic link (or anything but a plain file) at the name is
// left as it is and refused. A file that could not be written whole never
// takes the name.

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the new file unless it took its name
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the new file beside path; false, with the reason in error.
    bool Create(const std::string& path, std::string& error);
    // Writes all of it; false, with the reason in error.
    bool Write(const void* data, std::size_t size, std::string& error);
    // Gives the new file its name (and closes it unless keep_open).
    bool Commit(std::string& error, bool keep_open = false);
    // The open file; the caller owns it after Release.
    int fd() const { return fd_; }
    int Release();

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// A whole file at once.
bool WriteOutputFile(const std::string& path, const void* data, std::size_t size, std::string& error);

// A file written line by line as the run goes (the trace): made afresh and
// named at once. A character device or a named pipe at the name, or at the
// end of a link there, is written as it is, so /dev/null, /dev/stderr or a
// reader's pipe serve; a pipe must have its reader when it is opened.
// Null, with the reason in error, when it cannot be made.
std::FILE* CreateOutputStream(const std::string& path, std::string& error);

}  // namespace platform
