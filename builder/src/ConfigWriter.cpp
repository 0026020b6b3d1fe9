#include "builder/ConfigWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "builder/Utf8.h"
#include "platform/ErrnoText.h"
#include "varlo/VlContainers.h"
#include "varlo/VlTypes.h"

namespace builder {

using varlo::EVarloError;

namespace {

std::string LevelLine(const char* key, TVlLevel level) {
    return std::string(key) + " = " + std::string(varlo::LevelName(level));
}

std::string BooleanLine(const char* key, bool value) {
    return std::string(key) + (value ? " = True" : " = False");
}

[[noreturn]] void ThrowWriteError(const QString& fileName, const char* reason) {
    throw EVarloError("Cannot write file \"" + ToUtf8(fileName) + "\": " + reason);
}

} // namespace

QString BuildConfiguration(const TVlConfigurationValues& values, const TVlConfigParser& parser,
                           TVlSecretForm secrets) {
    varlo::TVlStringList lines;
    if (!values.AppName.trimmed().isEmpty()) {
        lines.Add("AppName = " + ToUtf8(values.AppName));
    }
    if (parser.Connections().Count() > 0) {
        lines.Add("Connections = " + ToUtf8(parser.Connections().ToString(secrets)));
    }
    if (values.DefaultLevel) {
        lines.Add(LevelLine("DefaultLevel", *values.DefaultLevel));
    }
    if (values.Enabled) {
        lines.Add(BooleanLine("Enabled", *values.Enabled));
    }
    if (values.Level) {
        lines.Add(LevelLine("Level", *values.Level));
    }
    if (values.SessionDefaultsLevel) {
        lines.Add(LevelLine("SessionDefaults.Level", *values.SessionDefaultsLevel));
    }
    if (values.SessionDefaultsActive) {
        lines.Add(BooleanLine("SessionDefaults.Active", *values.SessionDefaultsActive));
    }
    const QString color = values.SessionDefaultsColor.trimmed();
    if (color.size() == 6) {
        lines.Add("SessionDefaults.Color = 0x" + ToUtf8(color));
    }
    return FromUtf8(lines.Text()) + parser.Sessions().ToString();
}

TVlConfigurationValues ReadConfigurationValues(const TVlConfiguration& items) {
    TVlConfigurationValues values;
    if (items.Contains("enabled")) {
        values.Enabled = items.ReadBoolean("enabled", false);
    }
    if (items.Contains("appname")) {
        values.AppName = FromUtf8(items.ReadString("appname", ""));
    }
    if (items.Contains("level")) {
        values.Level = items.ReadLevel("level", varlo::lvMessage);
    }
    if (items.Contains("defaultlevel")) {
        values.DefaultLevel = items.ReadLevel("defaultlevel", varlo::lvMessage);
    }
    if (items.Contains("sessiondefaults.level")) {
        values.SessionDefaultsLevel = items.ReadLevel("sessiondefaults.level", varlo::lvMessage);
    }
    if (items.Contains("sessiondefaults.active")) {
        values.SessionDefaultsActive = items.ReadBoolean("sessiondefaults.active", true);
    }
    if (items.Contains("sessiondefaults.color")) {
        const varlo::TVlColor color = items.ReadColor("sessiondefaults.color", varlo::clDefaultColor);
        if (color != varlo::clDefaultColor) {
            values.SessionDefaultsColor = ColorToRgbText(color);
        }
    }
    return values;
}

void WriteConfigurationFile(const QString& fileName, const QString& text, bool ownerOnly) {
    // A link is written through, as an editor would, instead of being replaced.
    const QFileInfo info(fileName);
    const QString target = info.isSymLink() ? info.symLinkTarget() : fileName;
    const QByteArray path = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();

    struct stat existing {};
    const bool exists = ::stat(path.constData(), &existing) == 0;
    // New files get the usual mode less the umask; a replaced file keeps its mode.
    const mode_t createMode = ownerOnly || exists ? 0600 : 0666;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folder + "/." + QFile::encodeName(QFileInfo(target).fileName()) + "." +
                    QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        ThrowWriteError(fileName, platform::ErrnoText(errno).c_str());
    }
    const auto fail = [&](int error) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.constData());
        ThrowWriteError(fileName, platform::ErrnoText(error).c_str());
    };
    if (exists && !ownerOnly && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        fail(errno);
    }
    // Every short write is continued: a full disk or a size limit then reports its error.
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        at += written;
    }
    if (::fsync(fd) != 0) {
        fail(errno);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 || ::rename(temporary.constData(), path.constData()) != 0) {
        fail(errno);
    }
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

} // namespace builder
