/*
 * Tests the registry that maps viewer class names to factories, and the toolbox that picks a
 * viewer for a log entry by its viewer ID. Entry builds the entries that the toolbox tests feed
 * in. The registry tests check the self-log record written on each registration and the fixed
 * order that known viewer names take, whatever order they register in. The toolbox tests step one
 * box through the no-entry, text, unknown-ID and error states, and check the panel shown when no
 * viewer fits.
 */
#include "ui/LogEntryViewerUnit.h"
#include "ui/TextViewerUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include <QLabel>

#include "WidgetTestApp.h"
#include "console/LogEntryUnit.h"
#include "console/SelfLogHookUnit.h"
#include "inhouse/OstrelDialogsUnit.h"

namespace {

// The data is copied without its terminating zero, so "fine" gives a four-byte block. A null data
// pointer leaves the entry with no block at all, which the unknown-ID and no-viewer cases use.
std::unique_ptr<console::TLogEntry> Entry(uint32_t viewerId, const char* data) {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetTitle("title");
    entry->SetViewerId(viewerId);
    if (data) {
        const auto size = static_cast<int32_t>(std::strlen(data));
        auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
        std::memcpy(block.get(), data, static_cast<size_t>(size));
        entry->SetDataBlock(std::move(block), size);
    }
    return entry;
}

TEST(ViewerRegistry, EachRegistrationIsLoggedUnderLogEntryViewerInOrder) {
    std::vector<std::pair<std::string, QString>> records;
    // The handler captures records by reference, so it is cleared again before records goes out of
    // scope. Only skMessage records are kept, so other kinds of self-log output cannot change the
    // expected list.
    console::SetSelfLogHandler(
        [&](std::string_view session, console::TSelfLogKind kind, const QString& text) {
            if (kind == console::skMessage)
                records.emplace_back(std::string(session), text);
        });
    ui::TLogEntryViewerRegistry registry;
    // The factory returns nullptr and is never called here; the test only checks what registering
    // logs and stores.
    registry.Register("TProbeViewer", [](QWidget*) -> ui::TLogEntryViewer* { return nullptr; });
    console::SetSelfLogHandler(nullptr);
    EXPECT_EQ(records, (std::vector<std::pair<std::string, QString>>{{"LogEntryViewer", "TProbeViewer"}}));
    ASSERT_EQ(registry.Viewers().size(), 1u);

    // Only the first eight names of the global registry are compared in order, so viewers
    // registered after them do not affect this check.
    QStringList builtIn;
    for (const auto& viewer : ui::ViewerRegistry().Viewers())
        builtIn << viewer.ClassName;
    EXPECT_EQ(builtIn.mid(0, 8),
              (QStringList{"TBinaryViewer", "TGraphicViewer", "TInspectorViewer", "TTextViewer",
                           "TSourceViewer", "TValueListViewer", "TListViewer", "TTableViewer"}));
}

// The names register in a scrambled order. The expected list puts the known names in a fixed rank,
// with TWebViewer between TSourceViewer and TValueListViewer. The two unknown probe names follow
// in their registration order.
TEST(ViewerRegistry, TheConsolesViewersTakeTheirPlaceWhenEverTheyRegister) {
    ui::TLogEntryViewerRegistry registry;
    const auto none = [](QWidget*) -> ui::TLogEntryViewer* { return nullptr; };
    for (const char* name : {"TTableViewer", "TProbeViewer", "TSourceViewer", "TWebViewer", "TBinaryViewer",
                             "TValueListViewer", "TOtherProbeViewer"})
        registry.Register(name, none);
    QStringList order;
    for (const auto& viewer : registry.Viewers())
        order << viewer.ClassName;
    EXPECT_EQ(order, (QStringList{"TBinaryViewer", "TSourceViewer", "TWebViewer", "TValueListViewer",
                                  "TTableViewer", "TProbeViewer", "TOtherProbeViewer"}));
}

TEST(ViewerToolBox, NoEntryPlainTextAndUnknownViewer) {
    WidgetTestApp();
    ui::TViewerToolBox box;
    EXPECT_TRUE(box.ShowsNoEntry());

    auto text = Entry(1, "<b>not bold</b>");
    box.ShowLogEntry(text.get());
    // Viewer ID 1 selects the text viewer. The markup comes back unchanged, so the text is kept as
    // plain text.
    auto* viewer = dynamic_cast<ui::TTextViewer*>(box.CurrentViewer());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Text(), "<b>not bold</b>");

    auto unknown = Entry(777, nullptr);
    box.ShowLogEntry(unknown.get());
    EXPECT_TRUE(box.ShowsUnknown());
    EXPECT_EQ(box.CurrentViewer(), nullptr);
    EXPECT_EQ(box.UnknownText(), "A viewer for the selected Log Entry could not be found.\nViewer ID: 777");

    auto none = Entry(ui::kNoViewer, nullptr);
    // The text entry is shown again first, so that switching to kNoViewer has a loaded text viewer
    // to unload. The earlier viewer pointer is still read afterwards.
    box.ShowLogEntry(text.get());
    box.ShowLogEntry(none.get());
    EXPECT_TRUE(box.ShowsNoEntry());
    EXPECT_TRUE(viewer->Text().isEmpty()); // unloaded
}

TEST(ViewerToolBox, TheNoViewerPanelShowsItsPictureAndTheHelpLink) {
    WidgetTestApp();
    ui::TViewerToolBox box;
    auto unknown = Entry(6, nullptr);
    box.ShowLogEntry(unknown.get());
    ASSERT_TRUE(box.ShowsUnknown());
    // The panel and its children are found by object name, so renaming them in the toolbox breaks
    // this test.
    auto* panel = box.findChild<QWidget*>("UnknownLogEntryDetailPanel");
    ASSERT_NE(panel, nullptr);
    // The window colour, as the viewers' content, not the dialog colour.
    EXPECT_TRUE(panel->autoFillBackground());
    EXPECT_EQ(panel->backgroundRole(), QPalette::Base);
    auto* picture = panel->findChild<QLabel*>("ErrorImage");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    auto* link = panel->findChild<QLabel*>("InspectorHelpLabel");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains("Learn more about Log Entry viewers."));
    std::vector<int> contexts;
    // The recorder takes each help context requested; activating the link must request 137 exactly
    // once. The handler is reset so that later tests get the default.
    inhouse::SetHelpHandler([&contexts](int context) { contexts.push_back(context); });
    Q_EMIT link->linkActivated("help");
    inhouse::SetHelpHandler(nullptr);
    EXPECT_EQ(contexts, std::vector<int>{137});
}

TEST(ViewerToolBox, AnErrorOnOneEntryShowsOnlyForThatEntry) {
    WidgetTestApp();
    ui::TViewerToolBox box;
    // With ShowLogEntryError, the given text replaces the standard sentence but keeps the "Viewer
    // ID" line. Showing the same entry normally afterwards leaves the error state and loads a
    // viewer for ID 0.
    auto text = Entry(0, "fine");
    box.ShowLogEntryError(text.get(), "<i>decoding failed</i>");
    EXPECT_TRUE(box.ShowsUnknown());
    EXPECT_EQ(box.UnknownText(), "<i>decoding failed</i>\nViewer ID: 0");
    box.ShowLogEntry(text.get());
    EXPECT_FALSE(box.ShowsUnknown());
    ASSERT_NE(box.CurrentViewer(), nullptr);
}

} // namespace
