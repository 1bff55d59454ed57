/*
 * Settles how many colours the terminal takes, and turns a VGA text attribute into a foreground
 * and background it can show. ColourDepthOf drives the first part: it finds the compiled terminfo
 * entry, and ChooseColourDepth parses it and weighs it against the environment's values. The depth
 * then goes to TextColours, which sends plain 16-colour terminals through a legibility check and
 * hands other depths to TextColour. That check rests on relative luminance, computed from fixed
 * palettes. Nothing here changes shared state, so calls may come in any order.
 */
#include "platform/host/terminal/terminal_colours.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/shared/vga_tables.h"

namespace platform::terminal {

namespace {

// ncurses' two formats: numbers of 16 bits, and of 32 bits (for colours
// such as 2^24 that do not fit).
constexpr int MagicLegacy = 0432;
constexpr int MagicWideNumbers = 01036;
constexpr std::size_t ColoursNumber = 13;  // "colors", the 14th number of the standard order
constexpr std::size_t MaxEntryBytes = 65536;

// xterm's defaults for the 16 ANSI colours (its resources color0 to color15).
constexpr std::array<std::uint32_t, 16> kXtermDefaults = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The 16 VGA text colours among the ANSI ones: blue and red, cyan and
// yellow (brown) trade places.
constexpr std::array<std::uint8_t, 16> kAnsiOfVga = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// For each VGA colour, the ANSI colours of its hue to try, nearest first,
// when its own would fade into the background; after them black or white.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kStandIns = {{
    {0, 8, 8},    // black
    {4, 12, 12},  // blue
    {2, 10, 10},  // green
    {6, 14, 4},   // cyan
    {1, 9, 9},    // red
    {5, 13, 13},  // magenta
    {3, 1, 1},    // brown
    {7, 8, 8},    // light grey
    {8, 0, 0},    // dark grey
    {12, 4, 4},   // light blue
    {10, 2, 2},   // light green
    {14, 6, 4},   // light cyan: on light grey and cyan, blue
    {9, 1, 1},    // light red
    {13, 5, 5},   // light magenta
    {11, 3, 3},   // yellow
    {15, 7, 7},   // white: on light grey and cyan, black (after the fallback)
}};

// Contrast enough to read, though the VGA's own pairs sit below it: one
// that had less keeps what it had.
constexpr double ReadableContrast = 3.0;

