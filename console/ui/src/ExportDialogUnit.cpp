/*
 * Builds the export, forward and send-log wizards, runs the work each one sets up, and keeps the
 * per-run folder of pictures that HTML exports link to. TTransferWizard is a two-page dialog. Page
 * 0 is the packet-list selection, and page 1 is supplied by each subclass through SetSecondPage.
 * Next checks the selection before it moves on, and on the last page it calls the subclass's
 * Finish. TExportForm and TForwardForm keep recent-value histories in the config and add accepted
 * entries in Finish. The User* functions and SendLog run their form, copy its values out, then do
 * the work and show any exception as an error box.
 */
#include "ui/ExportDialogUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "console/DateTimeFormatUnit.h"
#include "console/ExporterUnit.h"
#include "console/ForwardUnit.h"
#include "console/HtmlFormatUnit.h"
#include "console/MailLogUnit.h"
#include "console/ProjectUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"
#include "console/WatchesUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelHistoryBoxUnit.h"
#include "inhouse/OstrelShellDialogsUnit.h"
#include "platform/LockFile.h"
#include "ui/ChoiceDialogUnit.h"
#include "ui/ProgressUnit.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ExportDialog");

namespace ui {

using namespace console;

namespace {

// Editable combo over a history list; NoInsert keeps Enter from adding typed text, so the list
// changes only when the form reloads it.
QComboBox* HistoryCombo(const QString& name, const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    inhouse::KeepHistoryBoxNarrow(combo, 40);
    return combo;
}

// Stacks a caption above a field, with an optional button to the field's right. The field and the
// button are reparented into the row, and column 0 stretches so the button keeps its own width.
QWidget* Row(const QString& caption, QWidget* field, QPushButton* button, QWidget* parent, const QString& name) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* label = new QLabel(caption, row);
    label->setBuddy(field);
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label, 0, 0, 1, 2);
    field->setParent(row);
    layout->addWidget(field, 1, 0);
    if (button) {
        button->setParent(row);
        layout->addWidget(button, 1, 1);
    }
    layout->setColumnStretch(0, 1);
    return row;
}

// Shows the check's message, then moves focus to the control the caller picked for it, when there
// is one.
void ShowCheck(const TWizardCheck& check, QWidget* control) {
    inhouse::Dialogs().ShowErrorBox(check.Message);
    if (control)
        control->setFocus();
}

} // namespace

// ---------------------------------------------------------------------------------------

TTransferWizard::TTransferWizard(const QString& verb, const QString& lastVerb, int helpContext, QWidget* owner)
    : QDialog(owner), FVerb(verb), FLastVerb(lastVerb) {
    VL_METHOD();
    // Title and description stay empty until SetHeaders fills them.
    FHeader = new TDialogHeader(QString(), QString(), this);
    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("Pages"));
    // The selection is always page 0; each subclass adds page 1 later.
    FSelection = new TPacketListSelection(verb, FPages);
    ApplyDialogPanelLook(FSelection);
    FPages->addWidget(FSelection);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ApplyDialogPanelLook(buttonPanel);
    FBack = new QPushButton(QStringLiteral("< Back"), buttonPanel);
    FBack->setObjectName(QStringLiteral("BackButton"));
    FNext = new QPushButton(QStringLiteral("Next >"), buttonPanel);
    FNext->setObjectName(QStringLiteral("NextButton"));
    // As the default button, Next is what Enter in a page field presses.
    FNext->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), buttonPanel);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* help = new QPushButton(QStringLiteral("Help"), buttonPanel);
    help->setObjectName(QStringLiteral("HelpButton"));
    connect(FBack, &QPushButton::clicked, this, &TTransferWizard::Back);
    connect(FNext, &QPushButton::clicked, this, &TTransferWizard::Next);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [helpContext] { inhouse::ShowHelpContext(helpContext); });
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->setContentsMargins(12, 8, 12, 8);
    buttons->addStretch();
    for (QPushButton* button : {FBack, FNext, cancel, help})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FHeader);
    layout->addWidget(FPages, 1);
    layout->addWidget(buttonPanel);
    // A floor for the width, not a fixed minimum: with an explicit one the window could be
    // narrowed below what a page needs, and a wide field would cover its browse button.
    layout->addStrut(480);
}

