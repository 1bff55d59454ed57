// Keys typed ahead of the program, on their way from a host to the BIOS
// buffer: what a flood keeps, that nothing is lost while the program keeps
// up, and that a break passes everything.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/host/typed_ahead.h"
#include "platform/platform.h"
#include "test_machine.h"

namespace {

using movarix_test::MachineTest;
using namespace platform;

using TypedAheadTest = MachineTest;

void Type(TypedAhead& typed, const std::string& keys) {
    for (char key : keys) typed.Key({0x1E, static_cast<std::uint8_t>(key)});
}

// The program reads keys as a host hands them over, one read at a time.
std::string ReadKeys(TypedAhead& typed, int count = -1) {
    std::string read;
    for (; count != 0; --count) {
        typed.HandOver(CurrentMachine().port());
        if (CurrentMachine().KeyBufferEmpty()) break;
        read += static_cast<char>(BiosReadKey() & 0xFF);
    }
    return read;
}

TEST_F(TypedAheadTest, AFloodKeepsWhatTheBufferTakesAndTheLastFewKeys) {
    struct Step {
        const char* typed;  // at once, then handed over
        int read;           // keys the program reads before the next step
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* read;  // everything the program reads in the end
    };
    const Case cases[] = {
        {"a few keys", {{"abcdefghij", 0}}, "abcdefghij"},
        {"a flood at once: the buffer's 15, then the newest 8",
         {{"abcdefghijklmnopqrstuvwxyz0123456789ABCD", 0}},
         "abcdefghijklmno6789ABCD"},
        {"a flood into a buffer that holds keys already",
         {{"abcdefghijkl", 0}, {"mnopqrstuvwxyz012345", 0}},
         "abcdefghijklmnoyz012345"},
        {"a program that keeps up loses nothing",
         {{"abcdefghijklmnopqrst", 10}, {"uvwxy", 0}},
         "abcdefghijklmnopqrstuvwxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(movarix_test::TestSettings());
        TypedAhead typed;
        std::string read;
        for (const Step& step : c.steps) {
            Type(typed, step.typed);
            typed.HandOver(machine().port());
            read += ReadKeys(typed, step.read);
        }
        read += ReadKeys(typed);
        EXPECT_EQ(read, c.read);
        EXPECT_TRUE(typed.Empty());
    }
}

TEST_F(TypedAheadTest, ABreakPassesEverythingTypedAheadAndNamesItsSignal) {
    TypedAhead typed;
    Type(typed, "abcdefghijklmnopqrstuvwxyz");
    typed.HandOver(machine().port());
    Type(typed, "0123");
    typed.Break(SIGINT);
    Type(typed, "4");
    typed.HandOver(machine().port());
    EXPECT_TRUE(BreakRequested());
    for (int i = 0; i < 3; ++i) {
        typed.HandOver(machine().port());
        EXPECT_EQ(BiosReadKey(), 0x011B) << "read " << i;
    }
    EXPECT_EQ(machine().BreakSignal(), SIGINT);
}

}  // namespace
