#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/sdl/window_layout.h"

namespace {

TEST(FitPicture, WholeRowsAScanLineInAFourByThreeFrame) {
    struct Case {
        int image_width;
        int area_width;
        int area_height;
        platform::sdl::PictureBox expected;
    };
    const Case cases[] = {
        // The text screen at twice and three times; once is one pixel a dot.
        {720, 1067, 800, {0, 0, 1067, 800, 2}},
        {720, 1920, 1080, {426, 140, 1067, 800, 2}},
        {720, 2560, 1440, {480, 120, 1600, 1200, 3}},
        {720, 720, 400, {0, 0, 720, 400, 1}},
        {720, 1066, 800, {173, 200, 720, 400, 1}},  // one pixel short of twice
        // Mode 13h: its 200 lines doubled, then scaled like the others.
        {320, 1067, 800, {0, 0, 1067, 800, 2}},
        {320, 720, 400, {93, 0, 533, 400, 1}},
        {320, 1280, 1024, {106, 112, 1067, 800, 2}},
        // Too small for one row a line: shrunk to fit, still centred.
        {720, 360, 400, {0, 100, 360, 200, 0}},
        {320, 1000, 200, {367, 0, 266, 200, 0}},
    };
    for (const auto& c : cases) {
        const auto box = platform::sdl::FitPicture(c.image_width, c.area_width, c.area_height);
        EXPECT_EQ(box.x, c.expected.x) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.y, c.expected.y) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.width, c.expected.width) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.height, c.expected.height) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.scale, c.expected.scale) << c.image_width << " in " << c.area_width << "x" << c.area_height;
    }
}

TEST(FitPicture, AnEmptyAreaGivesATinyPictureNotACrash) {
    const auto box = platform::sdl::FitPicture(720, 0, 0);
    EXPECT_GE(box.width, 1);
    EXPECT_GE(box.height, 1);
}

}  // namespace

namespace {

// Each window pixel shows the image pixel under its centre; rows that show
// the same scan line are alike; what lies around the box stays as it was.
TEST(ScaleInto, NearestPixelUnderEachCentreAndNothingOutside) {
    platform::Image image;
    image.width = 3;
    image.height = 2;
    image.rgba = {1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255, 4, 0, 0, 255, 5, 0, 0, 255, 6, 0, 0, 255};
    platform::sdl::PictureBox box;
    box.x = 1;
    box.y = 1;
    box.width = 5;
    box.height = 4;
    std::vector<std::uint32_t> pixels(7 * 6, 0xEE);
    platform::sdl::PixelPacking packing;  // red in bits 16 to 23
    packing.opaque = 0xFF000000u;
    platform::sdl::ScaleInto(image, box, packing, pixels.data(), 7);
    const int expected[6][7] = {
        {0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 2, 3, 3, 0}, {0, 1, 1, 2, 3, 3, 0},
        {0, 4, 4, 5, 6, 6, 0}, {0, 4, 4, 5, 6, 6, 0}, {0, 0, 0, 0, 0, 0, 0},
    };
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
            const std::uint32_t want =
                expected[y][x] ? 0xFF000000u | static_cast<std::uint32_t>(expected[y][x]) << 16 : 0xEE;
            EXPECT_EQ(pixels[y * 7 + x], want) << x << "," << y;
        }
    }
}

}  // namespace

namespace {

// An image whose every pixel differs from its neighbours: red and green
// the column, blue the row, so a pixel tells where it came from.
platform::Image NumberedImage(int width, int height, int blue_offset = 0) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(x >> 8);
            p[2] = static_cast<std::uint8_t>(y + blue_offset);
            p[3] = 255;
        }
    }
    return image;
}

