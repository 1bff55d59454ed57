// Build step: turns screen_font.txt, the program's font drawn as text, into the C++ table
// ScreenFont. A block is a line "glyph XX name" followed by 14 scan lines of 8 pixels,
// "#" set and "." clear; lines starting with ";" and empty lines between blocks are
// ignored. Every code from 00 to FF must be drawn exactly once. A fault in the drawing
// stops the build with the file and line of the fault, in the form editors jump to.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int GlyphCount = 256;
constexpr int GlyphLines = 14;
constexpr int GlyphWidth = 8;
// Past this many faults the rest are most likely echoes of the first ones.
constexpr int MaxReported = 20;

struct Glyph {
    int defined_at = 0;  // line of its header, 0 while not drawn
    std::string name;
    std::uint8_t lines[GlyphLines] = {};
};

class Reporter {
public:
    explicit Reporter(std::string path) : path_(std::move(path)) {}

    void Fault(int line, const std::string& message) {
        if (faults_ < MaxReported) std::fprintf(stderr, "%s:%d: error: %s\n", path_.c_str(), line, message.c_str());
        ++faults_;
    }
    int faults() const { return faults_; }

private:
    std::string path_;
    int faults_ = 0;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

constexpr int NotHeader = -1;
constexpr int BadHeader = -2;

// "glyph XX" or "glyph XX name": the code, NotHeader for any other line, or BadHeader for a
// line that starts like a header but does not give a two-digit hex code.
int ParseHeader(const std::string& line, std::string& name) {
    static const std::string keyword = "glyph";
    if (line.compare(0, keyword.size(), keyword) != 0) return NotHeader;
    const std::size_t at = keyword.size() + 1;
    if (line.size() < at + 2 || line[keyword.size()] != ' ') return BadHeader;
    const int high = HexDigit(line[at]);
    const int low = HexDigit(line[at + 1]);
    if (high < 0 || low < 0 || (line.size() > at + 2 && line[at + 2] != ' ')) return BadHeader;
    name = line.size() > at + 3 ? line.substr(at + 3) : std::string();
    return high * 16 + low;
}

// One scan line of exactly eight pixels; an empty string when it is sound, otherwise why not.
std::string ParseScanLine(const std::string& line, std::uint8_t& bits) {
    if (line.size() != GlyphWidth) {
        return "scan line has " + std::to_string(line.size()) + " pixels, needs " + std::to_string(GlyphWidth);
    }
    bits = 0;
    for (int x = 0; x < GlyphWidth; ++x) {
        if (line[x] == '#') {
            bits = static_cast<std::uint8_t>(bits | (0x80 >> x));
        } else if (line[x] != '.') {
            return std::string("pixel '") + line[x] + "' is neither '#' nor '.'";
        }
    }
    return {};
}

// Names end up in comments of the generated file; keep them to plain printable text there.
std::string CommentSafe(const std::string& name) {
    std::string safe;
    for (char c : name) safe += (c >= 0x20 && c < 0x7F && c != '\\') ? c : '?';
    return safe;
}

bool WriteTable(const char* path, const char* source, const std::vector<Glyph>& glyphs) {
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr) return false;
    std::string file_name = source;
    file_name.erase(0, file_name.find_last_of('/') + 1);
    std::fprintf(out, "// Generated from %s by make_screen_font; do not edit.\n", file_name.c_str());
    std::fprintf(out, "#include \"textui/font/screen_font.h\"\n\nnamespace textui {\n\n");
    std::fprintf(out, "const std::uint8_t ScreenFont[256 * 14] = {\n");
    for (int code = 0; code < GlyphCount; ++code) {
        std::fprintf(out, "   ");
        for (std::uint8_t bits : glyphs[code].lines) std::fprintf(out, " 0x%02X,", bits);
        std::fprintf(out, "  // %02X %s\n", code, CommentSafe(glyphs[code].name).c_str());
    }
    std::fprintf(out, "};\n\n}  // namespace textui\n");
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    std::fclose(out);
    if (!written || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_screen_font screen_font.txt OUT.cpp\n");
        return 2;
    }
    const char* source = argv[1];
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: error: cannot read the font source\n", source);
        return 1;
    }
    Reporter report(source);
    std::vector<Glyph> glyphs(GlyphCount);
    // Between blocks, inside one (lines_read of 14 scan lines so far), or past the end of
    // one that has too many lines, where the rest of it is passed over quietly.
    enum class State { Between, InBlock, Overlong } state = State::Between;
    int current = 0;
    int lines_read = 0;
    std::string line;
    int line_number = 0;
    auto short_block = [&](int at) {
        if (lines_read >= GlyphLines) return;
        report.Fault(at, "glyph " + Hex2(current) + " (line " + std::to_string(glyphs[current].defined_at) + ") has " +
                             std::to_string(lines_read) + " scan lines, needs " + std::to_string(GlyphLines));
    };
    while (std::getline(in, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool filler = line.empty() || line[0] == ';';
        std::string name;
        const int code = ParseHeader(line, name);
        if (code == BadHeader) {
            if (state == State::InBlock) short_block(line_number);
            report.Fault(line_number,
                         "expected \"glyph XX name\" with a two-digit hex code, found \"" + CommentSafe(line) + "\"");
            state = State::Overlong;
        } else if (code >= 0) {
            if (state == State::InBlock) short_block(line_number);
            Glyph& glyph = glyphs[code];
            if (glyph.defined_at != 0) {
                report.Fault(line_number, "glyph " + Hex2(code) + " is drawn twice, first at line " +
                                              std::to_string(glyph.defined_at));
            }
            glyph = Glyph{};
            glyph.defined_at = line_number;
            glyph.name = name;
            current = code;
            lines_read = 0;
            state = State::InBlock;
        } else if (state == State::InBlock && lines_read < GlyphLines) {
            if (filler) {
                short_block(line_number);
                state = State::Between;
                continue;
            }
            std::uint8_t bits = 0;
            const std::string fault = ParseScanLine(line, bits);
            if (!fault.empty()) {
                report.Fault(line_number,
                             "glyph " + Hex2(current) + ", scan line " + std::to_string(lines_read) + ": " + fault);
            }
            glyphs[current].lines[lines_read++] = bits;
        } else if (filler) {
            state = State::Between;
        } else if (state == State::InBlock) {
            report.Fault(line_number, "glyph " + Hex2(current) + " (line " +
                                          std::to_string(glyphs[current].defined_at) + ") has more than " +
                                          std::to_string(GlyphLines) + " scan lines");
            state = State::Overlong;
        } else if (state == State::Between) {
            report.Fault(line_number,
                         "expected \"glyph XX name\" with a two-digit hex code, found \"" + CommentSafe(line) + "\"");
            state = State::Overlong;
        }
    }
    if (state == State::InBlock) short_block(line_number);
    // One message for each run of codes not drawn.
    for (int first = 0; first < GlyphCount; ++first) {
        if (glyphs[first].defined_at != 0) continue;
        int last = first;
        while (last + 1 < GlyphCount && glyphs[last + 1].defined_at == 0) ++last;
        report.Fault(line_number, first == last ? "no glyph is drawn for code " + Hex2(first)
                                                : "no glyph is drawn for codes " + Hex2(first) + " to " + Hex2(last));
        first = last;
    }
    if (report.faults() > 0) {
        if (report.faults() > MaxReported) {
            std::fprintf(stderr, "%s: %d more faults not shown\n", source, report.faults() - MaxReported);
        }
        std::remove(argv[2]);
        return 1;
    }
    if (!WriteTable(argv[2], source, glyphs)) {
        std::fprintf(stderr, "make_screen_font: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
