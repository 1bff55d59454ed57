// The kitty writer's output read back as a terminal would: the escape
// sequences taken apart, the base64 decoded and inflated, the images'
// sizes and placements checked against the picture.

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/terminal/kitty_writer.h"

namespace {

using platform::Image;
using platform::terminal::KittyWriter;
using platform::terminal::PictureBox;

// An image whose pixels tell where they are: red the column, green and
// blue the row (plus a change).
Image Numbered(int change = 0, int first = 0, int end = 0) {
    Image image;
    image.width = 320;
    image.height = 200;
    image.rgba.resize(320 * 200 * 4);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* p = image.rgba.data() + (y * 320 + x) * 4;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(y >= first && y < end ? change : 0);
            p[3] = 255;
        }
    }
    return image;
}

struct Command {
    std::map<std::string, std::string> keys;
    std::vector<std::uint8_t> pixels;  // inflated, for a transmission
    int row = -1;                      // where the cursor was, from 0
    int column = -1;
    int chunks = 0;
};

std::vector<std::uint8_t> Base64(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        if (v < 0) continue;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

// Takes the output apart; a chunked transmission is one command.
std::vector<Command> Parse(const std::string& out) {
    std::vector<Command> commands;
    int row = -1;
    int column = -1;
    std::string payload;
    bool more = false;
    for (std::size_t i = 0; i < out.size();) {
        if (out.compare(i, 2, "\x1b[") == 0) {
            const std::size_t end = out.find('H', i);
            EXPECT_NE(end, std::string::npos);
            std::sscanf(out.c_str() + i + 2, "%d;%d", &row, &column);
            --row;
            --column;
            i = end + 1;
            continue;
        }
        EXPECT_EQ(out.compare(i, 3, "\x1b_G"), 0) << "at byte " << i;
        const std::size_t end = out.find("\x1b\\", i);
        EXPECT_NE(end, std::string::npos);
        const std::string body = out.substr(i + 3, end - i - 3);
        i = end + 2;
        const std::size_t semicolon = body.find(';');
        std::map<std::string, std::string> keys;
        std::stringstream pairs(body.substr(0, semicolon));
        std::string pair;
        while (std::getline(pairs, pair, ',')) keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        const std::string data = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
        EXPECT_LE(data.size(), 4096u);
        if (!more) {
            commands.push_back({keys, {}, row, column, 0});
            payload.clear();
        }
        ++commands.back().chunks;
        payload += data;
        more = keys.count("m") && keys["m"] == "1";
        if (!more && !payload.empty()) {
            Command& c = commands.back();
            EXPECT_EQ(c.keys["o"], "z");
            EXPECT_EQ(c.keys["f"], "24");
            const std::vector<std::uint8_t> packed = Base64(payload);
            uLongf size = static_cast<uLongf>(std::stoi(c.keys["s"]) * std::stoi(c.keys["v"]) * 3);
            c.pixels.resize(size);
            EXPECT_EQ(uncompress(c.pixels.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
            EXPECT_EQ(size, c.pixels.size());
        }
    }
    EXPECT_FALSE(more) << "a transmission was left unfinished";
    return commands;
}

// The image row a transmitted row shows, and whether all of it is right.
void ExpectRows(const Command& c, const Image& image, int first_cell_row, int rows_per_cell, int box_rows) {
    const int width = std::stoi(c.keys.at("s"));
    const int height = std::stoi(c.keys.at("v"));
    ASSERT_EQ(width, 320);
    const int all = box_rows * rows_per_cell;
    for (int y = 0; y < height; ++y) {
        const int source = (2 * (y + first_cell_row * rows_per_cell) + 1) * 200 / (2 * all);
        for (int x = 0; x < width; x += 13) {
            const std::uint8_t* got = c.pixels.data() + (y * width + x) * 3;
            const std::uint8_t* want = image.rgba.data() + (source * 320 + x) * 4;
            ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2]) << "row " << y << " column " << x;
        }
    }
}

constexpr PictureBox Box{4, 2, 72, 27};

TEST(KittyWriter, AWholePictureThenBandsOfTheChangedRowsAndBack) {
    const int per_cell = KittyWriter::RowsPerCell(200, Box.rows);
    ASSERT_EQ(per_cell, 8);
    KittyWriter writer;
    std::string out;

    // The first frame: the whole picture, placed over the whole box.
    const Image first = Numbered();
    writer.Draw(first, Box, out);
    auto commands = Parse(out);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].keys["a"], "T");
    EXPECT_EQ(commands[0].keys["v"], std::to_string(Box.rows * per_cell));
    EXPECT_EQ(commands[0].keys["c"], "72");
    EXPECT_EQ(commands[0].keys["r"], "27");
    EXPECT_EQ(commands[0].row, Box.top);
    EXPECT_EQ(commands[0].column, Box.left);
    EXPECT_GT(commands[0].chunks, 1) << "the picture should take several pieces";
    const std::string whole_id = commands[0].keys["i"];
    ExpectRows(commands[0], first, 0, per_cell, Box.rows);

    // The same frame again sends nothing.
    out.clear();
    writer.Draw(first, Box, out);
    EXPECT_EQ(out, "");

    // Image rows 60 to 69 change: the rows of cells that show them, alone,
    // above the whole picture.
    const Image changed = Numbered(200, 60, 70);
    out.clear();
    writer.Draw(changed, Box, out);
    commands = Parse(out);
    ASSERT_EQ(commands.size(), 1u);
    const int first_cell = 60 * 27 / 200;  // 8
    const int end_cell = (69 * 27 + 199) / 200 + 0;
    EXPECT_EQ(commands[0].row, Box.top + first_cell);
    EXPECT_EQ(commands[0].column, Box.left);
    EXPECT_EQ(std::stoi(commands[0].keys["r"]), writer.band_end() - writer.band_first());
    EXPECT_EQ(writer.band_first(), first_cell);
    EXPECT_LE(writer.band_end(), end_cell);
    EXPECT_EQ(commands[0].keys["c"], "72");
    EXPECT_EQ(commands[0].keys["z"], "1");
    EXPECT_NE(commands[0].keys["i"], whole_id);
    EXPECT_EQ(std::stoi(commands[0].keys["v"]), (writer.band_end() - writer.band_first()) * per_cell);
    ExpectRows(commands[0], changed, first_cell, per_cell, Box.rows);
    const std::string band_id = commands[0].keys["i"];

    // A change elsewhere: the band grows to cover both, the old band goes.
    const Image more = [] {
        Image image = Numbered(200, 60, 70);
        for (int y = 100; y < 110; ++y) image.rgba[(y * 320 + 5) * 4 + 2] = 77;
        return image;
    }();
    out.clear();
    writer.Draw(more, Box, out);
    commands = Parse(out);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].keys["a"], "T");
    EXPECT_EQ(writer.band_first(), first_cell);
    EXPECT_GE(writer.band_end(), 110 * 27 / 200 + 1);
    EXPECT_EQ(commands[1].keys["a"], "d");
    EXPECT_EQ(commands[1].keys["i"], band_id);

    // Back to the first picture: only the band goes.
    out.clear();
    writer.Draw(first, Box, out);
    commands = Parse(out);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].keys["a"], "d");
    EXPECT_EQ(writer.band_end(), 0);

    // A whole new picture: sent whole under the other id, the first deleted.
    const Image other = Numbered(9, 0, 200);
    out.clear();
    writer.Draw(other, Box, out);
    commands = Parse(out);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].keys["a"], "T");
    EXPECT_EQ(commands[0].keys["r"], "27");
    EXPECT_NE(commands[0].keys["i"], whole_id);
    ExpectRows(commands[0], other, 0, per_cell, Box.rows);
    EXPECT_EQ(commands[1].keys["a"], "d");
    EXPECT_EQ(commands[1].keys["i"], whole_id);
}

// A new box (the terminal was resized) or a cleared screen: the picture
// goes whole again, scaled for the new box.
TEST(KittyWriter, ANewBoxOrAClearedScreenSendsThePictureWhole) {
    KittyWriter writer;
    std::string out;
    const Image image = Numbered();
    writer.Draw(image, Box, out);
    const PictureBox smaller{0, 0, 40, 15};
    out.clear();
    writer.Draw(image, smaller, out);
    auto commands = Parse(out);
    ASSERT_GE(commands.size(), 1u);
    EXPECT_EQ(commands[0].keys["r"], "15");
    EXPECT_EQ(commands[0].keys["v"], std::to_string(15 * KittyWriter::RowsPerCell(200, 15)));
    ExpectRows(commands[0], image, 0, KittyWriter::RowsPerCell(200, 15), 15);
    writer.Forget();
    out.clear();
    writer.Draw(image, smaller, out);
    commands = Parse(out);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].keys["a"], "T");
}

}  // namespace
