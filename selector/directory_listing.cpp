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

void StoreEntry(std::uint16_t& count, const platform::FindResult& found) {
    std::memcpy(DirectoryListing.name[count], found.name, sizeof DirectoryListing.name[count]);
    DirectoryListing.name[count][sizeof DirectoryListing.name[count] - 1] = '\0';
    DirectoryListing.size[count] =
        (found.attribute & platform::AttributeDirectory) != 0 ? 0 : static_cast<std::int32_t>(found.size);
    DirectoryListing.attribute[count] = found.attribute;
    ++count;
}

void SetNoFile(int index) {
    std::memcpy(DirectoryListing.name[index], NoneName, sizeof NoneName);
    DirectoryListing.size[index] = NoFileSize;
}

// One pass of the search; it ends when the search fails or the table is full.
void Pass(const char* pattern, bool directories, std::uint16_t& count) {
    if (count >= ListingCapacity) return;
    platform::FindResult found;
    bool more = platform::FindFirst(pattern, SearchMask, found);
    while (more) {
        // Exactly 10h is a plain directory; anything else (files, and
        // directories with further bits) belongs to the pattern's pass.
        if ((found.attribute == platform::AttributeDirectory) == directories) StoreEntry(count, found);
        if (count >= ListingCapacity) return;
        more = platform::FindNext(found);
    }
}

}  // namespace

std::uint16_t ListDirectory(const char* pattern) {
    std::uint16_t count = 0;
    Pass("*.*", true, count);
    Pass(pattern, false, count);
    if (count == 0) {
        SetNoFile(0);
        DirectoryListing.attribute[0] = 0;
        count = 1;
    }
    SetNoFile(ListingSentinel);
    return count;
}

}  // namespace selector
