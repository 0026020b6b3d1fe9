// The "Save Custom Log File" dialog and command.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "console/WatchesUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/ChoiceDialogUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SaveCustomLogFileUnit.h"

namespace {

using namespace console;
using ui::TSaveCustomLogFileForm;

// Fixture: a project with one active view "Main" and, added between BeginUpdate and EndUpdate,
// three log entries each followed by a watch of the same name: one, w:one, two, w:two, three,
// w:three.
class SaveCustomLogFile : public ::testing::Test {
protected:
    // FConfig's initializer uses FDir, which works only because FDir is declared before FConfig
    // and so is built first.
    SaveCustomLogFile() : FConfig(FDir.filePath("Config.ini"), FDir.path()) {
        WidgetTestApp();
        FView = &FProject.ViewManager()->Add("Main", vtNormal);
        FProject.ViewManager()->SetActiveView(FView);
        FProject.BeginUpdate();
        for (const char* title : {"one", "two", "three"}) {
            auto entry = std::make_unique<TLogEntry>();
            entry->SetLogEntryTypeValue(ltMessage);
            entry->SetTitle(title);
            FProject.NewPacket(std::move(entry));
            auto watch = std::make_unique<TWatch>();
            watch->SetName(title);
            FProject.NewPacket(std::move(watch));
        }
        FProject.EndUpdate();
    }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // What the saved file holds: titles of log entries, "w:" and the name of watches.
    QStringList Saved(const QString& file) {
        TNoProgress progress;
        TProject copy{nullptr};
        TLogFiles(copy, progress).LoadLogFile(file, false);
        QStringList items;
        for (int32_t i = 0; i < copy.Packets().Count(); ++i) {
            TPacket* packet = copy.Packets().Packets(i);
            if (auto* entry = dynamic_cast<TLogEntry*>(packet))
                items << entry->Title();
            else if (auto* watch = dynamic_cast<TWatch*>(packet))
                items << "w:" + watch->Name();
        }
        return items;
    }
    // Reads the options the dialog stored under its own section of FConfig.
    TBuildPacketListOptions Stored() {
        TBuildPacketListOptions options;
        FConfig.LoadBuildPacketListOptions(TSaveCustomLogFileForm::kSection, options);
        return options;
    }

    QTemporaryDir FDir;
    TConfigFile FConfig;
    TProject FProject;
    TView* FView = nullptr;
    inhouse::TScriptedDialogs FDialogs;
};

TEST_F(SaveCustomLogFile, SavesTheSelectedEntriesAndRemembersTheChoice) {
    // The fields are in this order: log entries, watches, process flow, then the detail range;
    // here log entries and process flow are on, watches off, and the range is "selected".
    FConfig.SaveBuildPacketListOptions(TSaveCustomLogFileForm::kSection, {true, false, true, ldSelected});
    // Row 2 is the third log entry, "three"; with a focused entry the Selected radio is enabled
    // and keeps the stored choice.
    FView->SelectOnly(2);
    // The queued answer is the file the save dialog returns; FDialogs records that call with kind
    // "save".
    FDialogs.FileAnswers.push_back({Path("custom.vlg")});
    // The callback stands in for running the dialog and returns its result.
    const bool saved = ui::SaveCustomLogFile(nullptr, FProject, FConfig, [](TSaveCustomLogFileForm& form) {
        ui::TPacketListSelection& s = *form.Selection();
        EXPECT_EQ(form.windowTitle(), "Save Custom Log File");
        EXPECT_EQ(s.LogEntriesCheck()->text(), "Save Log Entries");
        EXPECT_EQ(s.WatchesCheck()->text(), "Save Watches");
        EXPECT_EQ(s.ProcessFlowCheck()->text(), "Save Process Flow entries");
        EXPECT_TRUE(s.SelectedRadio()->isEnabled());
        EXPECT_TRUE(s.SelectedRadio()->isChecked());
        EXPECT_TRUE(s.ProcessFlowCheck()->isChecked());
        s.WatchesCheck()->setChecked(true);
        form.findChild<QPushButton*>("SaveButton")->click();
        return form.result();
    });
    EXPECT_TRUE(saved);
    // Watches are all saved, but of the log entries only the selected "three".
    EXPECT_EQ(Saved(Path("custom.vlg")), QStringList({"w:one", "w:two", "three", "w:three"}));
    // Once saved, the options are stored again, now with watches on.
    EXPECT_EQ(Stored(), (TBuildPacketListOptions{true, true, true, ldSelected}));
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Kind, "save");
    EXPECT_EQ(FDialogs.Calls[0].Caption, "Save Log File");
}

