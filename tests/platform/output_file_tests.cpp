// The files made for the user: whatever was planted at the name is never
// written through, a link stays as it was, and no half-made file is left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>

#include "platform/shared/output_file.h"
#include "test_files.h"
#include "test_machine.h"

namespace {

using movarix_test::Slurp;
using platform::CreateOutputStream;
using platform::WriteOutputFile;
namespace fs = std::filesystem;

// Takes the bare names in the folder itself, without descending. A set makes the later comparison
// independent of the order in which the directory is read.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// lstat looks at the name itself and does not follow it, so a link whose target is absent still
// counts as a link. A name that does not exist gives false.
bool IsLink(const std::string& path) {
    struct stat found {};
    return lstat(path.c_str(), &found) == 0 && S_ISLNK(found.st_mode);
}

// What the folder holds before the write, and what the write must leave.
struct Case {
    const char* what;
    // Runs on a fresh, empty folder. It must use the names "out" and "victim", since the test
    // looks for just those two. A failing ASSERT inside it ends only the lambda, not the test that
    // called it.
    std::function<void(const std::string& folder)> plant;
    bool written;
    const char* reason;  // part of the error when not written
};

// The first two rows expect the write to succeed, the other four expect a refusal whose error
// contains the given words.
const Case kCases[] = {
    {"nothing at the name", [](const std::string&) {}, true, ""},
    {"an older file, with a second name elsewhere",
     [](const std::string& folder) {
         std::FILE* old = std::fopen((folder + "/out").c_str(), "w");
         std::fputs("old", old);
         std::fclose(old);
         // After this, "out" and "victim" are two names of one file. Writing "new" into it in
         // place would change "victim" too, so the row passes only if "out" becomes a different
         // file.
         ASSERT_EQ(link((folder + "/out").c_str(), (folder + "/victim").c_str()), 0);
     },
     true, ""},
    {"a link to someone's file",
     [](const std::string& folder) {
         std::FILE* victim = std::fopen((folder + "/victim").c_str(), "w");
         std::fputs("old", victim);
         std::fclose(victim);
         // The target is relative, so it is resolved from the folder that holds the link and means
         // the "victim" made just above.
         ASSERT_EQ(symlink("victim", (folder + "/out").c_str()), 0);
     },
     false, "symbolic link"},
    {"a link to a file that is not there yet",
     [](const std::string& folder) { ASSERT_EQ(symlink("victim", (folder + "/out").c_str()), 0); }, false,
     "symbolic link"},
    {"a folder", [](const std::string& folder) { fs::create_directory(folder + "/out"); }, false, "not a plain file"},
    // Never opened, so no wait for a reader that never comes.
    {"a named pipe", [](const std::string& folder) { ASSERT_EQ(mkfifo((folder + "/out").c_str(), 0600), 0); }, false,
     "not a plain file"},
};

TEST(OutputFile, WhatIsPlantedAtTheNameIsNeverWrittenThrough) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        movarix_test::TempDir dir;
        c.plant(dir.path());
        // Read before the write, so that the same check serves every row, whether it planted a
        // victim or not.
        const std::string victim_before = Slurp(dir.path() + "/victim");
        const bool was_link = IsLink(dir.path() + "/out");
        const std::set<std::string> before = Names(dir.path());

        std::string error;
        // The length is passed apart from the text: 3 bytes, without the terminating zero.
        EXPECT_EQ(WriteOutputFile(dir.path() + "/out", "new", 3, error), c.written) << error;
        EXPECT_EQ(Slurp(dir.path() + "/victim"), victim_before) << "the other file is untouched";
        // A planted victim holds "old", so empty text here stands for no victim at all. In the row
        // with the dangling link this catches a write that went through the link and created its
        // target.
        EXPECT_EQ(fs::exists(dir.path() + "/victim"), !victim_before.empty());
        std::set<std::string> after_expected = before;
        // Changes the set only in the first row, from nothing to "out"; the others planted that
        // name already. A temporary file left behind would show up as an extra name.
        after_expected.insert("out");
        EXPECT_EQ(Names(dir.path()), after_expected) << "nothing else is left in the folder";
        if (c.written) {
            EXPECT_EQ(Slurp(dir.path() + "/out"), "new");
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            // Compares with the state before the write, since this branch also serves the folder
            // and the pipe, which were never links.
            EXPECT_EQ(IsLink(dir.path() + "/out"), was_link) << "the link is left as it was";
        }
    }
}

