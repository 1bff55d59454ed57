// What the fuzzer found (fuzz/play_flick_fuzzer.cpp), played again the way
// it plays its inputs. The inputs are in fuzz_findings/ beside this file.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/bounded_playback.h"
#include "player/chunk_decoders.h"
#include "player/flick_reader.h"
#include "test_machine.h"

namespace {

using movarix_fuzz::KeyAfterNs;

struct Finding {
    const char* file;
    const char* what;
};

// Each was slower than the fuzzer's five seconds when it played twenty
// frames: a BLACK chunk, then a COLOR chunk whose packet count runs on into
// the zeros FrameData holds behind the loaded bytes, so that every packet is
// a whole palette of 256 colours. Only the frame's work budget stops them.
constexpr Finding Findings[] = {
    {"colour_packets_65534.fli", "65,534 packets of 256 colours"},
    {"colour_packets_53760.fli", "53,760 packets"},
    {"colour_packets_12060.fli", "12,060 packets (three findings with the same first 228 bytes, all that is read)"},
    {"colour_packets_16130_frames_8961.fli", "16,130 packets, and frames 8,961 of which the file holds one"},
};

std::string ReadFinding(const char* name) {
    const auto path = std::filesystem::path(__FILE__).parent_path() / "fuzz_findings" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzFinding : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzFinding, PlaysToTheKeyAndGivesEverythingBack) {
    const movarix_test::TempDir dir;
    dir.Write(movarix_fuzz::FlickFileName, ReadFinding(GetParam().file));
    const movarix_fuzz::Outcome outcome = movarix_fuzz::PlayBounded(dir.path());
    EXPECT_EQ(outcome.result, player::PlayDone) << GetParam().what;
    EXPECT_EQ(outcome.open_files, 0u);
    EXPECT_EQ(outcome.allocated_paragraphs, 0u);
    EXPECT_EQ(outcome.timer_divisor, 65536u);
    EXPECT_TRUE(outcome.timer_vector_restored);
    // Speed 0: a frame a retrace, and the key noticed at the next frame.
    EXPECT_LT(outcome.virtual_ns, KeyAfterNs + 3 * platform::RetracePeriodNs);
}

TEST_P(FuzzFinding, FrameEndsWithinTheWorkBudget) {
    const movarix_test::TempDir dir;
    dir.Write(movarix_fuzz::FlickFileName, ReadFinding(GetParam().file));
    movarix_test::TestMachine pc(movarix_test::TestSettingsWithDrive('F', dir.path()));
    ASSERT_EQ(player::OpenFlick(movarix_fuzz::FlickDosPath), player::PlayDone);
    player::RewindFlick();
    player::ReadFrame();
    // Walked whole where it needs no more than the budget, else cut: never
    // more than the budget and the one step that passed it.
    EXPECT_NE(player::WalkChunks(0, [](std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t) {}),
              player::WalkEnd::BreakRequest)
        << GetParam().what;
    EXPECT_LE(player::WorkSpent, player::FrameWorkBudget + player::PictureWork + 1);
    player::CloseFlickFile();
    player::FreeFrameData();
}

std::string FindingName(const ::testing::TestParamInfo<Finding>& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Found, FuzzFinding, ::testing::ValuesIn(Findings), FindingName);

}  // namespace
