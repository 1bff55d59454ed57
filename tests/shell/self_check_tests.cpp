// The seal over what the loader maps, on copies of this test program's own
// file, which the build sealed as it seals movarix.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

// /proc/self/exe is Linux's link to the running executable, so this works whatever the working
// directory or the name used to start it.
std::string OwnFile() { return Slurp("/proc/self/exe"); }

// The file offset and size of a section of an unstripped ELF file, by name.
struct Section {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// Reads the ELF header, then compares names along the section header table. The bytes must hold a
// whole 64-bit ELF file with its section headers, as its offsets are followed as they stand. A
// name not found fails the test without stopping it, and the caller gets offset 0 and size 0.
Section FindSection(const std::string& bytes, const char* name) {
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    auto section_at = [&](std::size_t index) {
        Elf64_Shdr section;
        // Copied out rather than cast, as nothing aligns a header inside the string. An entry is
        // 64 bytes, so index 3 starts 192 bytes past e_shoff.
        std::memcpy(&section, bytes.data() + header.e_shoff + index * sizeof section, sizeof section);
        return section;
    };
    // e_shstrndx is the index of the section holding the section names; sh_name is a byte offset
    // into it, where a NUL-terminated name starts.
    const Elf64_Shdr names = section_at(header.e_shstrndx);
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr section = section_at(i);
        if (std::strcmp(bytes.data() + names.sh_offset + section.sh_name, name) == 0) {
            return {section.sh_offset, section.sh_size};
        }
    }
    ADD_FAILURE() << "no section " << name;
    return {};
}

// Runs a shell command on a copy; the tools are binutils', as packagers use them.
void RunTool(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

TEST(SelfCheckTest, TheProgramIsSealedAndSealingAgainChangesNothing) {
    movarix_test::TempDir directory;
    EXPECT_EQ(platform::CheckOwnExecutable(), SealState::Intact);
    const std::string path = directory.Write("program", OwnFile());
    std::string error;
    ASSERT_TRUE(platform::SealFile(path.c_str(), error)) << error;
    EXPECT_EQ(Slurp(path), OwnFile());
}

// What packagers do to a program leaves what it runs as it was: the copy
// still starts. Any change to code or data does not.
TEST(SelfCheckTest, PackagingKeepsTheSealAndEveryRealChangeBreaksIt) {
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
        SealState expected;
    };
    const Case cases[] = {
        {"as built", [](const std::string&) {}, SealState::Intact},
        {"strip", [](const std::string& path) { RunTool("strip '" + path + "'"); }, SealState::Intact},
        {"strip the debugging information only",
         [](const std::string& path) { RunTool("strip --strip-debug '" + path + "'"); }, SealState::Intact},
        {"what dh_strip does",
         [](const std::string& path) {
             RunTool("strip --remove-section=.comment --remove-section=.note '" + path + "'");
         },
         SealState::Intact},
        {"the debugging information split off into a file of its own",
         [](const std::string& path) {
             // The order matters: the debugging information must be copied out before the next
             // command strips it, and objcopy reads the finished .debug file to work out the
             // checksum stored in the link.
             RunTool("objcopy --only-keep-debug '" + path + "' '" + path + ".debug'");
             RunTool("objcopy --strip-debug --add-gnu-debuglink='" + path + ".debug' '" + path + "'");
         },
         SealState::Intact},
        {"bytes appended, which nothing loads",
         [](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary) << "x"; },
         SealState::Intact},
        {"a byte of code",
         [](const std::string& path) {
             std::string bytes = Slurp(path);
             const Section text = FindSection(bytes, ".text");
             // Flipping one bit is sure to give a different byte and keeps the file's length and
             // offsets, so the code is the only difference.
             bytes[text.offset + text.size / 2] ^= 0x01;
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         },
         SealState::Altered},
        {"a byte of read-only data",
         [](const std::string& path) {
             std::string bytes = Slurp(path);
             const Section rodata = FindSection(bytes, ".rodata");
             bytes[rodata.offset + 1] ^= 0x20;
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         },
         SealState::Altered},
        {"a first value of the data",
         [](const std::string& path) {
             std::string bytes = Slurp(path);
             const Section data = FindSection(bytes, ".data");
             bytes[data.offset + data.size - 1] ^= 0x01;
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         },
         SealState::Altered},
        {"the entry point",
         [](const std::string& path) {
             std::string bytes = Slurp(path);
             // Only the ELF header changes here; code and data stay as built, so Altered means
             // that the entry address is covered too.
             bytes[offsetof(Elf64_Ehdr, e_entry)] ^= 0x10;
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         },
         SealState::Altered},
        {"cut off inside the code",
         [](const std::string& path) {
             const Section text = FindSection(Slurp(path), ".text");
             // Keeps everything up to the first 100 bytes of .text. A file cut short still opens,
             // and counts as Altered, not Unreadable.
             fs::resize_file(path, text.offset + 100);
         },
         SealState::Altered},
        {"not a program at all",
         [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n"; },
         SealState::Unsealed},
    };
    movarix_test::TempDir directory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes over what the previous case left, so that changes do not add up.
        const std::string path = directory.Write("copy", OwnFile());
        c.change(path);
        EXPECT_EQ(platform::CheckSeal(path.c_str()), c.expected);
    }
}

