#include "WidgetTestApp.h"
#include "inhouse/OstrelShellDialogsUnit.h"
#include "inhouse/OstrelWidgetDialogsUnit.h"
#include "inhouse/OstrelWindowTitleUnit.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace inhouse;

namespace {

// Runs the action on the modal dialog once the dialog's event loop runs.
void WhenModal(std::function<void(QDialog*)> action) {
    QTimer::singleShot(0, qApp, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

} // namespace

TEST(BrowseForFolder, CancelledLeavesThePath) {
    WidgetTestApp();
    QString path = QStringLiteral("/tmp/unchanged/");
    WhenModal([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Export Directory:");
        dialog->reject();
    });
    EXPECT_FALSE(BrowseForFolder(nullptr, QStringLiteral("Export Directory:"), path));
    EXPECT_EQ(path, "/tmp/unchanged/");
}

TEST(BrowseForFolder, ConfirmedGivesTheChosenFolder) {
    WidgetTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.path() + QStringLiteral("/");
    WhenModal([](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->fileMode(), QFileDialog::Directory);
        static_cast<QDialog*>(files)->accept();
    });
    EXPECT_TRUE(BrowseForFolder(nullptr, QStringLiteral("Working Directory:"), path));
    EXPECT_EQ(path, dir.path()) << "starts in the given folder";
}

TEST(BrowseForComputer, AcceptsOnlyValidNamesAndRemembersThem) {
    WidgetTestApp();
    TOstrelHostHistory history;
    history.Add(QStringLiteral("buildserver"));
    TOstrelComputerDialog dialog(nullptr, QStringLiteral("Browse For Computer"),
                                 QStringLiteral("Select the hostname of a computer"), history);
    EXPECT_EQ(dialog.windowTitle(), "Browse For Computer");
    EXPECT_EQ(dialog.NameBox()->count(), 1);
    EXPECT_FALSE(dialog.CanAccept()) << "empty";
    dialog.SetHostName(QStringLiteral("pc name"));
    EXPECT_FALSE(dialog.CanAccept());
    dialog.SetHostName(QStringLiteral(" office-pc "));
    EXPECT_TRUE(dialog.CanAccept());
    EXPECT_EQ(dialog.HostName(), "office-pc");

    QString name = QStringLiteral("old");
    WhenModal([](QDialog* modal) { modal->reject(); });
    EXPECT_FALSE(
        BrowseForComputer(nullptr, QStringLiteral("Browse For Computer"), QStringLiteral("t"), name));
    EXPECT_EQ(name, "old");

    WhenModal([](QDialog* modal) {
        static_cast<TOstrelComputerDialog*>(modal)->SetHostName(QStringLiteral("10.0.0.7"));
        modal->accept();
    });
    EXPECT_TRUE(BrowseForComputer(nullptr, QStringLiteral("Browse For Computer"), QStringLiteral("t"), name));
    EXPECT_EQ(name, "10.0.0.7");
    EXPECT_EQ(ComputerHistory().Items().value(0), "10.0.0.7");
}

TEST(BrowseForComputer, TitleAndTypedNameAreShownAsPlainText) {
    WidgetTestApp();
    TOstrelComputerDialog dialog(nullptr, QStringLiteral("Browse"), QStringLiteral("<b>Pick</b> a host"),
                                 TOstrelHostHistory());
    dialog.SetHostName(QStringLiteral("<img src=x>"));
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

// A window manager draws the caption with the program's name after it, in bold, beside
// an icon and three buttons.
TEST(BrowseForComputer, TheDialogIsWideEnoughForItsWholeTitleBarAndItsTitleOnOneLine) {
    WidgetTestApp();
    const QString program = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Varlo Configuration Builder"));
    struct TCase {
        QString Caption, Shown;
    };
    for (const TCase& c : {TCase{QStringLiteral("Browse for Computer"),
                                 QStringLiteral("Browse for Computer \u2014 Varlo Configuration Builder")},
                           TCase{QStringLiteral("Browse for a Computer of the Network Here"),
                                 QStringLiteral("Browse for a Computer of the Network Here \u2014 "
                                                "Varlo Configuration Builder")},
                           TCase{QStringLiteral("Hosts - Varlo Configuration Builder"),
                                 QStringLiteral("Hosts - Varlo Configuration Builder")}}) {
        EXPECT_EQ(ShownWindowTitle(c.Caption), c.Shown);
        const QString title = QStringLiteral("Select the hostname of a computer");
        TOstrelComputerDialog dialog(nullptr, c.Caption, title, TOstrelHostHistory());
        dialog.show();
        int needed = 0;
        for (QFont font : {QFontDatabase::systemFont(QFontDatabase::TitleFont), dialog.font()}) {
            font.setBold(true);
            needed = std::max(needed, QFontMetrics(font).horizontalAdvance(c.Shown) +
                                          4 * QFontMetrics(font).height());
        }
        EXPECT_GE(dialog.width(), needed) << c.Caption.toStdString();
        EXPECT_GE(dialog.minimumWidth(), needed) << c.Caption.toStdString();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() == title) {
                EXPECT_EQ(label->heightForWidth(label->width()), label->heightForWidth(100000)) << "one line";
            }
        }
    }
    QGuiApplication::setApplicationDisplayName(program);
}

TEST(BrowseForComputer, ALongNameInTheHistoryLeavesTheDialogsWidth) {
    WidgetTestApp();
    const QString title = QStringLiteral("Select the hostname of a computer");
    TOstrelComputerDialog usual(nullptr, QStringLiteral("Browse for Computer"), title, TOstrelHostHistory());
    usual.show();
    TOstrelHostHistory history;
    const QString name = QStringLiteral("build-server-of-the-quality-assurance-department.") +
                         QString(60, u'n') + QStringLiteral(".example.com");
    history.Add(name);
    TOstrelComputerDialog dialog(nullptr, QStringLiteral("Browse for Computer"), title, history);
    dialog.show();
    ASSERT_EQ(dialog.NameBox()->itemText(0), name);
    EXPECT_EQ(dialog.width(), usual.width());
    EXPECT_EQ(dialog.NameBox()->itemData(0, Qt::ToolTipRole).toString(), name);
}

TEST(WidgetDialogs, SaveDialogStartsInTheFolderAndAddsTheSuffix) {
    WidgetTestApp();
    QTemporaryDir dir;
    TOstrelWidgetDialogs dialogs;
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Save Log File");
    request.Folder = dir.path();
    request.FileName = QStringLiteral("Orders");
    request.Filter = QStringLiteral("Log files (*.vlg)");
    request.DefaultSuffix = QStringLiteral("vlg");
    WhenModal([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), "Save Log File");
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(QDir(files->directory()).absolutePath(), QDir(dir.path()).absolutePath());
        dialog->accept();
    });
    EXPECT_EQ(Dialogs().GetSaveFileName(request), dir.filePath("Orders.vlg"));
}

TEST(WidgetDialogs, CancelledOpenDialogGivesNothing) {
    WidgetTestApp();
    TOstrelWidgetDialogs dialogs;
    WhenModal([](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
        dialog->reject();
    });
    EXPECT_TRUE(Dialogs().GetOpenFileNames(TFileDialogRequest{}).isEmpty());
}
