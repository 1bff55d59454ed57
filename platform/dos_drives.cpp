/*
 * Gives a DOS program drive letters that stand for host directories. A DOS path is walked part by
 * part, each part looked up among the upper-cased 8.3 names of a host directory's listing, and the
 * host names found make up the host path. Each drive keeps its root and its current directory, the
 * latter as a list of host names that relative paths start from. Searches read their directory
 * once and then step through that stored listing. A drive whose root cannot be used raises a
 * critical error on the machine.
 */
#include "platform/dos_drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace platform {

namespace {

// The code handed to RaiseCriticalError when a drive's root directory cannot be read.
constexpr std::uint16_t DriveNotReady = 2;

// Changes ASCII letters only, whatever the locale; FitsShortName lets no byte above 7Eh into a
// listing.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    return text;
}

// A name that already fits 8.3: up to eight characters, an optional point and
// up to three more, none of them a character DOS forbids.
bool FitsShortName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    const auto dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    // The length test alone would pass A.B.C, whose extension after the first point is the three
    // characters B.C.
    if (extension.find('.') != std::string::npos) return false;
    for (unsigned char c : name) {
        if (c == '.') continue;
        // The control codes are ruled out first, so strchr is not asked for a zero byte, which it
        // would find at the end of its string.
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
    }
    return true;
}

// DOS wildcard match of an 8.3 name: the base and the extension are matched
// apart, '*' takes the rest of its part, '?' any one character.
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
    // A pattern used up without a '*' must have covered the whole part: AB does not match ABC.
    return i >= part.size();
}

bool WildcardMatches(const std::string& pattern, const std::string& name) {
    // The two directory entries are taken before the split, which would leave them an empty base.
    if (name == "." || name == "..") return pattern == "*.*" || pattern == "*" || pattern == name;
    auto split = [](const std::string& text, std::string& base, std::string& extension) {
        const auto dot = text.find('.');
        base = text.substr(0, dot);
        extension = dot == std::string::npos ? "" : text.substr(dot + 1);
    };
    std::string pattern_base, pattern_extension, base, extension;
    // Only the pattern is upper-cased; the name is expected to be so already. A pattern without a
    // point has an empty extension, so * matches README but not READ.ME, while *.* matches both.
    split(Upper(pattern), pattern_base, pattern_extension);
    split(name, base, extension);
    return PartMatches(pattern_base, base) && PartMatches(pattern_extension, extension);
}

// Empty parts are dropped, so leading, trailing and doubled separators don't count: \GAMES\\MAPS/
// gives GAMES and MAPS.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

DosDrives::DosDrives(Machine& machine, const std::string& drive_map, const std::string& working_directory)
    : machine_(machine) {
    // Index 2 is drive C, which shows the whole host file system unless the map gives it another
    // root.
    drives_[2].present = true;
    drives_[2].root = "/";
    std::string cwd = working_directory;
    if (cwd.empty()) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) != nullptr) cwd = buffer;
    }
    // Kept in the host's own spelling, since HostDirectory joins these names into a host path. If
    // getcwd fails the list is empty and the drive starts at its root.
    drives_[2].directory = SplitPath(cwd);
    // "A=/media/floppy;D=/mnt/cd"
    std::size_t at = 0;
    while (at < drive_map.size()) {
        std::size_t end = drive_map.find(';', at);
        if (end == std::string::npos) end = drive_map.size();
        const std::string item = drive_map.substr(at, end - at);
        // Three characters are the least an item can have: letter, equals sign and a root of one
        // character. Other items are passed over.
        if (item.size() >= 3 && item[1] == '=') {
            const char letter = Upper(item.substr(0, 1))[0];
            if (letter >= 'A' && letter <= 'Z') {
                Drive& drive = drives_[static_cast<std::size_t>(letter - 'A')];
                drive.present = true;
                drive.root = item.substr(2);
                // The old directory belonged to the old root, so a remapped C starts at the top of
                // its new one.
                drive.directory.clear();
            }
        }
        at = end + 1;
    }
}

DosDrives::~DosDrives() = default;

// Drives count from 0 for A here. A number that is out of range or not present leaves the current
// drive as it was.
void DosDrives::SelectDrive(std::uint8_t drive) {
    if (drive < drives_.size() && drives_[drive].present) current_drive_ = drive;
}

