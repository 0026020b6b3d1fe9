#include "ui/SharedUnit.h"

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelStyleNamesUnit.h"
#include "ui/AppearanceManager.h"

#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ui;

namespace {

class SharedDataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetTestApp();
        FConfig.SetFollowSystemStyle(false);
        FAppearance = std::make_unique<TAppearanceManager>(FConfig, [] { return false; });
        FModule = std::make_unique<TSharedDataModule>(FConfig, *FAppearance);
    }
    void SwitchTo(const char* styleSetting) {
        FConfig.SetStyleName(styleSetting);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
    }
    static QImage Image(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

    QTemporaryDir FDir;
    console::TConfigFile FConfig{FDir.filePath("Config.ini"), FDir.path()};
    std::unique_ptr<TAppearanceManager> FAppearance;
    std::unique_ptr<TSharedDataModule> FModule;
};

} // namespace

TEST_F(SharedDataModuleTest, EveryImageIsDrawnInBothSets) {
    for (const TImageCollection* c :
         {&FModule->LogEntryCollectionLightTheme(), &FModule->LogEntryCollectionDarkTheme()}) {
        ASSERT_EQ(c->Count(), 37);
        for (int i = 0; i < c->Count(); ++i)
            EXPECT_FALSE(c->Icon(i).isNull()) << c->Name(i).toStdString();
    }
    const TImageCollection& light = FModule->LogEntryCollectionLightTheme();
    EXPECT_EQ(light.Name(0), "Message");
    EXPECT_EQ(light.Name(13), "variable value");
    EXPECT_EQ(light.Name(26), "Assert");
    EXPECT_EQ(light.IndexOf("bookmark-number-circle-9"), 36);
    EXPECT_TRUE(light.Icon(-1).isNull());
    EXPECT_TRUE(light.Icon(37).isNull());
    // The dark set is drawn in other inks.
    EXPECT_NE(Image(light.Icon(15)), Image(FModule->LogEntryCollectionDarkTheme().Icon(15)));

    ASSERT_EQ(FModule->ColorCollectionLightTheme().Count(), 12);
    EXPECT_EQ(FModule->ColorCollectionLightTheme().Name(0), "Olive (Color 1)");
    EXPECT_EQ(FModule->ColorCollectionDarkTheme().Name(11), "Gold (Color 12)");
    // The swatch is filled with the marker colour (0x009AFFFF: #FFFF9A).
    EXPECT_EQ(Image(FModule->ColorCollectionLightTheme().Icon(0)).pixelColor(8, 8), QColor(0xFF, 0xFF, 0x9A));
}

TEST_F(SharedDataModuleTest, ImageListsFollowTheAppearance) {
    EXPECT_EQ(FModule->LogEntryImageList().Collection(), &FModule->LogEntryCollectionLightTheme());
    SwitchTo("Dark");
    EXPECT_EQ(FModule->LogEntryImageList().Collection(), &FModule->LogEntryCollectionDarkTheme());
    EXPECT_EQ(FModule->ColorImageList().Collection(), &FModule->ColorCollectionDarkTheme());
    SwitchTo("Light");
    EXPECT_EQ(FModule->LogEntryImageList().Collection(), &FModule->LogEntryCollectionLightTheme());
    EXPECT_EQ(FModule->ColorImageList().Collection(), &FModule->ColorCollectionLightTheme());
}

TEST_F(SharedDataModuleTest, OnlyTheLastOfTwoQuickPopupsOpens) {
    QMenu first, second;
    first.addAction("one");
    second.addAction("two");
    FModule->PopupFromCursor(&first);
    FModule->PopupFromCursor(&second);
    EXPECT_FALSE(second.isVisible()); // not before the current event is done
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
    second.close();
}

TEST_F(SharedDataModuleTest, AMenuDeletedBeforeItsTurnIsForgotten) {
    auto* menu = new QMenu;
    FModule->PopupFromCursor(menu);
    delete menu;
    QCoreApplication::sendPostedEvents(); // must not touch the deleted menu
    SUCCEED();
}

TEST_F(SharedDataModuleTest, TimesInTheConfiguredFormat) {
    FConfig.SetTimeUseSystemDefaults(false);
    FConfig.SetTimeFormatString("hh:nn:ss.uuuuuu");
    EXPECT_EQ(FModule->FormatTimeFromConfig(0.5), "12:00:00.000000");
    EXPECT_EQ(FModule->FormatTime("hh:nn", 0.75), "18:00");
    EXPECT_EQ(FModule->FormatTimeDiff(1.5), "1 day, 12:00:00 hours");
}

TEST_F(SharedDataModuleTest, QuestionsAreRememberedInTheSettings) {
    inhouse::TScriptedDialogs dialogs;
    dialogs.Answers.push_back(inhouse::mrNo);
    dialogs.DoNotAskAgainTicks.push_back(true);
    EXPECT_FALSE(FModule->ConfirmClearWatches());
    EXPECT_TRUE(FModule->ConfirmClearWatches());
    EXPECT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(SharedDataModule(), FModule.get());
    FModule.reset();
    EXPECT_EQ(SharedDataModule(), nullptr);
}
