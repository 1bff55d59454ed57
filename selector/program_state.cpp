// The selector's state for the whole run, put back as the program starts.

#include <cstring>

#include "selector/selector.h"

namespace selector {

void ResetProgramState() {
    DirectoryListing = {};
    std::strcpy(SelectedPath, NoneName);
    SelectedSize = NoFileSize;
    BrowserMemory = {};
    CriticalErrorCode.store(0);
    SavedCriticalVector.reset();
}

}  // namespace selector
