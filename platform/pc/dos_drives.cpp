/*
 * Serves DOS paths, current directories and wildcard searches out of host folders. A drive holds a
 * host root and a current directory kept as host names; DOS names are worked out from a whole
 * listing, and the listing that a search showed is remembered, so that a name typed later leads to
 * the entry it was shown for. FindFirst fills a search slot, which FindNext finds again by the id
 * in the caller's result. Resolve walks from DOS names to host names, CurrentLocation from host
 * names to DOS names, cutting off what can no longer be shown. Long reads and searches stop early
 * on a break.
 */
#include "platform/pc/dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pc/short_names.h"

namespace platform {

namespace {

// A file's size as a search reports it. FFFFFFFFh is the listing's mark for
// "no file", so a file of 4 GiB or more shows as the largest size short of it.
std::uint32_t DosFileSize(off_t size) {
    // One byte short of 4 GiB is FFFFFFFFh, the mark itself, so that size is lowered by one as
    // well.
    constexpr std::uint64_t largest = 0xFFFFFFFEu;
    if (size < 0) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), largest));
}

// DOS wildcard match of an 8.3 name: the base and the extension are matched
// apart, '*' takes the rest of its part, '?' any one character or none at the end.
bool PartMatches(const std::string& pattern, const std::string& part) {
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        // What follows the star is not looked at: "A*Z" matches "AB".
        if (pattern[i] == '*') return true;
        if (i >= part.size()) {
            if (pattern[i] != '?') return false;
            continue;
        }
        if (pattern[i] != '?' && pattern[i] != part[i]) return false;
    }
    return i >= part.size();
}

// The cut is at the first dot, and a name without one has an empty extension. So "*" alone finds
// only names without an extension, and "*.*" finds those with one and those without.
void SplitName(const std::string& text, std::string& base, std::string& extension) {
    const auto dot = text.find('.');
    base = text.substr(0, dot);
    extension = dot == std::string::npos ? "" : text.substr(dot + 1);
}

bool WildcardMatches(const std::string& pattern, const std::string& name) {
    // Split at the dot, these two would have an empty base, and a pattern such as "*.?" would show
    // them. They are matched whole instead.
    if (name == "." || name == "..") return pattern == "*.*" || pattern == "*" || pattern == name;
    std::string pattern_base, pattern_extension, base, extension;
    SplitName(pattern, pattern_base, pattern_extension);
    SplitName(name, base, extension);
    return PartMatches(pattern_base, base) && PartMatches(pattern_extension, extension);
}

// DOS takes either slash between the names of a path.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Empty pieces are dropped, so "\A\\B\" gives A and B. A leading separator leaves no trace in the
// result; Resolve looks for it before it calls this.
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
        // Only a buffer that is too small is worth another try. The size doubles from 4096 bytes,
        // the last attempt is made with 2 MiB, and after that, or on another error, the root
        // stands in.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
}

