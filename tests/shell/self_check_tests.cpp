#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/self_check.h"
#include "test_files.h"
#include "test_machine.h"

namespace {

using platform::SealState;
namespace fs = std::filesystem;

using movarix_test::Slurp;

std::string Sealed(const movarix_test::TempDir& directory, const std::string& name, const std::string& bytes) {
    const std::string path = directory.Write(name, bytes);
    std::string error;
    EXPECT_TRUE(platform::SealFile(path.c_str(), error)) << error;
    return path;
}

TEST(SelfCheckTest, ASealedFileIsIntactAndSealingAgainChangesNothing) {
    movarix_test::TempDir directory;
    const std::string path = Sealed(directory, "program", std::string(100000, 'x') + "the end");
    EXPECT_EQ(platform::CheckSeal(path.c_str()), SealState::Intact);
    EXPECT_EQ(fs::file_size(path), 100007u + platform::SealBytes);
    const std::string before = Slurp(path);
    std::string error;
    EXPECT_TRUE(platform::SealFile(path.c_str(), error)) << error;
    EXPECT_EQ(Slurp(path), before);
    // An empty file can be sealed too.
    EXPECT_EQ(platform::CheckSeal(Sealed(directory, "empty", "").c_str()), SealState::Intact);
}

TEST(SelfCheckTest, EveryChangeAfterSealingIsFound) {
    struct Case {
        const char* what;
        void (*change)(std::string& bytes);
        SealState expected;
    };
    const Case cases[] = {
        {"one bit of the first byte", [](std::string& b) { b[0] ^= 0x01; }, SealState::Altered},
        {"one bit just before the seal", [](std::string& b) { b[b.size() - platform::SealBytes - 1] ^= 0x40; },
         SealState::Altered},
        {"a byte of the stored CRC", [](std::string& b) { b[b.size() - 1] ^= 0x01; }, SealState::Altered},
        {"a byte taken out before the seal", [](std::string& b) { b.erase(10, 1); }, SealState::Altered},
        {"a byte appended behind the seal", [](std::string& b) { b += '!'; }, SealState::Unsealed},
        {"the seal cut off", [](std::string& b) { b.resize(b.size() - platform::SealBytes); }, SealState::Unsealed},
        {"cut to less than a seal", [](std::string& b) { b.resize(5); }, SealState::Unsealed},
        {"the magic spoilt", [](std::string& b) { b[b.size() - platform::SealBytes] = 'm'; }, SealState::Unsealed},
    };
    movarix_test::TempDir directory;
    const std::string sealed = Slurp(Sealed(directory, "original", std::string(5000, '\x7F') + "program"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = sealed;
        c.change(bytes);
        const std::string path = directory.Write("changed", bytes);
        EXPECT_EQ(platform::CheckSeal(path.c_str()), c.expected);
    }
}

TEST(SelfCheckTest, WhatCannotBeReadIsNotJudged) {
    movarix_test::TempDir directory;
    EXPECT_EQ(platform::CheckSeal((directory.path() + "/missing").c_str()), SealState::Unreadable);
    EXPECT_EQ(platform::CheckSeal(directory.MakeDir("folder").c_str()), SealState::Unreadable);
    std::string error;
    EXPECT_FALSE(platform::SealFile((directory.path() + "/missing").c_str(), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
