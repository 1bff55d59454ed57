#include "platform/pc/dos_drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/machine.h"
#include "platform/pc/short_names.h"

namespace platform {

namespace {

// A file's size as a search reports it. FFFFFFFFh is the listing's mark for
// "no file", so a file of 4 GiB or more shows as the largest size short of it.
std::uint32_t DosFileSize(off_t size) {
    constexpr std::uint64_t largest = 0xFFFFFFFEu;
    if (size < 0) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), largest));
}

// DOS wildcard match of an 8.3 name: the base and the extension are matched
// apart, '*' takes the rest of its part, '?' any one character or none at the end.
bool PartMatches(const std::string& pattern, const std::string& part) {
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == '*') return true;
        if (i >= part.size()) {
            if (pattern[i] != '?') return false;
            continue;
        }
        if (pattern[i] != '?' && pattern[i] != part[i]) return false;
    }
    return i >= part.size();
}

void SplitName(const std::string& text, std::string& base, std::string& extension) {
    const auto dot = text.find('.');
    base = text.substr(0, dot);
    extension = dot == std::string::npos ? "" : text.substr(dot + 1);
}

bool WildcardMatches(const std::string& pattern, const std::string& name) {
    if (name == "." || name == "..") return pattern == "*.*" || pattern == "*" || pattern == name;
    std::string pattern_base, pattern_extension, base, extension;
    SplitName(pattern, pattern_base, pattern_extension);
    SplitName(name, base, extension);
    return PartMatches(pattern_base, base) && PartMatches(pattern_extension, extension);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (IsSeparator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string ProcessDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
}

// A host directory as an absolute path without "." and ".." components.
std::vector<std::string> AbsoluteComponents(const std::string& host_path) {
    const std::string absolute =
        !host_path.empty() && host_path[0] == '/' ? host_path : ProcessDirectory() + "/" + host_path;
    std::vector<std::string> components;
    for (auto& part : SplitPath(absolute)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(std::move(part));
    }
    return components;
}

std::string JoinHost(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& component : components) path += "/" + component;
    return path.empty() ? "/" : path;
}

std::size_t DosLength(const std::vector<std::string>& dos) {
    std::size_t length = 0;
    for (const auto& name : dos) length += name.size() + (length == 0 ? 0 : 1);
    return length;
}

