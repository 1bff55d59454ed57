#pragma once
// What the selector's tests share: a fresh machine with a fixture tree mapped
// as drives, the selector's static state put back as at start, the browser
// run on a key script, and the screens it showed on the way.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/shared/cp437.h"
#include "selector/selector.h"
#include "test_machine.h"
#include "textui/textui.h"

namespace selector_test {

inline constexpr char kTitle[] = "Movarix Version 0.95 beta By Quorvane";

// A text screen of 28 rows as CP437 bytes; columns and rows 1-based.
struct Screen {
    std::array<std::uint8_t, 80 * 28> characters{};
    std::array<std::uint8_t, 80 * 28> attributes{};

    std::string Text(int column, int row, int length) const {
        std::string text;
        for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(characters[Index(column + i, row)]));
        return text;
    }
    std::uint8_t Attribute(int column, int row) const { return attributes[Index(column, row)]; }
    // Whether every cell of a run has the attribute.
    bool AttributeRun(int column, int row, int length, std::uint8_t attribute) const {
        for (int i = 0; i < length; ++i) {
            if (Attribute(column + i, row) != attribute) return false;
        }
        return true;
    }
    static int Index(int column, int row) { return (row - 1) * 80 + (column - 1); }
    bool operator==(const Screen&) const = default;
};

inline Screen ScreenNow() {
    Screen screen;
    const std::uint8_t* page = platform::TextPage();
    for (int i = 0; i < 80 * 28; ++i) {
        screen.characters[i] = page[i * 2];
        screen.attributes[i] = page[i * 2 + 1];
    }
    return screen;
}

// Reads a snapshot the headless host wrote (NAME.txt in UTF-8, NAME.attr in hex).
inline Screen ReadSnapshot(const std::string& directory, const std::string& name) {
    Screen screen;
    std::ifstream text(directory + "/" + name + ".txt", std::ios::binary);
    std::ifstream attributes(directory + "/" + name + ".attr");
    EXPECT_TRUE(text && attributes) << "no snapshot " << name;
    std::string line;
    for (int row = 0; row < 28 && std::getline(text, line); ++row) {
        std::size_t at = 0;
        for (int column = 0; column < 80 && at < line.size(); ++column) {
            // One UTF-8 sequence, back to its CP437 code.
            const auto lead = static_cast<unsigned char>(line[at]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t code_point = length == 1 ? lead : lead & (0x3F >> (length - 1));
            for (int i = 1; i < length; ++i) code_point = (code_point << 6) | (line[at + i] & 0x3F);
            at += static_cast<std::size_t>(length);
            std::uint8_t cp437 = 0x20;
            for (int c = 1; c < 256; ++c) {
                if (platform::Cp437ToUnicode[c] == code_point) {
                    cp437 = static_cast<std::uint8_t>(c);
                    break;
                }
            }
            screen.characters[Screen::Index(column + 1, row + 1)] = cp437;
        }
    }
    for (int row = 0; row < 28 && std::getline(attributes, line); ++row) {
        for (int column = 0; column < 80 && column * 2 + 1 < static_cast<int>(line.size()); ++column) {
            screen.attributes[Screen::Index(column + 1, row + 1)] =
                static_cast<std::uint8_t>(std::stoi(line.substr(static_cast<std::size_t>(column) * 2, 2), nullptr, 16));
        }
    }
    return screen;
}

// The I-th file of a numbered fixture: F01.FLI for 1, and from the hundredth
// on G100.FLI, so that the names sort in the order of their numbers.
inline std::string FileName(int i) {
    if (i >= 100) return "G" + std::to_string(i) + ".FLI";
    return std::string("F") + char('0' + i / 10 % 10) + char('0' + i % 10) + ".FLI";
}

inline void MakeFilesIn(const movarix_test::TempDir& root, int n) {
    for (int i = 1; i <= n; ++i) root.Write(FileName(i), std::string(static_cast<std::size_t>(i), 'x'));
}

class SelectorTest : public movarix_test::MachineTest {
protected:
    // A fresh machine with these drives ("C=...;D=..."), on the main screen's backdrop.
    void StartWithDrives(const std::string& drive_map) {
        platform::MachineSettings settings = movarix_test::TestSettings();
        settings.drive_map = drive_map;
        Restart(settings);
        host().SetSnapshotDirectory(snapshots.path());
        textui::SetTextMode28();
        textui::DrawDesktop();
    }
    void StartOnTree() { StartWithDrives("C=" + tree.path()); }

    // Runs the browser on a key script. Escapes follow the script, so that a
    // browser which does not end where the test expects still ends.
    void Browse(const std::string& keys, const char* pattern = "*.fli") {
        Keys(keys + " esc esc esc");
        selector::BrowseFiles(pattern, kTitle);
        Keys("");
        while (platform::KeyReady()) platform::ReadCharNoEcho();
    }
    Screen Snapshot(const std::string& name) const { return ReadSnapshot(snapshots.path(), name); }

    // n files F01.FLI, F02.FLI, ... in the tree's root, file i of i bytes.
    void MakeFiles(int n) { MakeFilesIn(tree, n); }

    movarix_test::TempDir tree;
    movarix_test::TempDir snapshots;
};

// A key name repeated: Repeat("down", 3) is "down down down".
inline std::string Repeat(const std::string& key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += (i ? " " : "") + key;
    return keys;
}

}  // namespace selector_test