// Adds page 1, which Next moves to, and shows page 0 so the header reflects the first page.
void TTransferWizard::SetSecondPage(QWidget* page) {
    VL_METHOD();
    ApplyDialogPanelLook(page);
    FPages->addWidget(page);
    ShowPage(0);
}

void TTransferWizard::SetHeaders(QString firstTitle, QString firstText, QString secondTitle, QString secondText) {
    VL_METHOD();
    // FTitles and FTexts are indexed by page, 0 for the selection and 1 for the second page.
    FTitles[0] = std::move(firstTitle);
    FTexts[0] = std::move(firstText);
    FTitles[1] = std::move(secondTitle);
    FTexts[1] = std::move(secondText);
    // Refreshes the header of the page now shown, so this works before or after SetSecondPage.
    ShowPage(PageIndex());
}

void TTransferWizard::SetOptions(const TBuildPacketListOptions& options) {
    VL_METHOD();
    // The choice is built with whatever FSelectedLogEntriesEnabled holds at the time of this call.
    FSelection->SetChoice(TPacketListChoice(options, FSelectedLogEntriesEnabled));
}

TBuildPacketListOptions TTransferWizard::Options() const {
    VL_METHOD();
    return FSelection->Choice().Options();
}

int TTransferWizard::PageIndex() const {
    VL_METHOD();
    return FPages->currentIndex();
}

// Callers pass only 0 or 1. This sets the page, its header, the Back state and the Next caption
// together.
void TTransferWizard::ShowPage(int index) {
    VL_METHOD();
    FPages->setCurrentIndex(index);
    FHeader->TitleLabel()->setText(FTitles[index]);
    FHeader->DescriptionLabel()->setText(FTexts[index]);
    FBack->setEnabled(index > 0);
    // On the last page, Next carries the finishing verb, for example "Export" or "Forward".
    FNext->setText(index == 0 ? QStringLiteral("Next >") : FLastVerb);
    // Each time page 1 appears, SecondPageShown lets the form focus its first field.
    if (index == 1)
        SecondPageShown();
}

void TTransferWizard::Back() {
    VL_METHOD();
    if (PageIndex() > 0)
        ShowPage(0);
}

void TTransferWizard::Next() {
    VL_METHOD();
    // On page 0, the selection is checked with the lowercase verb, for example "export". On
    // failure, focus goes to the log-entries check box and the wizard stays put.
    if (PageIndex() == 0) {
        const TWizardCheck check = CheckSelection(FSelection->Choice(), FVerb.toLower());
        if (!check.Passed()) {
            ShowCheck(check, FSelection->LogEntriesCheck());
            return;
        }
        ShowPage(1);
        return;
    }
    // On page 1, the dialog closes only when the subclass's Finish succeeds; otherwise Finish has
    // already reported the problem.
    if (Finish())
        accept();
}

// ---------------------------------------------------------------------------------------

