// Placeholder until the terminal host is built.
#include "platform/host/host_select.h"

namespace platform {
std::unique_ptr<Host> MakeTerminalHost(std::string& error) {
    error = "this build has no terminal host";
    return nullptr;
}
}  // namespace platform