bool IsDirectory(const std::string& host_path) {
    struct stat info {};
    return stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DosDrives::DosDrives(Machine& machine, const std::string& drive_map, const std::string& working_directory)
    : machine_(machine) {
    Drive& c = drives_[2];
    c.present = true;
    c.root = std::string(1, '/');
    c.directory = AbsoluteComponents(working_directory.empty() ? ProcessDirectory() : working_directory);
    ParseDriveMap(drive_map);
    // A mapped C: starts in its root; the host's C: in the working directory,
    // or the deepest part of it that can be shown.
    if (c.root == "/") CurrentLocation(2);
}

DosDrives::~DosDrives() = default;

void DosDrives::ParseDriveMap(const std::string& drive_map) {
    std::array<bool, 26> mapped{};
    std::size_t at = 0;
    while (at < drive_map.size()) {
        std::size_t end = drive_map.find(';', at);
        if (end == std::string::npos) end = drive_map.size();
        const std::string item = drive_map.substr(at, end - at);
        at = end + 1;
        if (item.empty()) continue;
        const char letter = item.size() >= 3 && item[1] == '=' ? UpperAscii(item.substr(0, 1))[0] : '\0';
        if (letter < 'A' || letter > 'Z') {
            machine_.host().Notice("MOVARIX_DRIVES: \"" + item + "\" is not LETTER=DIRECTORY, so it is left out");
            continue;
        }
        Drive& drive = drives_[static_cast<std::size_t>(letter - 'A')];
        const std::size_t index = static_cast<std::size_t>(letter - 'A');
        if (mapped[index]) {
            machine_.host().Notice("MOVARIX_DRIVES maps " + std::string(1, letter) + ": more than once; the last, \"" +
                                   item + "\", holds");
        }
        mapped[index] = true;
        drive.present = true;
        drive.root = JoinHost(AbsoluteComponents(item.substr(2)));
        drive.directory.clear();
    }
    // A drive whose folder is not there is still offered, and answers "not
    // ready" as a drive without a disk does; the user is told why at start.
    for (std::size_t index = 0; index < drives_.size(); ++index) {
        if (!mapped[index]) continue;
        const std::string drive_name = std::string(1, static_cast<char>('A' + index)) + ":";
        struct stat info {};
        if (stat(drives_[index].root.c_str(), &info) != 0) {
            machine_.host().Notice("MOVARIX_DRIVES: the folder " + drives_[index].root + " of " + drive_name + " " +
                                   (errno == ENOENT ? std::string("does not exist") : std::strerror(errno)) +
                                   ", so " + drive_name + " is not ready");
        } else if (!S_ISDIR(info.st_mode)) {
            machine_.host().Notice("MOVARIX_DRIVES: " + drives_[index].root + " of " + drive_name +
                                   " is not a folder, so " + drive_name + " is not ready");
        }
    }
}

void DosDrives::SelectDrive(std::uint8_t drive) {
    if (drive < drives_.size() && drives_[drive].present) current_drive_ = drive;
}

bool DosDrives::DriveReady(std::uint8_t drive) {
    const std::string& root = drives_[drive].root;
    for (;;) {
        if (IsDirectory(root) && access(root.c_str(), R_OK | X_OK) == 0) return true;
        if (machine_.RaiseCriticalError(CodeDriveNotReady) != CriticalRetry) return false;
        // A retry waits for the drive as a real one spins up: it never spins itself.
        machine_.Halt();
    }
}

std::string DosDrives::HostDirectory(std::uint8_t drive, const std::vector<std::string>& components) const {
    std::string path = drives_[drive].root;
    for (const auto& component : components) {
        if (path.back() != '/') path += '/';
        path += component;
    }
    return path;
}

bool DosDrives::ReadEntries(const std::string& host_directory, std::vector<Entry>& entries) const {
    DIR* dir = opendir(host_directory.c_str());
    if (dir == nullptr) return false;
    std::vector<std::string> names;
    while (const dirent* item = readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        names.emplace_back(item->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::vector<std::string> dos_names = ShortNames(names);
    entries.reserve(entries.size() + names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!dos_names[i].empty()) entries.push_back({std::move(dos_names[i]), std::move(names[i])});
    }
    return true;
}

DosDrives::Location DosDrives::CurrentLocation(std::uint8_t drive) {
    Drive& d = drives_[drive];
    Location location;
    location.drive = drive;
    std::vector<Entry> entries;
    for (const auto& host_name : d.directory) {
        entries.clear();
        if (!ReadEntries(HostDirectory(drive, location.host), entries)) break;
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const Entry& entry) { return entry.host_name == host_name; });
        if (found == entries.end()) break;
        location.host.push_back(host_name);
        location.dos.push_back(found->dos_name);
        if (!IsDirectory(HostDirectory(drive, location.host)) || DosLength(location.dos) > MaxDirectoryLength) {
            location.host.pop_back();
            location.dos.pop_back();
            break;
        }
    }
    d.directory = location.host;
    return location;
}

