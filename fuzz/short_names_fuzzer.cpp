// libFuzzer target: the DOS names given to a hostile set of host file names.
// The input is the names of one directory, each ended by a zero byte or a
// slash (neither can be in a host name). A finding is a crash, a sanitizer
// report, a name that is no DOS name, two entries with the same name, a name
// the host name does not give when it fits already, or names that change
// when the directory lists its entries in another order.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/slowest_input.h"
#include "platform/pc/short_names.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "movarix-fuzz: short names: %s (%zu bytes)\n", what, name.size());
    std::abort();
}

// Eight at most, then a point and one to three, of the characters DOS takes.
bool IsDosName(const std::string& name) {
    const std::string allowed = "!#$%&'()-@^_`{}~";
    const auto point = name.find('.');
    const std::string base = name.substr(0, point);
    const std::string extension = point == std::string::npos ? std::string() : name.substr(point + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (point != std::string::npos && extension.empty()) return false;
    for (const std::string& part : {base, extension}) {
        for (const char c : part) {
            const auto u = static_cast<unsigned char>(c);
            const bool ok = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || allowed.find(c) != std::string::npos;
            if (!ok) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    movarix_fuzz::SlowestInput timing("short_names_fuzzer");
    std::set<std::string> unique;
    std::string name;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0 || data[i] == '/') {
            // A directory lists a name once, and never "." or "..".
            if (!name.empty() && name != "." && name != "..") unique.insert(name);
            name.clear();
        } else {
            name.push_back(static_cast<char>(data[i]));
        }
    }
    const std::vector<std::string> sorted(unique.begin(), unique.end());
    const std::vector<std::string> names = platform::ShortNames(sorted);
    if (names.size() != sorted.size()) Fail("a name too many or too few", {});
    std::set<std::string> given;
    std::set<std::string> folded;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name that fits is its own, in upper case, unless a case twin
        // before it in sorted order has it already.
        if (platform::FitsShortName(sorted[i]) && folded.insert(platform::UpperAscii(sorted[i])).second &&
            names[i] != platform::UpperAscii(sorted[i])) {
            Fail("a name that fits is not its own", sorted[i]);
        }
        if (names[i].empty()) continue;
        if (!IsDosName(names[i])) Fail("not a DOS name", names[i]);
        if (!given.insert(names[i]).second) Fail("two entries with one name", names[i]);
    }
    // The same set listed the other way round names every entry the same.
    std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
    const std::vector<std::string> again = platform::ShortNames(reversed);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (again[sorted.size() - 1 - i] != names[i]) Fail("names depend on the order of the listing", sorted[i]);
    }
    timing.Done(size);
    return 0;
}
