// The export, send and forward dialogs and the File menu's commands that run them:
// "Export Log" (a two-page wizard: the packets, then format and target), "Send Log" (the
// packets, mailed as a log file) and "Forward Log" (a two-page wizard: the packets, then
// host and port). Each command loads its remembered choices from its settings section,
// offers "Selected Log Entries" only when the active view has a focused entry, stores the
// choices on OK and runs the operation with the progress window while the project is held
// for the action; an error shows in the error box. The rules of the pages are
// console::TPacketListChoice and console::TExportWizardRules / TForwardWizardRules. Main thread.
#pragma once

#include <QDialog>
#include <functional>

#include "console/ConfigUnit.h"
#include "console/PacketListChoiceUnit.h"
#include "console/TransferDialogsUnit.h"
#include "ui/ChoiceDialogUnit.h"
#include "ui/DialogRunnerUnit.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace console {
class TProject;
}

namespace ui {


// Two pages under a header band, with "< Back", "Next >" (the last page's verb on page
// two), "Cancel" and "Help".
class TTransferWizard : public QDialog {
    Q_OBJECT
public:
    void SetSelectedLogEntriesEnabled(bool enabled) { FSelectedLogEntriesEnabled = enabled; }
    void SetOptions(const console::TBuildPacketListOptions& options);
    console::TBuildPacketListOptions Options() const;
    TPacketListSelection* Selection() const { return FSelection; }
    int PageIndex() const;
    QPushButton* BackButton() const { return FBack; }
    QPushButton* NextButton() const { return FNext; }
    TDialogHeader* Header() const { return FHeader; }

    void Back();
    void Next();

protected:
    TTransferWizard(const QString& verb, const QString& lastVerb, int helpContext, QWidget* owner);
    void SetSecondPage(QWidget* page);
    void SetHeaders(QString firstTitle, QString firstText, QString secondTitle, QString secondText);
    // The last page's checks; true closes with OK.
    virtual bool Finish() = 0;
    virtual void SecondPageShown() {}

private:
    void ShowPage(int index);

    QString FVerb;
    QString FLastVerb;
    QString FTitles[2];
    QString FTexts[2];
    bool FSelectedLogEntriesEnabled = false;
    TDialogHeader* FHeader;
    QStackedWidget* FPages;
    TPacketListSelection* FSelection;
    QPushButton* FBack;
    QPushButton* FNext;
};

class TExportForm final : public TTransferWizard {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 45;
    static inline const QString kSection = QStringLiteral("ExportOptions");

    TExportForm(console::TConfigFile* config, QWidget* owner = nullptr);

    void SetFormat(int format);
    int Format() const;
    void SetEncoding(console::TCsvEncoding encoding);
    console::TCsvEncoding Encoding() const;
    // The file name for XML and CSV, the directory for HTML.
    QString Target() const;

    QListWidget* FormatList() const { return FFormatList; }
    QComboBox* FileNameComboBox() const { return FFileName; }
    QComboBox* DirectoryComboBox() const { return FDirectory; }
    QComboBox* EncodingComboBox() const { return FEncoding; }
    QWidget* FileRow() const { return FFileRow; }
    QWidget* DirectoryRow() const { return FDirectoryRow; }
    QWidget* EncodingRow() const { return FEncodingRow; }

    void BrowseForFile();
    void BrowseForDirectory();

protected:
    bool Finish() override;
    void SecondPageShown() override;

private:
    void UpdateRows();

    console::TRecentList FFileNames;
    console::TRecentList FDirectories;
    QListWidget* FFormatList;
    QWidget* FDirectoryRow;
    QWidget* FFileRow;
    QWidget* FEncodingRow;
    QComboBox* FDirectory;
    QComboBox* FFileName;
    QComboBox* FEncoding;
};

class TForwardForm final : public TTransferWizard {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 48;
    static inline const QString kSection = QStringLiteral("ForwardOptions");

    TForwardForm(console::TConfigFile* config, QWidget* owner = nullptr);

    QString HostName() const;
    int Port() const;
    QComboBox* HostNameComboBox() const { return FHostName; }
    QComboBox* PortComboBox() const { return FPort; }
    void BrowseForComputer();

protected:
    bool Finish() override;
    void SecondPageShown() override;

private:
    console::TRecentList FHostNames;
    console::TRecentList FPorts;
    QComboBox* FHostName;
    QComboBox* FPort;
};

class TSendLogForm final : public TChoiceForm {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 46;
    static inline const QString kSection = QStringLiteral("SendOptions");

    explicit TSendLogForm(QWidget* owner = nullptr);
};

// The File menu's commands; true when the operation ran to its end.
bool UserExportLog(QWidget* parent, console::TProject& project, console::TConfigFile& config,
                   const TDialogRunner& runner = {});
bool SendLog(QWidget* parent, console::TProject& project, console::TConfigFile& config,
             const TDialogRunner& runner = {});
bool UserForwardLog(QWidget* parent, console::TProject& project, console::TConfigFile& config,
                    const TDialogRunner& runner = {});

// An export with the settings' time format, the system colours and the HTML images, under a
// progress window: target is a folder for HTML (with a trailing '/'), else a file. False when
// cancelled; file and copy errors raise. A page made in the private temporary folder (a
// tool's) holds its pictures' lock meanwhile (see RemoveStaleHtmlImagesFolders).
bool ExportLog(QWidget* parent, console::TProject& project, const console::TConfigFile& config,
               const console::TBuildPacketListOptions& options, console::TFormatType format,
               console::TCsvEncoding encoding, const QString& target);

// The folder of HTML images: the program's own "images" folder, or else one made from the
// console's icons in the private temporary folder (one per log entry type, watch type, and
// Process, Thread and Dummy), drawn again in full when one is missing. EConsoleError when it
// can't be made; nothing of it is left then.
QString HtmlImagesFolder();
// Removes the folder HtmlImagesFolder made; also done when the application object ends.
void RemoveHtmlImagesFolder();
// Removes the picture folders that consoles which ended without cleaning up (a crash) left
// in the private temporary folder, and the pictures of a tool's page whose export was killed
// before the page was written; those of running consoles stay. Called at start.
void RemoveStaleHtmlImagesFolders();

} // namespace ui
