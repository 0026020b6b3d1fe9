// The key dialog of encrypted log files. TSecretKeyAsker is the console::ISecretKeyAsker
// the loads use: it builds a TSecretKeyForm for each attempt, prefilled with the entry,
// and hands the typed text back in the entry, which the load wipes. The edit is emptied
// before the form goes, and the text is never logged. Main thread.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "console/LogFileUnit.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace ui {

class TSecretKeyForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 161;

    explicit TSecretKeyForm(QWidget* owner = nullptr);
    ~TSecretKeyForm() override;

    void SetEntry(const console::TSecretKeyEntry& entry);
    // Moves the typed text into entry and empties the edit.
    void TakeEntry(console::TSecretKeyEntry& entry);

    QLineEdit* KeyEdit() const { return FKeyEdit; }
    QCheckBox* ClearTextCheck() const { return FClearText; }
    QToolButton* ClearButton() const { return FClearButton; }

private:
    void ShowClearText(bool clear);

    QLineEdit* FKeyEdit;
    QCheckBox* FClearText;
    QToolButton* FClearButton;
};

class TSecretKeyAsker final : public console::ISecretKeyAsker {
public:
    // How a form is run: exec() unless a test drives the form itself.
    using TRunner = std::function<int(TSecretKeyForm& form)>;

    explicit TSecretKeyAsker(QWidget* owner = nullptr) : FOwner(owner) {}

    bool AskSecretKey(console::TSecretKeyEntry& entry) override;
    void SetRunner(TRunner runner) { FRunner = std::move(runner); }

private:
    QPointer<QWidget> FOwner;
    TRunner FRunner;
};

} // namespace ui
