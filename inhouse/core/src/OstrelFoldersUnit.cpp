/*
 * Creates folder paths, throwing EOstrelFolderError on failure, and normalises paths handed to
 * folder pickers.
 */
#include "inhouse/OstrelFoldersUnit.h"

#include <QDir>
#include <QFileInfo>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Folders");

namespace inhouse {

void ForceFolder(const QString& path) {
    VL_METHOD();
    if (path.isEmpty() || !QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw EOstrelFolderError(QStringLiteral("Unable to create directory \"%1\"").arg(path).toStdString());
}

QString PickerStartFolder(const QString& path) {
    VL_METHOD();
    QString folder = path;
    // Trailing slashes go but a lone root stays: "/a/b//" becomes "/a/b", and "/" stays "/".
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace inhouse
