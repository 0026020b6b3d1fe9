#include "platform/TempFiles.h"
#include "platform/ErrnoText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    const int error = errno;
    throw TTempFileError(what + ": " + ErrnoText(error));
}

std::string SystemTempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

} // namespace

std::string PrivateTempFolder(const std::string& base) {
    std::string root = base.empty() ? SystemTempFolder() : base;
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    std::string folder = root + "/varlo-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Fail("Cannot create " + folder);
    }
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) {
        Fail("Cannot inspect " + folder);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        throw TTempFileError(folder + " is not a private folder of this user");
    }
    return folder + "/";
}

std::string CreateTempFile(const std::string& prefix, const std::string& base) {
    std::string path = PrivateTempFolder(base) + prefix + "XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC); // O_EXCL, mode 0600
    if (fd < 0) {
        Fail("Cannot create a temporary file in " + PrivateTempFolder(base));
    }
    close(fd);
    return path;
}

std::string CreateTempFolder(const std::string& prefix, const std::string& base) {
    std::string path = PrivateTempFolder(base) + prefix + "XXXXXX";
    if (!mkdtemp(path.data())) { // mode 0700
        Fail("Cannot create a temporary folder in " + PrivateTempFolder(base));
    }
    return path + "/";
}

} // namespace platform
