// The emulated PC as the logic sees it through platform.h.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/shared/vga_tables.h"
#include "test_machine.h"

namespace {

using movarix_test::MachineTest;
using namespace platform;
using namespace platform::headless;

constexpr std::int64_t Second = 1000000000;

// Halts until at least ns have passed on the machine's clock; the last halt may end beyond that.
// The loop ends only because a halt moves the clock on, even after a break was asked.
void HaltFor(Machine& machine, std::int64_t ns) {
    const std::int64_t until = machine.NowNs() + ns;
    while (machine.NowNs() < until) Halt();
}

// Global because an interrupt handler is a plain function with no state of its own; a test must
// set it to 0 before it counts.
int g_ticks = 0;
// Counts a tick and ends the interrupt with 20h to the controller, without which the next tick
// would be held back.
void CountingTick(Registers&) {
    ++g_ticks;
    OutPort(PortPicCommand, 0x20);
}
// Leaves out the end of interrupt on purpose, to show that the controller then holds the timer.
void ForgetfulTick(Registers&) { ++g_ticks; }

// After the control byte 36h, channel 0 takes the low byte first and then the high one: 4000h goes
// out as 00h, 40h.
void ProgramDivisor(std::uint16_t divisor) {
    OutPort(PortTimerControl, 0x36);
    OutPort(PortTimerChannel0, static_cast<std::uint8_t>(divisor & 0xFF));
    OutPort(PortTimerChannel0, static_cast<std::uint8_t>(divisor >> 8));
}

TEST_F(MachineTest, SystemTimerAdvancesTheBiosTickCountAtEighteenPointTwoHertz) {
    EXPECT_EQ(machine().TimerDivisor(), 65536u);
    const std::uint32_t before = BiosTickCount();
    HaltFor(machine(), 10 * Second);
    EXPECT_EQ(BiosTickCount() - before, 182u);  // 1,193,182 / 65,536 = 18.2 Hz
}

TEST_F(MachineTest, ProgrammedDivisorDrivesTheHookedVector) {
    struct Case {
        std::uint16_t written;
        std::uint32_t divisor;
        int ticks_in_ten_seconds;
    };
    // A written 0 stands for 65,536, which sixteen bits cannot hold. The counts are ten seconds of
    // 1,193,182 / divisor: 72.8 Hz gives 728, 18.2 Hz gives 182 and 1000.15 Hz gives 10,001.
    for (const Case& c : {Case{0x4000, 16384, 728}, Case{0, 65536, 182}, Case{1193, 1193, 10001}}) {
        // A fresh machine for each case, so that neither the divisor nor the hooked vector of the
        // last one is still in force.
        Restart(movarix_test::TestSettings());
        g_ticks = 0;
        const InterruptHandler system = GetVector(VectorTimer);
        SetVector(VectorTimer, &CountingTick);
        ProgramDivisor(c.written);
        EXPECT_EQ(machine().TimerDivisor(), c.divisor);
        HaltFor(machine(), 10 * Second);
        EXPECT_NEAR(g_ticks, c.ticks_in_ten_seconds, 1) << "divisor " << c.divisor;
        SetVector(VectorTimer, system);
        EXPECT_EQ(GetVector(VectorTimer), machine().DefaultVector(VectorTimer));
    }
}

TEST_F(MachineTest, ANewDivisorTakesOverFromTheRunningTickWithoutABurstOrAGap) {
    g_ticks = 0;
    SetVector(VectorTimer, &CountingTick);
    HaltFor(machine(), 10 * Second);
    EXPECT_NEAR(g_ticks, 182, 1) << "at the standard rate";
    struct Step {
        std::uint16_t written;
        int ticks_in_a_second;
    };
    // Goes from slow to fast, back, and to fast again, so both directions of change are met. The
    // count restarts after the divisor is written: a burst of made-up ticks would go over 73 or 18
    // by more than the one allowed, and a gap would fall short.
    for (const Step step : {Step{0x4000, 73}, Step{0, 18}, Step{0x4000, 73}}) {
        ProgramDivisor(step.written);
        g_ticks = 0;
        HaltFor(machine(), Second);
        EXPECT_NEAR(g_ticks, step.ticks_in_a_second, 1) << "divisor " << step.written;
    }
    SetVector(VectorTimer, machine().DefaultVector(VectorTimer));
}

TEST_F(MachineTest, TimerInterruptWaitsForEndOfInterrupt) {
    g_ticks = 0;
    SetVector(VectorTimer, &ForgetfulTick);
    HaltFor(machine(), Second);
    EXPECT_EQ(g_ticks, 1);  // never acknowledged: the controller holds IRQ 0
    // Lets one more tick through, which is again not acknowledged; hence 2 after a further second,
    // and not the 18 or so that a free timer would add.
    OutPort(PortPicCommand, 0x20);
    HaltFor(machine(), Second);
    EXPECT_EQ(g_ticks, 2);
}

TEST_F(MachineTest, RetraceBitFollowsSeventyHertzAndWaitEndsAfterARetrace) {
    int retraces = 0;
    const std::int64_t start = machine().NowNs();
    // Each round waits for the retrace bit to come on and then to go off, which leaves the clock
    // just behind a retrace.
    while (machine().NowNs() - start < Second) {
        while (!(InPort(PortInputStatus) & 0x08)) Halt();
        while (InPort(PortInputStatus) & 0x08) Halt();
        ++retraces;
        // A retrace begins at phase 0 of its period and lasts RetraceActiveNs. The bit may not
        // clear before that, and the halt that notices it may overshoot by less than 2 ms.
        const std::int64_t phase = machine().NowNs() % RetracePeriodNs;
        ASSERT_GE(phase, RetraceActiveNs);
        ASSERT_LT(phase, RetraceActiveNs + 2 * 1000000);
    }
    EXPECT_NEAR(retraces, 71, 1);  // 70.086 a second, plus the one under way at the end
}

TEST_F(MachineTest, RetracesKeepTheDotClocksPaceForAQuarterHourAndMore) {
    // 800 dots by 449 lines at 25.175 MHz: retrace 70,086 begins 999.9957 s after power-on.
    const std::int64_t begins = 999'995'678'252;
    // Advance takes a span and not a moment, so the time already passed is taken off. The look
    // comes 20 us into the retrace: a period just 1 ns too long would add up to 70 us over 70,086
    // retraces, and the bit would still be off.
    host().Advance(begins + 20'000 - machine().NowNs());
    EXPECT_TRUE(InPort(PortInputStatus) & 0x08) << "in retrace at " << machine().NowNs();
    host().Advance(70'000);
    EXPECT_FALSE(InPort(PortInputStatus) & 0x08) << "that retrace is over 90 us later";
}

// A halt that returned at once after a break would leave the clock standing, and a loop that waits
// for a time, as HaltFor does, would never end.
TEST_F(MachineTest, AHaltWaitsForTheNextEventEvenOnceABreakIsAsked) {
    machine().RequestBreak();
    for (int i = 0; i < 3; ++i) {
        const std::int64_t before = machine().NowNs();
        Halt();
        EXPECT_GT(machine().NowNs(), before) << "halt " << i + 1 << " returned at once";
    }
}

// One extended key takes two DOS reads, 00h and then the scan code, and counts as ready until both
// are taken. The a behind it must then come whole through the BIOS.
TEST_F(MachineTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
    machine().PressKey(0x48, 0x00);
    machine().PressKey(0x1E, 'a');
    EXPECT_TRUE(KeyReady());
    EXPECT_TRUE(KeyReady()) << "the status test leaves the key";
    EXPECT_EQ(ReadCharNoEcho(), 0x00);
    EXPECT_TRUE(KeyReady()) << "the scan code is still to come";
    EXPECT_EQ(ReadCharNoEcho(), 0x48);
    EXPECT_EQ(BiosReadKey(), 0x1E61);
    EXPECT_FALSE(KeyReady());
}

TEST_F(MachineTest, GreyKeysReadLikeTheirKeypadTwins) {
    machine().PressKey(0x50, 0xE0);
    // Pressed with character E0h, the key is read with 00h in its place: 5000h, the same as Down
    // on the keypad.
    EXPECT_EQ(BiosReadKey(), 0x5000);
}

TEST_F(MachineTest, BreakRequestMakesEveryKeyReadAnEscape) {
    // Keys typed ahead of the break, and after it, do not hold the way out.
    for (char key : std::string("abc")) machine().PressKey(0x1E, static_cast<std::uint8_t>(key));
    machine().RequestBreak();
    // Once a break is asked, a new key is turned away and the caller is told so.
    EXPECT_FALSE(machine().PressKey(0x1F, 's'));
    EXPECT_TRUE(BreakRequested());
    // The Escape is not used up by reading it. DOS gives its character 1Bh and the BIOS the scan
    // code with it, 011Bh, however often and in whatever order they are asked.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(KeyReady());
        EXPECT_EQ(ReadCharNoEcho(), 0x1B);
        EXPECT_EQ(BiosReadKey(), 0x011B);
    }
}

TEST_F(MachineTest, TheFirstBreakSaysWhichSignalTheRunEndsAs) {
    EXPECT_EQ(machine().BreakSignal(), 0);
    machine().RequestBreak(SIGINT);
    machine().RequestBreak(SIGHUP);
    EXPECT_EQ(machine().BreakSignal(), SIGINT);

    Restart(movarix_test::TestSettings());
    // A break without a signal is recorded as 0 and still counts as the first, so the SIGINT after
    // it changes nothing.
    machine().RequestBreak();
    machine().RequestBreak(SIGINT);
    EXPECT_EQ(machine().BreakSignal(), 0) << "a closed window ends as a normal run";
}

TEST_F(MachineTest, AFullKeyBufferSaysItDroppedTheKey) {
    // The buffer takes fifteen keys; the sixteenth is refused and not stored over an older one,
    // and a single read makes room for one more.
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(machine().PressKey(0x1E, 'a')) << "key " << i;
    EXPECT_FALSE(machine().PressKey(0x30, 'b'));
    BiosReadKey();
    EXPECT_TRUE(machine().PressKey(0x30, 'b')) << "room again";
}

TEST_F(MachineTest, ScriptedKeysArriveWhenTheirTimeComes) {
    Keys("a wait=2 b");
    EXPECT_EQ(BiosReadKey() & 0xFF, 'a');
    const std::int64_t asked = machine().NowNs();
    EXPECT_EQ(BiosReadKey() & 0xFF, 'b');
    EXPECT_GE(machine().NowNs() - asked, 2 * Second - 60 * 1000000);
    EXPECT_TRUE(host().ScriptDone());
}

TEST(HeadlessScript, RefusesWhatItDoesNotUnderstand) {
    HeadlessHost host;
    std::string error;
    // Wrong in different ways: unknown names, a missing or non-hex half, signs and a 0x prefix
    // that a lenient number parser would let by, waits that are no positive number, and a snapshot
    // name that is empty or leads out of its folder. The message has to quote the token.
    for (const char* bad : {"jump", "key=1C", "key=1C:ZZ", "key=+1:0D", "key=1C:-0", "key=1C:0x", "wait=soon",
                            "wait=", "wait=-1", "snap=", "snap=../x", "f11"}) {
        EXPECT_FALSE(host.SetScript(bad, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    EXPECT_TRUE(host.SetScript("esc enter up down f1 f10 Z 0 key=56:5C backslash102 wait=0.5 snap=main", error));
}

// Found by fuzzing the script: the keys before a refused token stayed, to be
// pressed by a host that went on after the refusal.
TEST(HeadlessScript, ARefusedScriptLeavesNoKeyToPress) {
    HeadlessHost host;
    std::string error;
    // The length is given because the text holds a zero byte, at which a string made from the
    // pointer alone would end. The wait and the key before the broken token are valid, and they
    // are the ones that must not stay behind.
    EXPECT_FALSE(host.SetScript(std::string("wait=1.5 key=1C:0D s\0nap=first esc", 34), error));
    EXPECT_TRUE(host.ScriptDone());
    EXPECT_TRUE(host.SetScript("esc", error));
    EXPECT_FALSE(host.ScriptDone());
}

// The index is written once and then moves on after every third byte: three bytes fill 765 to 767,
// the next three 0 to 2. Of 44h only the low six bits are kept, 04h.
TEST_F(MachineTest, DacTakesIndexThenTripletsAndWrapsAfter255) {
    OutPort(PortDacWriteIndex, 255);
    const std::uint8_t colours[6] = {1, 2, 3, 0x44, 5, 6};
    OutPortString(PortDacData, colours, 6);
    EXPECT_EQ(machine().Dac()[765], 1);
    EXPECT_EQ(machine().Dac()[767], 3);
    EXPECT_EQ(machine().Dac()[0], 0x04) << "six bits only";
    EXPECT_EQ(machine().Dac()[2], 6);
}

// A string to the data port goes where the same bytes one by one would:
// from inside a colour, across 255 to 0, and round the table more than once.
TEST_F(MachineTest, DacStringsLandWhereTheirBytesOneByOneWould) {
    struct Case {
        std::uint8_t index;
        int loose;  // bytes sent one by one first, so the string starts inside a colour
        std::size_t length;
    };
    // With index 250 and one loose byte the string starts at byte 250 x 3 + 1 = 751, so 17 of its
    // 30 bytes reach the end of the table and 13 go on from 0. A length of 1537 goes round twice
    // and one byte further, and a length of 0 must move nothing.
    const Case cases[] = {{0, 0, 768},    {250, 1, 30},  {255, 2, 5}, {7, 0, 1537},
                          {128, 1, 2000}, {90, 2, 3001}, {3, 0, 0}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.length);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + c.index);
        // Sent the slow way, then once more with the string, each followed by
        // one more byte to show where the card stands.
        std::array<std::uint8_t, 768> one_by_one{};
        for (const bool as_string : {false, true}) {
            // The mode set loads the default palette again, so both ways start from the same table
            // and whatever a string leaves untouched compares equal.
            SetVideoMode(ModeGraphics320x200);
            OutPort(PortDacWriteIndex, c.index);
            for (int i = 0; i < c.loose; ++i) OutPort(PortDacData, 0x2A);
            if (as_string) {
                OutPortString(PortDacData, bytes.data(), bytes.size());
            } else {
                for (const std::uint8_t byte : bytes) OutPort(PortDacData, byte);
            }
            OutPort(PortDacData, 0xFF);
            if (as_string) {
                EXPECT_EQ(machine().Dac(), one_by_one) << int{c.index} << " " << c.loose << " " << c.length;
            } else {
                one_by_one = machine().Dac();
            }
        }
    }
}

TEST_F(MachineTest, ModeSetsClearTheScreenAndLoadWhatTheBiosLoads) {
    SetVideoMode(ModeGraphics320x200);
    // This byte lies behind the 64,000 visible ones, so the mode set has to clear the full 64 KB
    // and not just the picture.
    DisplayMemory()[65535] = 9;
    OutPort(PortDacWriteIndex, 1);
    OutPort(PortDacData, 63);
    // Setting the mode that is already on must clear and reload all the same.
    SetVideoMode(ModeGraphics320x200);
    EXPECT_EQ(DisplayMemory()[65535], 0);
    EXPECT_EQ(machine().Dac(), DefaultPalette());
    EXPECT_EQ(DefaultPalette()[15 * 3], 63);      // white
    EXPECT_EQ(DefaultPalette()[31 * 3], 63);      // last grey
    EXPECT_EQ(DefaultPalette()[32 * 3 + 2], 63);  // the first hue is blue
    EXPECT_EQ(DefaultPalette()[248 * 3 + 1], 0);  // black at the end
    SetVideoMode(ModeText80x25);
    EXPECT_EQ(ScreenRowCount(), 25);
    EXPECT_EQ(TextPage()[0], ' ');
    EXPECT_EQ(TextPage()[1], 0x07);
}

TEST_F(MachineTest, FourteenLineFontGivesTwentyEightRows) {
    std::uint8_t glyphs[255 * 14];
    std::memset(glyphs, 0xAA, sizeof glyphs);
    // Loads 255 glyphs of 14 bytes from code 0 on, so 254 is the last code replaced. The 400 lines
    // of the text screen hold 28 whole rows of 14.
    LoadUserFont(glyphs, 255, 0, 14, 0);
    EXPECT_EQ(ScreenRowCount(), 28);
    const VideoState video = machine().Video();
    EXPECT_EQ(video.char_height, 14);
    // The card keeps 32 bytes for each character whatever its height, so the glyph for 41h starts
    // at 41h x 32, although it lay at 41h x 14 in the loaded bytes.
    EXPECT_EQ(video.font[0x41 * 32], 0xAA);
    EXPECT_EQ(video.font[255 * 32 + 3], 0x00) << "code 255 keeps the standard glyph";
    ConsoleTextMode3();
    EXPECT_EQ(ScreenRowCount(), 25) << "a 28-row mode 3 counts as a mode of its own";
}

TEST_F(MachineTest, ConsoleOutputWrapsAndScrolls) {
    ConsoleSetAttribute(0x1E);
    ConsoleClear();
    // The cursor stands in the last cell: A fills it, and B has no row left to go to, so the page
    // moves up by one. A is then in row 24, index 23, and B begins the bottom row.
    ConsoleGotoXY(80, 25);
    ConsolePrint("%s", "AB");
    const std::uint8_t* page = TextPage();
    EXPECT_EQ(page[(23 * 80 + 79) * 2], 'A') << "the bottom row scrolled up";
    EXPECT_EQ(page[(24 * 80) * 2], 'B');
    EXPECT_EQ(page[(24 * 80) * 2 + 1], 0x1E);
    ConsolePrint("\r\n%u=%X", 10u, 0xAF11u);
    // Ten bytes are five cells, "10=AF", each a character and its attribute. The literal is split
    // where a hex digit follows \x1E, since the escape would otherwise take that digit in.
    EXPECT_EQ(std::memcmp(page + 24 * 160,
                          "1\x1E"
                          "0\x1E=\x1E"
                          "A\x1E"
                          "F\x1E",
                          10),
              0);
}

TEST_F(MachineTest, MemoryBlocksCountAgainstTheLimitAndKeepTheirBytes) {
    // A paragraph is 16 bytes, so 4096 of them are 65,536 bytes and 65535 is the last one.
    std::uint8_t* block = AllocateParagraphs(4096);
    ASSERT_NE(block, nullptr);
    block[65535] = 0x5A;
    EXPECT_EQ(machine().AllocatedParagraphs(), 4096u);
    FreeBlock(block);
    EXPECT_EQ(machine().AllocatedParagraphs(), 0u);
    std::uint8_t* again = AllocateParagraphs(4096);
    EXPECT_EQ(again, block);
    EXPECT_EQ(again[65535], 0x5A) << "DOS does not clear what it hands out";
    FreeBlock(again);
    // One paragraph less than is asked for: the request fails with a null pointer, and no smaller
    // block is given.
    machine().SetMemoryLimit(4095);
    EXPECT_EQ(AllocateParagraphs(4096), nullptr);
}

std::string g_order;
void FirstHandler() { g_order += "1"; }
void SecondHandler() { g_order += "2"; }

TEST_F(MachineTest, ExitRunsHandlersLastRegisteredFirst) {
    g_order.clear();
    RegisterExitHandler(&FirstHandler);
    RegisterExitHandler(&SecondHandler);
    RegisterExitHandler(&FirstHandler);  // again: keeps its first place and runs once
    try {
        Exit(1);
        FAIL() << "Exit returned";
    } catch (const MachineExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    // Had registering it again moved the first handler to the end, this would read "12"; had it
    // been entered twice, "121".
    EXPECT_EQ(g_order, "21");
}

// The trap reports the address of the instruction that failed, so a handler that left ip alone
// would return to it. This one steps over three bytes, and the cast keeps ip within sixteen bits.
void SkippingTrap(Registers& registers) { registers.ip = static_cast<std::uint16_t>(registers.ip + 3); }

TEST_F(MachineTest, ProbesTrapOnlyOnProcessorsThatLackThem) {
    struct Case {
        ProcessorModel model;
        bool push_sp;
        int traps;  // of Xadd, MovFromCr0, Smsw, ShiftByImmediate
    };
    // Static, because the handler is a lambda that must capture nothing to be usable as an
    // interrupt handler.
    static int traps = 0;
    // Each older model lacks one more of the four: the 80386 only XADD, the 80286 the move from
    // CR0 too, the 80186 also SMSW, and the 8086 even a shift by an immediate count. PUSH SP
    // stores the old value only from the 80286 on.
    for (const Case& c : {Case{ProcessorModel::I80486, true, 0}, Case{ProcessorModel::I80386, true, 1},
                          Case{ProcessorModel::I80286, true, 2}, Case{ProcessorModel::I80186, false, 3},
                          Case{ProcessorModel::I8086, false, 4}}) {
        auto settings = movarix_test::TestSettings();
        settings.processor = c.model;
        Restart(settings);
        traps = 0;
        // Hooked after the restart, since the new machine starts with vectors of its own.
        SetVector(VectorInvalidOpcode, [](Registers& r) {
            ++traps;
            SkippingTrap(r);
        });
        for (auto probe : {ProbeInstruction::Xadd, ProbeInstruction::MovFromCr0, ProbeInstruction::Smsw,
                           ProbeInstruction::ShiftByImmediate}) {
            ExecuteProbe(probe);
        }
        EXPECT_EQ(traps, c.traps);
        EXPECT_EQ(PushSpKeepsOldValue(), c.push_sp);
    }
}

}  // namespace

namespace {

using movarix_test::MachineTest;

// The second half of an extended key is kept on the DOS side and not put back into the keyboard
// buffer. A BIOS read in between therefore takes Enter, and the kept 50h is neither lost nor given
// out twice.
TEST_F(MachineTest, BiosWaitAfterAnExtendedDosReadTakesTheNextScriptedKey) {
    Keys("down enter");
    EXPECT_EQ(platform::ReadCharNoEcho(), 0x00);  // Down through DOS: 0 first
    EXPECT_EQ(platform::BiosReadKey(), 0x1C0D) << "the BIOS wait takes the next key, not DOS's second byte";
    EXPECT_EQ(platform::ReadCharNoEcho(), 0x50) << "DOS still hands out the scan code it kept";
}

}  // namespace
