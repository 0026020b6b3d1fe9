// The text dialog of the main window's entry edits: the comment inserted before the
// selected entry and the edited title. A multi-line edit that takes no line breaks
// (Enter presses OK), the optional "Use current time" box, OK, Cancel and Help. OK
// refuses an empty text unless AllowNull (console::EditTextError). Main thread.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace ui {

class TEditForm final : public QDialog {
    Q_OBJECT
public:
    explicit TEditForm(QWidget* owner = nullptr);

    void SetPrompt(const QString& prompt);
    void SetHelpContext(int context) { FHelpContext = context; }
    int HelpContext() const { return FHelpContext; }
    bool AllowNull() const { return FAllowNull; }
    void SetAllowNull(bool value) { FAllowNull = value; }
    // The text as typed (line breaks become blanks); the caret goes to its end.
    QString Text() const;
    void SetText(const QString& text);
    void SetUseCurrentTimeVisible(bool visible);
    bool UseCurrentTime() const;
    void SetUseCurrentTime(bool value);

    QLabel* NameLabel() const { return FNameLabel; }
    QPlainTextEdit* EditMemo() const { return FEditMemo; }
    QCheckBox* UseCurrentTimeCheckbox() const { return FUseCurrentTime; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* FNameLabel;
    QPlainTextEdit* FEditMemo;
    QCheckBox* FUseCurrentTime;
    bool FAllowNull = false;
    int FHelpContext = 51;
};

} // namespace ui
