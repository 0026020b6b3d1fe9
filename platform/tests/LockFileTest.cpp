#include "platform/LockFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}
} // namespace

TEST_F(PrivateFolderTest, SecondLockerIsRefusedUntilTheFirstUnlocks) {
    std::string path = platform::PrivateTempFolder(FBase) + "Setup.lock";
    platform::TLockFile first;
    platform::TLockFile second;
    ASSERT_TRUE(first.TryLock(path)) << first.Error();
    EXPECT_FALSE(second.TryLock(path));
    EXPECT_NE(second.Error().find("locked"), std::string::npos);
    EXPECT_EQ(ModeOf(path), 0600u);
    first.Unlock();
    EXPECT_TRUE(second.TryLock(path));
    platform::TLockFile moved = std::move(second);
    EXPECT_TRUE(moved.Locked());
    EXPECT_FALSE(first.TryLock(path));
}

TEST_F(PrivateFolderTest, TempFilesAndFoldersArePrivateAndUnique) {
    std::string folder = platform::PrivateTempFolder(FBase);
    EXPECT_EQ(ModeOf(folder), 0700u);
    std::string a = platform::CreateTempFile("vl", FBase);
    std::string b = platform::CreateTempFile("vl", FBase);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(folder + "vl", 0), 0u);
    EXPECT_EQ(ModeOf(a), 0600u);
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    std::string dir = platform::CreateTempFolder("x", FBase);
    EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST_F(PrivateFolderTest, RefusesAFolderOthersCanReach) {
    std::string folder = FBase + "/varlo-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    chmod(folder.c_str(), 0777);
    EXPECT_THROW(platform::PrivateTempFolder(FBase), platform::TTempFileError);
    std::filesystem::remove(folder);
    // A planted symbolic link is refused as well.
    std::filesystem::create_directory_symlink("/tmp", folder);
    EXPECT_THROW(platform::PrivateTempFolder(FBase), platform::TTempFileError);
}
