#pragma once

// Text from outside the program (a PATH, a file name, an environment value)
// as a message may repeat it: its control characters written as escapes, so
// that a name cannot move the cursor, retitle the terminal or clear it.
// A pure function, shared by movarix, flidump and the hosts.

#include <string>
#include <string_view>

namespace platform {

// C0 controls, DEL, the C1 controls (as UTF-8 or as single bytes) and every
// byte that is not part of well-formed UTF-8 become \xHH; tab, newline and
// escape keep their usual short forms (\t, \n, \e). Everything else, the
// backslash included, stands as it is.
std::string Printable(std::string_view text);

}  // namespace platform
