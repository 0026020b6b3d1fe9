/*
 * Form-independent rules for the main window: keeping the recent-file list, building the caption
 * for a loaded file, deciding which view-closing commands are enabled, and checking a project
 * name.
 */
#include "console/MainFormRulesUnit.h"

#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MainFormRules");

namespace console {

// Moves fileName to the front, first removing entries equal to it ignoring case, then trims the
// list to kMaxRecentFiles; empty names are ignored.
void AddRecentFile(QStringList& list, const QString& fileName) {
    VL_METHOD();
    if (fileName.isEmpty())
        return;
    list.removeIf([&](const QString& item) { return item.compare(fileName, Qt::CaseInsensitive) == 0; });
    list.prepend(fileName);
    while (list.size() > kMaxRecentFiles)
        list.removeLast();
}

QString LoadedFileCaption(const QString& caption, const QString& fileName) {
    VL_METHOD();
    const QString shortName = TUtils::ShortenFileName(fileName, kCaptionFileNameLength);
    // A short caption gains the file name; from kMaxGrowingCaption characters on it starts again
    // from kMainFormCaption with "[...]", so repeated loads don't grow it without end.
    if (caption.size() < kMaxGrowingCaption)
        return QStringLiteral("%1 - [%2]").arg(caption, shortName);
    return QStringLiteral("%1 [...] - [%2]").arg(kMainFormCaption, shortName);
}

bool CanCloseView(const TView& view, const TViewManager& views) {
    VL_METHOD();
    // Views that aren't normal can always be closed; the last normal view can't.
    return view.ViewType() != vtNormal || views.NormalViewCount() > 1;
}

TCloseViewStates CloseViewStates(const TViewManager& views) {
    VL_METHOD();
    TCloseViewStates states;
    const TView* active = views.ActiveView();
    // Without an active view, all states keep their TCloseViewStates defaults.
    if (!active)
        return states;
    const bool normal = active->ViewType() == vtNormal;
    states.CloseOtherViews = normal && views.Count() > 1;
    states.CloseView = CanCloseView(*active, views);
    states.MakeViewPersistent = !normal;
    return states;
}

// Returns an empty string for a valid name; blank or whitespace-only names fail, as does any name
// containing / * ? " < > | or \.
QString ProjectNameError(const QString& name) {
    VL_METHOD();
    if (name.trimmed().isEmpty())
        return QStringLiteral("You need to specify a name for the project.");
    static const QString kInvalid = QStringLiteral("/*?\"<>|\\");
    for (const QChar c : name)
        if (kInvalid.contains(c))
            return QStringLiteral("The specified name for the project contains one or more invalid characters. "
                                  "The following characters are not allowed in a project name: '/', '*', '?', "
                                  "'\"', '<', '>', '\\' and '|'.");
    return {};
}

} // namespace console