std::uint32_t Packed(const platform::Image& image, int x, int y) {
    const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return 0xFF000000u | static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

constexpr std::uint32_t Untouched = 0x00ABCDEF;

// The window sizes a user meets: the picture at one, two and three rows a
// scan line, centred in a larger window, and shrunk below one row a line.
TEST(WindowScaler, EveryWindowPixelShowsTheImagePixelUnderItsCentre) {
    struct Case {
        int image_width;
        int image_height;
        int area_width;
        int area_height;
    };
    const Case cases[] = {
        {320, 200, 1067, 800}, {320, 200, 1280, 1024}, {720, 400, 1067, 800}, {720, 400, 1920, 1200},
        {720, 400, 720, 400},  {320, 200, 720, 400},   {720, 400, 500, 300},  {320, 200, 300, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.image_width) + " in " + std::to_string(c.area_width) + "x" +
                     std::to_string(c.area_height));
        const platform::Image image = NumberedImage(c.image_width, c.image_height);
        const platform::sdl::PictureBox box = platform::sdl::FitPicture(c.image_width, c.area_width, c.area_height);
        const int pitch = c.area_width + 3;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * c.area_height, Untouched);
        platform::sdl::PixelPacking packing;
        packing.opaque = 0xFF000000u;
        platform::sdl::WindowScaler scaler;
        scaler.Arrange(image.width, image.height, box, packing);
        scaler.Write(image, 0, image.height, pixels.data(), pitch);
        int wrong = 0;
        for (int y = 0; y < c.area_height; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                std::uint32_t want = Untouched;
                if (inside) {
                    const int column = (2 * (x - box.x) + 1) * image.width / (2 * box.width);
                    const int row = (2 * (y - box.y) + 1) * image.height / (2 * box.height);
                    want = Packed(image, column, row);
                }
                if (pixels[static_cast<std::size_t>(y) * pitch + x] != want && wrong++ == 0) {
                    ADD_FAILURE() << "window pixel " << x << "," << y << " is wrong";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A frame that changes a band of rows: writing just that band leaves the
// window as scaling the whole new picture would, and touches only the
// window rows that the band's scan lines cover.
TEST(WindowScaler, WritingTheChangedRowsGivesTheWholeNewPicture) {
    const platform::sdl::PictureBox box = platform::sdl::FitPicture(320, 1067, 800);
    platform::sdl::PixelPacking packing;
    packing.opaque = 0xFF000000u;
    const platform::Image before = NumberedImage(320, 200);
    platform::Image after = before;
    const platform::Image changed = NumberedImage(320, 200, 100);
    const int first = 37;
    const int end = 121;
    std::copy(changed.rgba.begin() + first * 320 * 4, changed.rgba.begin() + end * 320 * 4,
              after.rgba.begin() + first * 320 * 4);

    platform::sdl::WindowScaler scaler;
    scaler.Arrange(320, 200, box, packing);
    std::vector<std::uint32_t> window(1067 * 800, Untouched);
    scaler.Write(before, 0, 200, window.data(), 1067);
    std::vector<std::uint32_t> marked = window;
    for (std::uint32_t& pixel : marked) pixel ^= 1;  // so a row left alone shows
    scaler.Write(after, first, end, marked.data(), 1067);
    std::vector<std::uint32_t> whole(1067 * 800, Untouched);
    scaler.Write(after, 0, 200, whole.data(), 1067);

    EXPECT_EQ(scaler.RowTop(first), first * 4);
    EXPECT_EQ(scaler.RowTop(end), end * 4);
    for (int y = 0; y < 800; ++y) {
        const bool in_band = y >= scaler.RowTop(first) && y < scaler.RowTop(end);
        for (int x = 0; x < 1067; x += 97) {
            const std::uint32_t got = marked[static_cast<std::size_t>(y) * 1067 + x];
            const std::uint32_t want = whole[static_cast<std::size_t>(y) * 1067 + x];
            ASSERT_EQ(got, in_band ? want : want ^ 1) << x << "," << y;
        }
    }
}

// Fewer window rows than image rows: some scan lines have no row of their
// own, and writing them writes nothing.
TEST(WindowScaler, AShrunkBoxGivesSomeScanLinesNoRow) {
    platform::sdl::PictureBox box;
    box.width = 160;
    box.height = 100;
    platform::sdl::WindowScaler scaler;
    scaler.Arrange(320, 200, box, {});
    int empty = 0;
    for (int row = 0; row < 200; ++row) {
        EXPECT_LE(scaler.RowTop(row), scaler.RowTop(row + 1));
        if (scaler.RowTop(row) == scaler.RowTop(row + 1)) ++empty;
    }
    EXPECT_EQ(empty, 100);
    EXPECT_EQ(scaler.RowTop(200), 100);
    const platform::Image image = NumberedImage(320, 200);
    std::vector<std::uint32_t> window(160 * 100, Untouched);
    scaler.Write(image, 0, 1, window.data(), 160);  // row 0 falls between window rows
    EXPECT_EQ(std::count(window.begin(), window.end(), Untouched), 160 * 100);
}

}  // namespace

namespace {

using platform::sdl::Scaling;

// Sharp scaling: the tallest 4:3 frame, whatever the image, on the screens
// people have and in windows of other shapes.
TEST(FitPicture, SharpFillsTheHeightAtFourByThree) {
    struct Case {
        int area_width;
        int area_height;
        platform::sdl::PictureBox expected;
    };
    const Case cases[] = {
        {1366, 768, {171, 0, 1024, 768, 0}},   {1600, 900, {200, 0, 1200, 900, 0}},
        {1920, 1080, {240, 0, 1440, 1080, 0}}, {2560, 1440, {320, 0, 1920, 1440, 0}},
        {1067, 800, {0, 0, 1067, 800, 2}},     {640, 480, {0, 0, 640, 480, 0}},
        {800, 1000, {0, 200, 800, 600, 0}},    {0, 0, {0, 0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        for (int image_width : {320, 720}) {
            const auto box = platform::sdl::FitPicture(image_width, c.area_width, c.area_height, Scaling::Sharp);
            SCOPED_TRACE(std::to_string(image_width) + " in " + std::to_string(c.area_width) + "x" +
                         std::to_string(c.area_height));
            EXPECT_EQ(box.x, c.expected.x);
            EXPECT_EQ(box.y, c.expected.y);
            EXPECT_EQ(box.width, c.expected.width);
            EXPECT_EQ(box.height, c.expected.height);
            EXPECT_EQ(box.scale, c.expected.scale);
        }
    }
}

// The first window: a whole multiple when two rows a line or more fit,
// else the largest 4:3 frame, and never below the smallest window.
TEST(FirstWindowSize, AWholeMultipleWhereItFitsElseTheLargestFrame) {
    struct Case {
        int usable_width;
        int usable_height;
        int width;
        int height;
    };
    const Case cases[] = {
        {1920, 1016, 1067, 800}, {2560, 1376, 1600, 1200}, {1280, 960, 1067, 800},
        {1366, 704, 939, 704},   {800, 500, 667, 500},     {600, 400, 640, 480},
    };
    for (const auto& c : cases) {
        const auto size = platform::sdl::FirstWindowSize(c.usable_width, c.usable_height);
        EXPECT_EQ(size.width, c.width) << c.usable_width << "x" << c.usable_height;
        EXPECT_EQ(size.height, c.height) << c.usable_width << "x" << c.usable_height;
    }
}

// The axes the program meets. Each window pixel shows one image pixel or
// blends two neighbours; the pixels shown only grow; at a whole factor it is
// nearest pixel; and when the picture is enlarged each image pixel is what
// most of at least one window pixel shows, so no column or row is lost.
TEST(AxisTaps, SharpBlendsOnlyNeighboursAndLosesNoPixel) {
    struct Case {
        int image_size;
        int box_size;
    };
    const Case cases[] = {{320, 1024}, {200, 768},  {320, 1440}, {200, 1080}, {720, 1024}, {400, 768},
                          {720, 1440}, {400, 1080}, {320, 1067}, {400, 800},  {720, 640},  {400, 480},
                          {320, 1920}, {200, 1440}, {720, 939},  {400, 704}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.image_size) + " to " + std::to_string(c.box_size));
        const auto taps = platform::sdl::AxisTaps(c.image_size, c.box_size, Scaling::Sharp);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.box_size));
        std::vector<int> most(static_cast<std::size_t>(c.image_size), 0);
        int last = 0;
        for (const auto& tap : taps) {
            EXPECT_GE(tap.from, last);
            EXPECT_LT(tap.from, c.image_size);
            EXPECT_TRUE(tap.weight == 0 ? tap.next == tap.from : tap.next == tap.from + 1);
            EXPECT_GE(tap.weight, 0);
            EXPECT_LT(tap.weight, 256);
            last = tap.from;
            ++most[static_cast<std::size_t>(tap.weight <= 128 ? tap.from : tap.next)];
        }
        if (c.box_size % c.image_size == 0) {
            const auto nearest = platform::sdl::AxisTaps(c.image_size, c.box_size, Scaling::Integer);
            for (std::size_t i = 0; i < taps.size(); ++i) {
                EXPECT_EQ(taps[i].from, nearest[i].from) << i;
                EXPECT_EQ(taps[i].weight, 0) << i;
            }
        }
        if (c.box_size > c.image_size) {
            EXPECT_EQ(std::count(most.begin(), most.end(), 0), 0);
        }
    }
}

std::uint32_t Mixed(std::uint32_t a, std::uint32_t b, int weight) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t x = a >> shift & 0xFF;
        const std::uint32_t y = b >> shift & 0xFF;
        out |= ((x * (256 - weight) + y * weight) >> 8) << shift;
    }
    return out;
}

