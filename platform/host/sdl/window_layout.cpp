#include "platform/host/sdl/window_layout.h"

#include <algorithm>

namespace platform {

int FrameWidth(int image_width, int scale) { return std::max(image_width, (ScanLines * 4 * scale + 1) / 3); }

PictureBox FitPicture(int image_width, int area_width, int area_height) {
    PictureBox box;
    while (ScanLines * (box.scale + 1) <= area_height && FrameWidth(image_width, box.scale + 1) <= area_width) {
        ++box.scale;
    }
    if (box.scale > 0) {
        box.width = FrameWidth(image_width, box.scale);
        box.height = ScanLines * box.scale;
    } else {
        // Smaller than one row a line: shrink the smallest frame to fit.
        const int width = FrameWidth(image_width, 1);
        if (area_width * ScanLines <= area_height * width) {
            box.width = std::max(area_width, 1);
            box.height = std::max(area_width * ScanLines / width, 1);
        } else {
            box.height = std::max(area_height, 1);
            box.width = std::max(area_height * width / ScanLines, 1);
        }
    }
    box.x = (area_width - box.width) / 2;
    box.y = (area_height - box.height) / 2;
    return box;
}

}  // namespace platform
