// What scaling a picture into the window's pixels costs, the window host's
// software path: a whole frame of mode 13h and of the text screen at the
// sizes people meet, sharp and at whole rows a line, against copying the
// same number of bytes with memcpy (the bound: every window pixel is
// written once).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/host/sdl/window_layout.h"

namespace {

using platform::sdl::Scaling;

platform::Image Picture(int width, int height) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 1283);
    return image;
}

void BM_Scale(benchmark::State& state) {
    const int image_width = static_cast<int>(state.range(0));
    const int image_height = image_width == 320 ? 200 : 400;
    const int area_width = static_cast<int>(state.range(1));
    const int area_height = static_cast<int>(state.range(2));
    const auto scaling = state.range(3) != 0 ? Scaling::Sharp : Scaling::Integer;
    const platform::Image image = Picture(image_width, image_height);
    const auto box = platform::sdl::FitPicture(image_width, area_width, area_height, scaling);
    std::vector<std::uint32_t> window(static_cast<std::size_t>(area_width) * area_height);
    platform::sdl::PixelPacking packing;
    packing.opaque = 0xFF000000u;
    platform::sdl::WindowScaler scaler;
    scaler.Arrange(image_width, image_height, box, packing, scaling);
    scaler.Write(image, 0, image_height, window.data(), area_width);
    for (auto _ : state) {
        scaler.Write(image, 0, image_height, window.data(), area_width);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(box.width) + "x" + std::to_string(box.height) +
                   (scaling == Scaling::Sharp ? " sharp" : " integer"));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(box.width) * box.height * 4);
}
BENCHMARK(BM_Scale)
    ->Args({320, 1920, 1080, 1})
    ->Args({720, 1920, 1080, 1})
    ->Args({320, 1366, 768, 1})
    ->Args({320, 1920, 1080, 0})
    ->Args({320, 1067, 800, 1})
    ->Args({320, 1067, 800, 0});

// The bound: the frame's bytes copied whole.
void BM_CopyFrame(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1)) * 4;
    std::vector<std::uint8_t> from(bytes, 1);
    std::vector<std::uint8_t> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_CopyFrame)->Args({1440, 1080})->Args({1024, 768})->Args({1067, 800});

}  // namespace

BENCHMARK_MAIN();
