// The entry table of the current directory: first the plain directories,
// then what matches the browser's pattern, in the order the search gives.

#include <cstring>

#include "platform/platform.h"
#include "selector/selector.h"

namespace selector {

DirectoryListingTable DirectoryListing{};

namespace {

// Every search asks for directories as well; hidden and system entries never come.
constexpr std::uint8_t SearchMask = platform::AttributeDirectory;

// Makes room for one more element at index, and for the sentinel behind it.
void Reserve(std::size_t index) {
    if (DirectoryListing.size.size() > index + 1) return;
    const std::size_t elements = index + 2;
    DirectoryListing.name.resize(elements);
    DirectoryListing.size.resize(elements);
    DirectoryListing.attribute.resize(elements);
}

void StoreEntry(std::uint16_t& count, const platform::FindResult& found) {
    Reserve(count);
    char* name = DirectoryListing.name[count];
    std::memcpy(name, found.name, 13);
    name[12] = '\0';
    DirectoryListing.size[count] =
        (found.attribute & platform::AttributeDirectory) != 0 ? 0 : static_cast<std::int32_t>(found.size);
    DirectoryListing.attribute[count] = found.attribute;
    ++count;
}

void SetNoFile(std::size_t index, const char* text) {
    Reserve(index);
    std::memcpy(DirectoryListing.name[index], text, sizeof NoneName);
    DirectoryListing.size[index] = NoFileSize;
    DirectoryListing.attribute[index] = 0;
}

// One pass of the search; it ends when the search fails or the table is
// full. An entry that finds the table full turns its last row into the cut
// mark, so the list says that it does not hold everything. The pass of
// directories asks the search for directories alone, so that the files of a
// big folder are not looked at twice.
void Pass(const char* pattern, bool directories, std::uint16_t& count) {
    if (DirectoryListing.cut) return;
    platform::FindResult found;
    bool more = platform::FindFirst(pattern, SearchMask, found, directories ? platform::AttributeDirectory : 0);
    while (more) {
        // Exactly 10h is a plain directory; anything else (files, and
        // directories with further bits) belongs to the pattern's pass.
        if ((found.attribute == platform::AttributeDirectory) == directories) {
            if (count == ListingCapacity) {
                SetNoFile(ListingCapacity - 1, CutName);
                DirectoryListing.cut = true;
                return;
            }
            StoreEntry(count, found);
        }
        more = platform::FindNext(found);
    }
}

}  // namespace

std::uint16_t ListDirectory(const char* pattern) {
    std::uint16_t count = 0;
    DirectoryListing.cut = false;
    Pass("*.*", true, count);
    Pass(pattern, false, count);
    if (count == 0) {
        SetNoFile(0, NoneName);
        count = 1;
    }
    // The columns end with the sentinel; memory follows the largest listing.
    Reserve(count);
    DirectoryListing.name.resize(std::size_t{count} + 1);
    DirectoryListing.size.resize(std::size_t{count} + 1);
    DirectoryListing.attribute.resize(std::size_t{count} + 1);
    SetNoFile(count, NoneName);
    return count;
}

bool IsCutMark(int entry) { return DirectoryListing.cut && entry == ListingCapacity - 1; }

}  // namespace selector