// Undoes the sRGB curve of one channel, 0 to 255, because luminance adds up only in linear light:
// 127 is about half of 255 but gives only about 0.21.
double Linear(unsigned channel) {
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// The three weights add up to 1, so black gives 0 and white 1.
double Luminance(std::uint32_t rgb) {
    return 0.2126 * Linear((rgb >> 16) & 0xFF) + 0.7152 * Linear((rgb >> 8) & 0xFF) + 0.0722 * Linear(rgb & 0xFF);
}

// Takes a foreground of 0 to 15 and a background of 0 to 7, both in VGA order, and returns an ANSI
// index. Only the foreground gives way. White on light grey: ANSI 15 on 7 has a contrast of about
// 1.26 and 7 on itself 1, so both fail and the fallback picks black, at about 16.7.
std::uint8_t Legible16(int foreground, int background) {
    const std::uint8_t back = kAnsiOfVga[static_cast<std::size_t>(background)];
    // The small allowance keeps a pair that only just misses from being replaced. For a colour on
    // itself the wanted value is 0.995, which its own first entry meets with exactly 1, so hidden
    // text stays hidden.
    const double wanted =
        std::min(Contrast(VgaTextColour(foreground), VgaTextColour(background)), ReadableContrast) - 0.005;
    auto readable = [&](std::uint8_t ansi) { return Contrast(kXtermDefaults[ansi], kXtermDefaults[back]) >= wanted; };
    for (std::uint8_t ansi : kStandIns[static_cast<std::size_t>(foreground)]) {
        if (readable(ansi)) return ansi;
    }
    // No colour of the hue was readable, so black or white is taken, whichever stands out more; a
    // tie goes to black.
    return Contrast(kXtermDefaults[0], kXtermDefaults[back]) >= Contrast(kXtermDefaults[15], kXtermDefaults[back]) ? 0
                                                                                                                   : 15;
}

// Little-endian reads with a bounds check. A read past the end gives 0 and clears ok, which stays
// cleared, so several reads can be made before one test.
struct Reader {
    std::string_view bytes;
    bool ok = true;

    int Short(std::size_t at) {
        if (at + 2 > bytes.size()) {
            ok = false;
            return 0;
        }
        const auto low = static_cast<unsigned char>(bytes[at]);
        const auto high = static_cast<unsigned char>(bytes[at + 1]);
        // The signed cast matters: bytes FF FF must come out as -1, the mark of an absent
        // capability, not as 65535.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
    }
    long Number(std::size_t at, int width) {
        if (width == 2) return Short(at);
        if (at + 4 > bytes.size()) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        // Going through 32 bits keeps the sign where long is wider, so FF FF FF FF is -1 here too.
        return static_cast<std::int32_t>(value);
    }
};

// On failure out is left as it was. A read that stops early still counts as success with the
// shorter content, so the parser has to check every length itself.
bool ReadSmallRegularFile(const std::string& path, std::string& out) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang; O_NOCTTY keeps a terminal
    // device from becoming the controlling one. The type and size are checked on the open
    // descriptor, so they belong to the very file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= static_cast<off_t>(MaxEntryBytes);
    if (ok) {
        out.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = read(fd, out.data() + got, out.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    }
    close(fd);
    return ok;
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The size test must come first: with a shorter text the subtraction would wrap and substr
    // would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

double Contrast(std::uint32_t rgb_a, std::uint32_t rgb_b) {
    // The 0.05 keeps black from causing a division by zero and bounds the result: 1.05 / 0.05 is
    // 21.
    const double a = Luminance(rgb_a) + 0.05;
    const double b = Luminance(rgb_b) + 0.05;
    return a > b ? a / b : b / a;
}

std::uint32_t XtermDefaultColour(int ansi) { return kXtermDefaults[static_cast<std::size_t>(ansi & 0x0F)]; }

std::uint32_t VgaTextColour(int vga_colour) {
    const std::uint8_t* rgb = TextPalette[vga_colour & 0x0F];
    return std::uint32_t{DacToEightBit(rgb[0])} << 16 | std::uint32_t{DacToEightBit(rgb[1])} << 8 |
           DacToEightBit(rgb[2]);
}

// Tries every index from 16 up and keeps the smallest squared distance; on a tie the lower index
// stays. 0xFF0000 gives 196 (16 + 36 * 5), and 0x808080 gives 244, as the ramp holds 128 exactly
// (8 + 10 * 12).
std::uint8_t Nearest256(std::uint32_t rgb) {
    auto level = [](int index) { return index == 0 ? 0 : 55 + 40 * index; };
    auto distance = [rgb](int r, int g, int b) {
        const int dr = r - static_cast<int>((rgb >> 16) & 0xFF);
        const int dg = g - static_cast<int>((rgb >> 8) & 0xFF);
        const int db = b - static_cast<int>(rgb & 0xFF);
        return dr * dr + dg * dg + db * db;
    };
    int best = 16;
    int best_distance = 1 << 30;
    for (int index = 16; index < 256; ++index) {
        int r, g, b;
        if (index < 232) {
            // Cube indices are 16 + 36r + 6g + b with each digit 0 to 5, so the digits are taken
            // apart in base 6.
            r = level((index - 16) / 36);
            g = level((index - 16) / 6 % 6);
            b = level((index - 16) % 6);
        } else {
            r = g = b = 8 + 10 * (index - 232);
        }
        const int d = distance(r, g, b);
        if (d < best_distance) {
            best = index;
            best_distance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

CellColours TextColours(std::uint8_t attribute, ColourDepth depth) {
    const int foreground = attribute & 0x0F;
    // Only three bits make the background; bit 7 is not reported here. Attribute 1Fh is foreground
    // 15 on background 1, which in Ansi16 becomes 15 on 4.
    const int background = (attribute >> 4) & 0x07;
    if (depth == ColourDepth::Ansi16)
        return {Legible16(foreground, background), kAnsiOfVga[static_cast<std::size_t>(background)]};
    return {TextColour(foreground, depth), TextColour(background, depth)};
}

// Walks the sections in file order, with at as the running offset. Damage in the standard part
// gives nullopt, but trouble in the extended part still returns the colour number already found.
std::optional<TerminfoColours> ParseTerminfo(std::string_view compiled) {
    Reader in{compiled};
    const int magic = in.Short(0);
    if (!in.ok || (magic != MagicLegacy && magic != MagicWideNumbers)) return std::nullopt;
    const int width = magic == MagicWideNumbers ? 4 : 2;
    const int names_size = in.Short(2);
    const int bools = in.Short(4);
    const int numbers = in.Short(6);
    const int strings = in.Short(8);
    const int table_size = in.Short(10);
    if (!in.ok || names_size < 0 || bools < 0 || numbers < 0 || strings < 0 || table_size < 0) return std::nullopt;

    TerminfoColours colours;
    std::size_t at = 12 + static_cast<std::size_t>(names_size) + static_cast<std::size_t>(bools);
    // Numbers start at an even offset, so an odd total of name and flag bytes is followed by one
    // byte of padding: 81 becomes 82.
    at += at & 1;
    // An entry may stop before this number; colours then stays -1, as it does for a negative
    // value.
    if (static_cast<std::size_t>(numbers) > ColoursNumber) {
        const long value = in.Number(at + ColoursNumber * static_cast<std::size_t>(width), width);
        if (!in.ok) return std::nullopt;
        if (value >= 0) colours.colours = static_cast<int>(std::min<long>(value, 1L << 30));
    }
    at += static_cast<std::size_t>(numbers) * static_cast<std::size_t>(width) + static_cast<std::size_t>(strings) * 2 +
          static_cast<std::size_t>(table_size);
    if (at > compiled.size()) return std::nullopt;

    // The extended capabilities (RGB, Tc): counts, values, then a table of
    // the string values followed by the names, one NUL-ended string each.
    at += at & 1;
    if (at + 10 > compiled.size()) return colours;
    const int ext_bools = in.Short(at);
    const int ext_numbers = in.Short(at + 2);
    const int ext_strings = in.Short(at + 4);
    // The count at offset 6 is passed over, since the table is bounded by its size in bytes, read
    // here.
    const int ext_table_size = in.Short(at + 8);
    if (ext_bools < 0 || ext_numbers < 0 || ext_strings < 0 || ext_table_size < 0) return colours;
    at += 10;
    const std::size_t bools_at = at;
    at += static_cast<std::size_t>(ext_bools);
    at += at & 1;
    const std::size_t numbers_at = at;
    at += static_cast<std::size_t>(ext_numbers) * static_cast<std::size_t>(width);
    const std::size_t strings_at = at;
    const std::size_t names = static_cast<std::size_t>(ext_bools + ext_numbers + ext_strings);
    // Two bytes for each string value's offset, then two for each name's offset. The name offsets
    // are not followed; the names are found by counting strings instead.
    at += static_cast<std::size_t>(ext_strings) * 2 + names * 2;
    if (at + static_cast<std::size_t>(ext_table_size) > compiled.size()) return colours;

    std::vector<std::string_view> table;
    std::string_view rest = compiled.substr(at, static_cast<std::size_t>(ext_table_size));
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        table.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (table.size() < names) return colours;
    for (std::size_t i = 0; i < names; ++i) {
        // Names are the last strings of the table, in the order flags, numbers, strings. Counting
        // from the end works however many string values precede them: with 5 strings and 3 names,
        // the names are 2, 3 and 4. The index i therefore also tells the kind and where the value
        // lies.
        const std::string_view name = table[table.size() - names + i];
        if (name != "RGB" && name != "Tc") continue;
        bool present = false;
        if (i < static_cast<std::size_t>(ext_bools)) {
            present = compiled[bools_at + i] == 1;
        } else if (i < static_cast<std::size_t>(ext_bools + ext_numbers)) {
            present =
                in.Number(numbers_at + (i - static_cast<std::size_t>(ext_bools)) * static_cast<std::size_t>(width),
                          width) >= 0;
        } else {
            present = in.Short(strings_at + (i - static_cast<std::size_t>(ext_bools + ext_numbers)) * 2) >= 0;
        }
        // A capability can be named but absent or cancelled, so the name alone is not enough.
        if (in.ok && present) colours.direct = true;
    }
    return colours;
}

// The first file that can be read wins, and its bytes are returned unparsed.
std::optional<std::string> FindTerminfo(const std::string& term, const StartSettings& settings) {
    // ncurses refuses names that would leave its folders; so do we.
    if (term.empty() || term.size() > 255 || term.find('/') != std::string::npos || term[0] == '.') return std::nullopt;
    std::vector<std::string> folders;
    if (!settings.terminfo.empty()) folders.push_back(settings.terminfo);
    if (!settings.home_terminfo.empty()) folders.push_back(settings.home_terminfo);
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    if (!settings.terminfo_dirs.empty()) {
        std::string_view list = settings.terminfo_dirs;
        for (;;) {
            const std::size_t colon = list.find(':');
            // At the last entry colon is npos, and substr then takes all that remains. "/a::/b"
            // gives /a, the system's three folders, then /b.
            const std::string_view folder = list.substr(0, colon);
            // An empty entry stands for the system's folders.
            if (folder.empty()) {
                folders.insert(folders.end(), system.begin(), system.end());
            } else {
                folders.emplace_back(folder);
            }
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    folders.insert(folders.end(), system.begin(), system.end());
    char hex[3];
    // Entries lie in a subfolder named by the first letter or by its hex code, so xterm is tried
    // as x/xterm and then 78/xterm. The unsigned cast keeps a byte above 7Fh to two digits.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    std::string entry;
    for (const std::string& folder : folders) {
        for (const std::string& first : {std::string(1, term[0]), std::string(hex)}) {
            if (ReadSmallRegularFile(folder + "/" + first + "/" + term, entry)) return entry;
        }
    }
    return std::nullopt;
}

// Both pointers may be null. The colour_term values must match exactly, letter case included.
ColourDepth ChooseColourDepth(const char* colour_term, const char* term, const std::optional<std::string>& entry) {
    if (colour_term && (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0)) {
        return ColourDepth::TrueColour;
    }
    const std::string_view name = term ? term : "";
    if (entry) {
        // An entry that parses settles the matter, even against the name: one with 8 colours gives
        // 16-colour output although the name ends in -256color. One that does not parse falls
        // through to the name tests below.
        if (const auto colours = ParseTerminfo(*entry)) {
            if (colours->direct || colours->colours >= (1 << 24)) return ColourDepth::TrueColour;
            if (colours->colours >= 256) return ColourDepth::Indexed256;
            return name == "linux" ? ColourDepth::Ansi16Vga : ColourDepth::Ansi16;
        }
    }
    if (EndsWith(name, "-direct")) return ColourDepth::TrueColour;
    if (EndsWith(name, "-256color")) return ColourDepth::Indexed256;
    return name == "linux" ? ColourDepth::Ansi16Vga : ColourDepth::Ansi16;
}

ColourDepth ColourDepthOf(const StartSettings& settings) {
    // An empty name is passed on as null and no folder is searched. The pointers borrow from
    // settings and are used only during this call.
    const char* term = settings.term.empty() ? nullptr : settings.term.c_str();
    return ChooseColourDepth(settings.colour_term.c_str(), term,
                             term ? FindTerminfo(settings.term, settings) : std::nullopt);
}

}  // namespace platform::terminal
