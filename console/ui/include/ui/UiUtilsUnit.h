// The console's helpers that need widgets, fonts or the desktop (the others are in
// console::TUtils): opening web and mail links, the help, the error-report mail, window
// icons, fixed fonts, cut texts, digit-only edits, tree selection, system colours and the
// fonts of the font areas.
//
// Contract: only http, https and mailto links are opened (through the desktop); programs
// are started with an argument list, never through a shell. The desktop and process
// starters can be replaced (tests do); each answers whether the start succeeded.
#pragma once

#include "inhouse/OstrelHelpUnit.h"
#include "varlo/VlTypes.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

class QAbstractItemView;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QFont;
class QFontMetrics;
class QLineEdit;
class QObject;
class QTreeView;
class QWidget;

namespace console {
class TConfigFile;
}

namespace ui {

// Where the help and the error reports go; the maker's addresses.
inline const QString kHelpUrl = inhouse::kOstrelHelpUrl;
inline const QString kSupportAddress = QStringLiteral("support@maltrey.example");
inline const QString kExceptionMailSubject = QStringLiteral("Varlo Error Report");

using TUrlOpener = std::function<bool(const QUrl& url)>;
using TProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
// Empty restores the desktop's (inhouse::OpenUrlWithDesktop, inhouse::StartDetachedProcess).
void SetUrlOpener(TUrlOpener opener);
void SetProcessStarter(TProcessStarter starter);

class TUiUtils {
public:
    TUiUtils() = delete;

    static bool IsOpenableUrl(const QUrl& url);
    // A web or mail link; false (nothing opened) for any other text.
    static bool OpenUrl(QWidget* window, const QString& text);
    // A local file in the desktop's program for it (xdg-open, with an argument list).
    static bool OpenLocalFile(const QString& fileName);
    static QUrl HelpUrl(int context);
    static bool ShowHelp(int context);

    // The report of GenerateExceptionReport as a prepared mail to the support address:
    // through xdg-email when it is installed, else the desktop's mailto handler.
    static QUrl ExceptionMailUrl(const QString& report);
    static QStringList ExceptionMailArguments(const QString& report);
    static bool SendExceptionMail(const QString& message, const QString& stackTrace);

    // The "OK" (default), "Cancel" and "Help" row of a dialog (object names OkButton,
    // CancelButton, HelpButton): OK runs the dialog's accept (its own check, when it has
    // one), Cancel its reject, Help the handler. The caller places the row, whose parent is
    // the dialog unless given. Another caption for OK (e.g. "Save") names it "SaveButton".
    static QDialogButtonBox* OkCancelHelpButtons(QDialog* dialog, std::function<void()> onHelp,
                                                 const QString& okCaption = QStringLiteral("OK"),
                                                 QWidget* parent = nullptr);

    // The window icon from the program's images ":/ui/<name>.svg"; false (icon unchanged)
    // when neither exists.
    static bool SetFormIcons(QWidget* window, const QString& smallIconName, const QString& largeIconName);
    // Every installed fixed-pitch family, each once, appended.
    static void GetFixedFonts(QStringList& list);
    // One line that fits the width, ending with an ellipsis when cut.
    static QString GetCuttedString(const QString& text, int width, const QFontMetrics& metrics);

    // IntegerFixText on the control's text; when that changed it: set it, caret at the end, beep.
    static void IntegerEditFixText(QLineEdit* edit, int maximum);
    static void IntegerComboFixText(QComboBox* combo, int maximum);
    static void IntegerTntEditFixText(QLineEdit* edit, int maximum) { IntegerEditFixText(edit, maximum); }

    // Focuses the view and makes the row at the point (viewport coordinates) the only
    // selected and the current one; nothing changes over empty space.
    static void SelectNode(QAbstractItemView* view, int x, int y);

    // A system colour constant's current RGB value under the application palette; other
    // colours unchanged.
    static varlo::TVlColor LookupSysColor(varlo::TVlColor color);
    // TUtils::GetForegroundColor with the appearance's font colour.
    static varlo::TVlColor GetForegroundColor(varlo::TVlColor background);

    // A dialog's size and its list's column widths in the dialog's Config.ini section
    // ("Width", "Height", "Column0.Width", ...); the defaults are the designed sizes.
    static void RestoreDialogSize(const console::TConfigFile& config, const QString& section, QDialog& dialog,
                                  int width, int height, QTreeView& tree,
                                  const std::vector<int>& columnWidths);
    static void StoreDialogSize(console::TConfigFile& config, const QString& section, const QDialog& dialog,
                                const QTreeView& tree, int columns);
};

// The short hint (before "|") as the tool tip, the long one as the status tip.
void SetHint(QObject* target, const QString& hint);

// The font of a font area: the configured fixed font when the area uses it, else the
// platform's interface font.
void SetAreaFont(const console::TConfigFile& config, const QString& key, QFont& font);

// The wait cursor from construction to destruction.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace ui
