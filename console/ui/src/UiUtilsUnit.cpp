/*
 * Gathers the desktop and widget helpers that the console UI shares: opening URLs and files,
 * composing the exception-report mail, icons, fonts, elided text, integer-only edit fixing,
 * selection on click, colour lookup, dialog size persistence, the standard OK/Cancel/Help button
 * box, hints and the wait cursor. Every outward action goes through Open or Start, so URL opening
 * and process launching can be replaced as a pair by SetUrlOpener and SetProcessStarter. When no
 * replacement is set, both fall back to the inhouse desktop calls. The TUiUtils members and free
 * functions share no other state.
 */
#include "ui/UiUtilsUnit.h"

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelHelpUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelProcessUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrlQuery>

VL_UNIT_SESSION("UiUtils");

namespace ui {

namespace {

// Both hooks start empty. While a hook is empty, Open and Start use the inhouse desktop functions,
// so installing a hook only changes where the request goes, not who calls it.
TUrlOpener gUrlOpener;
TProcessStarter gProcessStarter;

bool Open(const QUrl& url) {
    return gUrlOpener ? gUrlOpener(url) : inhouse::OpenUrlWithDesktop(url);
}

bool Start(const QString& program, const QStringList& arguments) {
    return gProcessStarter ? gProcessStarter(program, arguments) : inhouse::StartDetachedProcess(program, arguments);
}

} // namespace

// Installs the URL hook for OpenUrl, SendExceptionMail and, via inhouse::SetHelpOpener, the help
// pages. The help opener is handed the function before the std::move. In the reverse order it
// would get the moved-from object.
void SetUrlOpener(TUrlOpener opener) {
    VL_METHOD();
    inhouse::SetHelpOpener(opener); // the help pages open through the same opener
    gUrlOpener = std::move(opener);
}

void SetProcessStarter(TProcessStarter starter) {
    VL_METHOD();
    gProcessStarter = std::move(starter);
}

// Hands the file name as the only argument of a detached xdg-open. The result only says whether
// the process could be started, not whether the file opened.
bool TUiUtils::OpenLocalFile(const QString& fileName) {
    VL_METHOD();
    return Start(QStringLiteral("xdg-open"), {fileName});
}

// The scheme is lower-cased first, so "HTTP" and "Mailto" pass too. A mailto URL only needs a
// non-empty path (the address). An http or https URL needs a host. Every other scheme, and any
// invalid URL, is refused.
bool TUiUtils::IsOpenableUrl(const QUrl& url) {
    VL_METHOD();
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// The text is trimmed and parsed in StrictMode, so malformed input yields an invalid URL.
// IsOpenableUrl then refuses it, and the opener is never reached. The widget argument is not used.
bool TUiUtils::OpenUrl(QWidget*, const QString& text) {
    VL_METHOD();
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return IsOpenableUrl(url) && Open(url);
}

QUrl TUiUtils::HelpUrl(int context) {
    VL_METHOD();
    return inhouse::HelpUrl(context);
}

bool TUiUtils::ShowHelp(int context) {
    VL_METHOD();
    return inhouse::ShowHelp(context);
}

// Builds "mailto:" with the support address as path and a hand-built query. toPercentEncoding
// encodes the UTF-8 bytes and yields pure ASCII, so fromLatin1 loses nothing.
QUrl TUiUtils::ExceptionMailUrl(const QString& report) {
    VL_METHOD();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(kSupportAddress);
    // Encoded by hand: '&', '=' and '+' in the report must not end or split the body.
    url.setQuery(QStringLiteral("subject=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(kExceptionMailSubject)) +
                     QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(report)),
                 QUrl::StrictMode);
    return url;
}

// Options come first and the address last as the plain argument. "--utf8" declares the subject and
// body to xdg-email as UTF-8.
QStringList TUiUtils::ExceptionMailArguments(const QString& report) {
    VL_METHOD();
    return {QStringLiteral("--utf8"),
            QStringLiteral("--subject"),
            kExceptionMailSubject,
            QStringLiteral("--body"),
            report,
            kSupportAddress};
}

// Prefers an xdg-email found on the search path, because it gets the report as a separate argument
// with no URL length or encoding in the way. If none is found, the same report goes out as a
// mailto URL through Open. Either way the result only reports that the hand-off started.
bool TUiUtils::SendExceptionMail(const QString& message, const QString& stackTrace) {
    VL_METHOD();
    const QString report = console::TUtils::GenerateExceptionReport(message, stackTrace);
    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!xdgEmail.isEmpty())
        return Start(xdgEmail, ExceptionMailArguments(report));
    return Open(ExceptionMailUrl(report));
}

// Merges the pixmaps of every size that either icon provides into one icon, so the window system
// can choose the closest size. If neither name loads anything, the icon stays null and the window
// keeps its old icon while false is returned.
bool TUiUtils::SetFormIcons(QWidget* window, const QString& smallIconName, const QString& largeIconName) {
    VL_METHOD();
    QIcon icon;
    for (const QString& name : {smallIconName, largeIconName}) {
        const QIcon part = LoadThemedIcon(name, false);
        for (const QSize& size : part.availableSizes())
            icon.addPixmap(part.pixmap(size));
    }
    if (icon.isNull())
        return false;
    window->setWindowIcon(icon);
    return true;
}

// Appends rather than replaces: families already in the list, from the caller or an earlier call,
// are kept and not added twice.
void TUiUtils::GetFixedFonts(QStringList& list) {
    VL_METHOD();
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family) && !list.contains(family))
            list.append(family);
}

