#pragma once
// A fresh headless machine with a scratch directory as drive F:, and the
// checks every way out of a playback must pass.

#include <gtest/gtest.h>

#include <string>

#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "test_machine.h"

namespace player_test {

class FlickTest : public movarix_test::MachineTest {
protected:
    FlickTest() { Restart(Settings()); }

    platform::MachineSettings Settings() const { return movarix_test::TestSettingsWithDrive('F', dir_.path()); }

    // Writes the file to drive F: and gives its DOS path.
    std::string Put(const std::string& name, const std::string& bytes) const {
        dir_.Write(name, bytes);
        return "F:\\" + name;
    }

    // Nothing a playback took is still held: the file, the clock, FrameData.
    void ExpectReleased(const std::string& context = {}) {
        EXPECT_EQ(machine().OpenFileCount(), 0u) << context;
        EXPECT_EQ(machine().TimerDivisor(), 65536u) << context;
        EXPECT_EQ(platform::GetVector(platform::VectorTimer), machine().DefaultVector(platform::VectorTimer))
            << context;
        EXPECT_EQ(machine().AllocatedParagraphs(), 0u) << context;
    }

    movarix_test::TempDir dir_;
};

// A headless host that asks for a break once its clock passes a time, as a
// window host does when its window is closed.
class BreakingHost : public platform::headless::HeadlessHost {
public:
    explicit BreakingHost(std::int64_t at_ns) : at_ns_(at_ns) {}
    void PumpInput(platform::HostPort& port) override {
        HeadlessHost::PumpInput(port);
        if (port.NowNs() >= at_ns_) port.RequestBreak();
    }

private:
    std::int64_t at_ns_;
};

}  // namespace player_test