// A host path as absolute components, resolved as the kernel resolves it:
// links followed, and ".." taken from the folder a link leads to, not from
// the text before it. A path that does not resolve (it is not there) is
// taken as it is written, with "." and ".." applied to its text. Only '/'
// separates host names: a backslash is a character of a name like any other.
std::vector<std::string> HostComponents(const std::string& host_path) {
    std::string absolute = !host_path.empty() && host_path[0] == '/' ? host_path : ProcessDirectory() + "/" + host_path;
    if (char* resolved = realpath(absolute.c_str(), nullptr)) {
        absolute = resolved;
        std::free(resolved);
    }
    std::vector<std::string> components;
    // Reached with text that realpath could not resolve, "/a/./b/../c" becomes a, c, and a ".." at
    // the root is dropped. The loop runs once more when at equals the length; that piece is empty
    // and skipped.
    std::size_t at = 0;
    while (at <= absolute.size()) {
        std::size_t end = absolute.find('/', at);
        if (end == std::string::npos) end = absolute.size();
        std::string part = absolute.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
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
    // No components means the host's root, which must not come out empty: an empty string in
    // DriveMap's roots says that the letter is not mapped.
    return path.empty() ? "/" : path;
}

// The length of the names with one backslash between them, without drive letter or leading
// backslash: GAMES and OLD give 5 + 1 + 3 = 9. This is the figure held against MaxDirectoryLength.
std::size_t DosLength(const std::vector<std::string>& dos) {
    std::size_t length = 0;
    for (const auto& name : dos) length += name.size() + (length == 0 ? 0 : 1);
    return length;
}

bool IsDirectory(const std::string& host_path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder.
    return stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DosDrives::DosDrives(DriveLink& link, const std::string& drive_map, const std::string& working_directory,
                     MapWarnings warnings)
    : link_(link) {
    // Index 0 is A:, so 2 is C:. It is set up before the map is read because it exists even when
    // the map does not name it; an entry for C: then replaces both its root and its directory.
    Drive& c = drives_[2];
    c.present = true;
    c.root = std::string(1, '/');
    c.directory = HostComponents(working_directory.empty() ? ProcessDirectory() : working_directory);
    DriveMap map = ReadDriveMap(drive_map);
    // A drive whose folder is not there is still offered, and answers "not
    // ready" as a drive without a disk does; the user is told why at start.
    for (std::size_t index = 0; index < drives_.size(); ++index) {
        if (map.roots[index].empty()) continue;
        drives_[index].present = true;
        drives_[index].root = std::move(map.roots[index]);
        drives_[index].directory.clear();
    }
    if (warnings == MapWarnings::Tell) {
        for (const std::string& warning : map.warnings) link_.Notice(warning);
    }
    // A mapped C: starts in its root; the host's C: in the working directory,
    // or the deepest part of it that can be shown.
    if (c.root == "/") CurrentLocation(2);
}

DosDrives::~DosDrives() = default;

DosDrives::DriveMap DosDrives::ReadDriveMap(const std::string& drive_map) {
    DriveMap map;
    std::size_t at = 0;
    while (at < drive_map.size()) {
        std::size_t end = drive_map.find(';', at);
        if (end == std::string::npos) end = drive_map.size();
        const std::string item = drive_map.substr(at, end - at);
        at = end + 1;
        if (item.empty()) continue;
        // At least three characters are needed, so "D=" without a folder is refused, while "d=x"
        // is taken as D:. A malformed item gets the letter zero, which fails the range test below
        // and ends in the same warning.
        const char letter = item.size() >= 3 && item[1] == '=' ? UpperAscii(item.substr(0, 1))[0] : '\0';
        if (letter < 'A' || letter > 'Z') {
            map.warnings.push_back("MOVARIX_DRIVES: \"" + item + "\" is not LETTER=DIRECTORY, so it is left out");
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(letter - 'A');
        if (!map.roots[index].empty()) {
            map.warnings.push_back("MOVARIX_DRIVES maps " + std::string(1, letter) + ": more than once; the last, \"" +
                                   item + "\", holds");
        }
        // The folder is stored absolute and with its links resolved, so a relative one is fixed
        // against the process directory of this moment.
        map.roots[index] = JoinHost(HostComponents(item.substr(2)));
    }
    // The folders are looked at only after the whole map is read: one that a later item replaced
    // gets no warning about being absent. A bad folder stays in the map, which is what makes its
    // drive present but not ready.
    for (std::size_t index = 0; index < map.roots.size(); ++index) {
        if (map.roots[index].empty()) continue;
        const std::string drive_name = std::string(1, static_cast<char>('A' + index)) + ":";
        struct stat info {};
        if (stat(map.roots[index].c_str(), &info) != 0) {
            map.warnings.push_back("MOVARIX_DRIVES: the folder " + map.roots[index] + " of " + drive_name + " " +
                                   (errno == ENOENT ? std::string("does not exist") : std::strerror(errno)) + ", so " +
                                   drive_name + " is not ready");
        } else if (!S_ISDIR(info.st_mode)) {
            map.warnings.push_back("MOVARIX_DRIVES: " + map.roots[index] + " of " + drive_name +
                                   " is not a folder, so " + drive_name + " is not ready");
        }
    }
    return map;
}

void DosDrives::SelectDrive(std::uint8_t drive) {
    // A letter that is out of range or has no drive leaves the current drive as it was.
    if (drive < drives_.size() && drives_[drive].present) current_drive_ = drive;
}

// Returns once the root can be both listed and entered, or false when the answer to the critical
// error is anything but retry. The index is not checked here, so callers make sure first that the
// drive exists.
bool DosDrives::DriveReady(std::uint8_t drive) {
    const std::string& root = drives_[drive].root;
    for (;;) {
        if (IsDirectory(root) && access(root.c_str(), R_OK | X_OK) == 0) return true;
        if (link_.RaiseCriticalError(CodeDriveNotReady) != CriticalRetry) return false;
        // A retry waits for the drive as a real one spins up: it never spins itself.
        link_.Halt();
    }
}

std::string DosDrives::CurrentHostDirectory() const {
    const Drive& drive = drives_[current_drive_];
    if (!drive.present) return {};
    // Built from the stored directory as it stands; unlike CurrentLocation, this does not check
    // that the folder is still there.
    return HostDirectory(current_drive_, drive.directory);
}

// The root must not be empty, since its last character is read. The test for a slash keeps the
// host's root from doubling it: "/" and usr give "/usr", "/srv/d" and usr give "/srv/d/usr".
std::string DosDrives::HostDirectory(std::uint8_t drive, const std::vector<std::string>& components) const {
    std::string path = drives_[drive].root;
    for (const auto& component : components) {
        if (path.back() != '/') path += '/';
        path += component;
    }
    return path;
}

// The handle owns its descriptor: taking a new one closes the old, and -1 leaves it holding none.
void DosDrives::DirectoryHandle::Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

bool DosDrives::BreakSeen() {
    link_.Service();
    return link_.BreakRequested();
}

// Lists a host folder with the DOS name of each entry and appends the result to entries, in order
// of host name. False means that the folder could not be opened or that a break was seen; entries
// is untouched then. The listing is not remembered here, which is left to FindFirst, so looking up
// a path does not change the names the user was shown.
bool DosDrives::ReadEntries(const std::string& host_directory, std::vector<Entry>& entries) {
    DIR* dir = opendir(host_directory.c_str());
    if (dir == nullptr) return false;
    std::vector<Entry> read;
    bool broken = false;
    while (const dirent* item = readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        read.push_back({std::string(), item->d_name, item->d_type});
        // The machine is served only once in so many entries, which keeps a huge folder from
        // shutting out the keyboard without paying for a service at every name.
        if (read.size() % EntriesBetweenBreakLooks == 0 && BreakSeen()) {
            broken = true;
            break;
        }
    }
    closedir(dir);
    if (broken) return false;
    // The order matters beyond looks: the comparison with the remembered listing below goes pair
    // by pair, and DosNameOf searches the result by halving.
    std::sort(read.begin(), read.end(), [](const Entry& a, const Entry& b) { return a.host_name < b.host_name; });
    if (read.size() >= EntriesBetweenBreakLooks && BreakSeen()) return false;

    // The names depend only on the set of host names: when it is the set the
    // directory was last listed with, so are the names.
    const Listed* listed = ListedNames(host_directory);
    // Remembered listings lack the entries that got no DOS name, so a folder that has such entries
    // differs in size here and is named afresh.
    const bool same = listed != nullptr && listed->entries->size() == read.size() &&
                      std::equal(read.begin(), read.end(), listed->entries->begin(),
                                 [](const Entry& a, const Entry& b) { return a.host_name == b.host_name; });
    if (same) {
        // Only the names are reused; the entry types are those just read, because a file may have
        // given way to a folder of the same name.
        for (std::size_t i = 0; i < read.size(); ++i) read[i].dos_name = (*listed->entries)[i].dos_name;
    } else {
        std::vector<std::string> names;
        names.reserve(read.size());
        for (const Entry& entry : read) names.push_back(entry.host_name);
        bool broke = false;
        // The callback notes its answer in broke, so that names from a run that was broken off are
        // thrown away. Results are matched to entries by index, hence names is built in the order
        // of read.
        std::vector<std::string> dos_names = ShortNames(names, [&] { return broke = BreakSeen(); });
        if (broke) return false;
        for (std::size_t i = 0; i < read.size(); ++i) read[i].dos_name = std::move(dos_names[i]);
    }
    entries.reserve(entries.size() + read.size());
    for (Entry& entry : read) {
        // An entry without a DOS name cannot be asked for by a DOS program, so it is left out of
        // the listing.
        if (!entry.dos_name.empty()) entries.push_back(std::move(entry));
    }
    return true;
}

const DosDrives::Listed* DosDrives::ListedNames(const std::string& host_directory) {
    for (Listed& listed : listed_) {
        if (listed.host_directory != host_directory) continue;
        // A lookup counts as a use and puts off the slot's replacement. The pointer returned is
        // good only until the next RememberListing, which may overwrite that slot.
        listed.last_use = ++listing_clock_;
        return &listed;
    }
    return nullptr;
}

// Keeps one listing per folder: its own slot is used again, else a new one is added while there is
// room, else the one unused longest is overwritten. With last uses 7, 3 and 9, the slot marked 3
// goes. The entries are shared, so a search still running over a replaced listing keeps them
// alive.
void DosDrives::RememberListing(const std::string& host_directory, const Entries& entries) {
    Listed* slot = nullptr;
    for (Listed& listed : listed_) {
        if (listed.host_directory == host_directory) slot = &listed;
    }
    if (slot == nullptr && listed_.size() < ListedDirectories) slot = &listed_.emplace_back();
    if (slot == nullptr) {
        slot = &*std::min_element(listed_.begin(), listed_.end(),
                                  [](const Listed& a, const Listed& b) { return a.last_use < b.last_use; });
    }
    slot->host_directory = host_directory;
    slot->entries = entries;
    slot->last_use = ++listing_clock_;
}

// Asks the remembered listing first, so that a name leads to the entry it was shown for even when
// files added since would change the naming. A name not found there, such as that of a file made
// later, is looked for in a fresh reading. The name must already be in upper case, as Resolve
// passes it.
std::optional<std::string> DosDrives::HostNameOf(const std::string& host_directory, const std::string& dos_name) {
    if (const Listed* listed = ListedNames(host_directory)) {
        const auto found = std::find_if(listed->entries->begin(), listed->entries->end(),
                                        [&](const Entry& entry) { return entry.dos_name == dos_name; });
        if (found != listed->entries->end()) {
            const std::string host = host_directory + (host_directory.back() == '/' ? "" : "/") + found->host_name;
            struct stat info {};
            // An entry that has gone ends the lookup. Reading the folder afresh could give the
            // same DOS name to another file, and the caller would get the wrong one.
            if (lstat(host.c_str(), &info) != 0) return std::nullopt;
            return found->host_name;
        }
    }
    std::vector<Entry> entries;
    if (!ReadEntries(host_directory, entries)) return std::nullopt;
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.dos_name == dos_name; });
    if (found == entries.end()) return std::nullopt;
    return found->host_name;
}

// The opposite of HostNameOf, with the same preference for the remembered listing. Both searches
// by halving rely on entries being sorted by host name, as ReadEntries leaves them.
std::optional<std::string> DosDrives::DosNameOf(const std::string& host_directory, const std::string& host_name) {
    auto by_host = [](const Entry& entry, const std::string& name) { return entry.host_name < name; };
    if (const Listed* listed = ListedNames(host_directory)) {
        const auto found = std::lower_bound(listed->entries->begin(), listed->entries->end(), host_name, by_host);
        if (found != listed->entries->end() && found->host_name == host_name) return found->dos_name;
    }
    std::vector<Entry> entries;
    if (!ReadEntries(host_directory, entries)) return std::nullopt;
    const auto found = std::lower_bound(entries.begin(), entries.end(), host_name, by_host);
    if (found == entries.end() || found->host_name != host_name) return std::nullopt;
    // A name that the listing gives another entry would lead there.
    if (const Listed* listed = ListedNames(host_directory)) {
        const bool taken = std::any_of(listed->entries->begin(), listed->entries->end(),
                                       [&](const Entry& entry) { return entry.dos_name == found->dos_name; });
        if (taken) return std::nullopt;
    }
    return found->dos_name;
}

// Walks the drive's stored directory from its root and stops at the first folder that has no DOS
// name, is no longer a folder or makes the path too long. With a, b and c stored and b gone, a
// remains. stopped_by is written for the first two causes but not for excess length, and DosPathOf
// takes an empty reason to mean just that.
DosDrives::Location DosDrives::CurrentLocation(std::uint8_t drive, std::string* stopped_by) {
    Drive& d = drives_[drive];
    Location location;
    location.drive = drive;
    for (const auto& host_name : d.directory) {
        const std::string parent = HostDirectory(drive, location.host);
        const auto dos_name = DosNameOf(parent, host_name);
        if (!dos_name) {
            if (stopped_by != nullptr) *stopped_by = WhyUnnamed(parent, host_name);
            break;
        }
        location.host.push_back(host_name);
        location.dos.push_back(*dos_name);
        const bool directory = IsDirectory(HostDirectory(drive, location.host));
        if (!directory || DosLength(location.dos) > MaxDirectoryLength) {
            if (!directory && stopped_by != nullptr) {
                *stopped_by = HostDirectory(drive, location.host) + " is not a folder";
            }
            location.host.pop_back();
            location.dos.pop_back();
            break;
        }
    }
    // The shortened directory is stored, so the cut lasts even if the folder comes back. The
    // constructor and StartIn call this method for that effect alone.
    d.directory = location.host;
    return location;
}

std::string DosDrives::WhyUnnamed(const std::string& host_directory, const std::string& host_name) {
    // The folder is tried before the entry, since in a folder that cannot be read the entry is not
    // to blame. lstat then looks at the name itself, so a link that leads nowhere counts as
    // present.
    if (DIR* dir = opendir(host_directory.c_str())) {
        closedir(dir);
    } else {
        return "the folder " + host_directory + " cannot be read (" + std::strerror(errno) + ")";
    }
    const std::string host = host_directory + (host_directory.back() == '/' ? "" : "/") + host_name;
    struct stat info {};
    if (lstat(host.c_str(), &info) != 0) return host + " is gone (" + std::strerror(errno) + ")";
    return host + " has no DOS name";
}

// Turns a DOS path into the host names and DOS names along it, or nothing when a step fails. The
// path has to exist, its last name included; last_must_be_directory further asks that this last
// name be a folder. An absent disk can raise the critical error from here.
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
    // Without a leading separator the walk starts in that drive's own current directory: "D:OLD"
    // is taken from where D: stands, "D:\OLD" from its root.
    if (path.empty() || !IsSeparator(path[0])) location = CurrentLocation(drive);
    const auto parts = SplitPath(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string wanted = UpperAscii(parts[i]);
        if (wanted == ".") continue;
        if (wanted == "..") {
            // Going above the drive's root fails the whole path, where HostComponents would ignore
            // the step.
            if (location.host.empty()) return std::nullopt;
            location.host.pop_back();
            location.dos.pop_back();
            continue;
        }
        // Only the DOS name is looked up, so a host name that was shortened is not found by its
        // long form. The host folder is built from the names already walked, which is why host and
        // dos grow and shrink together.
        auto host_name = HostNameOf(HostDirectory(drive, location.host), wanted);
        if (!host_name) return std::nullopt;
        location.host.push_back(std::move(*host_name));
        location.dos.push_back(wanted);
        const bool last = i + 1 == parts.size();
        if ((!last || last_must_be_directory) && !IsDirectory(HostDirectory(drive, location.host))) {
            return std::nullopt;
        }
    }
    return location;
}

