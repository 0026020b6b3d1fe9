// What the console's start page (the "Tasks" toolbox) decides without widgets: the rows
// of its recent-logs list, when a quick search starts anew or continues, the search
// record a quick search uses, the links of the "Help With:" cards and which of them are
// shown, and where its three panels go in the space it has.
//
// Contract: a link is shown only when its target is there: a web page with an http or
// https address, a help topic, or a local folder that exists; a card button without a
// target is not shown at all. Main thread.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "console/ConfigUnit.h"

namespace console {

inline constexpr int kRecentLogRowCount = 6;
inline constexpr int kQuickSearchHistoryCount = 10;

struct TRecentLogRow {
    QString Caption;  // the file name without its folder
    QString FileName; // the full name, the row's hint and what a click loads
    bool operator==(const TRecentLogRow&) const = default;
};

// The rows for the first kRecentLogRowCount names of the list, in its order.
std::vector<TRecentLogRow> RecentLogRows(const QStringList& files);

// Enter in the quick-search box: the first Enter on a text searches from the top, each
// further Enter on the same text continues; a changed text or a search that found nothing
// starts from the top again.
class TQuickSearch {
public:
    enum TRequest : uint8_t { qrNothing, qrFind, qrFindNext };

    // What the Enter on the box's text asks for; nothing for a blank text.
    TRequest Request(const QString& text);
    // Every edit of the box's text.
    void TextEdited(const QString& text);
    void ResetSearch();

    bool NewSearch() const { return FNewSearch; }
    const QString& LastSearch() const { return FLastSearch; }

    // A quick search: the text anywhere in a title, ignoring case, from the first row on.
    static TFindRec FindRec(const QString& text);

private:
    bool FNewSearch = true;
    QString FLastSearch;
};

enum THelpCard : uint8_t { hcDotNet, hcPython, hcPellan, hcJava };
inline constexpr int kHelpCardCount = 4;
QString HelpCardCaption(THelpCard card);

enum THelpLinkKind : uint8_t { hkNone, hkWebPage, hkHelpTopic, hkFolder };

struct THelpLink {
    QString Caption;
    THelpLinkKind Kind = hkNone;
    QString Target; // the address or the folder
    int HelpTopic = 0;
};

// The card's buttons in their order; the folders are the documents folder's examples and
// client-library sources (TConstants).
std::vector<THelpLink> HelpCardLinks(THelpCard card, const QString& examplesFolder,
                                     const QString& sourcesFolder);
bool IsWebPageAddress(const QString& address);
bool HelpLinkShown(const THelpLink& link, const std::function<bool(const QString& folder)>& folderExists);

struct TStartPagePanels {
    QRect RecentFiles;
    QRect QuickSearch;
    QRect GettingStarted;
    bool SideBySide = false;
    int ContentHeight = 0; // what the scroll box scrolls over
};
inline constexpr int kSideBySideMinWidth = 320;
inline constexpr int kStackedGettingStartedHeight = 500;

// A client area wider than high and at least kSideBySideMinWidth wide puts the panels side
// by side, a third of the width each at the full height (at least minHeight, the height
// the tallest panel needs); otherwise they are stacked at the full width: the recent files
// and the quick search at their own heights, the help cards kStackedGettingStartedHeight.
TStartPagePanels ArrangeStartPagePanels(int width, int height, int recentFilesHeight, int quickSearchHeight,
                                        int minHeight);

} // namespace console
