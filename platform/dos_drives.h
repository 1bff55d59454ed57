#pragma once
// DOS drives over the host file system. C: is the host's root with the
// process's working directory current; MOVARIX_DRIVES maps other letters.
// Every directory is seen in 8.3 form, in byte-wise sorted order, "." and
// ".." first below a drive's root. A mapped drive whose directory is missing
// or unreadable is present but not ready: touching it raises the critical
// error (interrupt 24h, code 2) through the machine's vector table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

class Machine;

class DosDrives {
public:
    DosDrives(Machine& machine, const std::string& drive_map, const std::string& working_directory);
    ~DosDrives();

    std::uint8_t CurrentDrive() const { return current_drive_; }
    void SelectDrive(std::uint8_t drive);
    bool CurrentDirectory(std::uint8_t drive, char* buffer, std::size_t buffer_size);
    bool ChangeDirectory(const char* dos_path);
    bool FindFirst(const char* pattern, std::uint8_t attribute_mask, FindResult& result);
    bool FindNext(FindResult& result);
    // The host path of a DOS file path, or empty when it names nothing.
    std::optional<std::string> HostPathOf(const char* dos_path);

private:
    struct Drive {
        bool present = false;
        std::string root;                    // host directory of the drive's root
        std::vector<std::string> directory;  // host names of the current directory, from the root
    };
    struct Entry {
        std::string dos_name;
        std::string host_name;
        std::uint8_t attribute = 0;
        std::uint32_t size = 0;
    };
    struct Search {
        std::vector<Entry> entries;
        std::string pattern;
        std::uint8_t mask = 0;
    };

    // Splits a DOS path into its drive and the host components it names;
    // false when a component does not exist or the drive is not ready.
    bool Resolve(const char* dos_path, std::uint8_t& drive, std::vector<std::string>& components,
                 bool last_must_be_directory);
    bool DriveReady(std::uint8_t drive);
    std::string HostDirectory(const Drive& drive, const std::vector<std::string>& components) const;
    std::vector<Entry> ReadDirectory(const std::string& host_directory, bool below_root);
    bool NextMatch(Search& search, FindResult& result);

    Machine& machine_;
    std::array<Drive, 26> drives_{};
    std::uint8_t current_drive_ = 2;
    std::vector<Search> searches_;
};

}  // namespace platform