std::string DosDrives::HostDirectory(const Drive& drive, const std::vector<std::string>& components) const {
    std::string path = drive.root;
    for (const auto& component : components) {
        // A root of / already ends in a separator, so / and home give /home, while /mnt/cd and
        // GAMES need one put between.
        if (path.empty() || path.back() != '/') path += '/';
        path += component;
    }
    return path.empty() ? "/" : path;
}

// Asks the host afresh on each call, so a root that disappears is noticed at the next use. The
// index is not checked here: callers first make sure that the drive is present.
bool DosDrives::DriveReady(std::uint8_t drive) {
    const Drive& d = drives_[drive];
    struct stat info {};
    if (stat(d.root.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(d.root.c_str(), R_OK | X_OK) == 0) {
        return true;
    }
    machine_.RaiseCriticalError(DriveNotReady);
    return false;
}

bool DosDrives::CurrentDirectory(std::uint8_t drive, char* buffer, std::size_t buffer_size) {
    if (buffer_size == 0) return false;
    buffer[0] = '\0';
    // Here 0 means the current drive and 1 means A, one more than the index into drives_.
    const std::uint8_t which = drive == 0 ? current_drive_ : static_cast<std::uint8_t>(drive - 1);
    if (which >= drives_.size() || !drives_[which].present) return false;
    if (!DriveReady(which)) return false;
    std::string text;
    const Drive& d = drives_[which];
    std::vector<std::string> walked;
    for (const auto& component : d.directory) {
        // Each component shown under the name the listing gives it.
        std::string shown = Upper(component);
        if (!text.empty()) text += '\\';
        text += shown;
        walked.push_back(component);
    }
    // The terminating zero needs room too: HOME\DOS takes 9 bytes. If it doesn't fit, the buffer
    // keeps the empty string set at the start. The root gives an empty text, with no leading
    // backslash.
    if (text.size() + 1 > buffer_size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

std::vector<DosDrives::Entry> DosDrives::ReadDirectory(const std::string& host_directory, bool below_root) {
    std::vector<Entry> entries;
    DIR* dir = opendir(host_directory.c_str());
    if (dir == nullptr) return entries;
    std::vector<std::string> names;
    while (dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        // Skips the host's hidden files along with its own . and .. entries; the latter are added
        // below where DOS would show them.
        if (name.empty() || name[0] == '.') continue;
        names.push_back(name);
    }
    closedir(dir);
    // The host returns names in no set order; sorting makes listings repeatable and settles which
    // of two names differing only in case comes first.
    std::sort(names.begin(), names.end());
    if (below_root) {
        entries.push_back({".", ".", AttributeDirectory, 0});
        entries.push_back({"..", "..", AttributeDirectory, 0});
    }
    for (const auto& name : names) {
        if (!FitsShortName(name)) continue;
        const std::string full = host_directory + (host_directory.back() == '/' ? "" : "/") + name;
        struct stat info {};
        // A name that can't be examined, such as a link to nothing, is left out.
        if (stat(full.c_str(), &info) != 0) continue;
        Entry entry{Upper(name), name, 0, 0};
        if (S_ISDIR(info.st_mode)) {
            entry.attribute = AttributeDirectory;
        } else if (S_ISREG(info.st_mode)) {
            entry.attribute = AttributeArchive;
            // Sizes that don't fit are shown as FFFFFFFEh, the largest value this gives.
            entry.size = info.st_size >= 0xFFFFFFFFLL ? 0xFFFFFFFEu : static_cast<std::uint32_t>(info.st_size);
        } else {
            continue;
        }
        if (access(full.c_str(), W_OK) != 0) entry.attribute |= AttributeReadOnly;
        entries.push_back(entry);
    }
    return entries;
}

// Turns a DOS path into a drive and the host names below its root. Every part has to exist, the
// last one included, and all but the last must be directories; last_must_be_directory asks it of
// the last too. On failure the outputs may already be changed.
bool DosDrives::Resolve(const char* dos_path, std::uint8_t& drive, std::vector<std::string>& components,
                        bool last_must_be_directory) {
    std::string path = dos_path;
    drive = current_drive_;
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = Upper(path.substr(0, 1))[0];
        if (letter < 'A' || letter > 'Z') return false;
        drive = static_cast<std::uint8_t>(letter - 'A');
        path = path.substr(2);
    }
    if (!drives_[drive].present || !DriveReady(drive)) return false;
    const Drive& d = drives_[drive];
    // Without a leading separator the walk starts in the named drive's own current directory, so
    // D:MAPS depends on D even while C is current.
    components = (!path.empty() && (path[0] == '\\' || path[0] == '/')) ? std::vector<std::string>{} : d.directory;
    const auto parts = SplitPath(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string wanted = Upper(parts[i]);
        if (wanted == ".") continue;
        if (wanted == "..") {
            // At the root .. stays at the root, so the walk can't climb above the drive's
            // directory.
            if (!components.empty()) components.pop_back();
            continue;
        }
        const bool last = i + 1 == parts.size();
        const auto entries = ReadDirectory(HostDirectory(d, components), !components.empty());
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const Entry& e) { return e.dos_name == wanted && e.dos_name[0] != '.'; });
        if (found == entries.end()) return false;
        const bool is_directory = (found->attribute & AttributeDirectory) != 0;
        if ((!last || last_must_be_directory) && !is_directory) return false;
        // The host's spelling goes in, not the upper-cased one, because host names are
        // case-sensitive.
        components.push_back(found->host_name);
    }
    return true;
}