bool DosDrives::CurrentDirectory(std::uint8_t drive, char* buffer, std::size_t buffer_size) {
    if (buffer == nullptr || buffer_size == 0) return false;
    // The buffer is emptied before anything can fail, so a caller that ignores the result reads an
    // empty string.
    buffer[0] = '\0';
    // Drive 0 means the current one and 1 means A:, one more than the index used elsewhere in this
    // class.
    const std::size_t which = drive == 0 ? current_drive_ : std::size_t{drive} - 1;
    if (which >= drives_.size() || !drives_[which].present) return false;
    if (!DriveReady(static_cast<std::uint8_t>(which))) return false;
    std::string text;
    for (const auto& name : CurrentLocation(static_cast<std::uint8_t>(which)).dos) {
        if (!text.empty()) text += '\\';
        text += name;
    }
    // The text goes in whole or not at all, with its closing zero: GAMES\OLD needs 10 bytes. A
    // drive's root gives an empty text and succeeds.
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
    // Only the directory of the drive named in the path changes; the current drive stays, so
    // "D:\OLD" given on C: takes effect once D: is selected.
    drives_[location->drive].directory = location->host;
    return true;
}

std::optional<std::string> DosDrives::HostPathOf(const char* dos_path) {
    if (dos_path == nullptr) return std::nullopt;
    const auto location = Resolve(dos_path, false);
    // No names left means the path leads to the drive's root, which is not a file.
    if (!location || location->host.empty()) return std::nullopt;
    std::string host = HostDirectory(location->drive, location->host);
    // Only regular files: opening a pipe or a device could wait for ever.
    struct stat info {};
    if (stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return host;
}

// Makes current the drive whose root lies deepest above the folder. With C: at / and D: at
// /srv/games, the folder /srv/games/old starts in D: with old as its directory. False means that
// no drive holds the folder; true may still mean that only part of the way could be shown, and
// unreachable then tells why unless the path was merely too long.
bool DosDrives::StartIn(const std::string& host_directory, std::string* unreachable) {
    if (unreachable != nullptr) unreachable->clear();
    const std::vector<std::string> wanted = HostComponents(host_directory);
    int best = -1;
    std::size_t best_depth = 0;
    for (std::size_t letter = 0; letter < drives_.size(); ++letter) {
        if (!drives_[letter].present) continue;
        const std::vector<std::string> root = HostComponents(drives_[letter].root);
        // Comparing whole components keeps a root /srv/game from claiming /srv/games, as a
        // comparison of the text would.
        if (root.size() > wanted.size() || !std::equal(root.begin(), root.end(), wanted.begin())) continue;
        // Only a deeper root replaces the choice, so of two letters on the same folder the first
        // one wins.
        if (best < 0 || root.size() > best_depth) {
            best = static_cast<int>(letter);
            best_depth = root.size();
        }
    }
    if (best < 0) return false;
    const auto drive = static_cast<std::uint8_t>(best);
    drives_[drive].directory.assign(wanted.begin() + static_cast<std::ptrdiff_t>(best_depth), wanted.end());
    current_drive_ = drive;
    CurrentLocation(drive, unreachable);
    return true;
}

// Gives the full DOS path of a file in the current drive's current directory, so StartIn has to
// bring the drive to that folder first. For OLD on D: and a file known as RUN.BAT the result is
// D:\OLD\RUN.BAT.
std::optional<std::string> DosDrives::DosPathOf(const std::string& host_directory, const std::string& host_name,
                                                std::string* reason) {
    if (reason != nullptr) reason->clear();
    const Location location = CurrentLocation(current_drive_, reason);
    const std::string directory = HostDirectory(current_drive_, location.host);
    // CurrentLocation may have stopped short of the folder asked for; a path built from there
    // would name a file in a parent folder.
    if (HostComponents(directory) != HostComponents(host_directory)) {
        if (reason != nullptr && reason->empty()) *reason = "its folder lies too deep for a DOS path";
        return std::nullopt;
    }
    std::vector<Entry> entries;
    const bool read = ReadEntries(directory, entries);
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.host_name == host_name; });
    if (!read || found == entries.end()) {
        if (reason != nullptr) *reason = WhyUnnamed(directory, host_name);
        return std::nullopt;
    }
    std::string path = std::string(1, static_cast<char>('A' + current_drive_)) + ":";
    for (const auto& name : location.dos) path += "\\" + name;
    return path + "\\" + found->dos_name;
}

