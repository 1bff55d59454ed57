#pragma once
// The 8259 programmable interrupt controller, as far as IRQ 0 (the timer)
// goes: a request is in service from its delivery until the handler
// acknowledges it, and a tick that comes meanwhile is lost, as on the real
// chip. The initialization words and the mask are left as the BIOS set them.
//
// Port 20h, command (write):
//   20h   non-specific end of interrupt: IRQ 0 is no longer in service
//   other commands are not ours

#include <cstdint>

namespace platform {

class Pic {
public:
    static constexpr std::uint8_t EndOfInterrupt = 0x20;

    void WriteCommand(std::uint8_t value) {
        if (value == EndOfInterrupt) irq0_in_service_ = false;
    }
    // The timer requests IRQ 0: true when it is delivered, and it is then in service.
    bool RaiseTimer() {
        if (irq0_in_service_) return false;
        irq0_in_service_ = true;
        return true;
    }
    bool TimerInService() const { return irq0_in_service_; }

private:
    bool irq0_in_service_ = false;
};

}  // namespace platform
