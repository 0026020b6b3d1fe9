/*
 * Builds a tabbed dialog that edits the options of one connection. It shows only the pages that
 * the protocol type and the "as text" choice call for, and it checks the values before it closes.
 * The constructor builds every page through a Create*Page method and passes each one through Page,
 * which adds the caption and the help panel. It then loads the protocol's default values through
 * SetValues. SetValues and Values copy the fields one by one to and from a
 * TVlConnectionFormValues. Accept checks that struct and, on an error, jumps to the page and field
 * at fault. An event filter on every child sends Ctrl+Tab to the tab widget.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "builderui/BuilderControls.h"
#include "builderui/BuilderDialogs.h"
#include "inhouse/OstrelCheckGroupBoxUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelShellDialogsUnit.h"

namespace builderui {

using namespace builder;

namespace {

// A field with buttons beside it, as one row of a form.
QHBoxLayout* Row(QWidget* field, std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    // A stretch factor of 1 gives the field all the spare width, so the buttons keep their natural
    // size at the right.
    row->addWidget(field, 1);
    for (QWidget* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

// Returns the same pointer it was given, so a widget can be created, named and stored in one
// expression. The name is read as Latin-1.
template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The fields of the group are later parented to the returned box, so they sit inside it. SetValues
// and Values reach its check state through SetChecked and Checked.
inhouse::TCheckGroupBox* CheckGroup(const QString& caption, const char* name, QWidget* parent) {
    auto* group = Named(new inhouse::TCheckGroupBox(parent), name);
    // The caption goes onto the check box only when the box is wide enough for it.
    group->resize(380, 120);
    group->SetCaption(caption);
    return group;
}

} // namespace

TEditProtocolForm::TEditProtocolForm(TVlProtocolType type, QWidget* parent)
    : TBuilderDialog(parent), FType(type), FPages(Named(new QTabWidget(this), "Pages")) {
    setWindowTitle(QStringLiteral("Connection Options"));
    AssignDefaultFont(this);
    // Each page is built first and then passed through Page, which needs the page's layout to be a
    // QVBoxLayout already. Each Create*Page gives its page one.
    FPageWidgets[opFileOptions] = Page(opFileOptions, CreateFilePage());
    FPageWidgets[opLogRotate] = Page(opLogRotate, CreateRotatePage());
    FPageWidgets[opEncryption] = Page(opEncryption, CreateEncryptionPage());
    FPageWidgets[opTcpOptions] = Page(opTcpOptions, CreateTcpPage());
    FPageWidgets[opMemoryOptions] = Page(opMemoryOptions, CreateMemoryPage());
    FPageWidgets[opPatternString] = Page(opPatternString, CreatePatternPage());
    FPageWidgets[opPipeOptions] = Page(opPipeOptions, CreatePipePage());
    FPageWidgets[opGeneral] = Page(opGeneral, CreateGeneralPage());
    FPageWidgets[opBacklog] = Page(opBacklog, CreateBacklogPage());
    FPageWidgets[opAsynchronous] = Page(opAsynchronous, CreateAsyncPage());
    // Tabs are added in the order FPageWidgets iterates. UpdatePages, PageIndex, SetValues and
    // Accept all treat tab index i as page value i, so this order must follow the page values.
    for (QWidget* page : FPageWidgets) {
        FPages->addTab(page, page->windowTitle());
    }
    // Connected only after every page exists, because UpdatePages touches every tab. FAsText is
    // created inside CreateMemoryPage.
    connect(FAsText, &QCheckBox::toggled, this, &TEditProtocolForm::UpdatePages);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = Named(buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole), "OkButton");
    ok->setDefault(true);
    Named(buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole), "CancelButton");
    QPushButton* help = Named(buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole), "HelpButton");
    // A HelpRole button emits neither accepted nor rejected, so Help shows the help context and
    // leaves the dialog open.
    connect(help, &QPushButton::clicked, this, [] { ShowHelp(kConnectionHelpContext); });
    // OK goes through Accept, which closes the dialog only when the values pass the check. Cancel
    // goes straight to QDialog::reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &TEditProtocolForm::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addWidget(buttons);

    // Loads the defaults for the protocol, which also sets the visible tabs, the current page and
    // the focused field. Callers that edit an existing connection call SetValues again with its
    // values.
    SetValues(NewConnectionFormValues(type));
    resize(600, 440);
    // Ctrl+Tab changes the page from whichever control has the focus; a drop-down would
    // otherwise take it for a letter to search its entries by.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Only widgets that exist at this point get the filter. FPages is left out, so the key
        // event that eventFilter sends to it is not caught a second time.
        if (child != FPages) {
            child->installEventFilter(this);
        }
    }
}

bool TEditProtocolForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift and the keypad flag are masked off, so Ctrl+Shift+Tab (which arrives as
        // Key_Backtab) still matches. Any other extra modifier, such as Alt, stops the match.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::ControlModifier && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            // The tab widget walks the enabled pages, backwards with Shift, wrapping.
            QApplication::sendEvent(FPages, event);
            // Returning true keeps the child, for example a combo box, from also handling the key.
            event->accept();
            return true;
        }
    }
    // Every other event keeps the base dialog's handling.
    return TBuilderDialog::eventFilter(watched, event);
}

// The title set here becomes the tab caption in the constructor's loop. It depends on both the
// page and the protocol type, so one page can be captioned per protocol. The stretch pushes the
// help panel to the bottom of the page.
QWidget* TEditProtocolForm::Page(TVlOptionsPage page, QWidget* content) {
    content->setWindowTitle(OptionsPageCaption(page, FType));
    auto* layout = qobject_cast<QVBoxLayout*>(content->layout());
    layout->addStretch(1);
    layout->addWidget(CreateHelpPanel(OptionsPageHelp(page), content));
    return content;
}

QWidget* TEditProtocolForm::CreateFilePage() {
    auto* page = new QWidget(FPages);
    FFileName = Named(new QLineEdit(page), "FileName");
    QToolButton* browse =
        Named(CreateEllipsisButton(QStringLiteral("Browse for file"), page), "BrowseFileButton");
    connect(browse, &QToolButton::clicked, this, &TEditProtocolForm::BrowseFile);
    // Input is bounded by kMaxKilobytes. The "..." button beside it opens the size picker, because
    // PickValue gets false.
    FBuffer = Named(new TNumberEdit(kMaxKilobytes, page), "Buffer");
    QToolButton* pick = CreateEllipsisButton({}, page);
    connect(pick, &QToolButton::clicked, this, [this] { PickValue(FBuffer, false); });
    FAppend = Named(new QCheckBox(QStringLiteral("Append to files instead of overriding"), page), "Append");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File name:"), Row(FFileName, {browse}));
    form->addRow(QStringLiteral("File buffer (in Kilobytes):"), Row(FBuffer, {pick}));
    form->addRow(FAppend);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    return page;
}

QWidget* TEditProtocolForm::CreateRotatePage() {
    auto* page = new QWidget(FPages);
    FMaxSize = Named(new TNumberEdit(kMaxKilobytes, page), "MaxSize");
    QToolButton* pick = CreateEllipsisButton({}, page);
    connect(pick, &QToolButton::clicked, this, [this] { PickValue(FMaxSize, false); });
    FMaxParts = Named(new TNumberEdit(kMaxParts, page), "MaxParts");
    // The combo's index is stored as v.Rotate with no mapping, so the order of these entries is
    // the order of the stored values.
    FRotate = Named(new QComboBox(page), "Rotate");
    FRotate->addItems({QStringLiteral("Disabled"), QStringLiteral("Rotate Hourly"), QStringLiteral("Rotate Daily"),
                       QStringLiteral("Rotate Weekly"), QStringLiteral("Rotate Monthly")});
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Maximum log size (in Kilobytes):"), Row(FMaxSize, {pick}));
    form->addRow(QStringLiteral("Maximum amount of log files:"), FMaxParts);
    form->addRow(QStringLiteral("Log rotate:"), FRotate);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    return page;
}

QWidget* TEditProtocolForm::CreateEncryptionPage() {
    auto* page = new QWidget(FPages);
    FEncrypt = CheckGroup(QStringLiteral("Encrypt log files"), "Encrypt", page);
    // The key field and its label are parented to the group box, so they sit inside the checkable
    // group.
    FKey = Named(new QLineEdit(FEncrypt), "Key");
    // Password echo mode hides the typed key.
    FKey->setEchoMode(QLineEdit::Password);
    auto* label = new QLabel(QStringLiteral("Secret key:"), FEncrypt);
    QToolButton* clear = CreateClearButton(FKey, QStringLiteral("Clear secret key"), FEncrypt);
    auto* form = new QFormLayout(FEncrypt);
    // The larger top margin leaves room for the group's check box caption.
    form->setContentsMargins(12, 18, 12, 12);
    form->addRow(label, Row(FKey, {clear}));
    // When the box is ticked, the focus moves to the key. This happens only when encryption is the
    // current page and the dialog is visible. Unticking does nothing.
    FEncrypt->SetOnCheckBoxClick([this] {
        if (FEncrypt->Checked() && FPages->currentWidget() == FPageWidgets[opEncryption] && isVisible()) {
            FKey->setFocus();
        }
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(FEncrypt);
    return page;
}

QWidget* TEditProtocolForm::CreateTcpPage() {
    auto* page = new QWidget(FPages);
    FHostName = Named(new QLineEdit(page), "HostName");
    QToolButton* browse = CreateEllipsisButton(QStringLiteral("Browse for computer"), page);
    connect(browse, &QToolButton::clicked, this, &TEditProtocolForm::BrowseComputer);
    // Port and timeout each get their own upper bound.
    FPort = Named(new TNumberEdit(kMaxPort, page), "Port");
    FTimeout = Named(new TNumberEdit(kMaxTimeout, page), "Timeout");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Host name:"), Row(FHostName, {browse}));
    form->addRow(QStringLiteral("Port:"), FPort);
    form->addRow(QStringLiteral("Timeout (in milliseconds):"), FTimeout);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    return page;
}

QWidget* TEditProtocolForm::CreateMemoryPage() {
    auto* page = new QWidget(FPages);
    FMemoryMaxSize = Named(new TNumberEdit(kMaxKilobytes, page), "MemoryMaxSize");
    QToolButton* pick = CreateEllipsisButton({}, page);
    connect(pick, &QToolButton::clicked, this, [this] { PickValue(FMemoryMaxSize, false); });
    // Toggling this box changes which pages are visible, through the connection made in the
    // constructor.
    FAsText = Named(new QCheckBox(QStringLiteral("Create text instead of binary"), page), "AsText");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Maximum size (in kilobytes):"), Row(FMemoryMaxSize, {pick}));
    form->addRow(FAsText);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    return page;
}

QWidget* TEditProtocolForm::CreatePatternPage() {
    auto* page = new QWidget(FPages);
    FPattern = Named(new QLineEdit(page), "Pattern");
    QToolButton* clear = CreateClearButton(FPattern, QStringLiteral("Clear pattern string"), page);
    FIndent = Named(new QCheckBox(QStringLiteral("Automatically indent title in log messages"), page), "Indent");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Pattern string:"), Row(FPattern, {clear}));
    form->addRow(FIndent);
    // Each pair holds a pattern placeholder and the label shown beside its button.
    static const std::pair<const char*, const char*> kVariables[] = {
        {"%appname%", "Application"},      {"%hostname%", "Computer name"}, {"%level%", "Log level"},
        {"%process%", "Process ID"},       {"%session%", "Session name"},   {"%thread%", "Thread ID"},
        {"%timestamp%", "Message timestamp"}, {"%title%", "Log message"}};
    auto* variables = new QGridLayout;
    int row = 0;
    // Each placeholder becomes a link-styled button that appends its text to the pattern field.
    for (const auto& [variable, meaning] : kVariables) {
        auto* button = new QToolButton(page);
        button->setObjectName(QStringLiteral("Variable") + QString::fromLatin1(variable));
        button->setText(QString::fromLatin1(variable));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        // The button text takes the palette's link colour, so the button reads as a hyperlink.
        QPalette linkColors = button->palette();
        linkColors.setColor(QPalette::ButtonText, linkColors.color(QPalette::Link));
        button->setPalette(linkColors);
        const QString text = QString::fromLatin1(variable);
        // The placeholder text is captured by value, so each button appends its own placeholder.
        connect(button, &QToolButton::clicked, this, [this, text] { AddPatternVariable(text); });
        // The entries fill the grid two to a row, with a button column and a label column for
        // each. For example, entry 3 (%process%) goes to grid row 1, with its button in column 2
        // and its label in column 3. The eight entries fill four rows.
        variables->addWidget(button, row / 2, (row % 2) * 2);
        variables->addWidget(new QLabel(QString::fromLatin1(meaning), page), row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addLayout(variables);
    return page;
}

QWidget* TEditProtocolForm::CreatePipePage() {
    auto* page = new QWidget(FPages);
    FPipeName = Named(new QLineEdit(page), "PipeName");
    QToolButton* clear = CreateClearButton(FPipeName, QStringLiteral("Clear pipe name"), page);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Named pipe:"), Row(FPipeName, {clear}));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    return page;
}

QWidget* TEditProtocolForm::CreateGeneralPage() {
    auto* page = new QWidget(FPages);
    FLevel = Named(new QComboBox(page), "Level");
    // The combo's index is stored as v.Level with no mapping.
    FLevel->addItems(LevelNames());
    FCaption = Named(new QLineEdit(page), "Caption");
    QToolButton* clear = CreateClearButton(FCaption, QStringLiteral("Clear caption"), page);
    FReconnect = CheckGroup(QStringLiteral("Automatically reconnect"), "Reconnect", page);
    // The interval field sits inside the Reconnect group. Its "..." button opens the interval
    // picker, because PickValue gets true.
    FReconnectInterval = Named(new TNumberEdit(kMaxReconnectInterval, FReconnect), "ReconnectInterval");
    QToolButton* pick = CreateEllipsisButton({}, FReconnect);
    connect(pick, &QToolButton::clicked, this, [this] { PickValue(FReconnectInterval, true); });
    auto* label = new QLabel(QStringLiteral("Interval (in seconds):"), FReconnect);
    auto* group = new QFormLayout(FReconnect);
    group->setContentsMargins(12, 18, 12, 12);
    group->addRow(label, Row(FReconnectInterval, {pick}));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Log level:"), FLevel);
    form->addRow(QStringLiteral("Caption:"), Row(FCaption, {clear}));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(FReconnect);
    return page;
}

QWidget* TEditProtocolForm::CreateBacklogPage() {
    auto* page = new QWidget(FPages);
    FBacklog = CheckGroup(QStringLiteral("Backlog enabled"), "Backlog", page);
    FBacklogQueue = Named(new TNumberEdit(kMaxKilobytes, FBacklog), "BacklogQueue");
    QToolButton* pick = CreateEllipsisButton({}, FBacklog);
    connect(pick, &QToolButton::clicked, this, [this] { PickValue(FBacklogQueue, false); });
    FBacklogFlushOn = Named(new QComboBox(FBacklog), "BacklogFlushOn");
    // Uses the same LevelNames list as the level combo on the General page, so both indexes mean
    // the same levels.
    FBacklogFlushOn->addItems(LevelNames());
    FBacklogKeepOpen = Named(new QCheckBox(QStringLiteral("Always keep connection open"), FBacklog), "BacklogKeepOpen");
    auto* queueLabel = new QLabel(QStringLiteral("Maximum queue (in kilobytes):"), FBacklog);
    auto* flushLabel = new QLabel(QStringLiteral("Flush On:"), FBacklog);
    auto* form = new QFormLayout(FBacklog);
    form->setContentsMargins(12, 18, 12, 12);
    form->addRow(queueLabel, Row(FBacklogQueue, {pick}));
    form->addRow(flushLabel, FBacklogFlushOn);
    form->addRow(FBacklogKeepOpen);
    // Like the encryption page: ticking the box moves the focus to the queue size only while this
    // page is current and the dialog is visible.
    FBacklog->SetOnCheckBoxClick([this] {
        if (FBacklog->Checked() && FPages->currentWidget() == FPageWidgets[opBacklog] && isVisible()) {
            FBacklogQueue->setFocus();
        }
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(FBacklog);
    return page;
}

QWidget* TEditProtocolForm::CreateAsyncPage() {
    auto* page = new QWidget(FPages);
    FAsync = CheckGroup(QStringLiteral("Asynchronous enabled"), "Async", page);
    FAsyncQueue = Named(new TNumberEdit(kMaxKilobytes, FAsync), "AsyncQueue");
    QToolButton* pick = CreateEllipsisButton({}, FAsync);
    connect(pick, &QToolButton::clicked, this, [this] { PickValue(FAsyncQueue, false); });
    FAsyncThrottle = Named(new QCheckBox(QStringLiteral("Throttle application"), FAsync), "AsyncThrottle");
    FAsyncClearOnDisconnect =
        Named(new QCheckBox(QStringLiteral("Clear queue on disconnect"), FAsync), "AsyncClearOnDisconnect");
    auto* queueLabel = new QLabel(QStringLiteral("Maximum queue (in kilobytes):"), FAsync);
    auto* form = new QFormLayout(FAsync);
    form->setContentsMargins(12, 18, 12, 12);
    form->addRow(queueLabel, Row(FAsyncQueue, {pick}));
    form->addRow(FAsyncThrottle);
    form->addRow(FAsyncClearOnDisconnect);
    // The same focus rule as the encryption and backlog pages, applied to the asynchronous queue
    // size.
    FAsync->SetOnCheckBoxClick([this] {
        if (FAsync->Checked() && FPages->currentWidget() == FPageWidgets[opAsynchronous] && isVisible()) {
            FAsyncQueue->setFocus();
        }
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(FAsync);
    return page;
}

void TEditProtocolForm::UpdatePages() {
    // OptionsPages lists the pages for the protocol type, and the list depends on whether text
    // output is chosen.
    const std::vector<TVlOptionsPage> shown = OptionsPages(FType, FAsText->isChecked());
    for (int i = 0; i < kOptionsPageCount; ++i) {
        const bool visible =
            std::find(shown.begin(), shown.end(), static_cast<TVlOptionsPage>(i)) != shown.end();
        // A tab is shown only if its page value appears in the list. For example, a page value
        // missing from the list hides tab i.
        FPages->setTabVisible(i, visible);
        // Ctrl+Tab passes over disabled pages only, hidden or not.
        FPages->setTabEnabled(i, visible);
    }
}

int TEditProtocolForm::PageIndex(TVlOptionsPage page) const {
    // Returns the page value as the tab index, or -1 when that tab is hidden. This relies on tab
    // order following page order.
    return FPages->isTabVisible(page) ? static_cast<int>(page) : -1;
}

void TEditProtocolForm::SetValues(const TVlConnectionFormValues& v) {
    FFileName->setText(v.FileName);
    FBuffer->setText(v.Buffer);
    FAppend->setChecked(v.Append);
    FMaxSize->setText(v.MaxSize);
    FMaxParts->setText(v.MaxParts);
    // Combo indexes are set directly from the stored integers.
    FRotate->setCurrentIndex(v.Rotate);
    FEncrypt->SetChecked(v.Encrypt);
    FKey->setText(v.Key);
    FHostName->setText(v.HostName);
    FPort->setText(v.Port);
    FTimeout->setText(v.Timeout);
    FMemoryMaxSize->setText(v.MemoryMaxSize);
    // toggled fires only when the value actually changes. Because of that, UpdatePages is also
    // called explicitly below, so the tabs are right even when AsText keeps its old value.
    FAsText->setChecked(v.AsText);
    FPattern->setText(v.Pattern);
    FIndent->setChecked(v.Indent);
    FPipeName->setText(v.PipeName);
    FLevel->setCurrentIndex(v.Level);
    FCaption->setText(v.Caption);
    FReconnect->SetChecked(v.Reconnect);
    FReconnectInterval->setText(v.ReconnectInterval);
    FBacklog->SetChecked(v.BacklogEnabled);
    FBacklogQueue->setText(v.BacklogQueue);
    FBacklogFlushOn->setCurrentIndex(v.BacklogFlushOn);
    FBacklogKeepOpen->setChecked(v.BacklogKeepOpen);
    FAsync->SetChecked(v.AsyncEnabled);
    FAsyncQueue->setText(v.AsyncQueue);
    FAsyncThrottle->setChecked(v.AsyncThrottle);
    FAsyncClearOnDisconnect->setChecked(v.AsyncClearOnDisconnect);
    UpdatePages();

    // The first page of the protocol, and its first field focused.
    const TVlOptionsPage first = OptionsPages(FType, v.AsText).front();
    // Selects the tab by page value, relying on tab index matching page value.
    FPages->setCurrentIndex(first);
    // The focused field is the first field of that page: file name, memory size or host name. Any
    // other first page focuses the pipe name.
    QWidget* focus = first == opFileOptions     ? static_cast<QWidget*>(FFileName)
                     : first == opMemoryOptions ? static_cast<QWidget*>(FMemoryMaxSize)
                     : first == opTcpOptions    ? static_cast<QWidget*>(FHostName)
                                                : static_cast<QWidget*>(FPipeName);
    focus->setFocus();
}

TVlConnectionFormValues TEditProtocolForm::Values() const {
    // Reads every field, including fields on hidden pages. All text fields are returned as raw
    // text, not as numbers.
    TVlConnectionFormValues v;
    v.FileName = FFileName->text();
    v.Buffer = FBuffer->text();
    v.Append = FAppend->isChecked();
    v.MaxSize = FMaxSize->text();
    v.MaxParts = FMaxParts->text();
    v.Rotate = FRotate->currentIndex();
    v.Encrypt = FEncrypt->Checked();
    v.Key = FKey->text();
    v.HostName = FHostName->text();
    v.Port = FPort->text();
    v.Timeout = FTimeout->text();
    v.MemoryMaxSize = FMemoryMaxSize->text();
    v.AsText = FAsText->isChecked();
    v.Pattern = FPattern->text();
    v.Indent = FIndent->isChecked();
    v.PipeName = FPipeName->text();
    v.Level = FLevel->currentIndex();
    v.Caption = FCaption->text();
    v.Reconnect = FReconnect->Checked();
    v.ReconnectInterval = FReconnectInterval->text();
    v.BacklogEnabled = FBacklog->Checked();
    v.BacklogQueue = FBacklogQueue->text();
    v.BacklogFlushOn = FBacklogFlushOn->currentIndex();
    v.BacklogKeepOpen = FBacklogKeepOpen->isChecked();
    v.AsyncEnabled = FAsync->Checked();
    v.AsyncQueue = FAsyncQueue->text();
    v.AsyncThrottle = FAsyncThrottle->isChecked();
    v.AsyncClearOnDisconnect = FAsyncClearOnDisconnect->isChecked();
    return v;
}

bool TEditProtocolForm::Accept() {
    if (const std::optional<TVlConnectionFormError> error = ValidateConnectionForm(Values(), FType)) {
        // error->Field indexes this array, so the order of the array must match the field
        // numbering used by ValidateConnectionForm.
        QLineEdit* const fields[] = {FFileName, FKey, FHostName, FPattern, FPipeName, FCaption};
        // Switches to the page of the failing field and focuses that field before showing the
        // message, so the message box closes onto the field at fault.
        FPages->setCurrentIndex(error->Page);
        fields[error->Field]->setFocus();
        inhouse::Dialogs().ShowErrorBox(error->Message, 0);
        // Returning false skips accept(), so the dialog stays open for correction. The accepted
        // signal ignores the return value.
        return false;
    }
    accept();
    return true;
}

void TEditProtocolForm::AddPatternVariable(const QString& variable) {
    // Always appends at the end, whatever the cursor position. For example, "%title%" followed by
    // a click on %level% gives "%title%%level%".
    FPattern->setText(FPattern->text() + variable);
    FPattern->setCursorPosition(static_cast<int>(FPattern->text().size()));
    FPattern->setFocus();
}

// Both picker dialogs are built, and the interval flag picks which one runs. The static_cast gives
// the conditional operator one common type.
void TEditProtocolForm::PickValue(TNumberEdit* field, bool interval) {
    TEnterSizeForm size(this);
    TEnterIntervalForm period(this);
    TEnterValueForm& form = interval ? static_cast<TEnterValueForm&>(period) : size;
    // An empty field keeps the picker's own default. Otherwise the text is parsed as a 64-bit
    // number and narrowed to int32_t, and text that is not a number parses as 0.
    if (!field->text().isEmpty()) {
        form.SetValue(static_cast<int32_t>(field->text().toLongLong()));
    }
    if (RunModal(form) == QDialog::Accepted) {
        // The picked value replaces the field only when the picker was accepted, and the cursor
        // goes to the end.
        field->setText(QString::number(form.Value()));
        field->setCursorPosition(static_cast<int>(field->text().size()));
    }
}

void TEditProtocolForm::BrowseFile() {
    // The save dialog starts from the current file name and depends on the protocol type.
    const QString chosen =
        inhouse::Dialogs().GetSaveFileName(LogFileDialogRequest(FType, FFileName->text(), this));
    // An empty result, as from cancelling, leaves the field unchanged.
    if (!chosen.isEmpty()) {
        FFileName->setText(chosen);
    }
}

void TEditProtocolForm::BrowseComputer() {
    // The current host name goes into BrowseForComputer and comes back changed. The field is
    // updated only when the call returns true.
    QString name = FHostName->text();
    if (inhouse::BrowseForComputer(this, QStringLiteral("Browse for Computer"),
                                   QStringLiteral("Select the hostname of a computer"), name)) {
        FHostName->setText(name);
    }
}

} // namespace builderui
