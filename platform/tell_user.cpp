// A sentence for the user outside the emulated screen: through the host,
// which shows its notices where its user looks, or on standard error before
// there is a machine.

#include <cstdio>

#include "platform/machine.h"
#include "platform/self_check.h"

namespace platform {

void TellUser(const char* sentence) {
    if (HasCurrentMachine()) {
        CurrentMachine().host().Notice(sentence);
    } else {
        std::fprintf(stderr, "movarix: %s\n", sentence);
    }
}

}  // namespace platform