// Line breaks and tabs become spaces first, so the result stays on one line. For example, "a\r\nb"
// becomes "a  b" with two spaces. The text is then cut on the right with an ellipsis to fit width
// pixels in the given metrics.
QString TUiUtils::GetCuttedString(const QString& text, int width, const QFontMetrics& metrics) {
    VL_METHOD();
    QString line = text;
    for (QChar& c : line)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return metrics.elidedText(line, Qt::ElideRight, width);
}

namespace {

// Applies the fixed text when it differs, then beeps.
template <class SetText> void FixText(const QString& text, int maximum, SetText setText) {
    const QString fixed = console::TUtils::IntegerFixText(text, maximum);
    if (fixed == text)
        return;
    setText(fixed);
    QApplication::beep();
}

} // namespace

// After replacing the text, the cursor is put after the last character so typing continues at the
// end.
void TUiUtils::IntegerEditFixText(QLineEdit* edit, int maximum) {
    VL_METHOD();
    FixText(edit->text(), maximum, [edit](const QString& fixed) {
        edit->setText(fixed);
        edit->setCursorPosition(int(fixed.size()));
    });
}

// An editable combo shows its text through its line edit. A non-editable combo has none, and then
// only the text is set.
void TUiUtils::IntegerComboFixText(QComboBox* combo, int maximum) {
    VL_METHOD();
    FixText(combo->currentText(), maximum, [combo](const QString& fixed) {
        combo->setEditText(fixed);
        if (QLineEdit* edit = combo->lineEdit())
            edit->setCursorPosition(int(fixed.size()));
    });
}

