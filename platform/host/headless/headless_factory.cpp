#include <cstdlib>

#include "platform/host/headless/headless_host.h"
#include "platform/host/host_select.h"

namespace platform::headless {

// The headless host as the program starts it: MOVARIX_KEYS is its key
// script, MOVARIX_SNAPSHOTS where its snapshots go.
std::unique_ptr<Host> MakeHost(std::string& error) {
    auto host = std::make_unique<HeadlessHost>();
    const char* keys = std::getenv("MOVARIX_KEYS");
    if (!host->SetScript(keys ? keys : "", error)) return nullptr;
    if (const char* directory = std::getenv("MOVARIX_SNAPSHOTS"); directory && *directory) {
        host->SetSnapshotDirectory(directory);
    }
    return host;
}

}  // namespace platform::headless
