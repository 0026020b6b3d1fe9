/*
 * Builds the data behind the start page: the recent-log rows, the quick-search state and its find
 * settings, the per-language help cards with their links, and the pixel layout of the three
 * panels. Help links come from the small Web, Topic, Folder and Nothing helpers, each filling one
 * THelpLink kind; HelpLinkShown later decides per kind whether a link is displayed, so a card may
 * list links that never appear. TQuickSearch keeps FNewSearch and FLastSearch between calls:
 * Request turns the first search for a text into qrFind and later ones into qrFindNext until
 * TextEdited or ResetSearch starts a new search.
 */
#include "console/StartPageUnit.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("StartPage");

namespace console {

namespace {

// The client-library packages and the examples repository.
const QString kDotNetPackage = QStringLiteral("https://www.nuget.org/packages/Varlo");
const QString kDotNetSinkPackage = QStringLiteral("https://www.nuget.org/packages/Varlo.Sink");
const QString kPythonPackage = QStringLiteral("https://pypi.org/project/varlo/");
const QString kJavaPackage = QStringLiteral("https://central.sonatype.com/artifact/com.maltrey/varlo");
const QString kExamplesRepository = QStringLiteral("https://github.com/maltrey/varlo-examples");

constexpr int kLibraryDocumentationTopic = 23;
constexpr int kDotNetTutorialTopic = 24;
constexpr int kJavaTutorialTopic = 26;
constexpr int kPellanTutorialTopic = 27;

// Web and folder links carry their target in Target with topic 0; only hkHelpTopic links use the
// topic number.
THelpLink Web(const char* caption, const QString& address) {
    return {QString::fromLatin1(caption), hkWebPage, address, 0};
}
THelpLink Topic(const char* caption, int topic) {
    return {QString::fromLatin1(caption), hkHelpTopic, {}, topic};
}
THelpLink Folder(const char* caption, const QString& folder) {
    return {QString::fromLatin1(caption), hkFolder, folder, 0};
}
// The logging adapters ship nothing yet.
THelpLink Nothing(const char* caption) {
    return {QString::fromLatin1(caption), hkNone, {}, 0};
}

} // namespace

// Returns at most kRecentLogRowCount rows, in the order of files; each caption is the bare file
// name, falling back to the full path when the path yields no file name, e.g. one ending in a
// separator.
std::vector<TRecentLogRow> RecentLogRows(const QStringList& files) {
    VL_METHOD();
    std::vector<TRecentLogRow> rows;
    const qsizetype count = std::min<qsizetype>(files.size(), kRecentLogRowCount);
    for (qsizetype i = 0; i < count; ++i) {
        const QString caption = QFileInfo(files[i]).fileName();
        rows.push_back({caption.isEmpty() ? files[i] : caption, files[i]});
    }
    return rows;
}

// Blank or whitespace-only text never searches. While FNewSearch is set, the text is remembered
// and qrFind is returned once; every later call yields qrFindNext without comparing the text, so
// edits must be reported through TextEdited for a changed text to start over.
TQuickSearch::TRequest TQuickSearch::Request(const QString& text) {
    VL_METHOD();
    if (text.trimmed().isEmpty())
        return qrNothing;
    if (!FNewSearch)
        return qrFindNext;
    FNewSearch = false;
    FLastSearch = text;
    return qrFind;
}

// Only a real change resets the search: editing back to the text last searched keeps the find-next
// state.
void TQuickSearch::TextEdited(const QString& text) {
    VL_METHOD();
    if (text != FLastSearch)
        ResetSearch();
}

void TQuickSearch::ResetSearch() {
    VL_METHOD();
    FNewSearch = true;
    FLastSearch.clear();
}

// Settings for a plain search: case-insensitive substring match, forward from the start of the
// text.
TFindRec TQuickSearch::FindRec(const QString& text) {
    VL_METHOD();
    TFindRec rec;
    rec.Title = text;
    rec.CaseSensitive = false;
    rec.WholeWordOnly = false;
    rec.RegularExpression = false;
    rec.DirectionForward = true;
    rec.Origin = foStart;
    return rec;
}

// Values outside the four cards yield an empty caption.
QString HelpCardCaption(THelpCard card) {
    VL_METHOD();
    switch (card) {
    case hcDotNet:
        return QStringLiteral(".NET");
    case hcPython:
        return QStringLiteral("Python");
    case hcPellan:
        return QStringLiteral("Pellan");
    case hcJava:
        return QStringLiteral("Java");
    }
    return {};
}

// Folder targets come from the caller and empty ones are filtered later by HelpLinkShown. The
// Nothing entries on the Python and Java cards are hkNone, which HelpLinkShown never shows.
std::vector<THelpLink> HelpCardLinks(THelpCard card, const QString& examplesFolder,
                                     const QString& sourcesFolder) {
    VL_METHOD();
    switch (card) {
    case hcDotNet:
        return {Web("Client Library on nuget", kDotNetPackage),
                Topic("Client Library Documentation", kLibraryDocumentationTopic),
                Topic("Tutorial", kDotNetTutorialTopic),
                Folder("Examples", examplesFolder),
                Web("Examples on GitHub", kExamplesRepository),
                Web("Varlo.Sink", kDotNetSinkPackage)};
    case hcPython:
        return {Web("Client Library on PyPI", kPythonPackage), Folder("Examples", examplesFolder),
                Web("Examples on GitHub", kExamplesRepository), Nothing("Logging Adapter")};
    case hcPellan:
        return {Folder("Client Library", sourcesFolder),
                Topic("Client Library Documentation", kLibraryDocumentationTopic),
                Topic("Tutorial", kPellanTutorialTopic), Folder("Examples", examplesFolder),
                Web("Examples on GitHub", kExamplesRepository)};
    case hcJava:
        return {Web("Client Library on Maven", kJavaPackage),
                Topic("Client Library Documentation", kLibraryDocumentationTopic),
                Topic("Tutorial", kJavaTutorialTopic),
                Folder("Examples", examplesFolder),
                Web("Examples on GitHub", kExamplesRepository),
                Nothing("Logging Adapter")};
    }
    return {};
}

bool IsWebPageAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Web links need a valid address, topics a positive number, folders a non-empty path that the
// supplied callback reports as existing; without a callback no folder link is shown, and hkNone is
// never shown.
bool HelpLinkShown(const THelpLink& link, const std::function<bool(const QString& folder)>& folderExists) {
    switch (link.Kind) {
    case hkWebPage:
        return IsWebPageAddress(link.Target);
    case hkHelpTopic:
        return link.HelpTopic > 0;
    case hkFolder:
        return !link.Target.isEmpty() && folderExists && folderExists(link.Target);
    case hkNone:
        break;
    }
    return false;
}

// Negative sizes are clamped to zero. Side by side, three columns of equal height fill the width
// and the height is at least minHeight; otherwise the panels stack, recent files and quick search
// at the caller's heights and getting-started at kStackedGettingStartedHeight.
TStartPagePanels ArrangeStartPagePanels(int width, int height, int recentFilesHeight, int quickSearchHeight,
                                        int minHeight) {
    VL_METHOD();
    TStartPagePanels panels;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Columns need a landscape area: the width must exceed the height and reach
    // kSideBySideMinWidth.
    panels.SideBySide = width > height && width >= kSideBySideMinWidth;
    if (panels.SideBySide) {
        const int full = std::max(height, minHeight);
        // Thirds that meet exactly, whatever the width's remainder.
        const int first = width / 3, second = 2 * width / 3;
        // With width 1000, first is 333 and second 666, so the columns are 333, 333 and 334 pixels
        // wide.
        panels.RecentFiles = QRect(0, 0, first, full);
        panels.QuickSearch = QRect(first, 0, second - first, full);
        panels.GettingStarted = QRect(second, 0, width - second, full);
        panels.ContentHeight = full;
        return panels;
    }
    panels.RecentFiles = QRect(0, 0, width, recentFilesHeight);
    panels.QuickSearch = QRect(0, recentFilesHeight, width, quickSearchHeight);
    panels.GettingStarted =
        QRect(0, recentFilesHeight + quickSearchHeight, width, kStackedGettingStartedHeight);
    // QRect::bottom() is top + height - 1, so the content height is recentFilesHeight +
    // quickSearchHeight + kStackedGettingStartedHeight.
    panels.ContentHeight = panels.GettingStarted.bottom() + 1;
    return panels;
}

} // namespace console