std::optional<DosDrives::Location> DosDrives::Resolve(const std::string& dos_path, bool last_must_be_directory) {
    std::string path = dos_path;
    std::uint8_t drive = current_drive_;
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = UpperAscii(path.substr(0, 1))[0];
        if (letter < 'A' || letter > 'Z') return std::nullopt;
        drive = static_cast<std::uint8_t>(letter - 'A');
        path.erase(0, 2);
    }
    if (!drives_[drive].present || !DriveReady(drive)) return std::nullopt;
    Location location;
    location.drive = drive;
    if (path.empty() || !IsSeparator(path[0])) location = CurrentLocation(drive);
    const auto parts = SplitPath(path);
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string wanted = UpperAscii(parts[i]);
        if (wanted == ".") continue;
        if (wanted == "..") {
            if (location.host.empty()) return std::nullopt;
            location.host.pop_back();
            location.dos.pop_back();
            continue;
        }
        entries.clear();
        if (!ReadEntries(HostDirectory(drive, location.host), entries)) return std::nullopt;
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.dos_name == wanted; });
        if (found == entries.end()) return std::nullopt;
        location.host.push_back(found->host_name);
        location.dos.push_back(found->dos_name);
        const bool last = i + 1 == parts.size();
        if ((!last || last_must_be_directory) && !IsDirectory(HostDirectory(drive, location.host))) {
            return std::nullopt;
        }
    }
    return location;
}