// With no entry selected, the Selected radio is disabled and All is chosen instead. Turning log
// entries off disables All and Current View; turning them back on re-enables Current View but not
// Selected.
TEST_F(SaveCustomLogFile, WithoutAFocusedEntrySelectedFallsBackToAll) {
    FConfig.SaveBuildPacketListOptions(TSaveCustomLogFileForm::kSection, {true, false, false, ldSelected});
    FDialogs.FileAnswers.push_back({Path("all.vlg")});
    EXPECT_TRUE(ui::SaveCustomLogFile(nullptr, FProject, FConfig, [](TSaveCustomLogFileForm& form) {
        ui::TPacketListSelection& s = *form.Selection();
        EXPECT_FALSE(s.SelectedRadio()->isEnabled());
        EXPECT_TRUE(s.AllRadio()->isChecked());
        s.LogEntriesCheck()->click();
        EXPECT_FALSE(s.AllRadio()->isEnabled());
        EXPECT_FALSE(s.CurrentViewRadio()->isEnabled());
        s.LogEntriesCheck()->click();
        EXPECT_TRUE(s.CurrentViewRadio()->isEnabled());
        EXPECT_FALSE(s.SelectedRadio()->isEnabled());
        form.accept();
        return form.result();
    }));
    // Watches stayed off, so only the three titles are saved, and the range is stored as All.
    EXPECT_EQ(Saved(Path("all.vlg")), QStringList({"one", "two", "three"}));
    EXPECT_EQ(Stored().LogEntryDetails, ldAll);
}

// With both detail types off, accept is refused with one error box and no file dialog. After
// reject the command returns false, and the stored options are unchanged.
TEST_F(SaveCustomLogFile, NothingChosenKeepsTheDialogOpenAndCancelStoresNothing) {
    FConfig.SaveBuildPacketListOptions(TSaveCustomLogFileForm::kSection, {true, true, false, ldCurrentView});
    EXPECT_FALSE(ui::SaveCustomLogFile(nullptr, FProject, FConfig, [this](TSaveCustomLogFileForm& form) {
        form.show();
        form.Selection()->LogEntriesCheck()->setChecked(false);
        form.Selection()->WatchesCheck()->setChecked(false);
        form.accept();
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(FDialogs.Calls.size(), 1u);
        form.reject();
        return form.result();
    }));
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message, "You need to select at least one detail type.");
    EXPECT_EQ(Stored(), (TBuildPacketListOptions{true, true, false, ldCurrentView}));
}

TEST_F(SaveCustomLogFile, CancelledFileDialogOrFailedSaveSavesNothing) {
    auto accept = [](TSaveCustomLogFileForm& form) {
        form.accept();
        return form.result();
    };
    // No answer is queued, so the save dialog returns no file and the command returns false after
    // that single call.
    EXPECT_FALSE(ui::SaveCustomLogFile(nullptr, FProject, FConfig, accept)); // no file chosen
    EXPECT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(Stored(), (TBuildPacketListOptions{true, true, true, ldAll}));

    // The folder doesn't exist, so the save fails: call 1 is the second save dialog, and call 2 is
    // an error box naming the path.
    FDialogs.FileAnswers.push_back({Path("missing/folder/x.vlg")});
    EXPECT_FALSE(ui::SaveCustomLogFile(nullptr, FProject, FConfig, accept));
    ASSERT_EQ(FDialogs.Calls.size(), 3u);
    EXPECT_EQ(FDialogs.Calls[2].Kind, "message");
    EXPECT_EQ(FDialogs.Calls[2].Type, inhouse::mtError);
    EXPECT_TRUE(FDialogs.Calls[2].Message.contains("missing/folder/x.vlg")) << FDialogs.Calls[2].Message.toStdString();
}

// Saves a picture of the dialog for a look by eye when VARLO_SCREENSHOT_DIR is set.
TEST_F(SaveCustomLogFile, GrabsAPictureOnRequest) {
    // Runs only when the variable names a folder.
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    FConfig.SetFollowSystemStyle(false);
    ui::TAppearanceManager appearance(FConfig, [] { return false; });
    for (const char* style : {"Dark", "Light"}) {
        FConfig.SetStyleName(style);
        appearance.LoadStyle();
        TSaveCustomLogFileForm form;
        // Saves the form with its Selected radio disabled, as it looks without a focused entry,
        // once for each style.
        form.SetSelectedLogEntriesEnabled(false);
        form.SetOptions({true, false, true, ldAll});
        form.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.grab().save(QString::fromLocal8Bit(dir) + "/savecustom-" + style + ".png"));
    }
}

} // namespace
