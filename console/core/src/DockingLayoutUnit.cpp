/*
 * Saves and restores the docking state as base64 in an INI image guarded by a meta version and
 * edition, and chooses where the main window opens. ReadDockingLayout tells a missing file from a
 * rejected one; ReadUserDockingLayout deletes a rejected file so it is not read again.
 * PlaceMainWindow keeps the stored rectangle only when it fits the current screens.
 */
#include "console/DockingLayoutUnit.h"

#include <QFile>
#include <algorithm>

#include "console/ConstUnit.h"
#include "console/IniFileUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("DockingLayout");

namespace console {

namespace {

const QString kRoot = QStringLiteral("Root");
const QString kLayout = QStringLiteral("Layout");

} // namespace

TDockingLayoutCheck ReadDockingLayout(const QString& fileName, QByteArray& state) {
    VL_METHOD();
    // An empty or absent path counts as missing, so the caller has no file to delete.
    if (fileName.isEmpty() || !QFile::exists(fileName))
        return dcMissing;
    TIniImage image;
    if (!image.LoadFromFile(fileName))
        return dcRejected;
    // A version or edition other than the current constants rejects the whole file before the
    // state is decoded.
    if (image.ReadInteger(kRoot, QStringLiteral("MetaVersion"), 0) != kDockingMetaVersion ||
        image.ReadString(kRoot, QStringLiteral("MetaEdition"), {}) != QLatin1String(kDockingMetaEdition))
        return dcRejected;
    // With AbortOnBase64DecodingErrors, any invalid character fails the decode instead of being
    // skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(image.ReadString(kLayout, QStringLiteral("State"), {}).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return dcRejected;
    // The caller's state is written only on acceptance; every other outcome leaves it as it was.
    state = decoded.decoded;
    return dcAccepted;
}

bool ReadUserDockingLayout(const QString& fileName, QByteArray& state) {
    VL_METHOD();
    switch (ReadDockingLayout(fileName, state)) {
    case dcAccepted:
        return true;
    case dcRejected:
        // Only a rejected file is removed; a missing one also returns false but needs no cleanup.
        QFile::remove(fileName);
        return false;
    case dcMissing:
        break;
    }
    return false;
}

void WriteDockingLayout(const QString& fileName, const QByteArray& state) {
    VL_METHOD();
    TIniImage image;
    // Writes the same three keys ReadDockingLayout checks, so a file written here passes that
    // check.
    image.WriteString(kLayout, QStringLiteral("State"), QString::fromLatin1(state.toBase64()));
    image.WriteInteger(kRoot, QStringLiteral("MetaVersion"), kDockingMetaVersion);
    image.WriteString(kRoot, QStringLiteral("MetaEdition"), QLatin1String(kDockingMetaEdition));
    image.SaveToFile(fileName);
}

QRect PlaceMainWindow(const QRect& stored, const std::vector<QRect>& screens, const QRect& primary) {
    VL_METHOD();
    // Without screen information the stored rectangle is returned unchecked.
    if (screens.empty())
        return stored;
    QRect desktop;
    // The union is one bounding rectangle and may include gaps between screens, which is why
    // onScreen also requires the top-left corner to lie on a real screen.
    for (const QRect& screen : screens)
        desktop |= screen;
    const QPoint corner = stored.topLeft();
    const bool onScreen = std::any_of(screens.begin(), screens.end(),
                                      [&](const QRect& screen) { return screen.contains(corner); });
    // Example: a stored width of 3000 on a desktop 2560 wide fails here and falls through to the
    // default geometry.
    if (stored.width() > 0 && stored.height() > 0 && desktop.contains(corner) && onScreen &&
        stored.width() <= desktop.width() && stored.height() <= desktop.height())
        return stored;
    // An invalid primary rectangle falls back to the first listed screen.
    const QRect home = primary.isValid() ? primary : screens.front();
    const TWindowGeometry g = DefaultWindowGeometry(home.width(), home.height());
    // The default geometry is relative to the home screen, so its offsets are added to that
    // screen's top-left corner.
    return {home.left() + g.Left, home.top() + g.Top, g.Width, g.Height};
}

} // namespace console
