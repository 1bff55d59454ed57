#pragma once
// The 8.3 names under which the entries of one host directory are seen.
//
// Pure naming policy, apart from the drives that use it, so that its table of
// cases can be tested on its own. The names depend only on the set of host
// names in the directory, taken in byte-wise sorted order, so the same
// directory always gives the same names:
//
//   1. A name that already fits 8.3 is its own name in upper case. Of several
//      that fold to the same name (case-only twins) the first in sorted order
//      keeps it; the others get an alias.
//   2. Every other visible name gets an alias BASE~N.EXT: the base and the
//      extension (after the last point) with blanks and inner points dropped,
//      letters in upper case, characters DOS forbids as "_", one "_" for each
//      character that is not ASCII; the base cut to leave room for the tail,
//      the extension to three; N the smallest number free in the directory.
//   3. Names that begin with a point (the host's hidden files) are named last,
//      so that they never change the name of a visible entry.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Eight, a point, three.
constexpr std::size_t ShortNameLength = 12;

// Letters a to z in upper case; every other byte as it is.
std::string UpperAscii(std::string_view text);

// Whether a host name is already a DOS name, apart from the case of its letters.
bool FitsShortName(std::string_view host_name);

// The DOS name of every host name of one directory ("." and ".." left out),
// at the same index. An entry that no name can be made for (millions of
// aliases on one stem) gets an empty string and is not shown.
// stop, when given, is asked every few thousand names whether to give up
// (a break); the names are then empty.
std::vector<std::string> ShortNames(const std::vector<std::string>& host_names, const std::function<bool()>& stop = {});

}  // namespace platform
