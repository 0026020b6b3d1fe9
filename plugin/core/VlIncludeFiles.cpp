#include "VlIncludeFiles.h"

#include <varlo/VlUnicode.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varlo::plugin {

namespace {

constexpr qint64 kMaxIncludeSize = 16 * 1024 * 1024;

// The bytes of a regular file; opened without blocking so that a pipe put in its place can't
// hold the command up, and checked on the open handle.
std::optional<QByteArray> ReadRegularFile(const QString& path) {
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxIncludeSize) {
        QByteArray data(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(handle, data.data() + done, static_cast<size_t>(data.size() - done));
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

QString DecodeInclude(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    return varlo::IsValidUtf8(view) ? QString::fromUtf8(bytes)
                                    : QString::fromStdString(varlo::Cp1252ToUtf8(view));
}

} // namespace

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
    const bool include = directiveName.compare(u"I", Qt::CaseInsensitive) == 0
                             ? !text.mid(n).startsWith(u'+') && !text.mid(n).startsWith(u'-')
                             : directiveName.compare(u"INCLUDE", Qt::CaseInsensitive) == 0;
    if (!include)
        return {};
    QStringView name = text.mid(n).trimmed();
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
    const QFileInfo written(name);
    const QString folderPart = name.left(name.size() - written.fileName().size());
    QStringList names;
    for (const QString& file :
         {written.fileName(), written.fileName().toLower(), written.fileName().toUpper()}) {
        if (!names.contains(folderPart + file))
            names.append(folderPart + file);
    }
    if (written.suffix().isEmpty()) {
        const QStringList bare = names;
        for (const char* extension : {".inc", ".pp", ".pas"}) {
            for (const QString& n : bare)
                names.append(n + QLatin1String(extension));
        }
    }
    for (const QString& place : places) {
        for (const QString& candidate : names) {
            const QString path = place.isEmpty() ? candidate : QDir(place).filePath(candidate);
            if (std::optional<QByteArray> bytes = ReadRegularFile(path))
                return TVlIncludedFile{QDir::cleanPath(path), DecodeInclude(std::move(*bytes))};
        }
    }
    return std::nullopt;
}

} // namespace varlo::plugin