TExportForm::TExportForm(TConfigFile* config, QWidget* owner)
    : TTransferWizard(QStringLiteral("Export"), QStringLiteral("Export"), kHelpContext, owner),
      FFileNames(config, QStringLiteral("ExportFileNames"), true),
      FDirectories(config, QStringLiteral("ExportDirectories"), true) {
    // Both histories are read from the config under their own keys and appear in the combos built
    // below.
    VL_METHOD();
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("Export Log"));
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("FormatPage"));
    FFormatList = new QListWidget(page);
    FFormatList->setObjectName(QStringLiteral("FormatList"));
    FFormatList->addItems({QStringLiteral("HTML"), QStringLiteral("XML"), QStringLiteral("CSV")});
    FFormatList->setMaximumHeight(72);
    FDirectory = HistoryCombo(QStringLiteral("DirectoryComboBox"), FDirectories.Items(), page);
    auto* browseDirectory = new QPushButton(QStringLiteral("Browse for Directory"), page);
    browseDirectory->setObjectName(QStringLiteral("BrowseDirectoryButton"));
    FFileName = HistoryCombo(QStringLiteral("FileNameComboBox"), FFileNames.Items(), page);
    auto* browseFile = new QPushButton(QStringLiteral("Browse for File"), page);
    browseFile->setObjectName(QStringLiteral("BrowseFileButton"));
    FEncoding = new QComboBox(page);
    FEncoding->setObjectName(QStringLiteral("EncodingComboBox"));
    FEncoding->addItems({QStringLiteral("ANSI"), QStringLiteral("Unicode"), QStringLiteral("UTF-8")});
    // The combo index is used as the TCsvEncoding value, so the items follow that enum's order;
    // Unicode is the starting choice.
    FEncoding->setCurrentIndex(ceUnicode);
    FDirectoryRow = Row(QStringLiteral("Directory:"), FDirectory, browseDirectory, page, QStringLiteral("DirectoryRow"));
    FFileRow = Row(QStringLiteral("Filename:"), FFileName, browseFile, page, QStringLiteral("FileNameRow"));
    FEncodingRow = Row(QStringLiteral("Encoding:"), FEncoding, nullptr, page, QStringLiteral("EncodingRow"));
    auto* formatLabel = new QLabel(QStringLiteral("Format:"), page);
    formatLabel->setBuddy(FFormatList);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(formatLabel);
    layout->addWidget(FFormatList);
    layout->addWidget(FDirectoryRow);
    layout->addWidget(FFileRow);
    layout->addWidget(FEncodingRow);
    layout->addStretch();
    // A change of format or encoding reruns UpdateRows, so only the rows that format uses are
    // shown.
    connect(FFormatList, &QListWidget::currentRowChanged, this, &TExportForm::UpdateRows);
    connect(FEncoding, &QComboBox::currentIndexChanged, this, &TExportForm::UpdateRows);
    connect(browseFile, &QPushButton::clicked, this, &TExportForm::BrowseForFile);
    connect(browseDirectory, &QPushButton::clicked, this, &TExportForm::BrowseForDirectory);
    // Selecting HTML here makes the directory row the one in use before the page is first shown.
    FFormatList->setCurrentRow(ftHtml);
    SetSecondPage(page);
    SetHeaders(QStringLiteral("Export Selection"),
               QStringLiteral("Please choose the details to include in the resulting export files."),
               QStringLiteral("Format Options"),
               QStringLiteral("Please select the export format and the output file or directory."));
    // Makes the rows match the format, whether or not the earlier selection emitted a change.
    UpdateRows();
}

void TExportForm::SetFormat(int format) {
    VL_METHOD();
    // A stored format outside ftHtml..ftCsv falls back to HTML, so a bad config value still shows
    // a valid row.
    FFormatList->setCurrentRow(format >= ftHtml && format <= ftCsv ? format : ftHtml);
}
int TExportForm::Format() const {
    VL_METHOD();
    return FFormatList->currentRow();
}
void TExportForm::SetEncoding(TCsvEncoding encoding) {
    VL_METHOD();
    // Values past ceUTF8 fall back to Unicode, because the combo has one item per encoding up to
    // ceUTF8.
    FEncoding->setCurrentIndex(encoding <= ceUTF8 ? encoding : ceUnicode);
}
TCsvEncoding TExportForm::Encoding() const {
    VL_METHOD();
    // currentIndex is -1 when nothing is chosen; std::max turns that into encoding 0.
    return TCsvEncoding(std::max(0, FEncoding->currentIndex()));
}

QString TExportForm::Target() const {
    VL_METHOD();
    // HTML writes into a directory, and the other formats write into one file, so the target comes
    // from the combo that the format shows.
    return Format() == ftHtml ? FDirectory->currentText().trimmed() : FFileName->currentText().trimmed();
}

void TExportForm::UpdateRows() {
    VL_METHOD();
    // Which rows a format needs comes from TExportWizardRules; this method only applies the
    // visibility.
    const TExportRows rows = TExportWizardRules::Rows(Format());
    FDirectoryRow->setVisible(rows.Directory);
    FFileRow->setVisible(rows.FileName);
    FEncodingRow->setVisible(rows.Encoding);
}

