#pragma once
// A fresh headless machine for one test case, current while it lives.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "program_state.h"

namespace movarix_test {

// Settings for tests: Exit throws platform::MachineExit instead of ending the process.
inline platform::MachineSettings TestSettings() {
    platform::MachineSettings settings;
    settings.exit_throws = true;
    return settings;
}

struct TestMachine {
    explicit TestMachine(platform::MachineSettings settings = TestSettings())
        : machine(host, std::move(settings)), scope(machine) {
        // Polls of a dry script find no key; a wait on one fails the test
        // with MachineExit 3 instead of hanging it.
        host.SetExitWhenExhausted(false);
        host.SetExitWhenWaitingDry(true);
    }
    // Loads a key script; a script that does not parse fails the test.
    void Keys(const std::string& script) {
        std::string error;
        ASSERT_TRUE(host.SetScript(script, error)) << error;
    }
    platform::headless::HeadlessHost host;
    platform::Machine machine;
    platform::ScopedMachine scope;
};

// A fixture that gives every case its own machine and the program's state
// as a run starts; Restart swaps in a machine with other settings and keeps
// the program's state, as a program that carries on would.
class MachineTest : public ::testing::Test {
protected:
    MachineTest() {
        ResetProgramState();
        pc_ = std::make_unique<TestMachine>();
    }
    void Restart(platform::MachineSettings settings) {
        pc_.reset();
        pc_ = std::make_unique<TestMachine>(std::move(settings));
    }
    TestMachine& pc() { return *pc_; }
    platform::Machine& machine() { return pc_->machine; }
    platform::headless::HeadlessHost& host() { return pc_->host; }
    void Keys(const std::string& script) { pc_->Keys(script); }

private:
    std::unique_ptr<TestMachine> pc_;
};

// A scratch directory under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    // Writes a file below the directory (parents made as needed); returns its path.
    std::string Write(const std::string& relative, const std::string& bytes) const;
    std::string MakeDir(const std::string& relative) const;

private:
    std::string path_;
};

// Runs what ends the program (Exit throws under TestSettings) and returns its exit code.
template <typename Action>
int ExitCodeOf(Action action) {
    try {
        action();
    } catch (const platform::MachineExit& exit) {
        return exit.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

// Test settings with one more drive letter mapped to a host directory.
inline platform::MachineSettings TestSettingsWithDrive(char letter, const std::string& host_directory) {
    platform::MachineSettings settings = TestSettings();
    settings.drive_map = std::string(1, letter) + "=" + host_directory;
    return settings;
}

}  // namespace movarix_test