bool DosDrives::ChangeDirectory(const char* dos_path) {
    std::uint8_t drive = 0;
    std::vector<std::string> components;
    if (!Resolve(dos_path, drive, components, true)) return false;
    drives_[drive].directory = components;
    return true;
}

std::optional<std::string> DosDrives::HostPathOf(const char* dos_path) {
    std::uint8_t drive = 0;
    std::vector<std::string> components;
    // An empty list means the drive's root itself, which gets no path here; other directories do.
    if (!Resolve(dos_path, drive, components, false) || components.empty()) return std::nullopt;
    return HostDirectory(drives_[drive], components);
}

bool DosDrives::FindFirst(const char* pattern, std::uint8_t attribute_mask, FindResult& result) {
    std::string text = pattern;
    std::string directory_part;
    // The cut keeps its separator with the directory part: C:*.TXT gives C: and *.TXT, and Resolve
    // reads C: as that drive's current directory.
    const auto cut = text.find_last_of("\\/:");
    if (cut != std::string::npos) {
        directory_part = text.substr(0, cut + 1);
        text = text.substr(cut + 1);
    }
    std::uint8_t drive = current_drive_;
    std::vector<std::string> components;
    if (directory_part.empty()) {
        if (!drives_[drive].present || !DriveReady(drive)) return false;
        components = drives_[drive].directory;
    } else if (!Resolve(directory_part.c_str(), drive, components, true)) {
        return false;
    }
    Search search;
    search.entries = ReadDirectory(HostDirectory(drives_[drive], components), !components.empty());
    search.pattern = text;
    search.mask = attribute_mask;
    searches_.push_back(std::move(search));
    // The id is the position plus one, leaving 0 for a result that belongs to no search. The place
    // reached is kept in the caller's result, not in the search.
    result.search_id = static_cast<std::uint32_t>(searches_.size());
    result.next_index = 0;
    return NextMatch(searches_.back(), result);
}

bool DosDrives::FindNext(FindResult& result) {
    if (result.search_id == 0 || result.search_id > searches_.size()) return false;
    return NextMatch(searches_[result.search_id - 1], result);
}

bool DosDrives::NextMatch(Search& search, FindResult& result) {
    while (result.next_index < search.entries.size()) {
        const Entry& entry = search.entries[result.next_index++];
        // Hidden, system and directory entries appear only if the mask has each such bit they
        // carry; read-only and archive bits don't keep an entry out.
        const std::uint8_t special = entry.attribute & (AttributeHidden | AttributeSystem | AttributeDirectory);
        if ((special & ~search.mask) != 0) continue;
        if (!WildcardMatches(search.pattern, entry.dos_name)) continue;
        result.attribute = entry.attribute;
        result.size = entry.size;
        std::memset(result.name, 0, sizeof result.name);
        // Twelve characters hold the longest name, 8 + 1 + 3, and the clearing before it leaves
        // zeros after a shorter one.
        std::memcpy(result.name, entry.dos_name.c_str(), std::min<std::size_t>(entry.dos_name.size(), 12));
        return true;
    }
    return false;
}

}  // namespace platform