// Focus moves to the view even when the point hits no item. An item under the point becomes the
// current index, and ClearAndSelect with Rows replaces the whole selection with its full row.
void TUiUtils::SelectNode(QAbstractItemView* view, int x, int y) {
    VL_METHOD();
    view->setFocus();
    const QModelIndex index = view->indexAt(QPoint(x, y));
    if (!index.isValid() || !view->selectionModel())
        return;
    view->selectionModel()->setCurrentIndex(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Colours that are not system colours come back unchanged. System colours are resolved to concrete
// values by a round trip through QColor.
varlo::TVlColor TUiUtils::LookupSysColor(varlo::TVlColor color) {
    VL_METHOD();
    if (!console::TUtils::IsSysColor(color))
        return color;
    return inhouse::FromQColor(inhouse::ToQColor(color));
}

// The appearance manager's font colour is passed as the fallback, and LookupSysColor as the
// resolver, so system colours are resolved before the contrast is worked out.
varlo::TVlColor TUiUtils::GetForegroundColor(varlo::TVlColor background) {
    VL_METHOD();
    return console::TUtils::GetForegroundColor(background, GetAppearanceManager().FontColor(),
                                               [](varlo::TVlColor c) { return LookupSysColor(c); });
}

// When the config turns the fixed font on for this area, the platform fixed font is assigned first
// and then the configured family and point size override it. Otherwise the platform default font
// is used.
void SetAreaFont(const console::TConfigFile& config, const QString& key, QFont& font) {
    VL_METHOD();
    if (config.GetFontAreaState(key)) {
        inhouse::TOstrelPlatform::AssignFixedFont(font);
        font.setFamily(config.FixedFontName());
        font.setPointSize(config.FixedFontSize());
    } else {
        inhouse::TOstrelPlatform::AssignDefaultFont(font);
    }
}

// Each stored value falls back to the given default. Column widths are read from keys
// "Column0.Width", "Column1.Width" and so on, one per entry of columnWidths. The count therefore
// comes from the vector, not from the tree.
void TUiUtils::RestoreDialogSize(const console::TConfigFile& config, const QString& section, QDialog& dialog,
                                 int width, int height, QTreeView& tree,
                                 const std::vector<int>& columnWidths) {
    VL_METHOD();
    dialog.resize(config.GetIntegerOption(section, QStringLiteral("Width"), width),
                  config.GetIntegerOption(section, QStringLiteral("Height"), height));
    for (size_t column = 0; column < columnWidths.size(); ++column)
        tree.setColumnWidth(static_cast<int>(column),
                            config.GetIntegerOption(section, QStringLiteral("Column%1.Width").arg(column),
                                                    columnWidths[column]));
}

// Writes the same keys that RestoreDialogSize reads, for the first columns columns of the tree.
void TUiUtils::StoreDialogSize(console::TConfigFile& config, const QString& section, const QDialog& dialog,
                               const QTreeView& tree, int columns) {
    VL_METHOD();
    config.SetIntegerOption(section, QStringLiteral("Width"), dialog.width());
    config.SetIntegerOption(section, QStringLiteral("Height"), dialog.height());
    for (int column = 0; column < columns; ++column)
        config.SetIntegerOption(section, QStringLiteral("Column%1.Width").arg(column),
                                tree.columnWidth(column));
}

// The box is parented to parent when one is given, else to the dialog. OK is the default button.
// Its object name is "OkButton" for the caption "OK", otherwise the caption plus "Button" (for
// example "Save" gives "SaveButton"). An empty onHelp is allowed: the Help button then does
// nothing.
QDialogButtonBox* TUiUtils::OkCancelHelpButtons(QDialog* dialog, std::function<void()> onHelp,
                                                const QString& okCaption, QWidget* parent) {
    VL_METHOD();
    auto* buttons = new QDialogButtonBox(parent ? parent : dialog);
    QPushButton* ok = buttons->addButton(okCaption, QDialogButtonBox::AcceptRole);
    ok->setObjectName(okCaption == QLatin1String("OK") ? QStringLiteral("OkButton") : okCaption + QStringLiteral("Button"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole)
        ->setObjectName(QStringLiteral("HelpButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog, [onHelp = std::move(onHelp)] {
        if (onHelp)
            onHelp();
    });
    return buttons;
}

} // namespace ui

namespace ui {

// Splits the hint at its first '|'. For example, "Save|Save values to a file" gives the tooltip
// "Save" and the status tip "Save values to a file". Without a bar, both tips get the whole text.
// Targets that are neither actions nor widgets are left untouched.
void SetHint(QObject* target, const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    const QString shortHint = bar < 0 ? hint : hint.left(bar);
    const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
    if (auto* action = qobject_cast<QAction*>(target)) {
        action->setToolTip(shortHint);
        action->setStatusTip(longHint);
    } else if (auto* widget = qobject_cast<QWidget*>(target)) {
        widget->setToolTip(shortHint);
        widget->setStatusTip(longHint);
    }
}

// Scoped wait cursor: the constructor pushes it and the destructor pops it. QApplication keeps
// override cursors on a stack, so nested instances unwind in order.
TWaitCursor::TWaitCursor() {
    VL_METHOD();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    VL_METHOD();
    QApplication::restoreOverrideCursor();
}

} // namespace ui