void TExportForm::SecondPageShown() {
    VL_METHOD();
    FFormatList->setFocus();
}

void TExportForm::BrowseForFile() {
    VL_METHOD();
    inhouse::TFileDialogRequest request;
    request.Parent = this;
    request.Caption = TExportWizardRules::BrowseCaption();
    request.Filter = TExportWizardRules::Filter(Format());
    request.DefaultSuffix = TExportWizardRules::DefaultSuffix(Format());
    const QString current = FFileName->currentText().trimmed();
    // A typed name seeds the dialog with its folder and the name itself.
    if (!current.isEmpty()) {
        request.Folder = QFileInfo(current).absolutePath();
        request.FileName = current;
    }
    const QString chosen = inhouse::Dialogs().GetSaveFileName(request);
    // Cancel returns an empty name and leaves the field as it was.
    if (chosen.isEmpty())
        return;
    FFileName->setEditText(chosen);
    FFileName->setFocus();
}

void TExportForm::BrowseForDirectory() {
    VL_METHOD();
    inhouse::TFileDialogRequest request;
    request.Parent = this;
    request.Caption = QStringLiteral("Export Directory:");
    request.Folder = FDirectory->currentText().trimmed();
    const QString chosen = inhouse::Dialogs().GetExistingDirectory(request);
    // Here too, an empty result means the dialog was cancelled, so the field keeps its text.
    if (!chosen.isEmpty())
        FDirectory->setEditText(chosen);
}

bool TExportForm::Finish() {
    VL_METHOD();
    // The untrimmed texts go to the check. On failure, focus moves to the control it names: the
    // format list, the directory, or else the file name.
    const TWizardCheck check = TExportWizardRules::CheckExport(Format(), FFileName->currentText(), FDirectory->currentText());
    if (!check.Passed()) {
        ShowCheck(check, check.Control == wcFormat      ? static_cast<QWidget*>(FFormatList)
                         : check.Control == wcDirectory ? static_cast<QWidget*>(FDirectory)
                                                        : static_cast<QWidget*>(FFileName));
        return false;
    }
    const QString target = Target();
    // The accepted target joins the history of the field in use. That combo is refilled from the
    // history so the new order shows. clear() empties the edit text, so the target is put back
    // afterwards.
    console::TRecentList& history = Format() == ftHtml ? FDirectories : FFileNames;
    history.Accept(target);
    QComboBox* combo = Format() == ftHtml ? FDirectory : FFileName;
    combo->clear();
    combo->addItems(history.Items());
    combo->setEditText(target);
    return true;
}

// ---------------------------------------------------------------------------------------

TForwardForm::TForwardForm(TConfigFile* config, QWidget* owner)
    : TTransferWizard(QStringLiteral("Forward"), QStringLiteral("Forward"), kHelpContext, owner),
      FHostNames(config, QStringLiteral("ForwardHostnames"), false),
      FPorts(config, QStringLiteral("ForwardPorts"), false) {
    // The host and port histories are read from the config and fill the two combos below.
    VL_METHOD();
    setObjectName(QStringLiteral("ForwardForm"));
    setWindowTitle(QStringLiteral("Forward Log"));
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("HostPage"));
    FHostName = HistoryCombo(QStringLiteral("HostNameComboBox"), FHostNames.Items(), page);
    // addItems makes the newest host current, so the field is emptied to start blank.
    FHostName->setEditText(QString());
    auto* browse = new QPushButton(QStringLiteral("Browse for Computer"), page);
    browse->setObjectName(QStringLiteral("BrowseComputerButton"));
    FPort = HistoryCombo(QStringLiteral("PortComboBox"), FPorts.Items(), page);
    // The port starts at the rules' default rather than at the newest port in the history.
    FPort->setEditText(QLatin1String(TForwardWizardRules::kDefaultPort));
    // An emptied field stays empty (the fix would make it 65535) until a digit is typed.
    connect(FPort, &QComboBox::editTextChanged, this, [this] {
        if (!FPort->currentText().isEmpty())
            TUiUtils::IntegerComboFixText(FPort, 65535);
    });
    connect(browse, &QPushButton::clicked, this, &TForwardForm::BrowseForComputer);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(Row(QStringLiteral("Hostname:"), FHostName, browse, page, QStringLiteral("HostNameRow")));
    layout->addWidget(Row(QStringLiteral("Port:"), FPort, nullptr, page, QStringLiteral("PortRow")));
    layout->addStretch();
    SetSecondPage(page);
    SetHeaders(QStringLiteral("Forward Selection"),
               QStringLiteral("Please choose the details to forward to the destination Console."),
               QStringLiteral("Host Options"), QStringLiteral("Please enter the host and port information."));
}

