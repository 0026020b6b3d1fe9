/*
 * Tests TLockFile and the private temporary folders of TempFiles in a mkdtemp folder under /tmp
 * that serves as the base. PrivateTempFolder first tries "<base>/varlo-<euid>"; if that name is
 * taken by anything unsafe, it falls back to "<XDG_RUNTIME_DIR>/varlo-tmp" and then to
 * "<cache>/varlo/tmp", where cache is XDG_CACHE_HOME or "$HOME/.cache". ScopedEnv changes those
 * variables for one block at a time, so each branch can be tested. The tests check lock exclusion
 * and moves, file and folder modes, and that every fallback is held to the same privacy rule.
 */
#include "platform/LockFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/TempFiles.h"

namespace {
class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/h6-private-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FBase = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(FBase); }
    std::string FBase;
};

// lstat, so a link reports its own mode; only the permission bits are returned.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}
} // namespace

TEST_F(PrivateFolderTest, SecondLockerIsRefusedUntilTheFirstUnlocks) {
    // The lock file sits inside the base's private folder.
    std::string path = platform::PrivateTempFolder(FBase) + "Setup.lock";
    platform::TLockFile first;
    platform::TLockFile second;
    ASSERT_TRUE(first.TryLock(path)) << first.Error();
    EXPECT_FALSE(second.TryLock(path));
    // The refused locker's error text must mention that the file is locked.
    EXPECT_NE(second.Error().find("locked"), std::string::npos);
    EXPECT_EQ(ModeOf(path), 0600u);
    first.Unlock();
    EXPECT_TRUE(second.TryLock(path));
    // The lock moves with the object, so first cannot take it back below.
    platform::TLockFile moved = std::move(second);
    EXPECT_TRUE(moved.Locked());
    EXPECT_FALSE(first.TryLock(path));
}

TEST_F(PrivateFolderTest, TempFilesAndFoldersArePrivateAndUnique) {
    std::string folder = platform::PrivateTempFolder(FBase);
    EXPECT_EQ(ModeOf(folder), 0700u);
    // Each call gets its own random suffix, so the two names differ; both must start with folder +
    // "vl", be empty and have mode 0600.
    std::string a = platform::CreateTempFile("vl", FBase);
    std::string b = platform::CreateTempFile("vl", FBase);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(folder + "vl", 0), 0u);
    EXPECT_EQ(ModeOf(a), 0600u);
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    std::string dir = platform::CreateTempFolder("x", FBase);
    EXPECT_EQ(ModeOf(dir), 0700u);
}

