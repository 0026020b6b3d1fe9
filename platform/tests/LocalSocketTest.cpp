/*
 * Tests the local socket helpers: which pipe names are valid, how the socket directory is chosen,
 * how the private directory is created and checked, how socket paths are built, and how a
 * connected peer's uid is checked. The LocalSocketDir fixture points these functions at a fresh
 * mkdtemp folder through SetLocalSocketRuntimeDirectory and resets it afterwards. Tests that need
 * another user skip unless run as root.
 */
#include "platform/LocalSocket.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::LocalSocketError;

// A temporary runtime directory that the socket functions use as $XDG_RUNTIME_DIR.
class LocalSocketDir : public ::testing::Test {
protected:
    void SetUp() override {
        // std::string data is writable, so mkdtemp can fill in the X's in place.
        std::string pattern = (fs::temp_directory_path() / "h7a-lsock-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FBase = pattern;
        // Tests then never touch the real runtime directory.
        platform::SetLocalSocketRuntimeDirectory(FBase);
    }
    void TearDown() override {
        // nullopt returns the functions to their default runtime directory.
        platform::SetLocalSocketRuntimeDirectory(std::nullopt);
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing in TearDown.
        fs::remove_all(FBase, ec);
    }
    // The socket directory expected under the overridden runtime directory.
    std::string SocketDir() const { return FBase + "/varlo"; }
    std::string FBase;
};

TEST(PipeName, OnlyPlainFileNamesAreValid) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"varlo", true}, {"My.App_2-x", true}, {"..a", true},     {"", false},    {".", false},
        {"..", false},   {"a/b", false},       {"../etc", false}, {"a b", false}, {"a\\b", false},
        {"ä", false},    {"a\nb", false},      {"a:b", false},    {"~", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsValidPipeName(c.name), c.valid) << '"' << c.name << '"';
}

TEST(PipeName, DirectoryFollowsTheRuntimeDirectoryOrTheUid) {
    EXPECT_EQ(platform::LocalSocketDirectoryFor("/run/user/1000", 1000), "/run/user/1000/varlo");
    // Trailing slashes are dropped before "/varlo" is appended.
    EXPECT_EQ(platform::LocalSocketDirectoryFor("/run/user/1000//", 1000), "/run/user/1000/varlo");
    // With no runtime directory, the name carries the uid: "/tmp/varlo-1000".
    EXPECT_EQ(platform::LocalSocketDirectoryFor(nullptr, 1000), "/tmp/varlo-1000");
    EXPECT_EQ(platform::LocalSocketDirectoryFor("", 42), "/tmp/varlo-42");
    // A relative runtime directory is not valid; it would depend on the working directory.
    EXPECT_EQ(platform::LocalSocketDirectoryFor("run/user", 7), "/tmp/varlo-7");
}

TEST_F(LocalSocketDir, CreatesThePrivateDirectoryOnce) {
    // The second call below must accept the directory the first call made.
    EXPECT_EQ(platform::EnsureLocalSocketDirectory(), SocketDir());
    struct stat st {};
    ASSERT_EQ(lstat(SocketDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The directory must be a real directory with mode exactly 0700, owned by the effective user.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(platform::EnsureLocalSocketDirectory(), SocketDir());
}

TEST_F(LocalSocketDir, RefusesASymlinkInPlaceOfTheDirectory) {
    std::string elsewhere = FBase + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // Refused even though the link points to a private directory of this same user.
    ASSERT_EQ(symlink(elsewhere.c_str(), SocketDir().c_str()), 0);
    EXPECT_THROW(platform::EnsureLocalSocketDirectory(), LocalSocketError);
    EXPECT_THROW(platform::CheckLocalSocketDirectory(SocketDir()), LocalSocketError);
}

TEST_F(LocalSocketDir, RefusesADirectoryOpenToOthersOrAFile) {
    ASSERT_EQ(mkdir(SocketDir().c_str(), 0700), 0);
    // A directory we own is still refused once group and others can read and enter it.
    ASSERT_EQ(chmod(SocketDir().c_str(), 0755), 0);
    EXPECT_THROW(platform::EnsureLocalSocketDirectory(), LocalSocketError);
    ASSERT_EQ(rmdir(SocketDir().c_str()), 0);
    // A regular file in the directory's place is refused as well.
    FILE* f = fopen(SocketDir().c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_THROW(platform::EnsureLocalSocketDirectory(), LocalSocketError);
}

TEST_F(LocalSocketDir, RefusesAnotherUsersDirectory) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory away";
    ASSERT_EQ(mkdir(SocketDir().c_str(), 0700), 0);
    // Hands the directory to uid and gid 65534, so its owner is not the running user.
    ASSERT_EQ(chown(SocketDir().c_str(), 65534, 65534), 0);
    EXPECT_THROW(platform::EnsureLocalSocketDirectory(), LocalSocketError);
}

TEST_F(LocalSocketDir, MissingDirectoryFailsTheCheck) {
    EXPECT_THROW(platform::CheckLocalSocketDirectory(SocketDir()), LocalSocketError);
}

TEST_F(LocalSocketDir, PathIsTheNameInsideTheDirectory) {
    EXPECT_EQ(platform::LocalSocketPath("console-1"), SocketDir() + "/console-1");
    EXPECT_THROW(platform::LocalSocketPath("../../etc/passwd"), LocalSocketError);
    EXPECT_THROW(platform::LocalSocketPath(""), LocalSocketError);
    // Too long for a Unix socket address, whose path field holds 108 bytes on Linux.
    EXPECT_THROW(platform::LocalSocketPath(std::string(200, 'a')), LocalSocketError);
}

TEST(PeerCheck, SameUserIsTrusted) {
    int fds[2];
    // Both ends belong to this process, so the peer's uid is the effective uid.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    EXPECT_EQ(platform::PeerUid(fds[0]), geteuid());
    EXPECT_TRUE(platform::IsTrustedPeer(fds[0]));
    close(fds[0]);
    close(fds[1]);
}

TEST(PeerCheck, UnconnectedSocketIsNotTrusted) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // A socket with no peer has no credentials and is not trusted.
    EXPECT_FALSE(platform::IsTrustedPeer(fd));
    close(fd);
}

TEST_F(LocalSocketDir, PeerOfAnotherUserIsNotTrusted) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // The other user must reach the socket: open this test's own directory to it.
    ASSERT_EQ(chmod(FBase.c_str(), 0711), 0);
    std::string path = FBase + "/s";
    platform::ListeningSocket listener;
    listener.ListenUnix(path);
    // Connecting to a Unix socket needs write permission on its file, which the other user would
    // otherwise lack.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, since after setuid the process could no longer change it;
        // exit code 2 reports this step failing.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        try {
            platform::Socket s = platform::Socket::ConnectUnix(path, 5000);
            char c;
            // Blocks until the parent sends "x", keeping the connection open while the parent
            // checks the peer.
            s.ReceiveSome(&c, 1); // hold the connection until the parent has looked
        } catch (...) {
            // Exit code 3 marks a failed connect or receive, as seen in the status checked below.
            _exit(3);
        }
        _exit(0);
    }
    platform::Socket peer = listener.Accept(5000);
    ASSERT_TRUE(peer.IsOpen());
    // The accepted end must report the child's uid, not root's.
    EXPECT_EQ(platform::PeerUid(peer.Handle()), 65534u);
    EXPECT_FALSE(platform::IsTrustedPeer(peer.Handle()));
    peer.SendAll("x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
