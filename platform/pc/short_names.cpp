/*
 * Gives the host names of one directory unique 8.3 names by letting several passes claim names in
 * one shared set. Names that already fit are claimed first in upper case, then the other visible
 * names get numbered aliases, and names with a leading point come last, so a later pass can only
 * take what the earlier ones left. The passes walk one sorted order of indices, and each result is
 * stored at the index its host name had.
 */
#include "platform/pc/short_names.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

constexpr std::size_t BaseLength = 8;
constexpr std::size_t ExtensionLength = 3;

bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

// The characters a DOS name may hold besides letters and digits.
bool IsAllowedPunctuation(unsigned char c) { return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr; }

bool IsAllowed(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || IsLower(c) || (c >= '0' && c <= '9') || IsAllowedPunctuation(c);
}

// One part of a name (base or extension) as an alias holds it: blanks and
// points dropped, letters upper case, forbidden characters "_", and each
// character that is not ASCII one "_" (its UTF-8 continuation bytes dropped).
std::string CleanPart(std::string_view part) {
    std::string clean;
    bool in_sequence = false;
    for (const char ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // Bytes 0x80 to 0xBF continue a UTF-8 sequence and 0xC0 upward begins one. For the
            // bytes C3 A9 the first gives "_" and the second nothing. A continuation byte with no
            // such byte just before it still gives "_".
            const bool continuation = c < 0xC0;
            if (!(continuation && in_sequence)) clean.push_back('_');
            in_sequence = true;
            continue;
        }
        in_sequence = false;
        if (c == ' ' || c == '.') continue;
        if (IsLower(c)) {
            clean.push_back(static_cast<char>(c - 'a' + 'A'));
        } else if (IsAllowed(c)) {
            clean.push_back(static_cast<char>(c));
        } else {
            clean.push_back('_');
        }
    }
    return clean;
}

// Holds a reference to the caller's set, which must outlive it. One maker has to serve the whole
// directory, since the counters in next_number_ are what keep long runs of similar names fast.
class AliasMaker {
public:
    explicit AliasMaker(std::unordered_set<std::string>& taken) : taken_(taken) {}

    std::string Make(std::string_view host_name) {
        // Leading points go first, so that ".profile" has the base PROFILE and no extension;
        // otherwise the point would split it into an empty base and the extension PRO.
        std::string_view name = host_name;
        while (!name.empty() && name.front() == '.') name.remove_prefix(1);
        const auto dot = name.rfind('.');
        const std::string base = CleanPart(name.substr(0, dot));
        std::string extension = dot == std::string_view::npos ? std::string() : CleanPart(name.substr(dot + 1));
        if (extension.size() > ExtensionLength) extension.resize(ExtensionLength);
        const std::string suffix = extension.empty() ? std::string() : "." + extension;

        // Stems that share the first six characters and the extension count
        // on together, so that a directory of many similar names is named in
        // one sweep instead of trying every number from 1 for each.
        std::size_t& next = next_number_[base.substr(0, BaseLength - 2) + suffix];
        if (next == 0) next = 1;
        for (;; ++next) {
            // Built by appending: g++ 12 at -O3 warns falsely about "~" + std::string.
            std::string tail(1, '~');
            tail += std::to_string(next);
            // "~9999999" fills all eight places, so the stem gives up at 10000000 with an empty
            // string.
            if (tail.size() > BaseLength) return std::string();
            // With "Long file name.text" the base is LONGFILENAME: number 1 gives LONGFI~1.TEX and
            // number 10 gives LONGF~10.TEX. From 10 on, stems with separate counters can meet in
            // the same shorter base, so the set, not the counter, decides whether an alias is
            // free.
            std::string alias = base.substr(0, BaseLength - tail.size()) + tail + suffix;
            if (taken_.insert(alias).second) {
                ++next;
                return alias;
            }
        }
    }

private:
    std::unordered_set<std::string>& taken_;
    std::unordered_map<std::string, std::size_t> next_number_;
};

}  // namespace

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (IsLower(static_cast<unsigned char>(c))) c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool FitsShortName(std::string_view host_name) {
    // Splits at the first point, where Make splits at the last; a second point then lands in the
    // extension and is refused below.
    const auto dot = host_name.find('.');
    const std::string_view base = host_name.substr(0, dot);
    if (base.empty() || base.size() > BaseLength) return false;
    if (dot != std::string_view::npos) {
        const std::string_view extension = host_name.substr(dot + 1);
        if (extension.empty() || extension.size() > ExtensionLength) return false;
        if (extension.find('.') != std::string_view::npos) return false;
    }
    return std::all_of(host_name.begin(), host_name.end(),
                       [](char c) { return c == '.' || IsAllowed(static_cast<unsigned char>(c)); });
}

std::vector<std::string> ShortNames(const std::vector<std::string>& host_names, const std::function<bool()>& stop) {
    // Sorting indices instead of names leaves the caller's list alone and lets each result go
    // straight to its own place.
    std::vector<std::size_t> order(host_names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares its characters as unsigned bytes.
    if (!std::is_sorted(host_names.begin(), host_names.end())) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
    }

    std::vector<std::string> names(host_names.size());
    std::unordered_set<std::string> taken;
    taken.reserve(host_names.size());
    auto hidden = [&](std::size_t i) { return !host_names[i].empty() && host_names[i].front() == '.'; };
    constexpr std::size_t NamesBetweenStops = 4096;
    std::size_t done = 0;
    // The count runs on through both loops that use it, so stop is asked at the 4096th step, the
    // 8192nd and so on. An empty std::function throws when called, hence the test before the call.
    auto stopped = [&] { return ++done % NamesBetweenStops == 0 && stop && stop(); };

    for (const std::size_t i : order) {
        if (stopped()) return std::vector<std::string>(host_names.size());
        if (hidden(i) || !FitsShortName(host_names[i])) continue;
        std::string upper = UpperAscii(host_names[i]);
        // Of "README" and "Readme" the first sorts lower and claims README. The second fails to
        // insert and stays empty, which marks it for the alias pass, where it can become README~1.
        if (taken.insert(upper).second) names[i] = std::move(upper);
    }
    AliasMaker aliases(taken);
    for (const std::size_t i : order) {
        if (stopped()) return std::vector<std::string>(host_names.size());
        if (!hidden(i) && names[i].empty()) names[i] = aliases.Make(host_names[i]);
    }
    for (const std::size_t i : order) {
        if (hidden(i)) names[i] = aliases.Make(host_names[i]);
    }
    return names;
}

}  // namespace platform
