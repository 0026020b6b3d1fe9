// Children get SIGPIPE and SIGXFSZ back at their defaults though we ignore both.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// Handed to posix_spawn, so the spawned shell inherits the test's environment.
extern char** environ;

namespace {

// The parent's side: both signals ignored for the test's duration, as the programs have them.
class ChildProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous handlers are saved so TearDown can restore them for later tests.
        FOldPipe = std::signal(SIGPIPE, SIG_IGN);
        FOldFileSize = std::signal(SIGXFSZ, SIG_IGN);
        // mkdtemp replaces the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/child-process-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FFolder = pattern;
    }
    void TearDown() override {
        std::signal(SIGPIPE, FOldPipe);
        std::signal(SIGXFSZ, FOldFileSize);
        std::filesystem::remove_all(FFolder);
    }
    // The child's report, once it has written it whole (a detached child is nobody's to wait for).
    std::string Report(const std::string& name) const {
        const std::string path = FFolder + "/" + name;
        // Polls up to 2000 times at 10 ms, about 20 seconds. If the file never appears, the report
        // is empty and the expectations fail.
        for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A shell line that writes its signal masks, its folder and its pid to the named report.
    std::string ReportLine(const std::string& name) const {
        // The shell writes to a ".part" name and then renames it, so Report's existence check
        // never sees a half-written file. The SigIgn and SigCgt lines of /proc/self/status hold
        // hexadecimal signal masks.
        return "{ grep -E '^Sig(Ign|Cgt)' /proc/self/status; echo \"Folder: $(pwd)\"; echo \"Pid: $$\"; } > "
               "'" +
               FFolder + "/" + name + ".part' && mv '" + FFolder + "/" + name + ".part' '" + FFolder + "/" +
               name + "'";
    }
    static unsigned long long Mask(const std::string& report, const std::string& line) {
        // Parses the hex mask after "SigIgn:"; strtoull skips the tab that follows the colon. A
        // missing line fails the test and yields 0.
        const size_t at = report.find(line + ":");
        EXPECT_NE(at, std::string::npos) << report;
        return at == std::string::npos ? 0
                                       : std::strtoull(report.c_str() + at + line.size() + 1, nullptr, 16);
    }
    static void ExpectDefaults(const std::string& report) {
        const unsigned long long ignored = Mask(report, "SigIgn");
        // Bit n-1 of the mask stands for signal n; for SIGPIPE, which is 13 on Linux, that is bit
        // 12 (0x1000).
        EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << report;
        EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << report;
    }

    std::string FFolder;
    // Dispositions replaced by SetUp, restored in TearDown.
    void (*FOldPipe)(int) = nullptr;
    void (*FOldFileSize)(int) = nullptr;
};

TEST_F(ChildProcess, ADetachedChildHasTheDefaultsItsFolderAndThePidReported) {
    int64_t pid = 0;
    std::string error;
    // On success pid is filled in and checked against the child's own "Pid:" line; on failure
    // error says why.
    ASSERT_TRUE(platform::StartDetached("sh", {"-c", ReportLine("detached")}, FFolder, &pid, error)) << error;
    const std::string report = Report("detached");
    ExpectDefaults(report);
    EXPECT_NE(report.find("Folder: " + FFolder + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Pid: " + std::to_string(pid) + "\n"), std::string::npos) << report;
    // The parent itself still ignores both.
    EXPECT_EQ(std::signal(SIGPIPE, SIG_IGN), SIG_IGN);
    EXPECT_EQ(std::signal(SIGXFSZ, SIG_IGN), SIG_IGN);
}

TEST_F(ChildProcess, ASpawnedChildHasTheDefaults) {
    posix_spawnattr_t attributes;
    ASSERT_EQ(::posix_spawnattr_init(&attributes), 0);
    // Must return 0 and prepare the attributes so that the spawned shell's report shows neither
    // signal ignored.
    ASSERT_EQ(platform::RestoreChildSignals(attributes), 0);
    const std::string line = ReportLine("spawned");
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ), 0);
    ::posix_spawnattr_destroy(&attributes);
    int status = 0;
    // This child is waited for; Report still polls in case the rename is not yet visible.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ExpectDefaults(Report("spawned"));
}

TEST_F(ChildProcess, ADetachedStartThatCannotRunSaysWhy) {
    const std::string plain = FFolder + "/plain";
    // A readable, writable file without execute permission, so running it fails with Permission
    // denied.
    std::ofstream(plain) << "not a program";
    std::filesystem::permissions(plain,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Each case pairs a program and a folder with the exact error text expected. A directory given
    // as the program is refused with Permission denied.
    const struct {
        std::string Program;
        std::string Folder;
        std::string Error;
    } cases[] = {
        {"no-such-program-anywhere", "", "Cannot run no-such-program-anywhere: No such file or directory"},
        {"sh", FFolder + "/missing",
         "Cannot change to the folder " + FFolder + "/missing: No such file or directory"},
        {FFolder, "", "Cannot run " + FFolder + ": Permission denied"},
        {plain, "", "Cannot run " + plain + ": Permission denied"},
    };
    for (const auto& c : cases) {
        std::string error;
        int64_t pid = 0;
        // Each start must fail, and the error must match the case's text word for word.
        EXPECT_FALSE(platform::StartDetached(c.Program, {"-c", "true"}, c.Folder, &pid, error)) << c.Program;
        EXPECT_EQ(error, c.Error);
    }
}

} // namespace
