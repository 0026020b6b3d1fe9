// The main window's persisted layout, without widgets: the docking layout file and
// where the window goes at its first show.
//
// A docking layout file is an INI file: [Layout] State holds the main window's dock
// state (base64 of QMainWindow::saveState), [Root] MetaVersion and MetaEdition tag it.
// A file is used only when both tags match exactly; anything else (another version,
// another edition, a damaged or truncated file) is rejected, so a layout written by
// another build never reaches restoreState. Files are written through TIniImage, so a
// crash while writing leaves the previous file.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <vector>

namespace console {

inline constexpr int kDockingMetaVersion = 2;
inline constexpr char kDockingMetaEdition[] = "VLTAV";

enum TDockingLayoutCheck : uint8_t { dcMissing, dcAccepted, dcRejected };

// Reads a layout file; state is filled only when the file is accepted.
TDockingLayoutCheck ReadDockingLayout(const QString& fileName, QByteArray& state);
// The user's layout: a rejected file is deleted (a failure to delete is ignored).
bool ReadUserDockingLayout(const QString& fileName, QByteArray& state);
// Throws EConsoleError when the file can't be written.
void WriteDockingLayout(const QString& fileName, const QByteArray& state);

// The stored rectangle when it lies on the screens that exist now: its top-left corner
// on the whole virtual desktop and on one of the screens, its size at most the
// desktop's. Otherwise the default size centred on the primary screen. No screens:
// the stored rectangle.
QRect PlaceMainWindow(const QRect& stored, const std::vector<QRect>& screens, const QRect& primary);

} // namespace console