// The seal record's own bytes: the CRC stored in it, the mark that it was
// sealed and its magic, found at the one place the magic occurs.
TEST(SelfCheckTest, TheRecordItselfIsChecked) {
    const std::string own = OwnFile();
    const Section rodata = FindSection(own, ".rodata");
    // The magic, kept inverted: written plainly here, this program would hold it twice.
    static const volatile unsigned char inverted[16] = {0xB2, 0xA9, 0xA7, 0xD2, 0xAC, 0xBA, 0xBE, 0xB3,
                                                        0x62, 0xCE, 0x83, 0x1B, 0xFD, 0x47, 0xA5, 0x09};
    std::string magic;
    // The byte is widened to int before ~, and the mask drops the upper bits: 0x0F would give
    // 0xF0. Reading through volatile keeps the compiler from working out the plain magic and
    // storing it as a constant.
    for (const volatile unsigned char& byte : inverted) magic += static_cast<char>(~byte & 0xFF);
    const std::size_t record = own.find(magic, rodata.offset);
    // Must stop the test before the next search: npos + 1 wraps to 0, and that search would start
    // at the file's beginning.
    ASSERT_NE(record, std::string::npos);
    ASSERT_EQ(own.find(magic, record + 1), std::string::npos) << "the magic occurs once";
    struct Case {
        const char* what;
        // Counted from the record's first byte: the magic fills 0 to 15, so the stored CRC starts
        // at 16 and the mark is at 20.
        std::size_t offset;
        SealState expected;
    };
    const Case cases[] = {
        {"a bit of the stored CRC", 16, SealState::Altered},
        {"the sealed mark", 20, SealState::Unsealed},
        {"the magic", 3, SealState::Unsealed},
    };
    movarix_test::TempDir directory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = own;
        bytes[record + c.offset] ^= 0x01;
        const std::string path = directory.Write("copy", bytes);
        EXPECT_EQ(platform::CheckSeal(path.c_str()), c.expected);
        // Sealing again makes a record that was only unsealed whole; a spoilt magic is no record.
        std::string error;
        // Expected true for offsets 16 and 20: a wrong CRC or a missing mark does not keep
        // SealFile from writing a new seal.
        EXPECT_EQ(platform::SealFile(path.c_str(), error), c.offset != 3) << error;
    }
}

TEST(SelfCheckTest, WhatCannotBeReadIsNotJudged) {
    movarix_test::TempDir directory;
    EXPECT_EQ(platform::CheckSeal((directory.path() + "/missing").c_str()), SealState::Unreadable);
    // A folder exists, unlike the path above, but has no bytes to read as a file.
    EXPECT_EQ(platform::CheckSeal(directory.MakeDir("folder").c_str()), SealState::Unreadable);
    std::string error;
    EXPECT_FALSE(platform::SealFile((directory.path() + "/missing").c_str(), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    const std::string text = directory.Write("text", "not a program");
    // This file can be read, so the refusal has to come from its content: 13 bytes, fewer than the
    // 64 of an ELF64 header.
    EXPECT_FALSE(platform::SealFile(text.c_str(), error));
    EXPECT_NE(error.find("not a 64-bit ELF program"), std::string::npos) << error;
}

}  // namespace
