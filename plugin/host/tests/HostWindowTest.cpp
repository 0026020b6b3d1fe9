// The Qt host program's window with the real plug-in loaded.
#include "WidgetTestApp.h"

#include "VlIdeHostWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace varlo::plugin;

namespace {

class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetTestApp();
        ASSERT_TRUE(FDir.isValid());
        qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
        FFile = FDir.filePath(QStringLiteral("Shapes.pas"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_PLUGIN_DATA_DIR "/Shapes.pas"), FFile));
        QFile::setPermissions(FFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        FWindowPtr = std::make_unique<TVlIdeHostWindow>();
        ASSERT_TRUE(FWindow().OpenFile(FFile));
        ASSERT_EQ(FWindow().LoadPlugin(QStringLiteral(VARLO_PLUGIN_LIBRARY)), QString());
    }
    QAction* Action(const char* name) { return FWindow().findChild<QAction*>(QLatin1String(name)); }

    QTemporaryDir FDir;
    QString FFile;
    std::unique_ptr<TVlIdeHostWindow> FWindowPtr;
    TVlIdeHostWindow& FWindow() { return *FWindowPtr; }
};

TEST_F(HostWindow, MenuGoesBeforeToolsAndACommandIsOneUndoStep) {
    QStringList captions;
    for (const QAction* a : FWindow().menuBar()->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"File", "Edit", "Varlo", "Tools", "Help"}));
    QPlainTextEdit* editor = FWindow().Editor();
    const QString original = editor->toPlainText();
    ASSERT_NE(Action("VL_InstrumentAllMethods"), nullptr);
    Action("VL_InstrumentAllMethods")->trigger();
    EXPECT_NE(editor->toPlainText(), original);
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral("VlMain.LeaveMethod('Twice');")));
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), original);
    FWindow().UnloadPlugin();
    EXPECT_EQ(Action("VL_InstrumentAllMethods"), nullptr);
}

// Under a real display (xvfb-run with QT_QPA_PLATFORM=xcb and VARLO_SCREENSHOT=file.png) saves
// a picture of the host with the Instrument Unit dialog open.
TEST_F(HostWindow, ScreenshotOfInstrumentUnit) {
    const QString target = qEnvironmentVariable("VARLO_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT is not set";
    FWindow().show();
    bool saved = false;
    std::function<void(int)> poll = [&](int tries) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            if (tries > 0)
                QTimer::singleShot(50, [&, tries] { poll(tries - 1); });
            return;
        }
        QCoreApplication::processEvents();
        saved = QGuiApplication::primaryScreen()->grabWindow(0).save(target);
        modal->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click();
    };
    QTimer::singleShot(300, [&] { poll(100); });
    Action("VL_InstrumentUnit")->trigger();
    EXPECT_TRUE(saved);
}

} // namespace
