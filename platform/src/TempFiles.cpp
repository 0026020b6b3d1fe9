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

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// An absolute path from the environment, else empty (relative ones are invalid by the XDG rules).
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? WithoutTrailingSlashes(value) : std::string();
}

// True when folder is (or now is) a real folder of this user that nobody else can reach.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return IsPrivateFolder(folder);
}

// The user's own folder under the runtime folder, when that folder is private.
std::string RuntimeFallback() {
    const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    return !runtime.empty() && IsPrivateFolder(runtime) ? runtime + "/varlo-tmp" : std::string();
}

// The user's own folder under the cache folder (created, private, on a first start).
std::string CacheFallback() {
    std::string cache = AbsoluteEnv("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = AbsoluteEnv("HOME");
        if (home.empty()) {
            return {};
        }
        cache = home + "/.cache";
    }
    mkdir(cache.c_str(), 0700);
    const std::string varlo = cache + "/varlo";
    return MakePrivateFolder(varlo) ? varlo + "/tmp" : std::string();
}

} // namespace

std::string PrivateTempFolder(const std::string& base) {
    std::string root = WithoutTrailingSlashes(base.empty() ? SystemTempFolder() : base);
    std::string folder = root + "/varlo-" + std::to_string(geteuid());
    if (MakePrivateFolder(folder)) {
        return folder + "/";
    }
    // The shared folder's name is taken (another user's folder, a link, open to others):
    // refusing it must not keep us from starting, so use a folder only we can reach.
    std::string tried = folder;
    for (std::string (*fallback)() : {RuntimeFallback, CacheFallback}) {
        const std::string candidate = fallback();
        if (candidate.empty()) {
            continue;
        }
        if (MakePrivateFolder(candidate)) {
            return candidate + "/";
        }
        tried += ", " + candidate;
    }
    throw TTempFileError("No private temporary folder of this user (tried " + tried + ")");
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
