/*
 * Makes, fills and removes a test's scratch directory.
 */
#include "test_machine.h"

#include <filesystem>
#include <fstream>

namespace movarix_test {

// mkdtemp writes the unique name over the X's in the string itself; on failure path_ stays empty.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "movarix-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form reports through its argument, so a failed removal does not throw from
    // the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const {
    const auto full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    // The unnamed stream closes as the statement ends, before the path is returned.
    std::ofstream(full, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full.string();
}

std::string TempDir::MakeDir(const std::string& relative) const {
    const auto full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full);
    return full.string();
}

}  // namespace movarix_test
