// Placeholder entry until the shell is built: shows the text screen and waits for a key.
#include "platform/platform.h"

void ProgramEntry() {
    platform::ConsoleTextMode3();
    platform::ConsolePrint("Movarix is being built. Press a key.\r\n");
    platform::ConsoleReadKey();
}
