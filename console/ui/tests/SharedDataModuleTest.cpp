/*
 * Tests the shared data module, which is built from a config file and an appearance manager. The
 * tests cover its light and dark image collections and which set each image list points at after a
 * style switch. They also cover collections drawn from resources and their copies, the deferred
 * menu popup where only the latest request opens, time formatting from the config, and a question
 * whose answer is kept once the user ticks not to be asked again. SwitchTo is the only way the
 * fixture changes style: it sets the name, loads it, then propagates it.
 */
#include "ui/SharedUnit.h"

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelStyleNamesUnit.h"
#include "ui/AppearanceManager.h"
#include "console/ViewUnit.h"

#include <QMenu>
#include <QTemporaryDir>
#include <utility>

#include <gtest/gtest.h>

using namespace ui;

namespace {

class SharedDataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetTestApp();
        // Following the system style is turned off, so only the style name set by SwitchTo decides
        // light or dark.
        FConfig.SetFollowSystemStyle(false);
        FAppearance = std::make_unique<TAppearanceManager>(FConfig, [] { return false; });
        FModule = std::make_unique<TSharedDataModule>(FConfig, *FAppearance);
    }
    // The image lists are checked right after this returns, so the switch must be complete by the
    // time PropagateChanges has run.
    void SwitchTo(const char* styleSetting) {
        FConfig.SetStyleName(styleSetting);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
    }
    // Icons are compared as 16 by 16 images, so two icons count as equal when their pixels match
    // at that size.
    static QImage Image(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

    // FDir is declared before FConfig because members are built in declaration order, and
    // FConfig's initializer calls FDir.filePath.
    QTemporaryDir FDir;
    console::TConfigFile FConfig{FDir.filePath("Config.ini"), FDir.path()};
    std::unique_ptr<TAppearanceManager> FAppearance;
    // FModule is declared last, so it is destroyed first, before the appearance manager and config
    // it was built from.
    std::unique_ptr<TSharedDataModule> FModule;
};

} // namespace

TEST_F(SharedDataModuleTest, EveryImageIsDrawnInBothSets) {
    // Each light and dark pair must have the same count, 37 log entry images and 9 view images,
    // and no icon may be null or identical to its counterpart.
    const struct {
        const TImageCollection& Light;
        const TImageCollection& Dark;
        int Count;
    } sets[] = {
        {FModule->LogEntryCollectionLightTheme(), FModule->LogEntryCollectionDarkTheme(), 37},
        {FModule->ViewCollectionLightTheme(), FModule->ViewCollectionDarkTheme(), 9},
    };
    for (const auto& set : sets) {
        for (const TImageCollection* c : {&set.Light, &set.Dark}) {
            ASSERT_EQ(c->Count(), set.Count);
            for (int i = 0; i < c->Count(); ++i)
                EXPECT_FALSE(c->Icon(i).isNull()) << c->Name(i).toStdString();
        }
        for (int i = 0; i < set.Count; ++i) // every dark drawing in other inks
            EXPECT_NE(Image(set.Light.Icon(i)), Image(set.Dark.Icon(i))) << set.Light.Name(i).toStdString();
    }
    const TImageCollection& views = FModule->ViewCollectionLightTheme();
    EXPECT_EQ(views.Name(console::ViewTypeImageIndex(console::vtNormal)), "View");
    EXPECT_EQ(views.Name(console::ViewTypeImageIndex(console::vtHostnameView)), "View From Host");
    const TImageCollection& light = FModule->LogEntryCollectionLightTheme();
    EXPECT_EQ(light.Name(0), "Message");
    EXPECT_EQ(light.Name(13), "variable value");
    EXPECT_EQ(light.Name(26), "Assert");
    // Index 36 is the last of 37 entries, so the two lookups below probe both ends just outside
    // the range, and each must give a null icon.
    EXPECT_EQ(light.IndexOf("bookmark-number-circle-9"), 36);
    EXPECT_TRUE(light.Icon(-1).isNull());
    EXPECT_TRUE(light.Icon(37).isNull());

    ASSERT_EQ(FModule->ColorCollectionLightTheme().Count(), 12);
    EXPECT_EQ(FModule->ColorCollectionLightTheme().Name(0), "Olive (Color 1)");
    EXPECT_EQ(FModule->ColorCollectionDarkTheme().Name(11), "Gold (Color 12)");
    // The swatch is filled with the marker colour (0x009AFFFF: #FFFF9A).
    EXPECT_EQ(Image(FModule->ColorCollectionLightTheme().Icon(0)).pixelColor(8, 8), QColor(0xFF, 0xFF, 0x9A));
}

