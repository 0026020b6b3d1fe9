// The progress window of long operations (loading and saving log files, exports): a
// caption, a message, a second line, a bar and "Cancel". TProgressWindow is the
// console::IProgress the operations drive; it disables the main window while the form
// is up. Main thread.
#pragma once

#include <QDialog>
#include <QPointer>

#include "console/LogFileUnit.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

class TProgressForm final : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* owner);

    // Shows the form modelessly and lets it paint once.
    static TProgressForm* BeginProgress(QWidget* owner, const QString& ATitle, const QString& AMessage,
                                        int64_t AMaxValue);
    // Enables the owner again, frees the form and clears the reference.
    static void EndProgress(TProgressForm*& form);
    void ShowProgress(const QString& ATitle, const QString& AMessage, int64_t AMaxValue);
    // A maximum of -1 keeps the previous one.
    void UpdateProgress(int64_t AValue, int64_t AMaxValue = -1);
    void UpdateSubMessage(const QString& ASubMessage);
    bool CancelClicked() const { return FCancelClicked; }

    QLabel* MessageLabel() const { return FMessageLabel; }
    QLabel* SubMessageLabel() const { return FSubMessageLabel; }
    QProgressBar* ProgressBar() const { return FProgressBar; }
    QPushButton* CancelButton() const { return FCancelButton; }
    int64_t MaxValue() const { return FMaxValue; }

    // Escape and closing the window count as Cancel, they never hide the form.
    void reject() override;

private:
    void Cancel();
    void SetBar(int64_t value);

    QLabel* FMessageLabel;
    QLabel* FSubMessageLabel;
    QProgressBar* FProgressBar;
    QPushButton* FCancelButton;
    bool FCancelClicked = false;
    int64_t FMaxValue = 0;
    int64_t FValue = 0;
};

class TProgressWindow final : public console::IProgress {
public:
    explicit TProgressWindow(QWidget* owner) : FOwner(owner) {}
    ~TProgressWindow() override;

    void BeginProgress(const QString& title, const QString& message, int64_t maxValue) override;
    void UpdateProgress(int64_t value, int64_t maxValue = -1) override;
    void UpdateSubMessage(const QString& subMessage) override;
    void UpdateMessage(const QString& message) override;
    void SetCancelEnabled(bool enabled) override;
    bool CancelClicked() const override;
    void ProcessMessages() override;
    void EndProgress() override;
    TProgressForm* Form() const { return FForm; }

private:
    QPointer<QWidget> FOwner;
    TProgressForm* FForm = nullptr;
};

} // namespace ui
