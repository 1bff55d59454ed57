#pragma once
// DOS drives over the host file system. C: is the host's root with the
// process's working directory current; MOVARIX_DRIVES maps other letters
// ("A=/media/floppy;D=/mnt/cd"). Every directory is seen in 8.3 form
// (short_names.h), in byte-wise sorted order, "." and ".." first below a
// drive's root; dot-files are hidden, unwritable files read-only. A mapped
// drive whose directory is missing or unreadable is present but not ready:
// touching it raises the critical error (interrupt 24h, code 2) through the
// drives' link to the machine (device_link.h), and the operation fails when
// the handler says so.
//
// Host paths are found as the kernel finds them, links followed, and only
// '/' separates their names: a backslash is a character of a host name (its
// alias shows "_" for it).
//
// Each drive keeps its own current directory, as host names from its root.
// A search of a directory names its entries afresh, and those are the names
// the directory is then known by: a DOS path resolves through the names its
// directories were last listed under, so that the name a listing showed
// opens the host entry it stood for then, even when entries created since
// would have taken that name from it (or fails, when that entry is gone).
// Names that no listing gave are looked up in a fresh reading. The last few
// directories listed are remembered so.
//
// A search looks at the break flag while it reads: a break ends it at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/device_link.h"
#include "platform/pc_constants.h"

namespace platform {

class DosDrives {
public:
    // The longest current directory a drive shows (without drive and leading
    // backslash): a drive, this, a backslash and an 8.3 name fit the
    // program's 230-byte path buffers. Deeper host directories cannot be made
    // current; a working directory that is deeper starts at its deepest
    // ancestor that fits.
    static constexpr std::size_t MaxDirectoryLength = 230 - 3 - 1 - 12 - 1;
    // Searches kept at once; the oldest is forgotten when a new one starts.
    static constexpr std::size_t SearchSlots = 8;
    static constexpr std::uint16_t CodeDriveNotReady = 2;

    // What a drive map says: the host folder of each letter it maps (empty
    // for one it leaves alone), and a sentence for each item it leaves out,
    // each letter given twice and each folder that is missing or no folder.
    struct DriveMap {
        std::array<std::string, 26> roots;
        std::vector<std::string> warnings;
    };
    static DriveMap ReadDriveMap(const std::string& drive_map);

    // The drives tell the user the map's warnings as they start, unless the
    // program has told them before it took the screen.
    enum class MapWarnings { Tell, AlreadyTold };
    DosDrives(DriveLink& link, const std::string& drive_map, const std::string& working_directory,
              MapWarnings warnings = MapWarnings::Tell);
    ~DosDrives();

    std::uint8_t CurrentDrive() const { return current_drive_; }
    // A drive that is present becomes current even when it is not ready.
    void SelectDrive(std::uint8_t drive);
    bool CurrentDirectory(std::uint8_t drive, char* buffer, std::size_t buffer_size);
    bool ChangeDirectory(const char* dos_path);
    // Searches remembered by their names: the directories last listed.
    static constexpr std::size_t ListedDirectories = 8;
    // Entries read or looked at between two looks at the break flag.
    static constexpr std::size_t EntriesBetweenBreakLooks = 4096;

    bool FindFirst(const char* pattern, std::uint8_t attribute_mask, FindResult& result,
                   std::uint8_t required_attributes = 0);
    bool FindNext(FindResult& result);
    // The host path of a DOS path that names a regular file, or empty.
    std::optional<std::string> HostPathOf(const char* dos_path);

    // Makes a host directory current, on the drive whose root holds it (the
    // deepest such root) and selects that drive: what starting the program
    // in a folder means. The directory is found as the kernel finds it,
    // links followed. A directory deeper than a DOS path can show starts at
    // its deepest ancestor that fits. One that cannot be named because a
    // folder on the way cannot be read (or an entry has no DOS name) starts
    // at the last folder that could be, and unreachable, when given, tells
    // why. False when no drive holds it.
    bool StartIn(const std::string& host_directory, std::string* unreachable = nullptr);
    // The full DOS path (X:\DIR\NAME) of an entry of the current directory of
    // the current drive, named by its host name; empty when the directory is
    // not the one asked for or the entry has no DOS name, and then reason,
    // when given, says which.
    std::optional<std::string> DosPathOf(const std::string& host_directory, const std::string& host_name,
                                         std::string* reason = nullptr);

