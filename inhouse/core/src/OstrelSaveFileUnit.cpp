#include "inhouse/OstrelSaveFileUnit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/ErrnoText.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SaveFile");

namespace inhouse {

namespace {

QString ErrnoReason(int error) {
    return QString::fromLocal8Bit(platform::ErrnoText(error).c_str());
}

std::atomic<bool> gUnnamedFilesAllowed{true};

// The new file's name while it is being put in place, or all along where the file system has
// no unnamed files: short and of its own pattern, so that any legal target name can be saved.
constexpr char kTemporaryPrefix[] = ".vl-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr int kTemporaryRandom = 6;
constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// What the writer named its new files before; one left is taken for stale after this long.
constexpr time_t kOldFormStaleSeconds = 10 * 60;

QByteArray TemporaryPath(const QByteArray& folder) {
    QByteArray path = folder + '/' + kTemporaryPrefix;
    for (int i = 0; i < kTemporaryRandom; ++i)
        path += kNameChars[QRandomGenerator::global()->bounded(int(sizeof(kNameChars) - 1))];
    return path + kTemporarySuffix;
}

bool IsTemporaryName(const char* name) {
    const size_t prefix = sizeof(kTemporaryPrefix) - 1;
    const size_t suffix = sizeof(kTemporarySuffix) - 1;
    if (std::strlen(name) != prefix + kTemporaryRandom + suffix ||
        std::strncmp(name, kTemporaryPrefix, prefix) != 0 ||
        std::strcmp(name + prefix + kTemporaryRandom, kTemporarySuffix) != 0)
        return false;
    for (int i = 0; i < kTemporaryRandom; ++i)
        if (!std::strchr(kNameChars, name[prefix + size_t(i)]) || name[prefix + size_t(i)] == 0)
            return false;
    return true;
}

// ".<target>.<hex>.tmp"
bool IsOldFormTemporaryName(const char* name, const QByteArray& target) {
    const QByteArray entry(name);
    const QByteArray head = '.' + target + '.';
    if (!entry.startsWith(head) || !entry.endsWith(kTemporarySuffix))
        return false;
    const QByteArray hex =
        entry.mid(head.size(), entry.size() - head.size() - qsizetype(sizeof(kTemporarySuffix) - 1));
    if (hex.isEmpty() || hex.size() > 8)
        return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NamesFile(int folder, const char* name, int handle) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(handle, &open) == 0 &&
           SameFile(named, open);
}

// A writer holds a lock on its new file from before the file has a name until it has
// replaced the target, so a file of the writer's pattern whose lock can be had was left by
// a writer that died (killed, or the machine went down). Files named as the writer named
// them before carry no lock: they are only taken for this target and when long untouched.
void RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& target) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int folderHandle = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const bool own = IsTemporaryName(entry->d_name);
        if (!own && !IsOldFormTemporaryName(entry->d_name, target))
            continue;
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int handle = ::openat(folderHandle, entry->d_name, O_RDONLY | kFlags);
        if (handle < 0)
            handle = ::openat(folderHandle, entry->d_name, O_WRONLY | kFlags);
        if (handle < 0)
            continue;
        struct stat st {};
        const bool stale = ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode) &&
                           (own || ::time(nullptr) - st.st_mtime > kOldFormStaleSeconds) &&
                           ::flock(handle, LOCK_EX | LOCK_NB) == 0;
        // The name may have gone to the target or to a new file since it was opened.
        if (stale && NamesFile(folderHandle, entry->d_name, handle))
            ::unlinkat(folderHandle, entry->d_name, 0);
        ::close(handle);
    }
    ::closedir(dir);
}

