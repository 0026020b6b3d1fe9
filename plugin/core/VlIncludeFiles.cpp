/*
 * Finds and reads the files that Pascal include directives name. VlIncludedName extracts the file
 * name from a directive comment, or returns empty when the comment is no file include.
 * VlReadIncludedFile builds candidate paths over folders, extensions and letter cases, and returns
 * the first one that VlReadRegularFile can read, decoded by DecodeInclude. VlReadRegularFile reads
 * only regular files and refuses ones larger than the given limit.
 */
#include "VlIncludeFiles.h"

#include <varlo/VlUnicode.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varlo::plugin {

namespace {

// Every included file is capped at 16 MiB.
constexpr qint64 kMaxIncludeSize = 16 * 1024 * 1024;

QString DecodeInclude(QByteArray bytes) {
    // The UTF-8 byte order mark is removed before the validity check, so it never reaches the
    // decoded text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    return varlo::IsValidUtf8(view) ? QString::fromUtf8(bytes)
                                    : QString::fromStdString(varlo::Cp1252ToUtf8(view));
}

} // namespace

// Asked before opening, since opening a device can already act on it; checked again on the open
// handle, opened without blocking, in case a pipe took the file's place in between.
std::optional<QByteArray> VlReadRegularFile(const QString& path, qint64 maxSize, QString* error) {
    // fail stores the reason only when a buffer for it was given. Inside the checks below its
    // return value is ignored, so control still reaches the close of the handle.
    const auto fail = [error](const QString& why) {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // stat follows links, so a link to a regular file passes this first check.
    if (::stat(name.constData(), &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return fail(QStringLiteral("not a regular file"));
    const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    std::optional<QByteArray> bytes;
    if (::fstat(handle, &info) != 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!S_ISREG(info.st_mode)) {
        fail(QStringLiteral("not a regular file"));
    } else if (maxSize >= 0 && info.st_size > maxSize) {
        fail(QStringLiteral("larger than %1 bytes").arg(maxSize));
    } else {
        // The buffer is sized from fstat. End of file or a failing read ends the loop, and
        // truncate keeps only the bytes actually read.
        QByteArray data(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(handle, data.data() + done, static_cast<size_t>(data.size() - done));
            // A read interrupted by a signal is retried, not treated as the end.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        data.truncate(done);
        bytes = std::move(data);
    }
    ::close(handle);
    return bytes;
}

QString VlIncludedName(const QString& directive) {
    QStringView text(directive);
    if (text.startsWith(u"{$") && text.endsWith(u'}'))
        text = text.mid(2, text.size() - 3);
    else if (text.startsWith(u"(*$") && text.endsWith(u"*)"))
        text = text.mid(3, text.size() - 5);
    else
        return {};
    qsizetype n = 0;
    while (n < text.size() && text[n].isLetter())
        ++n;
    const QStringView directiveName = text.left(n);
    // After I, a plus or minus sign makes it a compiler switch such as {$I+}, not an include.
    const bool include = directiveName.compare(u"I", Qt::CaseInsensitive) == 0
                             ? !text.mid(n).startsWith(u'+') && !text.mid(n).startsWith(u'-')
                             : directiveName.compare(u"INCLUDE", Qt::CaseInsensitive) == 0;
    if (!include)
        return {};
    QStringView name = text.mid(n).trimmed();
    // A quoted name runs to the closing quote, or to the end when none follows. An unquoted name
    // stops at the first blank.
    if (name.startsWith(u'\'')) {
        const qsizetype close = name.indexOf(u'\'', 1);
        name = name.mid(1, close < 0 ? -1 : close - 1);
    } else {
        const qsizetype blank = name.indexOf(u' ');
        name = blank < 0 ? name : name.left(blank);
    }
    if (name.startsWith(u'%') && name.endsWith(u'%'))
        return {};
    return name.toString();
}

std::optional<TVlIncludedFile> VlReadIncludedFile(const QString& name, const QString& includingFolder,
                                                  const QStringList& folders) {
    if (name.isEmpty())
        return std::nullopt;
    QStringList places;
    // An absolute name gets a single empty place, which later means "use the name's own folder
    // part".
    if (QDir::isAbsolutePath(name)) {
        places.append(QString());
    } else {
        if (!includingFolder.isEmpty())
            places.append(includingFolder);
        for (const QString& folder : folders) {
            if (!folder.isEmpty())
                places.append(folder);
        }
    }
    // A relative name is tried in every case as a whole, its folders too; of an absolute one only
    // the file name, and an extension is added before the case is changed (`a` finds A.INC).
    const QFileInfo written(name);
    const bool absolute = QDir::isAbsolutePath(name);
    // For "/src/inc/a", folderPart is "/src/inc/" and only "a" has its case varied.
    const QString folderPart = absolute ? name.left(name.size() - written.fileName().size()) : QString();
    const QString casedPart = absolute ? written.fileName() : name;
    QStringList extensions{QString()};
    // The extension loop is outermost. For "a" with folder F, the order is F/a, F/A, the same
    // names in the next folder, then F/a.inc, F/A.INC, and so on.
    if (written.suffix().isEmpty())
        extensions << QStringLiteral(".inc") << QStringLiteral(".pp") << QStringLiteral(".pas");
    for (const QString& extension : extensions) {
        const QString full = casedPart + extension;
        QStringList names;
        // Case variants equal to one already listed are dropped, so "a", whose lowercase form is
        // itself, is tried only once in that form.
        for (const QString& cased : {full, full.toLower(), full.toUpper()}) {
            if (!names.contains(cased))
                names.append(cased);
        }
        for (const QString& place : places) {
            for (const QString& candidate : names) {
                const QString path =
                    place.isEmpty() ? folderPart + candidate : QDir(place).filePath(candidate);
                // The first candidate that reads as a regular file wins; its path is returned
                // cleaned.
                if (std::optional<QByteArray> bytes = VlReadRegularFile(path, kMaxIncludeSize, nullptr))
                    return TVlIncludedFile{QDir::cleanPath(path), DecodeInclude(std::move(*bytes))};
            }
        }
    }
    return std::nullopt;
}

} // namespace varlo::plugin