QString TForwardForm::HostName() const {
    VL_METHOD();
    return FHostName->currentText().trimmed();
}
int TForwardForm::Port() const {
    VL_METHOD();
    // toInt gives 0 for text that is not a number.
    return FPort->currentText().trimmed().toInt();
}
void TForwardForm::SecondPageShown() {
    VL_METHOD();
    FHostName->setFocus();
}

void TForwardForm::BrowseForComputer() {
    VL_METHOD();
    // The current text seeds the browser, and name is read back from it. The field changes only
    // when the browser returns true.
    QString name = FHostName->currentText();
    if (inhouse::BrowseForComputer(this, QStringLiteral("Browse For Computer"),
                                   QStringLiteral("Select the hostname of a computer"), name))
        FHostName->setEditText(name);
}

bool TForwardForm::Finish() {
    VL_METHOD();
    const TWizardCheck check = TForwardWizardRules::CheckForward(FHostName->currentText(), FPort->currentText());
    if (!check.Passed()) {
        // Focus goes to the host name when the check names it, otherwise to the port.
        ShowCheck(check, check.Control == wcHostName ? FHostName : FPort);
        return false;
    }
    const QString host = HostName();
    // The port is stored in the history as trimmed text, and the host is trimmed through HostName.
    const QString port = FPort->currentText().trimmed();
    FHostNames.Accept(host);
    FPorts.Accept(port);
    return true;
}

// ---------------------------------------------------------------------------------------

TSendLogForm::TSendLogForm(QWidget* owner)
    : TChoiceForm({QStringLiteral("SendLogForm"), QStringLiteral("Send Log"), QStringLiteral("Email Selection"),
                   QStringLiteral("Please choose the details to include in the email."), QStringLiteral("Send"),
                   kHelpContext},
                  owner) {
    // Name, titles, the send caption and the help context all come from the settings given to
    // TChoiceForm.
    VL_METHOD();
}

// ---------------------------------------------------------------------------------------

