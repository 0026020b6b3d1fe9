#include "inhouse/OstrelSaveFileUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>

#include "platform/ErrnoText.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SaveFile");

namespace inhouse {

namespace {

QString ErrnoReason(int error) {
    VL_METHOD();
    return QString::fromLocal8Bit(platform::ErrnoText(error).c_str());
}

// The new file: buffers small writes and writes on until every byte is out, so a write that
// stops part-way (a full disk) goes on and gets the system's reason instead of a short count.
class TNewFile final : public QIODevice {
public:
    static constexpr qsizetype kBufferSize = 64 * 1024;

    explicit TNewFile(int handle) : FHandle(handle) {
        VL_METHOD();
        FBuffer.reserve(kBufferSize);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool Failed() const {
        VL_METHOD();
        return !FReason.isEmpty();
    }
    const QString& Reason() const {
        VL_METHOD();
        return FReason;
    }
    void Fail(const QString& reason) {
        VL_METHOD();
        if (FReason.isEmpty()) {
            FReason = reason;
            setErrorString(reason);
        }
    }
    bool Flush() {
        VL_METHOD();
        if (Failed())
            return false;
        const bool written = WriteOut(FBuffer.constData(), FBuffer.size());
        FBuffer.resize(0);
        return written;
    }

protected:
    qint64 readData(char*, qint64) override {
        VL_METHOD();
        return -1;
    }
    qint64 writeData(const char* data, qint64 size) override {
        VL_METHOD();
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
        VL_METHOD();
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

    QByteArray temporary;
    int handle = -1;
    for (int attempt = 0; handle < 0 && attempt < 100; ++attempt) {
        temporary = folder + "/." + name + "." +
                    QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        handle = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        ownerOnly || exists ? 0600 : 0666);
        if (handle < 0 && errno != EEXIST)
            break;
    }
    if (handle < 0)
        throw EOstrelSaveFileError(fileName, ErrnoReason(errno));

    const auto discard = [&] {
        if (handle >= 0)
            ::close(handle);
        handle = -1;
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
    const int closed = ::close(handle);
    handle = -1;
    if (closed != 0)
        fail(ErrnoReason(errno));
    if (::rename(temporary.constData(), path.constData()) != 0)
        fail(ErrnoReason(errno));
    const int folderHandle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle >= 0) {
        ::fsync(folderHandle);
        ::close(folderHandle);
    }
    return true;
}

void IgnoreFileSizeSignal() {
    VL_METHOD();
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace inhouse