bool DosDrives::FindFirst(const char* pattern, std::uint8_t attribute_mask, FindResult& result,
                          std::uint8_t required_attributes) {
    if (pattern == nullptr || link_.BreakRequested()) return false;
    std::string name_pattern = pattern;
    std::string directory_part;
    // The separator stays with the directory part, which keeps its meaning: "\*.*" searches the
    // root and "D:*.*" the current directory of D:. A pattern that ends in a separator leaves no
    // name and is refused.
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

    // Zero is kept for "no search", so the counter skips it when it wraps. A new search takes over
    // whatever its slot held; the older search then no longer finds its id there, and its next
    // FindNext fails.
    if (++last_search_id_ == 0) last_search_id_ = 1;
    Search& search = searches_[last_search_id_ % SearchSlots];
    search.id = last_search_id_;
    search.host_directory = HostDirectory(location->drive, location->host);
    // Below a drive's root "." and ".." come first, even when the directory
    // itself can no longer be read, so that there is always a way back up.
    search.dot_entries = !location->host.empty();
    auto entries = std::make_shared<std::vector<Entry>>();
    const bool read = ReadEntries(search.host_directory, *entries);
    // Only a break ends the search here. A folder that failed to open goes on with an empty
    // listing, so "." and ".." can still be found.
    if (!read && link_.BreakRequested()) {
        Forget(search);
        return false;
    }
    // What this search shows are the names the directory is known by from now on.
    search.entries = entries;
    RememberListing(search.host_directory, search.entries);
    // The handle keeps to this very folder even if it is renamed during the search. When it cannot
    // be opened the descriptor is -1, and NextMatch goes by the full path instead.
    search.directory.Reset(open(search.host_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    search.pattern = UpperAscii(name_pattern);
    search.mask = attribute_mask;
    search.required = required_attributes;
    result.search_id = search.id;
    // The place reached is kept in the caller's result, not in the slot, so a saved copy of the
    // result goes on from its own place.
    result.next_index = 0;
    return NextMatch(search, result);
}

bool DosDrives::FindNext(FindResult& result) {
    // A forgotten slot also has the id 0, so without this test an empty result would match it.
    if (result.search_id == 0) return false;
    Search& search = searches_[result.search_id % SearchSlots];
    if (search.id != result.search_id) return false;
    return NextMatch(search, result);
}

// With its id cleared the slot answers no further FindNext. The entries are only let go of: the
// remembered listing has its own share of them and still resolves names.
void DosDrives::Forget(Search& search) {
    search.id = 0;
    search.entries.reset();
    search.directory.Reset(-1);
}

// Goes on from result.next_index to the next entry that passes the pattern and the attributes.
// Where there are dot entries, indexes 0 and 1 are "." and ".." and index 2 is the first entry
// read; in a root, index 0 is.
bool DosDrives::NextMatch(Search& search, FindResult& result) {
    const std::size_t dots = search.dot_entries ? 2 : 0;
    const std::size_t total = dots + (search.entries ? search.entries->size() : 0);
    const bool directories_only = (search.required & AttributeDirectory) != 0;
    std::size_t looked = 0;
    // The call itself has served the machine: a break since ends the search here.
    while (result.next_index < total && !link_.BreakRequested()) {
        if (++looked % EntriesBetweenBreakLooks == 0 && BreakSeen()) break;
        // The index moves on before the entry is tested, so that one passed over is not looked at
        // again by the next call.
        const std::size_t index = result.next_index++;
        const bool dot = index < dots;
        const Entry* entry = dot ? nullptr : &(*search.entries)[index - dots];
        static const std::string dot_names[2] = {".", ".."};
        const std::string& dos_name = dot ? dot_names[index] : entry->dos_name;
        if (!WildcardMatches(search.pattern, dos_name)) continue;
        // "." and ".." keep this value, as do folders without a leading dot in their host name; a
        // regular file replaces it below.
        std::uint8_t attribute = AttributeDirectory;
        std::uint32_t size = 0;
        if (!dot) {
            // What the directory read says is taken as it stands; only a
            // file, a link or an entry of unknown type is looked at.
            const unsigned char type = entry->type;
            // The type from the directory read settles this without a look at the file, which
            // saves a system call per file when only folders are wanted.
            if (type == DT_REG && directories_only) continue;
            if (type != DT_DIR && type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
            struct stat info {};
            if (type != DT_DIR) {
                const int fd = search.directory.fd();
                const std::string host =
                    search.host_directory + (search.host_directory.back() == '/' ? "" : "/") + entry->host_name;
                // An entry that has gone since the directory was read is passed over.
                const int looked_at =
                    fd >= 0 ? fstatat(fd, entry->host_name.c_str(), &info, 0) : stat(host.c_str(), &info);
                if (looked_at != 0) continue;
                if (S_ISREG(info.st_mode)) {
                    if (directories_only) continue;
                    attribute = AttributeArchive;
                    size = DosFileSize(info.st_size);
                    // A privileged user may write a file whatever its mode, so the mode is asked
                    // first: a file of mode 0444 shows as read-only even then. The access test
                    // adds files that have write bits but that this user cannot write.
                    const bool no_write_bits = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
                    const bool writable = !no_write_bits && (fd >= 0 ? faccessat(fd, entry->host_name.c_str(), W_OK, 0)
                                                                     : access(host.c_str(), W_OK)) == 0;
                    if (!writable) attribute |= AttributeReadOnly;
                } else if (!S_ISDIR(info.st_mode)) {
                    continue;
                }
            }
            // Directories stay plain 10h whoever may write them: the listing
            // takes a directory only when its attribute is exactly 10h, and
            // most directories a user browses (/, /usr, every directory of a
            // CD) are not the user's to write.
            if (entry->host_name[0] == '.') attribute |= AttributeHidden;
        }
        // Hidden, system and directory entries appear only when the mask admits them; archive and
        // read-only do not hold an entry back. Under mask 10h a hidden folder has 12h, the 02h is
        // left over, and it is skipped.
        const std::uint8_t special = attribute & (AttributeHidden | AttributeSystem | AttributeDirectory);
        if ((special & ~search.mask) != 0) continue;
        // The mask permits, this demands: every required bit has to be set.
        if ((attribute & search.required) != search.required) continue;
        result.attribute = attribute;
        result.size = size;
        // Clearing the whole field first leaves no letters of a longer earlier name behind a
        // shorter one.
        std::memset(result.name, 0, sizeof result.name);
        std::memcpy(result.name, dos_name.c_str(), std::min(dos_name.size(), ShortNameLength));
        return true;
    }
    // Spent, or broken off: the slot gives its memory back.
    Forget(search);
    return false;
}

}  // namespace platform