// A new named file of the writer's pattern, locked; -1 with errno set when none can be made.
int CreateNamedTemporary(const QByteArray& folder, mode_t mode, QByteArray& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = TemporaryPath(folder);
        const int handle = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (handle < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Another writer clearing stale files may have taken it before our lock: it removes it.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && NamesFile(AT_FDCWD, path.constData(), handle))
            return handle;
        ::close(handle);
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file a name of the writer's pattern, so that it can replace the target.
bool LinkUnnamed(int handle, const QByteArray& folder, QByteArray& path) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle);
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = TemporaryPath(folder);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc the handle itself is linked (which needs more rights).
        if (errno == ENOENT && ::linkat(handle, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    path.clear();
    return false;
}

// The new file: buffers small writes and writes on until every byte is out, so a write that
// stops part-way (a full disk) goes on and gets the system's reason instead of a short count.
class TNewFile final : public QIODevice {
public:
    static constexpr qsizetype kBufferSize = 64 * 1024;

    explicit TNewFile(int handle) : FHandle(handle) {
        FBuffer.reserve(kBufferSize);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool Failed() const {
        return !FReason.isEmpty();
    }
    const QString& Reason() const {
        return FReason;
    }
    void Fail(const QString& reason) {
        if (FReason.isEmpty()) {
            FReason = reason;
            setErrorString(reason);
        }
    }
    bool Flush() {
        if (Failed())
            return false;
        const bool written = WriteOut(FBuffer.constData(), FBuffer.size());
        FBuffer.resize(0);
        return written;
    }

protected:
    qint64 readData(char*, qint64) override {
        return -1;
    }
    qint64 writeData(const char* data, qint64 size) override {
        if (Failed())
            return -1;
        if (FBuffer.size() + size > kBufferSize && !Flush())
            return -1;
        if (size >= kBufferSize) {
            if (!WriteOut(data, size))
                return -1;
        } else {
            FBuffer.append(data, qsizetype(size));
        }
        return size;
    }

private:
    bool WriteOut(const char* data, qint64 size) {
        for (qint64 at = 0; at < size;) {
            const ssize_t n = ::write(FHandle, data + at, static_cast<size_t>(size - at));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                Fail(ErrnoReason(errno));
                return false;
            }
            at += n;
        }
        return true;
    }

    int FHandle;
    QByteArray FBuffer;
    QString FReason;
};

} // namespace

EOstrelSaveFileError::EOstrelSaveFileError(const QString& fileName, const QString& reason)
    : std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(fileName, reason).toStdString()),
      FFileName(fileName), FReason(reason) {
    VL_METHOD();
}

bool SaveFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& write,
                        bool ownerOnly) {
    VL_METHOD();
    const QFileInfo info(fileName);
    const QString target = info.isSymLink() ? info.symLinkTarget() : fileName;
    const QByteArray path = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());

    struct stat existing {};
    const bool exists = ::stat(path.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        throw EOstrelSaveFileError(fileName, QStringLiteral("not a regular file"));
    // A file we may not write stays as it is, though the folder would let us replace it.
    if (exists && ::access(path.constData(), W_OK) != 0)
        throw EOstrelSaveFileError(fileName, ErrnoReason(errno));

    RemoveStaleTemporaries(folder, name);

    // An unnamed file leaves nothing behind when the writer is killed; where the file system
    // has none, a named one of the writer's pattern, which the next writer here clears.
    const mode_t mode = ownerOnly || exists ? 0600 : 0666;
    QByteArray temporary;
    int handle = -1;
    if (gUnnamedFilesAllowed.load(std::memory_order_relaxed)) {
        handle = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (handle >= 0)
            ::flock(handle, LOCK_EX); // nobody else can reach it yet
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw EOstrelSaveFileError(fileName, ErrnoReason(errno));
    }
    if (handle < 0) {
        handle = CreateNamedTemporary(folder, mode, temporary);
        if (handle < 0)
            throw EOstrelSaveFileError(fileName, ErrnoReason(errno));
    }

    const auto discard = [&] {
        if (handle >= 0)
            ::close(handle);
        handle = -1;
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
    };
    const auto fail = [&](const QString& reason) {
        discard();
        throw EOstrelSaveFileError(fileName, reason);
    };
    if (exists && !ownerOnly) {
        if (::fchmod(handle, existing.st_mode & 07777) != 0)
            fail(ErrnoReason(errno));
        // Root saving a user's file leaves it the user's.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            [[maybe_unused]] const int kept = ::fchown(handle, existing.st_uid, existing.st_gid);
        }
    }

    TNewFile file(handle);
    bool complete = false;
    try {
        complete = write(file);
    } catch (...) {
        // The device's reason and the file name say more than the writer's own complaint.
        if (file.Failed())
            fail(file.Reason());
        discard();
        throw;
    }
    if (file.Failed())
        fail(file.Reason());
    if (!complete) {
        discard();
        return false;
    }
    if (!file.Flush())
        fail(file.Reason());
    if (::fsync(handle) != 0)
        fail(ErrnoReason(errno));
    if (temporary.isEmpty() && !LinkUnnamed(handle, folder, temporary))
        fail(ErrnoReason(errno));
    // Renamed while still locked, so that no writer clearing stale files takes it meanwhile.
    if (::rename(temporary.constData(), path.constData()) != 0)
        fail(ErrnoReason(errno));
    // Every byte is on the disk and in place: closing can't lose any more.
    ::close(handle);
    const int folderHandle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle >= 0) {
        ::fsync(folderHandle);
        ::close(folderHandle);
    }
    return true;
}

void AllowUnnamedTemporaryFiles(bool allowed) {
    VL_METHOD();
    gUnnamedFilesAllowed.store(allowed, std::memory_order_relaxed);
}

void IgnoreFileSizeSignal() {
    VL_METHOD();
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace inhouse
