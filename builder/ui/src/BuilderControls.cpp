/*
 * Builds the small widgets and process-wide services that the builder's dialogs share. The number
 * and colour fields clean their own text on every change through builder_core's cleaners, and the
 * dialog base refits itself to its title bar when the title changes and again when shown. The
 * program folder, help file and license path are kept in one function-local object that
 * InitBuilderPaths fills; until it runs, BuilderPaths() returns empty strings. Every modal dialog
 * goes through RunModal, which uses a runner installed by SetModalRunner in place of exec() when
 * one is set.
 */
#include "builderui/BuilderControls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "builder/DialogModels.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelHelpUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelWindowTitleUnit.h"

namespace builderui {

TNumberEdit::TNumberEdit(int64_t maximum, QWidget* parent) : QLineEdit(parent), FMaximum(maximum) {
    connect(this, &QLineEdit::textChanged, this, &TNumberEdit::Clean);
}

// setText inside a textChanged handler emits textChanged again, so Clean runs once more on the
// cleaned text; that nesting ends only because CleanNumberField reports Changed false for text it
// produced itself.
void TNumberEdit::Clean() {
    const builder::TVlCleanedText cleaned = builder::CleanNumberField(text(), FMaximum);
    if (cleaned.Changed) {
        setText(cleaned.Text);
        setCursorPosition(static_cast<int>(cleaned.Text.size()));
        // The beep is the only sign that the typed text was altered or refused.
        QApplication::beep();
    }
}

TColorEdit::TColorEdit(QWidget* parent) : QLineEdit(parent) {
    QFont fixed = font();
    inhouse::TOstrelPlatform::AssignFixedFont(fixed);
    setFont(fixed);
    connect(this, &QLineEdit::textChanged, this, &TColorEdit::Clean);
}

void TColorEdit::Clean() {
    const builder::TVlCleanedText cleaned = builder::CleanColorField(text());
    if (cleaned.Changed) {
        setText(cleaned.Text);
        setCursorPosition(static_cast<int>(cleaned.Text.size()));
        QApplication::beep();
    }
}

TBuilderDialog::TBuilderDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    // Every title change refits the dialog, including a title set in a subclass constructor before
    // the dialog is ever shown.
    connect(this, &QWidget::windowTitleChanged, this, [this] { inhouse::FitToTitleBar(this); });
}

void TBuilderDialog::showEvent(QShowEvent* event) {
    // The layout has settled by now, and the minimum keeps room for it too.
    inhouse::FitToTitleBar(this);
    QDialog::showEvent(event);
}

QFrame* CreateHelpPanel(const QString& text, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("HelpPanel"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, inhouse::ToQColor(inhouse::TOstrelPlatform::HelpPanelColor()));
    panel->setPalette(palette);
    auto* label = new QLabel(panel);
    label->setObjectName(QStringLiteral("HelpText"));
    // Plain text keeps a help text that contains '<' or '&' from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Paragraphs are separated by "\n\r"; a line of its own shows the gap.
    label->setText(QString(text).replace(QStringLiteral("\n\r"), QStringLiteral("\n\n")));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(label);
    return panel;
}

QToolButton* CreateClearButton(QLineEdit* field, const QString& hint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("\u00D7"));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    // The field is the context object, so the connection ends when the field is destroyed, even if
    // the button lives on.
    QObject::connect(button, &QToolButton::clicked, field, [field] {
        field->clear();
        field->setFocus();
    });
    return button;
}

QToolButton* CreateEllipsisButton(const QString& hint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    // An empty hint leaves the button without any tooltip or status tip.
    if (!hint.isEmpty()) {
        button->setToolTip(hint);
        button->setStatusTip(hint);
    }
    return button;
}

// Combo boxes use the position as the level, so the order is the value: with WithDefault, index 0
// is "<default>" and "Warning" moves from 3 to 4.
QStringList LevelNames() {
    return {QStringLiteral("Debug"),   QStringLiteral("Verbose"), QStringLiteral("Message"),
            QStringLiteral("Warning"), QStringLiteral("Error"),   QStringLiteral("Fatal")};
}

QStringList WithDefault(const QStringList& entries) {
    return QStringList{QStringLiteral("<default>")} + entries;
}

void AssignDefaultFont(QWidget* widget) {
    QFont font = widget->font();
    inhouse::TOstrelPlatform::AssignDefaultFont(font);
    widget->setFont(font);
}

namespace {

// Built on first use and never replaced; its fields stay empty until InitBuilderPaths assigns
// them.
TBuilderPaths& Paths() {
    static TBuilderPaths paths;
    return paths;
}

} // namespace

void InitBuilderPaths() {
    TBuilderPaths& paths = Paths();
    // applicationDirPath() has no trailing separator, so one is added here and the file names
    // below are appended directly.
    paths.ProgramFolder = QCoreApplication::applicationDirPath() + u'/';
    paths.BuilderHelpFile = paths.ProgramFolder + QStringLiteral("Varlo.chm");
    paths.LicenseDocument = LicenseDocumentOf(paths.ProgramFolder);
}

// License.txt beside the program wins; the installed document is used only when that file is
// missing and the installed one exists. When neither exists the beside path is returned, so the
// error box later names it.
QString LicenseDocumentOf(const QString& programFolder) {
    const QString beside = programFolder + QStringLiteral("License.txt");
    const QString installed =
        QDir::cleanPath(programFolder + QStringLiteral(VARLO_DOC_FROM_BIN "/License.txt"));
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) {
        return installed;
    }
    return beside;
}

void OpenLicenseDocument() {
    const QString document = BuilderPaths().LicenseDocument;
    // Checking existence first gives a missing file and a failed open separate messages.
    if (!QFileInfo::exists(document)) {
        inhouse::Dialogs().ShowErrorBox(
            QStringLiteral("The license document \"%1\" was not found.").arg(document), 0);
    } else if (!inhouse::OpenDocument(document)) {
        inhouse::Dialogs().ShowErrorBox(
            QStringLiteral("The license document \"%1\" could not be opened.").arg(document), 0);
    }
}

const TBuilderPaths& BuilderPaths() {
    return Paths();
}

namespace {

TModalRunner& ModalRunner() {
    static TModalRunner runner;
    return runner;
}

} // namespace

int RunModal(QDialog& dialog) {
    // With no runner set, exec() runs the usual blocking loop; an installed runner gets the dialog
    // and returns its result without one.
    return ModalRunner() ? ModalRunner()(dialog) : dialog.exec();
}

void SetModalRunner(TModalRunner runner) {
    // Installing an empty runner restores exec() for every later RunModal.
    ModalRunner() = std::move(runner);
}

void ShowHelp(int helpContext) {
    // The help is the product's web page at the context's topic, as in the console.
    if (!inhouse::ShowHelp(helpContext)) {
        // The error box names the URL that HelpUrl builds for the same context and passes that
        // context on.
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("Couldn't open the Varlo Help (%1).")
                                            .arg(inhouse::HelpUrl(helpContext).toString()),
                                        helpContext);
    }
}

} // namespace builderui
