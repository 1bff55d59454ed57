#pragma once
// What the window and the terminal keep of the screen for their user, at
// keys the host takes and the program never sees: a picture of what is
// shown (a PNG at the screen's own size, its 4:3 shape in pHYs), and a
// recording of it (an animated PNG in which every picture stands for the
// time the machine's clock showed it, counted in retraces). Both go to the
// pictures folder (as xdg-user-dir names it, else the current folder),
// named after the animation and its picture, or after the time of day for
// a text screen; a name already taken is never written over.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/port/host_port.h"
#include "platform/render/apng_file.h"
#include "platform/render/render.h"

namespace platform {

class ScreenCapture {
public:
    // Each says in a sentence for the user what became of it.
    std::string Screenshot(const Image& shown, HostPort& port);
    std::string ToggleRecording(const Image& shown, HostPort& port);
    // The host has just shown this picture. A sentence when the recording
    // went on into a new file (the screen changed its size) or had to stop.
    // shown_at_ns: the machine's time of the present, taken before the host
    // spent any time drawing it (a slow draw must not push the picture into
    // the next retrace); by default the time now.
    std::string Shown(const Image& shown, HostPort& port, std::int64_t shown_at_ns = -1);
    bool Recording() const { return recording_ != nullptr; }

    // Where the files go: the folder found once, or one set (tests).
    void SetFolder(std::string folder) { folder_ = std::move(folder); }

private:
    std::string FreeName(HostPort& port, const Image& shown, const char* suffix);
    std::string StartRecording(const Image& shown, HostPort& port);
    std::string StopRecording(HostPort& port);

    std::string folder_;
    bool folder_found_ = false;
    std::unique_ptr<ApngWriter> recording_;
    std::string recording_path_;
};

// The machine's time of what is shown now: the start of the retrace that showed it.
std::int64_t ShownAtNs(HostPort& port);

}  // namespace platform
