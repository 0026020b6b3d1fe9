// What the console's main window decides without widgets: the recent-files list, the
// caption after a log file was loaded, which views may be closed, and the project-name
// check of the project prompt. The window only shows the results. Main thread.
#pragma once

#include <QString>
#include <QStringList>

namespace console {

class TView;
class TViewManager;

inline constexpr int kMaxRecentFiles = 10;
inline const QString kMainFormCaption = QStringLiteral("Varlo Console");
// The caption grows by one bracket per loaded file up to this length.
inline constexpr int kMaxGrowingCaption = 176;
inline constexpr int kCaptionFileNameLength = 50;

// The file moves to the top (an earlier occurrence, ignoring case, goes); the list keeps
// the newest kMaxRecentFiles. The name is kept exactly as given.
void AddRecentFile(QStringList& list, const QString& fileName);
// The caption after loading fileName into a window captioned caption.
QString LoadedFileCaption(const QString& caption, const QString& fileName);

// A view that is not normal can always be closed; a normal one while another normal view
// remains.
bool CanCloseView(const TView& view, const TViewManager& views);

struct TCloseViewStates {
    bool CloseView = false;
    bool CloseOtherViews = false;
    bool MakeViewPersistent = false;
};
// The three actions' enabled states for the manager's active view.
TCloseViewStates CloseViewStates(const TViewManager& views);

// The project prompt's check: an empty text when the name may be used, else the error.
QString ProjectNameError(const QString& name);

} // namespace console
