// The processor check: how PUSH SP behaves, then probe instructions from the
// newest processor to the oldest, each under a trap for invalid opcodes.

#include "platform/platform.h"
#include "shell/shell.h"

namespace shell {

std::atomic<std::uint16_t> ProbeExecuted{0};

namespace {

platform::InterruptHandler SavedVector6 = nullptr;

constexpr std::uint16_t ProbeInstructionBytes = 3;

std::int16_t RunProbe(platform::ProbeInstruction instruction) {
    std::int16_t result = 1;
    ProbeExecuted.store(1);
    HookInvalidOpcode();
    platform::ExecuteProbe(instruction);
    UnhookInvalidOpcode();
    // Read afresh after the instruction: the trap may have cleared it.
    if (ProbeExecuted.load() == 0) result = 0;
    return result;
}

struct ProbeStep {
    std::int16_t (*probe)();
    ProcessorClass processor;
};

// Newest first: the first probe that executes names the processor.
constexpr ProbeStep ProbeSteps[] = {
    {&Probe486, 486},
    {&Probe386, 386},
    {&Probe286, 286},
    {&Probe186, 186},
};

}  // namespace

std::int16_t PushSpTest() { return platform::PushSpKeepsOldValue() ? 1 : 0; }

std::int16_t Probe486() { return RunProbe(platform::ProbeInstruction::Xadd); }
std::int16_t Probe386() { return RunProbe(platform::ProbeInstruction::MovFromCr0); }
std::int16_t Probe286() { return RunProbe(platform::ProbeInstruction::Smsw); }
std::int16_t Probe186() { return RunProbe(platform::ProbeInstruction::ShiftByImmediate); }

void HookInvalidOpcode() {
    SavedVector6 = platform::GetVector(platform::VectorInvalidOpcode);
    platform::SetVector(platform::VectorInvalidOpcode, &InvalidOpcodeTrap);
}

void UnhookInvalidOpcode() { platform::SetVector(platform::VectorInvalidOpcode, SavedVector6); }

void InvalidOpcodeTrap(platform::Registers& registers) {
    ProbeExecuted.store(0);
    // The exception reports the faulting instruction itself; go on behind it.
    registers.ip = static_cast<std::uint16_t>(registers.ip + ProbeInstructionBytes);
}

ProcessorClass DetectProcessor() {
    if (PushSpTest() == 0) return 0;
    for (const auto& step : ProbeSteps) {
        if (step.probe() == 1) return step.processor;
    }
    if (PushSpTest() == 1) return 88;
    return 0;
}

}  // namespace shell
