// What the export, send, save-custom and forward dialogs share: the header band (a bold
// title over a description line, in the dialog header colours) and the selection part
// that asks which stored packets an operation takes. The rules of the selection part are
// console::TPacketListChoice; the widgets only show it. Captions differ by verb ("Save
// Log Entries", "Export Watches", ...). Main thread.
#pragma once

#include <QDialog>
#include <QWidget>

#include "console/ConfigUnit.h"
#include "console/PacketListChoiceUnit.h"
#include "ui/DialogRunnerUnit.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace ui {

class TDialogHeader final : public QWidget {
    Q_OBJECT
public:
    TDialogHeader(const QString& title, const QString& description, QWidget* parent = nullptr);
    QLabel* TitleLabel() const { return FTitle; }
    QLabel* DescriptionLabel() const { return FDescription; }

private:
    QLabel* FTitle;
    QLabel* FDescription;
};

// Colours a content panel and gives it the default user-interface font.
void ApplyDialogPanelLook(QWidget* panel);

class TPacketListSelection final : public QWidget {
    Q_OBJECT
public:
    // verb: "Export", "Send", "Save" or "Forward".
    explicit TPacketListSelection(const QString& verb, QWidget* parent = nullptr);

    void SetChoice(const console::TPacketListChoice& choice);
    // The controls' state; its Options() apply the fallback of "Selected Log Entries".
    console::TPacketListChoice Choice() const;

    QCheckBox* LogEntriesCheck() const { return FLogEntries; }
    QRadioButton* AllRadio() const { return FAll; }
    QRadioButton* CurrentViewRadio() const { return FCurrentView; }
    QRadioButton* SelectedRadio() const { return FSelected; }
    QCheckBox* WatchesCheck() const { return FWatches; }
    QCheckBox* ProcessFlowCheck() const { return FProcessFlow; }

private:
    void UpdateState();

    console::TPacketListChoice FChoice;
    QCheckBox* FLogEntries;
    QRadioButton* FAll;
    QRadioButton* FCurrentView;
    QRadioButton* FSelected;
    QCheckBox* FWatches;
    QCheckBox* FProcessFlow;
};

// A one-page choice dialog (send, save custom): the header band, the selection part and the
// OK (captioned by the operation), Cancel and Help row; OK closes only when at least one
// detail type is chosen.
class TChoiceForm : public QDialog {
    Q_OBJECT
public:
    struct TTexts {
        QString ObjectName;
        QString Caption;
        QString HeaderTitle;
        QString HeaderDescription;
        QString Verb; // "Save", "Send"
        int HelpContext;
    };

    // Set by the caller before the options.
    void SetSelectedLogEntriesEnabled(bool enabled) { FSelectedLogEntriesEnabled = enabled; }
    bool SelectedLogEntriesEnabled() const { return FSelectedLogEntriesEnabled; }
    void SetOptions(const console::TBuildPacketListOptions& options);
    console::TBuildPacketListOptions Options() const;
    TPacketListSelection* Selection() const { return FSelection; }
    void accept() override;

protected:
    TChoiceForm(const TTexts& texts, QWidget* owner);

private:
    bool FSelectedLogEntriesEnabled = false;
    TPacketListSelection* FSelection;
};

// The first step of the File menu's packet commands (export, send, forward, save custom):
// the form shows the choices kept in its settings section, TForm::kSection, and offers
// "Selected Log Entries" only when the active view has a focused log entry; OK keeps the
// form's choices there again and in options. False when the form was cancelled.
template <class TForm>
bool RunPacketChoice(TForm& form, const console::TView* activeView, console::TConfigFile& config,
                     const TDialogRunner& runner, console::TBuildPacketListOptions& options) {
    config.LoadBuildPacketListOptions(TForm::kSection, options);
    form.SetSelectedLogEntriesEnabled(console::HasFocusedLogEntry(activeView));
    form.SetOptions(options);
    if (RunDialog(runner, form) != QDialog::Accepted)
        return false;
    options = form.Options();
    config.SaveBuildPacketListOptions(TForm::kSection, options);
    return true;
}

} // namespace ui