// The drawings are made when first asked for: each the same as loading it then, copies
// included, and what is added comes after them.
TEST_F(SharedDataModuleTest, ACollectionFromResourcesDrawsWhatLoadingEachDrawingDraws) {
    // The third name has no resource behind it: it still takes a slot, giving a count of 3, but
    // its icon is null, even when asked for a second time.
    const char* const names[] = {"Message", "Error Internal", "no such drawing"};
    for (const bool dark : {false, true}) {
        TImageCollection collection = TImageCollection::FromResources("logentry", names, 3, dark);
        // The copy is taken before Add, so it stays at 3 entries while the original grows to 4.
        // Both must still draw the same as loading each resource directly.
        const TImageCollection copy = collection;
        collection.Add("added", QIcon());
        ASSERT_EQ(collection.Count(), 4);
        EXPECT_EQ(collection.Name(1), "Error Internal");
        EXPECT_EQ(collection.IndexOf("added"), 3);
        for (const TImageCollection* c : {&std::as_const(collection), &copy}) {
            // Resource stems use a hyphen where the collection names use a space, so the replace
            // turns Error-Internal into the name Error Internal.
            for (const char* stem : {"Message", "Error-Internal"}) {
                const QIcon loaded = LoadThemedIcon(QStringLiteral("logentry/") + stem, dark);
                ASSERT_FALSE(loaded.isNull()) << stem;
                const QIcon drawn = c->Icon(
                    c->IndexOf(QString::fromLatin1(stem).replace(QLatin1Char('-'), QLatin1Char(' '))));
                EXPECT_EQ(drawn.availableSizes(), loaded.availableSizes()) << stem;
                EXPECT_EQ(Image(drawn), Image(loaded)) << stem;
                // The icons are compared at 48 pixels as well as 16, and by their available sizes,
                // so a drawing fixed at one size would fail.
                EXPECT_EQ(drawn.pixmap(48, 48).toImage(), loaded.pixmap(48, 48).toImage()) << stem;
            }
            EXPECT_TRUE(c->Icon(2).isNull());
            EXPECT_TRUE(c->Icon(2).isNull()); // asked again
        }
        EXPECT_EQ(copy.Count(), 3);
    }
}

TEST_F(SharedDataModuleTest, ImageListsFollowTheAppearance) {
    int switches = 0;
    // The switch from light to dark and back must emit the signal exactly twice.
    QObject::connect(FModule.get(), &TSharedDataModule::OnImagesChanged, FModule.get(), [&] {
        // Announced after the lists switched, so a repaint shows the new set.
        EXPECT_EQ(FModule->ViewImageList().Collection(), FAppearance->IsDarkStyle()
                                                             ? &FModule->ViewCollectionDarkTheme()
                                                             : &FModule->ViewCollectionLightTheme());
        ++switches;
    });
    EXPECT_EQ(FModule->LogEntryImageList().Collection(), &FModule->LogEntryCollectionLightTheme());
    EXPECT_EQ(FModule->ViewImageList().Collection(), &FModule->ViewCollectionLightTheme());
    SwitchTo("Dark");
    EXPECT_EQ(FModule->LogEntryImageList().Collection(), &FModule->LogEntryCollectionDarkTheme());
    EXPECT_EQ(FModule->ColorImageList().Collection(), &FModule->ColorCollectionDarkTheme());
    EXPECT_EQ(FModule->ViewImageList().Collection(), &FModule->ViewCollectionDarkTheme());
    EXPECT_EQ(FModule->ViewImageList().Icons().size(), 9);
    SwitchTo("Light");
    EXPECT_EQ(FModule->LogEntryImageList().Collection(), &FModule->LogEntryCollectionLightTheme());
    EXPECT_EQ(FModule->ColorImageList().Collection(), &FModule->ColorCollectionLightTheme());
    EXPECT_EQ(switches, 2);
}

TEST_F(SharedDataModuleTest, OnlyTheLastOfTwoQuickPopupsOpens) {
    QMenu first, second;
    first.addAction("one");
    second.addAction("two");
    // The popup is posted rather than shown at once, so a second request before the posted events
    // run replaces the first.
    FModule->PopupFromCursor(&first);
    FModule->PopupFromCursor(&second);
    EXPECT_FALSE(second.isVisible()); // not before the current event is done
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
    second.close();
}

// The menu is deleted while its popup is still queued.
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
    // Times are fractions of a day: 0.5 is 12:00:00, 0.75 is 18:00, and 1.5 is 1 day and 12 hours.
    EXPECT_EQ(FModule->FormatTimeFromConfig(0.5), "12:00:00.000000");
    EXPECT_EQ(FModule->FormatTime("hh:nn", 0.75), "18:00");
    EXPECT_EQ(FModule->FormatTimeDiff(1.5), "1 day, 12:00:00 hours");
}

TEST_F(SharedDataModuleTest, QuestionsAreRememberedInTheSettings) {
    // The scripted dialog answers No with the do-not-ask box ticked. The first call returns false,
    // and the second returns true without opening another dialog.
    inhouse::TScriptedDialogs dialogs;
    dialogs.Answers.push_back(inhouse::mrNo);
    dialogs.DoNotAskAgainTicks.push_back(true);
    EXPECT_FALSE(FModule->ConfirmClearWatches());
    EXPECT_TRUE(FModule->ConfirmClearWatches());
    EXPECT_EQ(dialogs.Calls.size(), 1u);
    // SharedDataModule() returns the live module, and null once that module is destroyed.
    EXPECT_EQ(SharedDataModule(), FModule.get());
    FModule.reset();
    EXPECT_EQ(SharedDataModule(), nullptr);
}
