#pragma once
// What the shell's tests share: a fresh machine whose host keeps the text
// screen each time the program starts waiting for a key, and screens read
// cell by cell.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "test_machine.h"

namespace shell_test {

// A text screen as the VGA holds it; columns and rows 1-based.
struct Screen {
    std::array<std::uint8_t, 80 * 28 * 2> page{};
    int rows = 25;
    std::uint8_t mode = platform::ModeText80x25;
    int cursor_column = 0;  // 0-based, as the BIOS keeps it
    int cursor_row = 0;
    std::uint8_t cursor_start = 0;
    std::uint8_t cursor_end = 0;

    static Screen Of(const platform::VideoState& video) {
        Screen screen;
        for (std::size_t i = 0; i < screen.page.size(); ++i) screen.page[i] = video.text_page[i];
        screen.rows = video.rows;
        screen.mode = video.mode;
        screen.cursor_column = video.cursor_column;
        screen.cursor_row = video.cursor_row;
        screen.cursor_start = video.cursor_start;
        screen.cursor_end = video.cursor_end;
        return screen;
    }
    std::uint8_t Character(int column, int row) const { return page[Offset(column, row)]; }
    std::uint8_t Attribute(int column, int row) const { return page[Offset(column, row) + 1]; }
    std::string Text(int column, int row, int length) const {
        std::string text;
        for (int i = 0; i < length; ++i) text += static_cast<char>(Character(column + i, row));
        return text;
    }
    bool AttributeRun(int column, int row, int length, std::uint8_t attribute) const {
        for (int i = 0; i < length; ++i) {
            if (Attribute(column + i, row) != attribute) return false;
        }
        return true;
    }
    static std::size_t Offset(int column, int row) {
        return static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
    }
};

// Keeps the screen once for every key the program waits for: when it starts
// waiting and the key has not come yet. Script keys with a wait before each,
// so that the program is waiting when they come.
class CapturingHost : public platform::headless::HeadlessHost {
public:
    void PumpInput(platform::HostPort& port) override {
        const bool was_empty = port.KeyBufferEmpty();
        HeadlessHost::PumpInput(port);
        if (was_empty && !port.KeyBufferEmpty()) fresh_wait_ = true;
    }
    platform::KeySupply KeyWanted(platform::HostPort& port, platform::KeyWant how) override {
        if (how == platform::KeyWant::Wait && fresh_wait_) {
            screens.push_back(Screen::Of(port.Video()));
            fresh_wait_ = false;
        }
        return HeadlessHost::KeyWanted(port, how);
    }
    std::vector<Screen> screens;

private:
    bool fresh_wait_ = true;
};

struct CapturingMachine {
    explicit CapturingMachine(platform::MachineSettings settings) : machine(host, std::move(settings)), scope(machine) {
        host.SetExitWhenExhausted(false);
    }
    CapturingHost host;
    platform::Machine machine;
    platform::ScopedMachine scope;
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        movarix_test::ResetProgramState();
        Start(movarix_test::TestSettings());
    }
    void Start(platform::MachineSettings settings) {
        pc_.reset();
        pc_ = std::make_unique<CapturingMachine>(std::move(settings));
    }
    platform::Machine& machine() { return pc_->machine; }
    CapturingHost& host() { return pc_->host; }
    const std::vector<Screen>& screens() { return pc_->host.screens; }
    Screen ScreenNow() { return Screen::Of(machine().Video()); }
    void Keys(const std::string& script) {
        std::string error;
        ASSERT_TRUE(host().SetScript(script, error)) << error;
    }

private:
    std::unique_ptr<CapturingMachine> pc_;
};

}  // namespace shell_test
