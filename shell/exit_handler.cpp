// The exit handler: the standard text screen and the farewell.

#include "platform/platform.h"
#include "selector/selector.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

const char FarewellLine1[] = "Exiting Program Due to User Request";
const char FarewellLine2[] = "Bye bye, my friend. See you later!";

void ExitHandler() {
    platform::ConsoleTextMode3();
    platform::ConsoleSetAttribute(0x07);
    platform::ConsoleClear();
    textui::SetCursorShape(4, 5);
    // The process may end while the browser's hook is in place.
    if (selector::CriticalErrorHooked()) selector::UnhookCriticalError();
    platform::ConsolePrint("%s\r\n", FarewellLine1);
    platform::ConsolePrint("%s\r\n", FarewellLine2);
}

}  // namespace shell
