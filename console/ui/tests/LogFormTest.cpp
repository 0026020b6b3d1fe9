#include "ui/LogUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"

namespace {

QString Date(varlo::TVlDateTime) {
    return QStringLiteral("D");
}

TEST(LogForm, ShowsTheLogAddsNewEntriesClearsAndSaves) {
    WidgetTestApp();
    console::TConnectionLogList log;
    for (int i = 0; i < 3; ++i)
        log.SynchronizedAdd(QString("<b>connect %1</b>").arg(i), console::clConnect, "127.0.0.1:5");
    ui::TLogForm form(log, Date);
    form.show();
    ASSERT_EQ(form.List()->topLevelItemCount(), 3);
    EXPECT_EQ(form.List()->topLevelItem(0)->text(0), "<b>connect 0</b>");
    log.SetOnNewLogEntry([&form](const console::TConnectionLogEntry& entry) { form.AddLogEntry(entry); });
    log.SynchronizedAdd("gone", console::clDisconnect, "c");
    EXPECT_EQ(form.List()->topLevelItemCount(), 4);

    QTemporaryDir dir;
    const QString file = dir.filePath("log.txt");
    ASSERT_TRUE(form.SaveToFile(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(saved.readAll()).split('\n');
    EXPECT_EQ(lines.value(0), "Connection log created by Varlo Console");
    EXPECT_EQ(lines.value(1), "");
    EXPECT_EQ(lines.value(5), "[D] [c] gone");

    form.Clear();
    EXPECT_EQ(form.List()->topLevelItemCount(), 0);
    EXPECT_EQ(log.Count(), 0);
    log.SetOnNewLogEntry(nullptr);
}

TEST(SplashForm, VersionAndMessages) {
    WidgetTestApp();
    ui::TSplashForm splash;
    EXPECT_EQ(splash.Status(), "Initializing ...");
    splash.SplashMessage("Loading projects ...");
    EXPECT_EQ(splash.Status(), "Loading projects ...");
}

} // namespace