namespace {

// Each drawn folder's name starts with this, so RemoveStaleHtmlImagesFolders can find them with a
// wildcard.
const QString kHtmlImagesPrefix = QStringLiteral("html-images-");

// The pictures drawn in this run: the folder, the files it must hold, and the lock that tells
// a console starting meanwhile that the folder is in use. The lock file sits beside the
// folder and is taken before the folder is made, so no folder of a live console is unlocked.
struct TDrawnHtmlImages {
    // Empty while no set is drawn; otherwise it ends in '/', so file names are appended directly.
    QString Folder;
    // Names relative to Folder, for example "Process.png"; filled only after every picture has
    // been saved.
    QStringList Files;
    platform::TLockFile Lock;
};

// One set per process, held in a function-local static that is built on first use.
TDrawnHtmlImages& DrawnHtmlImages() {
    static TDrawnHtmlImages drawn;
    return drawn;
}

QString LockFileOf(const QString& folder) {
    // cleanPath drops a trailing slash, so "/t/html-images-X/" and "/t/html-images-X" both map to
    // "/t/html-images-X.lock".
    return QDir::cleanPath(folder) + QStringLiteral(".lock");
}

// Removes the folder and its lock file while the lock is ours.
void RemoveLockedFolder(const QString& folder) {
    // The folder goes before its lock file, so the lock file stays in place while the folder is
    // being removed.
    QDir(folder).removeRecursively();
    QFile::remove(LockFileOf(folder));
}

// A tool's page goes into the private temporary folder itself, its pictures beside it. The
// export holds the pictures' lock until the page is in place, so a console starting
// meanwhile leaves them alone. The lock file keeps its shared name: removing it would let
// a second locker in beside one that opened it before.
const QString kToolPage = QStringLiteral("index.html");
const QString kToolPageImages = QStringLiteral("images");

bool IsPrivateTempFolder(const QString& folder) {
    try {
        // GetTempPath may throw; in that case the target cannot be the private folder. cleanPath
        // makes "/t/x/" and "/t/x" compare equal.
        return QDir::cleanPath(folder) == QDir::cleanPath(TUtils::GetTempPath());
    } catch (const console::EConsoleError&) {
        return false;
    }
}

// Pictures of a tool's page whose export was killed: no export holds them and the page
// never came.
void RemoveStaleToolPageImages(const QString& temp) {
    const QFileInfo images(temp + kToolPageImages);
    // A symbolic link or a non-folder is left alone, so nothing outside the temp folder is removed
    // through it.
    if (images.isSymLink() || !images.isDir())
        return;
    platform::TLockFile lock;
    // Removed only when the lock can be taken and no page exists; a page beside the pictures means
    // a finished export, whose pictures stay.
    if (lock.TryLock(QFile::encodeName(LockFileOf(images.filePath())).toStdString()) &&
        !QFileInfo::exists(temp + kToolPage))
        QDir(images.filePath()).removeRecursively();
}

bool Complete(const TDrawnHtmlImages& drawn) {
    // With no folder recorded, nothing has been drawn yet.
    if (drawn.Folder.isEmpty())
        return false;
    // A missing or non-regular file makes the set incomplete, and the caller then draws it again.
    for (const QString& file : drawn.Files)
        if (!QFileInfo(drawn.Folder + file).isFile())
            return false;
    return true;
}

} // namespace