    // The host directory the current drive's current directory is over, as
    // last entered (not looked at again), or empty when the drive has none.
    std::string CurrentHostDirectory() const;

private:
    struct Drive {
        bool present = false;
        std::string root;                    // host directory of the drive's root
        std::vector<std::string> directory;  // host names of the current directory, from the root
    };
    // A directory of one drive, as host names and as the DOS names of the same components.
    struct Location {
        std::uint8_t drive = 0;
        std::vector<std::string> host;
        std::vector<std::string> dos;
    };
    struct Entry {
        std::string dos_name;
        std::string host_name;
        unsigned char type = 0;  // what the directory read said it is (DT_DIR, DT_REG, ...)
    };
    using Entries = std::shared_ptr<const std::vector<Entry>>;
    // A directory as its last search named it, in sorted order of host names.
    struct Listed {
        std::string host_directory;
        Entries entries;
        std::uint64_t last_use = 0;
    };
    // An open descriptor of a searched directory, for looking at its entries by name.
    class DirectoryHandle {
    public:
        DirectoryHandle() = default;
        DirectoryHandle(const DirectoryHandle&) = delete;
        DirectoryHandle& operator=(const DirectoryHandle&) = delete;
        ~DirectoryHandle() { Reset(-1); }
        void Reset(int fd);
        int fd() const { return fd_; }

    private:
        int fd_ = -1;
    };
    struct Search {
        std::uint32_t id = 0;  // 0: the slot is free
        std::string host_directory;
        DirectoryHandle directory;
        bool dot_entries = false;  // "." and ".." come before the entries
        Entries entries;
        std::string pattern;
        std::uint8_t mask = 0;
        std::uint8_t required = 0;
    };

    // False once the handler has answered anything but Retry.
    bool DriveReady(std::uint8_t drive);
    // The current directory of a drive. One that has vanished, or whose DOS
    // path no longer fits, gives way to its deepest ancestor that is fine;
    // stopped_by, when given, says why unless it was only the length.
    Location CurrentLocation(std::uint8_t drive, std::string* stopped_by = nullptr);
    // Why an entry of a host directory has no DOS name there: a sentence.
    static std::string WhyUnnamed(const std::string& host_directory, const std::string& host_name);
    // A DOS path (drive, absolute or relative, "." and "..") as a location;
    // empty when a component is missing or the drive is absent or not ready.
    std::optional<Location> Resolve(const std::string& dos_path, bool last_must_be_directory);
    std::string HostDirectory(std::uint8_t drive, const std::vector<std::string>& components) const;
    // The entries of a host directory in sorted order with their DOS names;
    // false when it cannot be read or a break came while reading.
    bool ReadEntries(const std::string& host_directory, std::vector<Entry>& entries);
    // The names a directory was last listed under, or null.
    const Listed* ListedNames(const std::string& host_directory);
    void RememberListing(const std::string& host_directory, const Entries& entries);
    // The host name of an entry by its DOS name: as the directory was listed
    // when that listing had the name, else as a fresh reading names it.
    // Empty when there is none, or the entry listed under it is gone.
    std::optional<std::string> HostNameOf(const std::string& host_directory, const std::string& dos_name);
    std::optional<std::string> DosNameOf(const std::string& host_directory, const std::string& host_name);
    // Serves the machine (input, timer) and says whether a break has been asked for.
    bool BreakSeen();
    void Forget(Search& search);
    bool NextMatch(Search& search, FindResult& result);

    DriveLink& link_;
    std::array<Drive, 26> drives_{};
    std::uint8_t current_drive_ = 2;
    std::array<Search, SearchSlots> searches_{};
    std::uint32_t last_search_id_ = 0;
    std::vector<Listed> listed_;
    std::uint64_t listing_clock_ = 0;
};

}  // namespace platform
