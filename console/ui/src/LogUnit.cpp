/*
 * Builds the connection log dialog, the startup splash and the About box, plus a process-wide hook
 * that receives startup status text. The splash installs itself as that hook when it is
 * constructed and removes itself when destroyed, so StartupProgress reaches it only while it
 * exists. The log dialog copies the shared connection log into its list once, on first show, while
 * holding the log's lock. Clear empties both the list and the shared log. Saving writes the list's
 * rows rather than reading the shared log again. The About box keeps two logos and shows one of
 * them according to the dark style.
 */
#include "ui/LogUnit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Log");

namespace ui {

namespace {

QLabel* Logo(QWidget* parent) {
    auto* logo = new QLabel(parent);
    // The SVG resource is rendered at a fixed 64 by 64 pixels and centred.
    logo->setPixmap(QIcon(QStringLiteral(":/ui/VarloConsole.svg")).pixmap(64, 64));
    logo->setAlignment(Qt::AlignHCenter);
    return logo;
}

QLabel* Text(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    // Plain text format keeps any markup in the text from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// The product logo with its name, drawn at the screen's density.
QLabel* ProductLogo(QWidget* parent, const QString& name, bool dark) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter);
    // The picture is loaded for the parent's pixel ratio, so parent must not be null.
    label->setPixmap(LoadPicture(dark ? QStringLiteral("logo/logo-dark") : QStringLiteral("logo/logo-light"),
                                 parent->devicePixelRatioF()));
    return label;
}

// A function-local static gives one handler for the whole process, created on first use. It stays
// empty until SetStartupProgress gives it a target.
std::function<void(const QString&)>& StartupProgressHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

} // namespace

void SetStartupProgress(std::function<void(const QString& text)> handler) {
    VL_METHOD();
    // Passing nullptr empties the handler, which turns StartupProgress into a no-op.
    StartupProgressHandler() = std::move(handler);
}

void StartupProgress(const QString& text) {
    VL_METHOD();
    // Does nothing while no handler is set.
    if (const auto& handler = StartupProgressHandler())
        handler(text);
}

TLogForm::TLogForm(console::TConnectionLogList& log, std::function<QString(varlo::TVlDateTime)> formatTime,
                   console::TConfigFile& config, QWidget* parent)
    : QDialog(parent), FConnectionLog(log), FFormatTime(std::move(formatTime)), FConfig(config) {
    VL_METHOD();
    setObjectName(QStringLiteral("LogForm"));
    setWindowTitle(QStringLiteral("Connection Log"));
    setMinimumWidth(550);
    FList = new QTreeWidget(this);
    FList->setObjectName(QStringLiteral("LogListView"));
    FList->setRootIsDecorated(false);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setHeaderLabels({QStringLiteral("Message"), QStringLiteral("Client"), QStringLiteral("Date")});
    // The dialog and its three columns take their saved size from the config section; 600 by 400
    // and the widths 275, 110 and 120 are passed along with it.
    TUiUtils::RestoreDialogSize(FConfig, kSection, *this, 600, 400, *FList, {275, 110, 120});
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("ClearButton"));
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));
    buttons->addWidget(clear);
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(help);
    connect(help, &QPushButton::clicked, this, [] { inhouse::ShowHelpContext(kHelpContext); });
    connect(clear, &QPushButton::clicked, this, &TLogForm::Clear);
    connect(save, &QPushButton::clicked, this, [this] {
        inhouse::TFileDialogRequest request;
        request.Parent = this;
        request.Caption = QStringLiteral("Save Connection Log");
        request.Filter = QStringLiteral("Text Files (*.txt);;All Files (*)");
        request.DefaultSuffix = QStringLiteral("txt");
        const QString file = inhouse::Dialogs().GetSaveFileName(request);
        try {
            // An empty name means the save dialog was cancelled, so nothing is written. An
            // EConsoleError thrown while saving is shown in an error box instead of escaping the
            // slot.
            if (!file.isEmpty())
                SaveToFile(file);
        } catch (const console::EConsoleError& e) {
            inhouse::Dialogs().ShowErrorBox(e.Message());
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FList);
    layout->addLayout(buttons);
}

void TLogForm::done(int result) {
    VL_METHOD();
    // Every way the dialog closes passes through done, so the size and the three column widths are
    // stored whether it was accepted or rejected.
    TUiUtils::StoreDialogSize(FConfig, kSection, *this, *FList, 3);
    QDialog::done(result);
}

void TLogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Entries are copied only on the first show; showing the dialog again does not add them a
    // second time.
    if (!FFirstActivate)
        return;
    FFirstActivate = false;
    // The lock keeps Count and Items consistent with any other code that changes the log while the
    // list is filled.
    std::lock_guard lock(FConnectionLog.CriticalSection());
    for (int32_t i = 0; i < FConnectionLog.Count(); ++i)
        AddLogEntry(FConnectionLog.Items(i));
}

void TLogForm::AddLogEntry(const console::TConnectionLogEntry& entry) {
    VL_METHOD();
    static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_DialogApplyButton, QStyle::SP_DialogCancelButton,
                                                    QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
    auto* item = new QTreeWidgetItem(FList, {entry.Title, entry.Client, FFormatTime(entry.Date)});
    // Masking with 3 maps any LogType onto the four icons. For example, 5 & 3 gives 1, the cancel
    // icon.
    item->setIcon(0, style()->standardIcon(kIcons[entry.LogType & 3]));
}