// Returns the folder the HTML pages take their pictures from; a drawn folder ends in '/'. Throws
// EConsoleError when the lock, the folder or any picture fails.
QString HtmlImagesFolder() {
    VL_METHOD();
    // The exporter's own images folder is used when it exists; nothing is drawn then.
    const QString own = TLogExporter::DefaultImagesFolder();
    if (QDir(own).exists())
        return own;
    // Drawn from the console's icons (light: the page is white) into a private folder once
    // per run, removed again when the console ends. A set with a picture missing (a drawing
    // failed, or someone removed one) is drawn again in full.
    TDrawnHtmlImages& drawn = DrawnHtmlImages();
    if (Complete(drawn))
        return drawn.Folder;
    // Clears an earlier, incomplete set and frees its lock before a new one is made.
    RemoveHtmlImagesFolder();
    const QString folder =
        TUtils::GetTempPath() + kHtmlImagesPrefix + TUtils::CreateGuid() + QLatin1Char('/');
    // A failed lock throws before any folder exists, carrying the lock's own error text.
    if (!drawn.Lock.TryLock(QFile::encodeName(LockFileOf(folder)).toStdString()))
        throw console::EConsoleError(QStringLiteral("Cannot create the folder %1: %2")
                                         .arg(folder, QString::fromStdString(drawn.Lock.Error())));
    // The clean-up is registered once per process, on the first drawing, and runs when the
    // application object is destroyed.
    [[maybe_unused]] static const bool removedAtEnd = [] {
        qAddPostRoutine(&RemoveHtmlImagesFolder);
        return true;
    }();
    // Recorded before drawing, so the catch block and the exit routine can find and remove a
    // half-made folder.
    drawn.Folder = folder;
    QStringList files;
    try {
        if (!QDir().mkpath(folder))
            throw console::EConsoleError(QStringLiteral("Cannot create the folder %1").arg(folder));
        auto save = [&](const QIcon& icon, const QString& name) {
            QPixmap pixmap(16, 16);
            // A null icon gives a transparent 16x16 picture, so every name still gets a file.
            if (icon.isNull())
                pixmap.fill(Qt::transparent);
            else
                pixmap = icon.pixmap(16, 16);
            const QString file = name + QStringLiteral(".png");
            // A failed write throws; the catch below then removes the whole folder.
            if (!TUtils::SaveFileAtomically(folder + file,
                                            [&](QIODevice& device) { return pixmap.save(&device, "PNG"); }))
                throw console::EConsoleError(QStringLiteral("Cannot write %1").arg(folder + file));
            // Only written files are listed; Complete later checks each one.
            files << file;
        };
        const TImageCollection logEntries = TImageCollection::FromResources(
            QStringLiteral("logentry"), kLogEntryImageNames.data(), kLogEntryImageNames.size(), false);
        // Kinds without a picture of their own (the cloud's) get the unknown kind's.
        const QIcon unknown = logEntries.Icon(LogEntryTypeImageIndex(ltUnknown));
        // One picture per log entry kind, named through THtmlFormat::ImageName from the kind's
        // string.
        for (int t = 0; t < kLogEntryTypeCount; ++t) {
            const auto type = TLogEntryType(t);
            const QIcon icon = logEntries.Icon(LogEntryTypeImageIndex(type));
            save(icon.isNull() ? unknown : icon, THtmlFormat::ImageName(TLogEntry::TypeToString(type)));
        }
        const QIcon watch = logEntries.Icon(LogEntryTypeImageIndex(ltVariableValue));
        // Every watch type from 0 to wtObject shares the variable-value picture, each saved under
        // "Watch" plus its type name.
        for (int w = 0; w <= wtObject; ++w)
            save(watch, QStringLiteral("Watch") + TWatch::TypeToString(TWatchType(w)));
        save(LoadThemedIcon(QStringLiteral("toolbox/process"), false), QStringLiteral("Process"));
        save(LoadThemedIcon(QStringLiteral("toolbox/thread"), false), QStringLiteral("Thread"));
        save(QIcon(), QStringLiteral("Dummy")); // a spacer
    } catch (...) {
        // Any failure removes the half-drawn folder and frees the lock, then rethrows, so the next
        // call starts over.
        RemoveHtmlImagesFolder();
        throw;
    }
    // Files is set only at the end, so Complete fails for a set that never finished.
    drawn.Files = files;
    return folder;
}

// Also runs at application exit. With no folder recorded, nothing is removed from disk, and only
// the lock and the fields are reset.
void RemoveHtmlImagesFolder() {
    VL_METHOD();
    TDrawnHtmlImages& drawn = DrawnHtmlImages();
    if (!drawn.Folder.isEmpty())
        RemoveLockedFolder(drawn.Folder);
    drawn.Lock.Unlock();
    drawn.Folder.clear();
    drawn.Files.clear();
}

void RemoveStaleHtmlImagesFolders() {
    VL_METHOD();
    // A temp path that cannot be obtained means there is nothing of ours to clear.
    QString temp;
    try {
        temp = TUtils::GetTempPath();
    } catch (const console::EConsoleError&) {
        return; // nothing of ours can be there
    }
    // Hidden folders are listed as well, and the pattern matches the prefix that every drawn
    // folder gets.
    const QFileInfoList folders = QDir(temp).entryInfoList({kHtmlImagesPrefix + QLatin1Char('*')},
                                                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& info : folders) {
        // Links are skipped, so removal never follows one out of the temp folder.
        if (info.isSymLink())
            continue;
        // A live console holds the lock of its folder; a crashed one's is free.
        platform::TLockFile lock;
        // A lock that can be taken means no running console holds the folder, so the folder and
        // its lock file go.
        if (lock.TryLock(QFile::encodeName(LockFileOf(info.filePath())).toStdString()))
            RemoveLockedFolder(info.filePath());
    }
    // After that come the pictures of a tool-page export that was killed.
    RemoveStaleToolPageImages(temp);
}

