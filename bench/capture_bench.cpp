// What a recording costs the host that shows it: one picture of an
// animation added to the animated PNG (its changed rectangle found and
// compressed), and a whole-screen picture saved as a PNG.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/render/apng_file.h"
#include "platform/render/render.h"

namespace {

// A 320x200 picture of diagonal bands that move by a pixel a frame: every
// row changes, as in a busy animation.
platform::Image Bands(int shift) {
    platform::Image image;
    image.width = 320;
    image.height = 200;
    image.rgba.resize(320 * 200 * 4);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* pixel = image.rgba.data() + (y * 320 + x) * 4;
            const int band = ((x + y + shift) / 8) & 15;
            pixel[0] = static_cast<std::uint8_t>(band * 16);
            pixel[1] = static_cast<std::uint8_t>(255 - band * 16);
            pixel[2] = static_cast<std::uint8_t>(band * 8);
            pixel[3] = 255;
        }
    }
    return image;
}

std::string ScratchPath(const char* name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + name + "-" +
           std::to_string(getpid()) + ".png";
}

void BM_RecordAPicture(benchmark::State& state) {
    const platform::Image frames[2] = {Bands(0), Bands(1)};
    platform::ApngWriter writer;
    std::string error;
    const std::string path = ScratchPath("movarix-capture-bench");
    if (!writer.Start(path, 320, 200, platform::DisplayAspectOf(320, 200), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::int64_t at = 0;
    int which = 0;
    for (auto _ : state) {
        if (!writer.Add(frames[which ^= 1], at += platform::RetracePeriodNs, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    writer.Finish(at + platform::RetracePeriodNs, error);
    unlink(path.c_str());
}
BENCHMARK(BM_RecordAPicture);

void BM_EncodeAScreenshot(benchmark::State& state) {
    const platform::Image image = Bands(0);
    std::vector<std::uint8_t> png;
    for (auto _ : state) {
        platform::EncodePng(image, png, platform::DisplayAspectOf(320, 200));
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_EncodeAScreenshot);

}  // namespace

BENCHMARK_MAIN();
