// The window host as a module of its own (platform/host/host_modules.h).

#include <string>

#include "platform/host/host_modules.h"
#include "platform/host/host_select.h"

extern "C" __attribute__((visibility("default"))) platform::Host* movarix_make_host(
    const platform::StartSettings& settings, std::string& error) {
    return platform::sdl::MakeHost(settings, error).release();
}