// Sets (or with nullptr unsets) an environment variable for one scope.
class ScopedEnv {
public:
    // Only the pointer to name is kept, so it must outlive the object; string literals are used
    // here.
    ScopedEnv(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) {
            FOld = old;
        }
        // A null value unsets the variable for the scope.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Restores the earlier value, or unsets the variable if it had none.
    ~ScopedEnv() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// Another local user takes the shared name first: the folder is refused, and a private
// one of our own is used in its place, so the console still starts.
TEST_F(PrivateFolderTest, ATakenSharedFolderIsPassedOverForAPrivateOne) {
    // The shared name PrivateTempFolder tries first for this base.
    const std::string shared = FBase + "/varlo-" + std::to_string(geteuid());
    const std::string runtime = FBase + "/run";
    const std::string cache = FBase + "/cache";
    // Mode 0700, so the runtime fallback accepts this folder.
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // Each entry plants something at the shared name that MakePrivateFolder refuses: mode 0777
    // fails the 077 check, and a link or a file fails the lstat directory check after mkdir
    // reports EEXIST.
    const std::vector<std::pair<const char*, std::function<void()>>> plants = {
        {"open to others",
         [&] {
             ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
             // chmod after mkdir because the umask may have cleared bits of the mode passed to
             // mkdir.
             chmod(shared.c_str(), 0777);
         }},
        {"a link to /tmp", [&] { std::filesystem::create_directory_symlink("/tmp", shared); }},
        {"a link to a private folder", [&] { std::filesystem::create_directory_symlink(runtime, shared); }},
        {"a file",
         [&] {
             std::FILE* f = std::fopen(shared.c_str(), "w");
             ASSERT_NE(f, nullptr);
             std::fclose(f);
         }},
    };
    for (const auto& [what, plant] : plants) {
        SCOPED_TRACE(what);
        // Clears the previous entry's plant before the next one is made.
        std::filesystem::remove_all(shared);
        plant();
        {
            ScopedEnv run("XDG_RUNTIME_DIR", runtime.c_str());
            // The runtime folder is private, so "<runtime>/varlo-tmp" is created with mode 0700
            // and used.
            EXPECT_EQ(platform::PrivateTempFolder(FBase), runtime + "/varlo-tmp/");
            EXPECT_EQ(ModeOf(runtime + "/varlo-tmp"), 0700u);
            const std::string file = platform::CreateTempFile("vl", FBase);
            EXPECT_EQ(file.rfind(runtime + "/varlo-tmp/vl", 0), 0u);
        }
        {
            // No runtime folder: one under the cache folder, created on a first start.
            ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
            ScopedEnv cacheHome("XDG_CACHE_HOME", cache.c_str());
            // RuntimeFallback finds no variable, so CacheFallback makes "<cache>/varlo" and then
            // its "tmp" folder.
            EXPECT_EQ(platform::PrivateTempFolder(FBase), cache + "/varlo/tmp/");
            EXPECT_EQ(ModeOf(cache + "/varlo/tmp"), 0700u);
        }
        {
            ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
            ScopedEnv cacheHome("XDG_CACHE_HOME", nullptr);
            ScopedEnv home("HOME", FBase.c_str());
            // Neither variable is set, so the cache folder becomes "$HOME/.cache", which
            // CacheFallback creates.
            EXPECT_EQ(platform::PrivateTempFolder(FBase), FBase + "/.cache/varlo/tmp/");
        }
    }
    std::filesystem::remove_all(shared);
    // With the shared folder sound, it is the one used.
    ScopedEnv run("XDG_RUNTIME_DIR", runtime.c_str());
    // The shared folder is now created fresh with mode 0700, so it is chosen ahead of the runtime
    // fallback.
    EXPECT_EQ(platform::PrivateTempFolder(FBase), shared + "/");
}

TEST_F(PrivateFolderTest, FallbackFoldersAreHeldToTheSameRule) {
    const std::string shared = FBase + "/varlo-" + std::to_string(geteuid());
    std::filesystem::create_directory_symlink("/tmp", shared);
    const std::string runtime = FBase + "/run";
    const std::string cache = FBase + "/cache";
    // Mode 0755 fails IsPrivateFolder, so RuntimeFallback returns nothing; the chmod sets 0755
    // whatever the umask did.
    ASSERT_EQ(mkdir(runtime.c_str(), 0755), 0);
    chmod(runtime.c_str(), 0755);
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    // "<cache>/varlo" is a link, so MakePrivateFolder rejects it and CacheFallback returns
    // nothing.
    std::filesystem::create_directory_symlink("/tmp", cache + "/varlo");
    ScopedEnv run("XDG_RUNTIME_DIR", runtime.c_str());
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.c_str());
    // A runtime folder open to others and a planted link in the cache folder: nothing is private.
    EXPECT_THROW(platform::PrivateTempFolder(FBase), platform::TTempFileError);
    // CreateTempFile calls PrivateTempFolder first, so it throws the same error.
    EXPECT_THROW(platform::CreateTempFile("vl", FBase), platform::TTempFileError);
    std::filesystem::remove(cache + "/varlo");
    // Once the link is gone, "<cache>/varlo" is created as a real private folder and the cache
    // fallback succeeds.
    EXPECT_EQ(platform::PrivateTempFolder(FBase), cache + "/varlo/tmp/");
}
