// The in-house message box and the functions that show it.
//
// Programs ask through inhouse::Dialogs() (OstrelDialogsUnit.h); TOstrelWidgetDialogs routes
// those calls to the functions here. Each function creates a TOstrelMessageBox, runs it
// modally, frees it and returns the button chosen. The box sizes itself to its texts
// (TOstrelMessageBoxLayout), shows them as plain text, wraps words and, where a word is
// longer than the line, inside it; Ctrl+C or Ctrl+Insert copies its texts; Enter and Space
// press the focused button (Enter the default one while no button has the focus); Escape and
// the window's close button give the box's Escape result. A box belongs to the modal dialog
// that asked, else to the active window, and opens centred on it.
#pragma once

#include "inhouse/OstrelMessageBoxLayout.h"

#include <QDialog>
#include <QLabel>

#include <functional>

class QCheckBox;
class QPushButton;

namespace inhouse {

// A word-wrapping plain-text label that breaks a word too long for its line.
class TOstrelMessageLabel : public QLabel {
    Q_OBJECT
public:
    explicit TOstrelMessageLabel(QWidget* parent = nullptr);
    // The size of the text wrapped at width in this font.
    static QSize Measure(const QFont& font, const QString& text, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TOstrelMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit TOstrelMessageBox(const TMessageBoxSpec& spec, QWidget* parent = nullptr);

    const TMessageBoxSpec& Spec() const { return FSpec; }
    // The choice of "Do not ask again".
    bool AskAgainTicked() const;

    QLabel* Image() const { return FImage; }
    TOstrelMessageLabel* MessageLabel() const { return FMessageLabel; }
    TOstrelMessageLabel* PrefixLabel() const { return FPrefixLabel; }
    TOstrelMessageLabel* SuffixLabel() const { return FSuffixLabel; }
    QWidget* ButtonPanel() const { return FButtonPanel; }
    QPushButton* Button(int index) const { return FButtons[size_t(index)]; } // 0 A, 1 B, 2 C
    QCheckBox* AskAgain() const { return FAskAgain; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void CentreOnOwner();
    void FormShow();
    void ButtonClick(int index);

    TMessageBoxSpec FSpec;
    bool FShown = false;
    QLabel* FImage;
    TOstrelMessageLabel* FMessageLabel;
    TOstrelMessageLabel* FPrefixLabel;
    TOstrelMessageLabel* FSuffixLabel;
    QWidget* FButtonPanel;
    std::array<QPushButton*, 3> FButtons;
    QCheckBox* FAskAgain;
};

// How a box is run: exec() unless a test installs a runner that drives the box itself.
using TMessageBoxRunner = std::function<int(TOstrelMessageBox& box)>;
void SetMessageBoxRunner(TMessageBoxRunner runner);

TModalResult ShowMessageBox(TMsgDlgType type, const QString& message, int helpContext = 0);
TModalResult ShowErrorBox(const QString& message, int helpContext = 0);
void ShowMessageBoxWithSuffix(TMsgDlgType type, const QString& message, const QString& suffix,
                              int helpContext = 0);
void ShowErrorBoxWithSuffix(const QString& message, const QString& suffix, int helpContext = 0);
TModalResult AskYesNo(TMsgDlgType type, const QString& message, int helpContext = 0);
TModalResult AskYesNoCancel(TMsgDlgType type, const QString& message, int helpContext = 0);
// True when Yes was chosen; askAgain becomes false when "Do not ask again" was ticked.
bool AskYesNoRemembered(TMsgDlgType type, const QString& message, int helpContext, bool& askAgain);
TModalResult ShowErrorReportBox(const QString& product, const QString& message, int helpContext = 0);

} // namespace inhouse
