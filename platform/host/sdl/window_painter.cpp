/*
 * Brings a window up to date with a rendered image while sending as little as the marks of changed
 * rows allow. Both painters place the picture with FitPicture, draw, and clear the marks. The
 * texture one uploads a single span of rows and then redraws the whole frame through the renderer,
 * while the surface one scales each run of changed rows into the window's pixels and sends
 * rectangles. What each keeps between paints, textures with their sizes or the surface with its
 * arranged scaler, is compared with the new image and window first, and a mismatch marks every row
 * as changed.
 */
#include "platform/host/sdl/window_painter.h"

#include <algorithm>
#include <vector>

namespace platform::sdl {

namespace {

// Rows that changed and lie closer than this in the image go to the window
// as one rectangle, and a frame sends this many rectangles at most.
constexpr int RowGapJoined = 4;
// Once the list is full, the last rectangle grows to take in the runs that follow, so no changed
// row is dropped.
constexpr std::size_t MostRects = 32;

bool SameBox(const PictureBox& a, const PictureBox& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class TexturePainter : public WindowPainter {
public:
    TexturePainter(SDL_Renderer* renderer, Scaling scaling) : renderer_(renderer), scaling_(scaling) {}
    // The textures go before the renderer, because destroying a renderer frees its textures and
    // would leave these pointers dangling.
    ~TexturePainter() override {
        if (wide_ != nullptr) SDL_DestroyTexture(wide_);
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    void Paint(const Image& image, ChangedRows& changed, bool whole) override;

private:
    SDL_Texture* Wide(int width, int height);

    SDL_Renderer* renderer_;
    Scaling scaling_;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0;
    int texture_height_ = 0;
    // The picture at the next whole multiple, for sharp scaling.
    SDL_Texture* wide_ = nullptr;
    int wide_width_ = 0;
    int wide_height_ = 0;
    // Stays set for the painter's life, so a failed creation is not tried again on each frame.
    bool wide_failed_ = false;
};

// The texture of the next whole multiple, made again only for a new size.
SDL_Texture* TexturePainter::Wide(int width, int height) {
    if (wide_ != nullptr && wide_width_ == width && wide_height_ == height) return wide_;
    if (wide_ != nullptr) SDL_DestroyTexture(wide_);
    // Cleared before the early return below, so the next call cannot find a destroyed texture
    // here.
    wide_ = nullptr;
    if (wide_failed_ || !SDL_RenderTargetSupported(renderer_)) return nullptr;
    wide_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    if (wide_ == nullptr) {
        wide_failed_ = true;  // too large for the card: nearest pixel it is
        return nullptr;
    }
    SDL_SetTextureScaleMode(wide_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(wide_, SDL_BLENDMODE_NONE);
    wide_width_ = width;
    wide_height_ = height;
    return wide_;
}

void TexturePainter::Paint(const Image& image, ChangedRows& changed, bool whole) {
    if (image.width > 0 && (texture_ == nullptr || texture_width_ != image.width || texture_height_ != image.height)) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, image.width,
                                     image.height);
        // A failed creation leaves both sizes 0, so no row is uploaded below, and the next Paint
        // tries again because texture_ is null.
        texture_width_ = texture_ != nullptr ? image.width : 0;
        texture_height_ = texture_ != nullptr ? image.height : 0;
        if (texture_ != nullptr) {
            SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        }
        // A new texture holds nothing of the image yet, so every row has to be uploaded.
        changed.fill(true);
    }
    // The texture takes the rows from the first changed one to the last.
    const int height = std::min(texture_height_, ScanLines);
    // With only rows 10 and 50 marked, first becomes 10 and end 51, and one upload carries all 41
    // rows. With no marks both end up at height, which means nothing to upload.
    int first = 0;
    while (first < height && !changed[static_cast<std::size_t>(first)]) ++first;
    int end = height;
    while (end > first && !changed[static_cast<std::size_t>(end - 1)]) --end;
    changed.fill(false);
    if (first == end && !whole) return;
    if (first < end) {
        const SDL_Rect rows{0, first, image.width, end - first};
        SDL_UpdateTexture(texture_, &rows, image.rgba.data() + static_cast<std::size_t>(first) * image.width * 4,
                          image.width * 4);
    }
    // Even one changed row redraws the full frame, since the back buffer cannot be relied on to
    // keep its contents after a present.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int width = 0;
    int output_height = 0;
    if (texture_ != nullptr && SDL_GetRendererOutputSize(renderer_, &width, &output_height) == 0) {
        const PictureBox box = FitPicture(texture_width_, width, output_height, scaling_);
        const SDL_Rect target{box.x, box.y, box.width, box.height};
        const int wide_width = SharpIntermediate(texture_width_, box.width);
        const int wide_height = SharpIntermediate(texture_height_, box.height);
        SDL_Texture* wide = nullptr;
        // The detour is needed only when an axis is not at a whole multiple. A 320 by 200 image in
        // a 1600 by 1200 box is exactly 5 by 6 times, so the direct copy by nearest pixel is
        // already sharp.
        if (scaling_ == Scaling::Sharp && (wide_width != box.width || wide_height != box.height)) {
            wide = Wide(wide_width, wide_height);
        }
        // The first copy enlarges by nearest pixel into wide, the second shrinks linearly into the
        // window, each by the scale mode of its source texture. If wide cannot be had or targeted,
        // one nearest copy does the whole job.
        if (wide != nullptr && SDL_SetRenderTarget(renderer_, wide) == 0) {
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, wide, nullptr, &target);
        } else {
            SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        }
    }
    SDL_RenderPresent(renderer_);
}

class SurfacePainter : public WindowPainter {
public:
    SurfacePainter(SDL_Window* window, SDL_Surface* surface, Scaling scaling)
        : window_(window), surface_(surface), scaling_(scaling) {
        rects_.reserve(MostRects);
    }

