/*
 * Checks how the shell tells processors apart: a push test first, then probes that execute an
 * instruction and see whether it traps through vector 6. The tests run on emulated models, and
 * cover the detected class, the single probes and the trap handler itself. The probes and the
 * handler share the flag ProbeExecuted, which the handler clears when an instruction is unknown.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "test_machine.h"

namespace {

using platform::ProcessorModel;

// A global because the handler is a plain function without state of its own; it has to be zeroed
// before each run.
int g_foreign_traps = 0;
void ForeignInvalidOpcodeHandler(platform::Registers&) { ++g_foreign_traps; }

// The vector 6 changes of a run, as the machine's trace lists them.
int Vector6Changes(std::FILE* trace) {
    std::rewind(trace);
    char line[256];
    int changes = 0;
    while (std::fgets(line, sizeof line, trace)) {
        if (std::string(line).find(" vector 06 ") != std::string::npos) ++changes;
    }
    return changes;
}

TEST(ProcessorCheckTest, EveryModelIsFoundAndVectorSixIsLeftAsItWas) {
    struct Case {
        ProcessorModel model;
        shell::ProcessorClass expected;
        int probes_run;  // each hooks and unhooks vector 6 once
    };
    // The probe counts show the order, newest first: an 80486 is settled by one probe, an 80386 by
    // two and an 80286 by three. The two oldest models get none. For the 80286 the trace must
    // therefore hold 1 + 2 * 3 = 7 changes.
    const Case cases[] = {
        {ProcessorModel::I8086, 0, 0},    {ProcessorModel::I80186, 0, 0},   {ProcessorModel::I80286, 286, 3},
        {ProcessorModel::I80386, 386, 2}, {ProcessorModel::I80486, 486, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.model));
        std::FILE* trace = std::tmpfile();
        ASSERT_NE(trace, nullptr);
        platform::MachineSettings settings = movarix_test::TestSettings();
        settings.processor = c.model;
        settings.trace = trace;
        {
            // The block ends the machine before its trace is read and closed.
            movarix_test::TestMachine pc(settings);
            // A handler other than the default, so restoring the vector has to mean putting back
            // what was found there.
            platform::SetVector(platform::VectorInvalidOpcode, &ForeignInvalidOpcodeHandler);
            g_foreign_traps = 0;
            EXPECT_EQ(shell::DetectProcessor(), c.expected);
            EXPECT_EQ(platform::GetVector(platform::VectorInvalidOpcode), &ForeignInvalidOpcodeHandler);
            // On an 80286 the 486 and 386 probes do trap, but while the probe's own handler is in
            // place, so this one must not be reached.
            EXPECT_EQ(g_foreign_traps, 0);
        }
        // One change for the handler the test set, then two for every probe.
        EXPECT_EQ(Vector6Changes(trace), 1 + 2 * c.probes_run);
        std::fclose(trace);
    }
}

TEST(ProcessorCheckTest, APushTestThatFailsRunsNoProbe) {
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.processor = ProcessorModel::I80186;
    movarix_test::TestMachine pc(settings);
    EXPECT_EQ(shell::PushSpTest(), 0);
    // The 80186 knows the shift by an immediate count, but the push test comes first.
    EXPECT_EQ(shell::Probe186(), 1);
    EXPECT_EQ(shell::DetectProcessor(), 0);
}

TEST(ProcessorCheckTest, ProbesExecuteOnlyOnTheProcessorsThatKnowThem) {
    struct Case {
        ProcessorModel model;
        std::int16_t p486, p386, p286, p186;
    };
    const Case cases[] = {
        {ProcessorModel::I8086, 0, 0, 0, 0},  {ProcessorModel::I80186, 0, 0, 0, 1},
        {ProcessorModel::I80286, 0, 0, 1, 1}, {ProcessorModel::I80386, 0, 1, 1, 1},
        {ProcessorModel::I80486, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.model));
        platform::MachineSettings settings = movarix_test::TestSettings();
        settings.processor = c.model;
        movarix_test::TestMachine pc(settings);
        // Probe186 has to stay last, since each probe overwrites the shared flag. On an 80186 the
        // three before it yield 0 and only the last yields 1.
        EXPECT_EQ(shell::Probe486(), c.p486);
        EXPECT_EQ(shell::Probe386(), c.p386);
        EXPECT_EQ(shell::Probe286(), c.p286);
        EXPECT_EQ(shell::Probe186(), c.p186);
        EXPECT_EQ(shell::ProbeExecuted.load(), c.p186);  // the last probe's flag
        EXPECT_EQ(platform::GetVector(platform::VectorInvalidOpcode),
                  pc.machine.DefaultVector(platform::VectorInvalidOpcode));
    }
}

TEST(ProcessorCheckTest, TheTrapClearsTheFlagAndSkipsTheThreeByteInstruction) {
    movarix_test::TestMachine pc;
    // Set beforehand, so that the 0 found afterwards can only come from the trap.
    shell::ProbeExecuted.store(1);
    platform::Registers registers;
    // Chosen so that the skip crosses the end of the segment: 0xFFFE + 3 is 0x10001, of which 16
    // bits keep 0x0001.
    registers.ip = 0xFFFE;
    registers.ax = 0x1234;
    shell::InvalidOpcodeTrap(registers);
    EXPECT_EQ(shell::ProbeExecuted.load(), 0);
    EXPECT_EQ(registers.ip, 0x0001);  // the offset wraps inside its segment
    EXPECT_EQ(registers.ax, 0x1234);
}

}  // namespace