TEST(OutputFile, AMissingFolderIsSaidAndAFileNotCommittedLeavesNothing) {
    movarix_test::TempDir dir;
    std::string error;
    // The parent folder "absent" does not exist. The emptiness check at the end of the test also
    // shows that the failed write did not create it.
    EXPECT_FALSE(WriteOutputFile(dir.path() + "/absent/out", "x", 1, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    {
        // The block is what matters: the object is destroyed at its end without a commit, and the
        // folder is looked at only afterwards.
        platform::OutputFile file;
        ASSERT_TRUE(file.Create(dir.path() + "/out", error)) << error;
        ASSERT_TRUE(file.Write("half", 4, error)) << error;
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a file that was not finished does not stay";
}

TEST(OutputStream, TheTraceIsMadeAfreshOrWrittenToADeviceButNeverThroughALink) {
    movarix_test::TempDir dir;
    std::string error;
    std::FILE* victim = std::fopen((dir.path() + "/victim").c_str(), "w");
    std::fputs("old", victim);
    std::fclose(victim);
    ASSERT_EQ(symlink("victim", (dir.path() + "/linked").c_str()), 0);
    EXPECT_EQ(CreateOutputStream(dir.path() + "/linked", error), nullptr);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(Slurp(dir.path() + "/victim"), "old");

    // "trace" is now a second name of the victim's file. Opening it with plain truncation would
    // empty "victim" as well, so the stream has to belong to a new file.
    ASSERT_EQ(link((dir.path() + "/victim").c_str(), (dir.path() + "/trace").c_str()), 0);
    std::FILE* trace = CreateOutputStream(dir.path() + "/trace", error);
    ASSERT_NE(trace, nullptr) << error;
    std::fputs("line\n", trace);
    std::fclose(trace);
    EXPECT_EQ(Slurp(dir.path() + "/trace"), "line\n");
    EXPECT_EQ(Slurp(dir.path() + "/victim"), "old") << "a second name of the old file keeps it";

    std::FILE* null = CreateOutputStream("/dev/null", error);
    EXPECT_NE(null, nullptr) << error;
    // The check above is an EXPECT and lets the test go on after a failure, so a null stream can
    // get here and must not be closed.
    if (null) std::fclose(null);

    // A reader's pipe, named through a link as /dev/stderr names one.
    const std::string pipe = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reader has to come before the stream: a pipe without one is refused. O_NONBLOCK lets
    // this open return although nobody has the pipe open for writing yet.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(symlink("pipe", (dir.path() + "/to-pipe").c_str()), 0);
    std::FILE* piped = CreateOutputStream(dir.path() + "/to-pipe", error);
    ASSERT_NE(piped, nullptr) << error;
    std::fputs("through\n", piped);
    std::fclose(piped);
    char got[16] = {};
    // "through\n" is 8 bytes, and fclose has already flushed them into the pipe. The 16-byte
    // buffer starts zeroed, so the text is terminated for the comparison below.
    EXPECT_EQ(read(reader, got, sizeof got), 8);
    EXPECT_STREQ(got, "through\n");
    close(reader);
}

// A pipe is opened without waiting: one nobody reads is refused at once, in
// a sentence; one with its reader is written as a pipe is, each write
// waiting for the reader, so that no line is lost to a busy one.
TEST(OutputStream, APipeNobodyReadsIsRefusedAtOnce) {
    movarix_test::TempDir dir;
    const std::string pipe = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened on another thread, so that an open that blocks becomes a failure after ten seconds
    // and does not hang the whole run.
    auto opening = std::async(std::launch::async, [&pipe] {
        std::string error;
        std::FILE* stream = CreateOutputStream(pipe, error);
        return std::make_pair(stream, error);
    });
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // lets the open go on
        // The thread has to be finished before FAIL returns, because the destructor of a future
        // from std::async waits for its task.
        if (std::FILE* stream = opening.get().first) std::fclose(stream);
        close(reader);
        FAIL() << "the open waited for a reader";
    }
    const auto [stream, error] = opening.get();
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(error, "it is a named pipe that nobody is reading");

    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string reason;
    std::FILE* piped = CreateOutputStream(pipe, reason);
    ASSERT_NE(piped, nullptr) << reason;
    // The open must not wait but the writes must, so the flag has to be clear on the stream that
    // is handed back.
    EXPECT_EQ(fcntl(fileno(piped), F_GETFL) & O_NONBLOCK, 0) << "a write waits for the reader";
    std::fclose(piped);
    close(reader);
}

}  // namespace
