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

#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"

namespace ui {

namespace {

QLabel* Logo(QWidget* parent) {
    auto* logo = new QLabel(parent);
    logo->setPixmap(QIcon(QStringLiteral(":/ui/VarloConsole.svg")).pixmap(64, 64));
    logo->setAlignment(Qt::AlignHCenter);
    return logo;
}

QLabel* Text(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

TLogForm::TLogForm(console::TConnectionLogList& log, std::function<QString(varlo::TVlDateTime)> formatTime,
                   QWidget* parent)
    : QDialog(parent), FConnectionLog(log), FFormatTime(std::move(formatTime)) {
    setObjectName(QStringLiteral("LogForm"));
    setWindowTitle(QStringLiteral("Connection Log"));
    setMinimumWidth(550);
    resize(600, 400);
    FList = new QTreeWidget(this);
    FList->setRootIsDecorated(false);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setHeaderLabels({QStringLiteral("Message"), QStringLiteral("Client"), QStringLiteral("Date")});
    FList->header()->resizeSection(0, 275);
    FList->header()->resizeSection(1, 110);
    FList->header()->resizeSection(2, 120);
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(clear);
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(close);
    connect(clear, &QPushButton::clicked, this, &TLogForm::Clear);
    connect(save, &QPushButton::clicked, this, [this] {
        inhouse::TFileDialogRequest request;
        request.Parent = this;
        request.Caption = QStringLiteral("Save Connection Log");
        request.Filter = QStringLiteral("Text Files (*.txt);;All Files (*)");
        request.DefaultSuffix = QStringLiteral("txt");
        const QString file = inhouse::Dialogs().GetSaveFileName(request);
        try {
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

void TLogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FFirstActivate)
        return;
    FFirstActivate = false;
    std::lock_guard lock(FConnectionLog.CriticalSection());
    for (int32_t i = 0; i < FConnectionLog.Count(); ++i)
        AddLogEntry(FConnectionLog.Items(i));
}

void TLogForm::AddLogEntry(const console::TConnectionLogEntry& entry) {
    static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_DialogApplyButton, QStyle::SP_DialogCancelButton,
                                                    QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
    auto* item = new QTreeWidgetItem(FList, {entry.Title, entry.Client, FFormatTime(entry.Date)});
    item->setIcon(0, style()->standardIcon(kIcons[entry.LogType & 3]));
}

void TLogForm::Clear() {
    FList->clear();
    std::lock_guard lock(FConnectionLog.CriticalSection());
    FConnectionLog.Clear();
}

bool TLogForm::SaveToFile(const QString& fileName) {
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
    setObjectName(QStringLiteral("SplashForm"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Logo(this));
    layout->addWidget(Text(this, QString::fromLatin1(kVersionText)));
    FStatus = Text(this, QStringLiteral("Initializing ..."));
    layout->addWidget(FStatus);
    resize(360, 180);
}

void TSplashForm::SplashMessage(const QString& text) {
    FStatus->setText(text);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TSplashForm::Status() const {
    return FStatus->text();
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Logo(this));
    layout->addWidget(Text(this, QString::fromLatin1(kVersionText)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void TAboutForm::Show(QWidget* owner) {
    TAboutForm form(owner);
    form.exec();
}

} // namespace ui
