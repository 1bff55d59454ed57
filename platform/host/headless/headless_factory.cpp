#include "platform/host/headless/headless_host.h"
#include "platform/host/host_select.h"
#include "platform/shared/printable.h"

namespace platform::headless {

// The headless host as the program starts it: MOVARIX_KEYS is its key
// script, MOVARIX_SNAPSHOTS where its snapshots go.
std::unique_ptr<Host> MakeHost(const StartSettings& settings, std::string& error) {
    auto host = std::make_unique<HeadlessHost>();
    if (!host->SetScript(settings.keys, error)) {
        // The sentence repeats the token it could not read, as it was given.
        error = Printable(error);
        return nullptr;
    }
    if (!settings.snapshots.empty()) host->SetSnapshotDirectory(settings.snapshots);
    return host;
}

}  // namespace platform::headless