bool DosDrives::CurrentDirectory(std::uint8_t drive, char* buffer, std::size_t buffer_size) {
    if (buffer == nullptr || buffer_size == 0) return false;
    buffer[0] = '\0';
    const std::size_t which = drive == 0 ? current_drive_ : std::size_t{drive} - 1;
    if (which >= drives_.size() || !drives_[which].present) return false;
    if (!DriveReady(static_cast<std::uint8_t>(which))) return false;
    std::string text;
    for (const auto& name : CurrentLocation(static_cast<std::uint8_t>(which)).dos) {
        if (!text.empty()) text += '\\';
        text += name;
    }
    if (text.size() + 1 > buffer_size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool DosDrives::ChangeDirectory(const char* dos_path) {
    if (dos_path == nullptr || *dos_path == '\0') return false;
    const auto location = Resolve(dos_path, true);
    if (!location || DosLength(location->dos) > MaxDirectoryLength) return false;
    // A directory that cannot be listed would strand the user without "..".
    const std::string host = HostDirectory(location->drive, location->host);
    if (access(host.c_str(), R_OK | X_OK) != 0) return false;
    drives_[location->drive].directory = location->host;
    return true;
}

std::optional<std::string> DosDrives::HostPathOf(const char* dos_path) {
    if (dos_path == nullptr) return std::nullopt;
    const auto location = Resolve(dos_path, false);
    if (!location || location->host.empty()) return std::nullopt;
    std::string host = HostDirectory(location->drive, location->host);
    // Only regular files: opening a pipe or a device could wait for ever.
    struct stat info {};
    if (stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return host;
}

bool DosDrives::StartIn(const std::string& host_directory) {
    const std::vector<std::string> wanted = AbsoluteComponents(host_directory);
    int best = -1;
    std::size_t best_depth = 0;
    for (std::size_t letter = 0; letter < drives_.size(); ++letter) {
        if (!drives_[letter].present) continue;
        const std::vector<std::string> root = AbsoluteComponents(drives_[letter].root);
        if (root.size() > wanted.size() || !std::equal(root.begin(), root.end(), wanted.begin())) continue;
        if (best < 0 || root.size() > best_depth) {
            best = static_cast<int>(letter);
            best_depth = root.size();
        }
    }
    if (best < 0) return false;
    const auto drive = static_cast<std::uint8_t>(best);
    drives_[drive].directory.assign(wanted.begin() + static_cast<std::ptrdiff_t>(best_depth), wanted.end());
    current_drive_ = drive;
    CurrentLocation(drive);
    return true;
}

std::optional<std::string> DosDrives::DosPathOf(const std::string& host_directory, const std::string& host_name) {
    const Location location = CurrentLocation(current_drive_);
    if (AbsoluteComponents(HostDirectory(current_drive_, location.host)) != AbsoluteComponents(host_directory)) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    if (!ReadEntries(HostDirectory(current_drive_, location.host), entries)) return std::nullopt;
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.host_name == host_name; });
    if (found == entries.end()) return std::nullopt;
    std::string path = std::string(1, static_cast<char>('A' + current_drive_)) + ":";
    for (const auto& name : location.dos) path += "\\" + name;
    return path + "\\" + found->dos_name;
}

bool DosDrives::FindFirst(const char* pattern, std::uint8_t attribute_mask, FindResult& result) {
    if (pattern == nullptr) return false;
    std::string name_pattern = pattern;
    std::string directory_part;
    const auto cut = name_pattern.find_last_of("\\/:");
    if (cut != std::string::npos) {
        directory_part = name_pattern.substr(0, cut + 1);
        name_pattern.erase(0, cut + 1);
    }
    if (name_pattern.empty()) return false;
    std::optional<Location> location;
    if (directory_part.empty()) {
        if (!drives_[current_drive_].present || !DriveReady(current_drive_)) return false;
        location = CurrentLocation(current_drive_);
    } else {
        location = Resolve(directory_part, true);
        if (!location) return false;
    }

    if (++last_search_id_ == 0) last_search_id_ = 1;
    Search& search = searches_[last_search_id_ % SearchSlots];
    search.id = last_search_id_;
    search.host_directory = HostDirectory(location->drive, location->host);
    search.entries.clear();
    // Below a drive's root "." and ".." come first, even when the directory
    // itself can no longer be read, so that there is always a way back up.
    if (!location->host.empty()) {
        search.entries.push_back({".", "."});
        search.entries.push_back({"..", ".."});
    }
    ReadEntries(search.host_directory, search.entries);
    search.pattern = UpperAscii(name_pattern);
    search.mask = attribute_mask;
    result.search_id = search.id;
    result.next_index = 0;
    return NextMatch(search, result);
}

bool DosDrives::FindNext(FindResult& result) {
    if (result.search_id == 0) return false;
    Search& search = searches_[result.search_id % SearchSlots];
    if (search.id != result.search_id) return false;
    return NextMatch(search, result);
}

bool DosDrives::NextMatch(Search& search, FindResult& result) {
    while (result.next_index < search.entries.size()) {
        const Entry& entry = search.entries[result.next_index++];
        if (!WildcardMatches(search.pattern, entry.dos_name)) continue;
        std::uint8_t attribute = AttributeDirectory;
        std::uint32_t size = 0;
        if (entry.dos_name != "." && entry.dos_name != "..") {
            const std::string host =
                search.host_directory + (search.host_directory.back() == '/' ? "" : "/") + entry.host_name;
            struct stat info {};
            // An entry that has gone since the directory was read is passed over.
            if (stat(host.c_str(), &info) != 0) continue;
            // Directories stay plain 10h whoever may write them: the listing
            // takes a directory only when its attribute is exactly 10h, and
            // most directories a user browses (/, /usr, every directory of a
            // CD) are not the user's to write.
            if (S_ISREG(info.st_mode)) {
                attribute = AttributeArchive;
                size = DosFileSize(info.st_size);
                const bool no_write_bits = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
                if (no_write_bits || access(host.c_str(), W_OK) != 0) attribute |= AttributeReadOnly;
            } else if (!S_ISDIR(info.st_mode)) {
                continue;
            }
            if (entry.host_name[0] == '.') attribute |= AttributeHidden;
        }
        const std::uint8_t special = attribute & (AttributeHidden | AttributeSystem | AttributeDirectory);
        if ((special & ~search.mask) != 0) continue;
        result.attribute = attribute;
        result.size = size;
        std::memset(result.name, 0, sizeof result.name);
        std::memcpy(result.name, entry.dos_name.c_str(), std::min(entry.dos_name.size(), ShortNameLength));
        return true;
    }
    // Spent: the slot gives its memory back.
    search.id = 0;
    std::vector<Entry>().swap(search.entries);
    return false;
}

}  // namespace platform
