// The small pieces the builder's windows share: number and colour fields that clean
// what is typed (the rules are builder_core's), help panels, clear buttons, the level
// lists, the program's paths and the help file, and the dialogs' base.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QToolButton;

namespace builderui {

// A field that keeps only digits up to its maximum; a cleaned change beeps.
class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    TNumberEdit(int64_t maximum, QWidget* parent);
    int64_t Maximum() const { return FMaximum; }
    void SetMaximum(int64_t maximum) { FMaximum = maximum; }

private:
    void Clean();
    int64_t FMaximum;
};

// A field of at most six hexadecimal digits in the fixed-width font.
class TColorEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TColorEdit(QWidget* parent);

private:
    void Clean();
};

// Every dialog of the builder: kept as wide as its whole title bar, the caption and the
// program's name the window manager shows after it.
class TBuilderDialog : public QDialog {
    Q_OBJECT
public:
    explicit TBuilderDialog(QWidget* parent, Qt::WindowFlags flags = {});

protected:
    void showEvent(QShowEvent* event) override;
};

// A panel in the help-panel colour showing a plain text that wraps.
QFrame* CreateHelpPanel(const QString& text, QWidget* parent);
// A small button that empties the field and focuses it.
QToolButton* CreateClearButton(QLineEdit* field, const QString& hint, QWidget* parent);
// A "..." button.
QToolButton* CreateEllipsisButton(const QString& hint, QWidget* parent);
// "Debug" .. "Fatal".
QStringList LevelNames();
// "<default>" and then the given entries.
QStringList WithDefault(const QStringList& entries);
// The platform's default font for the widget and its children.
void AssignDefaultFont(QWidget* widget);

// ProgramFolder (the executable's folder with a trailing "/"), BuilderHelpFile and
// LicenseDocument; set by InitBuilderPaths.
struct TBuilderPaths {
    QString ProgramFolder;
    QString BuilderHelpFile;
    QString LicenseDocument;
};
void InitBuilderPaths();
const TBuilderPaths& BuilderPaths();
// The shipped licence text of a program in programFolder (with a trailing "/"): beside it
// in the build tree, else in the installed documents folder (share/doc/varlo beside bin);
// the first of them when neither exists.
QString LicenseDocumentOf(const QString& programFolder);
// The About box's License button: opens the licence through the desktop, or says why not.
void OpenLicenseDocument();

// Shows a dialog modally and returns its result. Tests install a runner that fills in
// and accepts the dialog instead, so no test waits on a modal dialog.
using TModalRunner = std::function<int(QDialog&)>;
int RunModal(QDialog& dialog);
// nullptr restores QDialog::exec.
void SetModalRunner(TModalRunner runner);

// Opens the help web page at a context; an error box says so when that fails.
void ShowHelp(int helpContext);

} // namespace builderui
