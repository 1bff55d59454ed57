// Placeholder until the window host is built.
#include "platform/host/host_select.h"

namespace platform {
std::unique_ptr<Host> MakeSdlHost(std::string& error) {
    error = "this build has no window host";
    return nullptr;
}
}  // namespace platform
