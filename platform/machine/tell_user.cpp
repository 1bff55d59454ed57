// A sentence for the user outside the emulated screen: through the host,
// which shows its notices where its user looks, or on standard error before
// there is a machine. Outside text it repeats has its control characters
// escaped there as everywhere.

#include <cstdio>

#include "platform/machine/machine.h"
#include "platform/self_check.h"
#include "platform/shared/printable.h"

namespace platform {

void TellUser(const char* sentence) {
    if (HasCurrentMachine()) {
        CurrentMachine().host().Notice(sentence);
    } else {
        std::fprintf(stderr, "movarix: %s\n", Printable(sentence).c_str());
    }
}

}  // namespace platform