void TLogForm::Clear() {
    VL_METHOD();
    // The visible list is cleared first, then the shared log under its lock, so a later first show
    // of a new dialog finds nothing.
    FList->clear();
    std::lock_guard lock(FConnectionLog.CriticalSection());
    FConnectionLog.Clear();
}

bool TLogForm::SaveToFile(const QString& fileName) {
    VL_METHOD();
    // The output is a header line, a blank line, and then one line per row in the form "[date]
    // [client] message". A row ("Connected", "pc1", "10:00") becomes "[10:00] [pc1] Connected".
    QStringList lines{QStringLiteral("Connection log created by Varlo Console"), QString()};
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = FList->topLevelItem(i);
        lines << QStringLiteral("[%1] [%2] %3").arg(item->text(2), item->text(1), item->text(0));
    }
    // UTF-8: Linux has no ANSI code page.
    const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
    return console::TUtils::SaveFileAtomically(
        fileName, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

TSplashForm::TSplashForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    VL_METHOD();
    setObjectName(QStringLiteral("SplashForm"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Logo(this));
    layout->addWidget(Text(this, QString::fromLatin1(kVersionText)));
    FStatus = Text(this, QStringLiteral("Initializing ..."));
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    layout->addWidget(FStatus);
    resize(360, 180);
    // The handler captures this; the destructor clears it before the form goes away.
    SetStartupProgress([this](const QString& text) { SplashMessage(text); });
    // An application-wide filter lets the splash see Show and Hide events from dialogs it does not
    // own.
    qApp->installEventFilter(this);
}

TSplashForm::~TSplashForm() {
    VL_METHOD();
    qApp->removeEventFilter(this);
    // Removing the filter and the handler here keeps later events and status calls from reaching a
    // destroyed form.
    SetStartupProgress(nullptr);
}

void TSplashForm::SplashMessage(const QString& text) {
    VL_METHOD();
    FStatus->setText(text);
    // User input is excluded, so the label repaints during startup while clicks and keys wait.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TSplashForm::Status() const {
    VL_METHOD();
    return FStatus->text();
}

bool TSplashForm::eventFilter(QObject* watched, QEvent* event) {
    // Always on top, the splash would cover a box that the start waits on: it steps aside
    // while one shows and comes back when the last one is gone.
    if (event->type() == QEvent::Show && watched != this) {
        auto* box = qobject_cast<QDialog*>(watched);
        // Only top-level dialogs count, and only while the splash is visible or already stepped
        // aside for another box. With box A open, box B showing is added to the list too, and the
        // splash stays hidden until both are gone.
        if (box && box->isWindow() && (isVisible() || !FBoxes.empty())) {
            FBoxes.emplace_back(box);
            hide();
        }
    } else if (event->type() == QEvent::Hide && !FBoxes.empty()) {
        // This drops the box being hidden along with any box already destroyed, which shows up as
        // a null QPointer.
        std::erase_if(FBoxes, [watched](const QPointer<QWidget>& box) { return !box || box == watched; });
        if (FBoxes.empty())
            show();
    }
    // The event is never consumed; it always passes on.
    return QWidget::eventFilter(watched, event);
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(24, 20, 24, 16);
    // Both logos take the same centred place; the appearance picks the one in sight.
    FLightLogo = ProductLogo(this, QStringLiteral("LightLogo"), false);
    FDarkLogo = ProductLogo(this, QStringLiteral("DarkLogo"), true);
    layout->addWidget(FLightLogo);
    layout->addWidget(FDarkLogo);
    auto* version = Text(this, QString::fromLatin1(kVersionText));
    version->setObjectName(QStringLiteral("VersionLabel"));
    layout->addWidget(version);
    auto* site = new QLabel(this);
    site->setObjectName(QStringLiteral("WebSiteLabel"));
    site->setTextFormat(Qt::RichText); // our own link, nothing from outside
    // The link's visible text is only the host part of the maker's site address.
    site->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(kMakerWebSite, QUrl(kMakerWebSite).host()));
    site->setAlignment(Qt::AlignHCenter);
    site->setCursor(Qt::PointingHandCursor);
    site->setToolTip(kMakerWebSite);
    connect(site, &QLabel::linkActivated, this,
            [this](const QString& link) { TUiUtils::OpenUrl(this, link); });
    layout->addWidget(site);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    layout->setSizeConstraint(QLayout::SetFixedSize); // nothing in it to grow
    // Sets the logos' visibility once now, then again each time the shared images change.
    ShowLogo();
    if (const TSharedDataModule* shared = SharedDataModule())
        connect(shared, &TSharedDataModule::OnImagesChanged, this, &TAboutForm::ShowLogo);
}

void TAboutForm::ShowLogo() {
    VL_METHOD();
    const TSharedDataModule* shared = SharedDataModule();
    // Without a shared module the light logo is shown.
    const bool dark = shared && shared->Appearance().IsDarkStyle();
    FLightLogo->setVisible(!dark);
    FDarkLogo->setVisible(dark);
}

void TAboutForm::Show(QWidget* owner) {
    VL_METHOD();
    // The dialog runs modally and is destroyed when Show returns.
    TAboutForm form(owner);
    form.exec();
}

} // namespace ui
