/*
 * Finds the running program's folder through /proc, tries its two candidate places for the module
 * in order, and calls the factory symbol of the first one that loads. The handle is never closed
 * here, because the returned host runs code inside the module.
 */
#include "platform/host/host_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace platform {

namespace {

// The folder the program itself is in, or empty.
std::string ProgramFolder() {
    std::vector<char> path(PATH_MAX + 1);
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    std::string program(path.data(), static_cast<std::size_t>(length));
    const auto slash = program.find_last_of('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

std::unique_ptr<Host> MakeHostOfModule(const char* module_name, const StartSettings& settings, std::string& error) {
    const std::string folder = ProgramFolder();
    std::string why;
    void* module = nullptr;
    for (const std::string& place : {folder, folder + "/" MOVARIX_MODULES_FROM_PROGRAM}) {
        if (place.empty() || place[0] != '/') continue;
        const std::string path = place + "/" + module_name;
        // An absent file leaves why empty, which lets the message below tell "in neither folder"
        // from a module that was there but failed to load.
        if (access(path.c_str(), F_OK) != 0) continue;
        // RTLD_NOW makes an unresolved symbol fail here, with a reason, rather than at a later
        // call.
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) break;
        const char* reason = dlerror();
        why = reason != nullptr ? reason : path;
    }
    if (module == nullptr) {
        error =
            std::string("cannot load the host ") + module_name + " (" +
            (why.empty() ? "it is in neither " + folder + " nor " + folder + "/" MOVARIX_MODULES_FROM_PROGRAM : why) +
            ")";
        return nullptr;
    }
    const auto factory = reinterpret_cast<ModuleFactory>(dlsym(module, ModuleFactoryName));
    if (factory == nullptr) {
        error = std::string("cannot load the host ") + module_name + " (it has no " + ModuleFactoryName + ")";
        return nullptr;
    }
    return std::unique_ptr<Host>(factory(settings, error));
}

}  // namespace platform
