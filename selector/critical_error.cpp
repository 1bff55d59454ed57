// The critical-error hook: while the browser runs, a failing device operation
// records its code here and returns to the program instead of asking the
// user Abort, Retry, Fail; the browser then shows the dialog.

#include "platform/platform.h"
#include "selector/selector.h"
#include "textui/textui.h"

namespace selector {

std::atomic<std::uint16_t> CriticalErrorCode{0};

std::optional<platform::InterruptHandler> SavedCriticalVector;

namespace {

// The messages of the device error codes, by code.
constexpr const char* kCriticalErrorTexts[] = {
    "Unknown Error",  // 0 is no device error; it never gets this far
    "Write Protected Disk",
    "Drive Not Ready",
    "Unknown Command",
    "Data Error (CRC)",
    "Bad Request Structure Length",
    "Seek Error",
    "Unknown Media Type",
    "Sector Not Found",
    "Printer Out Of Paper",
    "Write Fault",
    "Read Fault",
    "General Failure",
};
constexpr std::uint16_t kCriticalErrorTextCount = sizeof kCriticalErrorTexts / sizeof kCriticalErrorTexts[0];
constexpr const char* kUnknownError = "Unknown Error";

constexpr char kPressAnyKey[] = "Error - Press any key to continue";

}  // namespace

const char* CriticalErrorText(std::uint16_t code) {
    return code < kCriticalErrorTextCount ? kCriticalErrorTexts[code] : kUnknownError;
}

void CriticalErrorHandler(platform::Registers& registers) {
    CriticalErrorCode.store(registers.di);
    registers.ax = static_cast<std::uint16_t>((registers.ax & 0xFF00) | platform::CriticalFail);
}

void HookCriticalError() {
    SavedCriticalVector = platform::GetVector(platform::VectorCriticalError);
    platform::SetVector(platform::VectorCriticalError, &CriticalErrorHandler);
}

void UnhookCriticalError() {
    if (SavedCriticalVector) platform::SetVector(platform::VectorCriticalError, *SavedCriticalVector);
}

bool CriticalErrorHooked() { return SavedCriticalVector.has_value(); }

void ShowCriticalError() {
    textui::PushScreen();
    textui::DrawRaisedBox(19, 10, 43, 6);
    textui::DrawSunkenBox(21, 11, 39, 4);
    const char* message = CriticalErrorText(CriticalErrorCode.load());
    textui::PutCentred(12, kPressAnyKey, textui::AttrRedOnGrey);
    textui::PutCentred(13, message, textui::AttrBlackOnGrey);
    textui::WaitForWholeKey();
    textui::PopScreen();
    CriticalErrorCode.store(0);
}

}  // namespace selector