bool UserExportLog(QWidget* parent, TProject& project, TConfigFile& config, const TDialogRunner& runner) {
    VL_METHOD();
    TBuildPacketListOptions options;
    int format = 0;
    TCsvEncoding encoding = ceUnicode;
    QString target;
    {
        // The form lives in this block, so it is destroyed before the export opens its progress
        // window; its values are copied out first.
        TExportForm form(&config, parent);
        form.SetFormat(config.LastExportFormat());
        form.SetEncoding(config.LastCsvEncoding());
        if (!RunPacketChoice(form, project.ActiveView(), config, runner, options))
            return false;
        format = form.Format();
        encoding = form.Encoding();
        target = form.Target();
    }
    // The format is remembered for every export, the encoding only for CSV, the one format that
    // uses it.
    config.SetLastExportFormat(TFormatType(format));
    if (format == ftCsv)
        config.SetLastCsvEncoding(encoding);
    try {
        // HTML targets are folders, so the path is made absolute and given a trailing '/'. Errors
        // from here, including a failed picture drawing, become an error box and false.
        return ExportLog(parent, project, config, options, TFormatType(format), encoding,
                         format == ftHtml ? QDir(target).absolutePath() + QLatin1Char('/') : target);
    } catch (const std::exception& e) {
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
}

// Runs one export under a progress window. For HTML, the pictures folder is drawn or found first.
bool ExportLog(QWidget* parent, TProject& project, const TConfigFile& config,
               const TBuildPacketListOptions& options, TFormatType format, TCsvEncoding encoding,
               const QString& target) {
    VL_METHOD();
    TProgressWindow progress(parent);
    TLogExporter exporter(project, progress);
    // Times are formatted from the config's own settings, captured by reference for the length of
    // the export.
    exporter.SetTimeFormatter([&config](varlo::TVlDateTime time) {
        return FormatTimeFromConfig(config.TimeUseSystemDefaults(), config.TimeFormatString(), time);
    });
    exporter.SetSysColorLookup(&TUiUtils::LookupSysColor);
    // Declared outside the branch, so a lock taken below lasts through the export itself.
    platform::TLockFile toolPage;
    if (format == ftHtml) {
        exporter.SetImagesFolder(HtmlImagesFolder());
        // Held by another console's export, the page is made all the same, as it always was.
        if (IsPrivateTempFolder(target))
            toolPage.TryLock(
                QFile::encodeName(LockFileOf(TUtils::GetTempPath() + kToolPageImages)).toStdString());
    }
    return exporter.ExportLog(options, format, encoding, target);
}

bool SendLog(QWidget* parent, TProject& project, TConfigFile& config, const TDialogRunner& runner) {
    VL_METHOD();
    TBuildPacketListOptions options;
    {
        // As with export, the form is gone before the mailer's progress window opens.
        TSendLogForm form(parent);
        if (!RunPacketChoice(form, project.ActiveView(), config, runner, options))
            return false;
    }
    try {
        // The progress window lives inside try, so it is destroyed before an error box appears.
        TProgressWindow progress(parent);
        return TLogMailer(project, progress).SendLog(options);
    } catch (const std::exception& e) {
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
}

bool UserForwardLog(QWidget* parent, TProject& project, TConfigFile& config, const TDialogRunner& runner) {
    VL_METHOD();
    TBuildPacketListOptions options;
    QString host;
    int port = 0;
    {
        // Host and port are copied out before the form's block ends.
        TForwardForm form(&config, parent);
        if (!RunPacketChoice(form, project.ActiveView(), config, runner, options))
            return false;
        host = form.HostName();
        port = form.Port();
    }
    // The project stays locked for the whole forward; TRelease unlocks it on every way out,
    // including a return or an exception.
    project.LockForAction(true);
    struct TRelease {
        TProject& Project;
        ~TRelease() { Project.LockForAction(false); }
    } release{project};
    try {
        std::vector<TPacket*> packets;
        // The packet list is built while the lock is held, from the options the form returned.
        project.BuildPacketList(options, packets);
        TProgressWindow progress(parent);
        TLogForwarder forwarder(progress);
        forwarder.ForwardLog(packets, host, port);
        // A cancelled forward returns false, just like a failed one.
        return !forwarder.Cancelled();
    } catch (const std::exception& e) {
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace ui