// The window shows each image row scaled across by the column taps, then
// each window row mixed from its two rows; writing a band of changed rows
// leaves the window as writing the whole new picture does, the rows where
// the band meets unchanged ones included, and touches nothing else.
TEST(WindowScaler, SharpMixesRowsAndColumnsAndWritesBandsWhole) {
    struct Case {
        int image_width;
        int image_height;
        int area_width;
        int area_height;
    };
    const Case cases[] = {{320, 200, 1366, 768}, {720, 400, 1366, 768}, {320, 200, 1920, 1080}, {720, 400, 700, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.image_width) + " in " + std::to_string(c.area_width) + "x" +
                     std::to_string(c.area_height));
        const auto box = platform::sdl::FitPicture(c.image_width, c.area_width, c.area_height, Scaling::Sharp);
        platform::sdl::PixelPacking packing;
        packing.opaque = 0xFF000000u;
        const auto columns = platform::sdl::AxisTaps(c.image_width, box.width, Scaling::Sharp);
        const auto rows = platform::sdl::AxisTaps(c.image_height, box.height, Scaling::Sharp);

        const platform::Image before = NumberedImage(c.image_width, c.image_height);
        platform::Image after = before;
        const platform::Image changed = NumberedImage(c.image_width, c.image_height, 100);
        const int first = c.image_height / 5;
        const int end = c.image_height / 2 + 1;
        std::copy(changed.rgba.begin() + first * c.image_width * 4, changed.rgba.begin() + end * c.image_width * 4,
                  after.rgba.begin() + first * c.image_width * 4);

        const int pitch = c.area_width;
        platform::sdl::WindowScaler scaler;
        scaler.Arrange(c.image_width, c.image_height, box, packing, Scaling::Sharp);
        std::vector<std::uint32_t> window(static_cast<std::size_t>(pitch) * c.area_height, Untouched);
        scaler.Write(before, 0, c.image_height, window.data(), pitch);
        for (std::uint32_t& pixel : window) pixel ^= 1;
        scaler.Write(after, first, end, window.data(), pitch);

        int wrong = 0;
        for (int y = 0; y < c.area_height; ++y) {
            const bool in_box_rows = y >= box.y && y < box.y + box.height;
            const bool in_band = y >= box.y + scaler.RowTop(first) && y < box.y + scaler.RowEnd(end);
            for (int x = 0; x < pitch; ++x) {
                std::uint32_t want = Untouched ^ 1;
                if (in_box_rows && x >= box.x && x < box.x + box.width) {
                    const auto& row = rows[static_cast<std::size_t>(y - box.y)];
                    const auto& column = columns[static_cast<std::size_t>(x - box.x)];
                    const auto across = [&](int image_row) {
                        return Mixed(Packed(after, column.from, image_row), Packed(after, column.next, image_row),
                                     column.weight);
                    };
                    want = Mixed(across(row.from), across(row.next), row.weight);
                    // A row outside the band shows only unchanged rows and
                    // keeps what the first write put there.
                    const bool touches_band =
                        (row.from >= first && row.from < end) || (row.next >= first && row.next < end);
                    if (x == box.x) {
                        EXPECT_EQ(in_band, touches_band) << "window row " << y;
                    }
                    if (!in_band) want ^= 1;
                }
                const std::uint32_t got = window[static_cast<std::size_t>(y) * pitch + x];
                if (got != want && wrong++ == 0) {
                    ADD_FAILURE() << "window pixel " << x << "," << y << " is " << std::hex << got << " not " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The window's byte order and the processor's vectors change how a pixel
// is packed and how many are mixed at once, never its colour: every packing,
// with the widest vectors and with those every x86-64 has, gives the colours
// of the usual packing, at sizes whose rows end in part of a vector.
TEST(WindowScaler, EveryPackingAndVectorWidthGiveTheSameColours) {
    struct Case {
        int image_width;
        int image_height;
        int area_width;
        int area_height;
    };
    const Case cases[] = {{320, 200, 1920, 1080}, {320, 200, 1067, 800}, {7, 5, 333, 251}, {13, 3, 50, 37}};
    struct Packing {
        int red;
        int green;
        int blue;
        std::uint32_t opaque;
    };
    const Packing packings[] = {{16, 8, 0, 0xFF000000u}, {0, 8, 16, 0}, {24, 16, 8, 0xFFu}, {8, 16, 24, 0}};
    using Vectors = platform::sdl::WindowScaler::Vectors;
    for (const auto& c : cases) {
        const platform::Image image = NumberedImage(c.image_width, c.image_height, 37);
        const auto box = platform::sdl::FitPicture(c.image_width, c.area_width, c.area_height, Scaling::Sharp);
        const auto paint = [&](const Packing& p, Vectors vectors) {
            platform::sdl::PixelPacking packing;
            packing.red_shift = p.red;
            packing.green_shift = p.green;
            packing.blue_shift = p.blue;
            packing.opaque = p.opaque;
            platform::sdl::WindowScaler scaler;
            scaler.ChooseVectors(vectors);
            scaler.Arrange(c.image_width, c.image_height, box, packing, Scaling::Sharp);
            std::vector<std::uint32_t> window(static_cast<std::size_t>(c.area_width) * c.area_height, Untouched);
            scaler.Write(image, 0, c.image_height, window.data(), c.area_width);
            return window;
        };
        const auto usual = paint(packings[0], Vectors::Plain);
        for (const auto& p : packings) {
            for (const Vectors vectors : {Vectors::Plain, Vectors::Widest}) {
                SCOPED_TRACE(std::to_string(c.image_width) + " in " + std::to_string(c.area_width) + "x" +
                             std::to_string(c.area_height) + ", red at " + std::to_string(p.red) +
                             (vectors == Vectors::Plain ? ", plain" : ", widest"));
                const auto window = paint(p, vectors);
                int wrong = 0;
                for (std::size_t i = 0; i < window.size(); ++i) {
                    const std::uint32_t want = usual[i];
                    const std::uint32_t got = window[i];
                    const bool same = want == Untouched
                                          ? got == Untouched
                                          : (got >> p.red & 0xFF) == (want >> 16 & 0xFF) &&
                                                (got >> p.green & 0xFF) == (want >> 8 & 0xFF) &&
                                                (got >> p.blue & 0xFF) == (want & 0xFF) && (got & p.opaque) == p.opaque;
                    if (!same && wrong++ == 0) {
                        ADD_FAILURE() << "window pixel " << i << " is " << std::hex << got << " for " << want;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

}  // namespace
