/*
 * Builds the common frame for log entry viewers: a toolbar on top and a content widget below it,
 * with a status label that joins the toolbar's end. Actions are created by object name, so Action
 * can find them later, and each handler runs through Guarded, which turns a std::exception into an
 * error box. SetContent is meant to come after the toolbar actions: it appends a separator and the
 * status label, then wires the content's right click to the lazily built popup menu. Settings and
 * appearance come from the shared data module when one exists, and neutral values are used when it
 * doesn't.
 */
#include "ui/ViewerFrameUnit.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/ConsoleError.h"
#include "console/LogEntryUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewerFrame");

namespace ui {

// Turns "description|patterns" pairs into Qt's ";;"-joined filter string, dropping a trailing
// "(...)" from each description and turning ';' between patterns into spaces. For example, "Text
// (*.txt)|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All (*.*)". An odd last part has no
// pattern partner and is skipped. A description that starts with '(' is kept whole, because the
// cut needs open > 0.
QString QtFileFilter(const QString& pipeFilter) {
    VL_METHOD();
    const QStringList parts = pipeFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const qsizetype open = description.lastIndexOf(u'(');
        if (open > 0)
            description = description.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

QByteArray EntryData(const console::TLogEntry& entry) {
    // A non-positive size or a null pointer gives an empty array rather than a read through the
    // pointer.
    if (entry.DataSize() <= 0 || !entry.DataPointer())
        return {};
    return QByteArray(reinterpret_cast<const char*>(entry.DataPointer()), entry.DataSize());
}

void WriteFileBytes(const QString& fileName, const QByteArray& bytes) {
    VL_METHOD();
    // The writer reports success only when the whole array was written in one call.
    console::TUtils::SaveFileAtomically(fileName,
                                        [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

TViewerFrame::TViewerFrame(QWidget* parent) : TLogEntryViewer(parent) {
    VL_METHOD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FToolBar->setIconSize(QSize(24, 24));
    // The label is only created here and is not added to the layout. SetContent later puts it on
    // the toolbar.
    auto* status = new QLabel(this);
    status->setObjectName(QStringLiteral("StatusLabel"));
    status->setTextFormat(Qt::PlainText);
    status->setContentsMargins(6, 0, 6, 0);
    FStatusLabel = status;
    layout->addWidget(FToolBar);
}

QString TViewerFrame::StatusText() const {
    VL_METHOD();
    return static_cast<QLabel*>(FStatusLabel)->text();
}

QAction* TViewerFrame::Action(const QString& name) const {
    VL_METHOD();
    // This matches the object name that AddAction sets, so the lookup works for any action created
    // by that method.
    return findChild<QAction*>(name);
}

QAction* TViewerFrame::AddAction(const QString& name, const QString& caption, const QString& hint,
                                 std::function<void()> handler, bool onToolBar) {
    VL_METHOD();
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    SetHint(action, hint);
    // The handler is moved into the slot, and each trigger runs it through Guarded, so an
    // exception from it shows as an error box.
    connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] { Guarded(handler); });
    if (onToolBar)
        FToolBar->addAction(action);
    return action;
}

void TViewerFrame::AddSeparator() {
    VL_METHOD();
    FToolBar->addSeparator();
}

void TViewerFrame::SetContent(QWidget* content) {
    VL_METHOD();
    // The separator and the label go after every action added so far, so actions added later land
    // to the right of the status text.
    FToolBar->addSeparator();
    FToolBar->addWidget(FStatusLabel);
    layout()->addWidget(content);
    content->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right clicks do nothing until PopupMenu has created the menu; see ShowPopup.
    connect(content, &QWidget::customContextMenuRequested, this, [this] { ShowPopup(); });
}

void TViewerFrame::SetStatus(const QString& text) {
    static_cast<QLabel*>(FStatusLabel)->setText(text);
}

QMenu* TViewerFrame::PopupMenu() {
    VL_METHOD();
    if (!FPopup) {
        FPopup = new QMenu(this);
        FPopup->setObjectName(QStringLiteral("PopupMenu"));
    }
    return FPopup;
}

void TViewerFrame::ShowPopup() {
    VL_METHOD();
    if (!FPopup)
        return;
    if (TSharedDataModule* shared = SharedDataModule())
        shared->PopupFromCursor(FPopup);
    else
        FPopup->popup(QCursor::pos());
}

bool TViewerFrame::SaveBytes(const QString& caption, const QString& filter, const QString& defaultExtension,
                             const QByteArray& bytes) {
    VL_METHOD();
    inhouse::TFileDialogRequest request;
    request.Parent = this;
    request.Caption = caption;
    request.Filter = QtFileFilter(filter);
    // The dialog wants the suffix without its dot, so ".bin" becomes "bin" while "bin" stays as it
    // is.
    request.DefaultSuffix = defaultExtension.startsWith(u'.') ? defaultExtension.mid(1) : defaultExtension;
    const QString fileName = inhouse::Dialogs().GetSaveFileName(request);
    // An empty name means the dialog was cancelled: nothing is written and the caller gets false.
    if (fileName.isEmpty())
        return false;
    WriteFileBytes(fileName, bytes);
    return true;
}

void TViewerFrame::Guarded(const std::function<void()>& work) {
    VL_METHOD();
    try {
        work();
    } catch (const std::exception& e) {
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
    }
}

console::TConfigFile* TViewerFrame::Settings() const {
    VL_METHOD();
    TSharedDataModule* shared = SharedDataModule();
    // This is null when no shared data module is present, so callers must check before reading
    // settings.
    return shared ? &shared->Config() : nullptr;
}

bool TViewerFrame::IsDarkStyle() const {
    VL_METHOD();
    const TSharedDataModule* shared = SharedDataModule();
    return shared && shared->Appearance().IsDarkStyle();
}

void TViewerFrame::FollowAppearance() {
    VL_METHOD();
    // FFollowing stops a second connection on repeated calls. Without a shared module it stays
    // false, so a later call can still connect. The appearance is applied once on every call
    // either way.
    if (!FFollowing) {
        if (const TSharedDataModule* shared = SharedDataModule()) {
            FFollowing = true;
            connect(&shared->Appearance(), &TAppearanceManager::OnAppearanceChanged, this,
                    [this](const TAppearanceChangedMessage&) { ApplyAppearance(); });
        }
    }
    ApplyAppearance();
}

} // namespace ui
