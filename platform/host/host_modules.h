#pragma once
// The window and the terminal hosts are loaded when they are chosen, not
// when the program starts: each is a module of its own (movarix-sdl.so,
// movarix-terminal.so) with the libraries only it needs (SDL and its X11
// and Wayland, chafa and glib), so that "movarix --version" or a headless
// run maps none of them. A module holds one factory, movarix_make_host; it
// takes the rest of the PC from the program, which exports it.
//
// A module is looked for beside the program (a build tree), then in the
// program's libexec folder as installed (../libexec/movarix from its bin/).

#include <memory>
#include <string>

#include "platform/port/host.h"
#include "platform/shared/start_settings.h"

namespace platform {

// What a module exports: a new host, or null with a sentence in error.
using ModuleFactory = Host* (*)(const StartSettings& settings, std::string& error);
inline constexpr char ModuleFactoryName[] = "movarix_make_host";

// Loads the module (once; it stays for the life of the process) and makes
// its host; null, with a sentence in error, when either fails.
std::unique_ptr<Host> MakeHostOfModule(const char* module_name, const StartSettings& settings, std::string& error);

}  // namespace platform