    void Paint(const Image& image, ChangedRows& changed, bool whole) override;

private:
    SDL_Window* window_;
    SDL_Surface* surface_;
    Scaling scaling_;
    WindowScaler scaler_;
    std::vector<SDL_Rect> rects_;
    bool surface_lost_ = false;  // the last paint could not reach the pixels
};

void SurfacePainter::Paint(const Image& image, ChangedRows& changed, bool whole) {
    // A resize gives the window a new surface.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
    const PictureBox box = image.width > 0 ? FitPicture(image.width, surface->w, surface->h, scaling_) : PictureBox{};
    PixelPacking packing;
    packing.red_shift = surface->format->Rshift;
    packing.green_shift = surface->format->Gshift;
    packing.blue_shift = surface->format->Bshift;
    packing.opaque = surface->format->Amask;
    // The scaler's tables and packing hold for one surface, box and image size, so Arrange must
    // run before Write when one of these differs.
    if (surface != surface_ || !SameBox(box, scaler_.box()) || image.width != scaler_.image_width() ||
        image.height != scaler_.image_height()) {
        whole = true;
        scaler_.Arrange(image.width, image.height, box, packing, scaling_);
    }
    surface_ = surface;
    // Reads the flag of the previous paint before the next line overwrites it. A failed lock
    // returns with the marks still set, and this makes the following paint a whole one.
    whole = whole || surface_lost_;
    surface_lost_ = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0;
    if (surface_lost_) return;
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        // The fill has blacked out the picture too, so every row must be written again.
        changed.fill(true);
    }
    rects_.clear();
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    // The surface counts its pitch in bytes, the scaler in 32-bit pixels.
    const int pitch = surface->pitch / 4;
    const int rows = std::min(scaler_.image_height(), ScanLines);
    int last_end = 0;
    for (int first = 0; first < rows;) {
        if (!changed[static_cast<std::size_t>(first)]) {
            ++first;
            continue;
        }
        int end = first + 1;
        while (end < rows && changed[static_cast<std::size_t>(end)]) ++end;
        scaler_.Write(image, first, end, pixels, pitch);
        const int top = box.y + scaler_.RowTop(first);
        const int bottom = box.y + scaler_.RowEnd(end);
        if (top < bottom) {
            SDL_Rect* last = rects_.empty() ? nullptr : &rects_.back();
            // If rows 10 and 11 changed, last_end is 12: a run starting at 14 leaves a gap of 2
            // and joins, one starting at 16 leaves 4 and gets its own rectangle. The unchanged
            // rows inside a joined rectangle are sent without being rewritten, as the surface
            // still holds them.
            if (last != nullptr && (first - last_end < RowGapJoined || rects_.size() == MostRects)) {
                last->h = std::max(last->h, bottom - last->y);
            } else {
                rects_.push_back({box.x, top, box.width, bottom - top});
            }
        }
        last_end = end;
        first = end;
    }
    changed.fill(false);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // A whole paint also touched the black around the box, which the rectangles do not cover.
    if (whole || box.width == 0) {
        SDL_UpdateWindowSurface(window_);
    } else if (!rects_.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
}

}  // namespace

std::unique_ptr<WindowPainter> MakeTexturePainter(SDL_Renderer* renderer, Scaling scaling) {
    return std::make_unique<TexturePainter>(renderer, scaling);
}

std::unique_ptr<WindowPainter> MakeSurfacePainter(SDL_Window* window, Scaling scaling) {
    // Must come before the window surface is first asked for, since SDL reads the hint when it
    // creates that surface. The value 0 keeps SDL from putting a renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return nullptr;
    return std::make_unique<SurfacePainter>(window, surface, scaling);
}

}  // namespace platform::sdl
