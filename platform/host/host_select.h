#pragma once
// Chooses the host the program shows itself through: the one the settings
// name (MOVARIX_VIDEO, --video), else a window when a display is there, else
// the terminal when one is attached, else an error.

#include <memory>
#include <string>

#include "platform/port/host.h"
#include "platform/shared/start_settings.h"

namespace platform {

// Null, with one clear sentence in error, when no host can start.
std::unique_ptr<Host> ChooseHost(const StartSettings& settings, std::string& error);

// The factories of the hosts, each in its host's namespace, each made from
// the settings; each returns null with a sentence in error when it cannot
// start here.
namespace sdl {
std::unique_ptr<Host> MakeHost(const StartSettings& settings, std::string& error);
}
namespace terminal {
std::unique_ptr<Host> MakeHost(const StartSettings& settings, std::string& error);
}
namespace headless {
std::unique_ptr<Host> MakeHost(const StartSettings& settings, std::string& error);
}

}  // namespace platform
