// The page's program checks its own file through the browser: the page
// fetches the .wasm with the SHA-256 that the build wrote beside it as the
// fetch's integrity, and the browser refuses a file that does not match
// before any of it runs (the page then says so and starts nothing). So the
// program that runs has been checked, unless the site came without a digest.

#include <emscripten.h>

#include "platform/self_check.h"

EM_JS(int, movarix_program_checked, (), { return Module.page.programChecked ? 1 : 0; });

namespace platform {

SealState CheckOwnExecutable() { return movarix_program_checked() ? SealState::Intact : SealState::Unreadable; }

}  // namespace platform
