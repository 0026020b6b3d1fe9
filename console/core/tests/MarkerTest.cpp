/*
 * Tests per-view markers. Each view's TMarkerManager keeps an ordered list of markers, each with a
 * colour and filter rules, and ReloadAll runs each stored entry through them so the first
 * accepting marker colours the row. The colour is stored on the TLogEntry under the view's key, so
 * views colour one entry apart and deleting a view drops only its key. RowColor picks between that
 * stored colour, the entry's own colour and the default according to CanOverride and whether the
 * list is empty. The list also round-trips through the view stream, and stream version 1 holds
 * none of it.
 */
#include "console/MarkerUnit.h"

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;
using namespace views_test;

// Builds a marker that accepts by title: it switches the title filter on and sets the text. It
// returns the marker so a test can change its rules afterwards.
TMarker& AddMarker(TMarkerManager& markers, const char* name, uint32_t color, const char* title) {
    TMarker& marker = markers.Add(name);
    marker.SetColor(color);
    marker.Rules().SetFilterTitle(true);
    marker.Rules().SetTitle(title);
    return marker;
}

// The entry matches both markers, and the first in list order wins. After Move(1, 0) puts "disk"
// first, a reload recolours the row. The entry still holds one colour, since there is one view.
TEST(Markers, FirstAcceptingMarkerWinsAndMovingChangesIt) {
    TPacketManager packets;
    TLogEntry& entry = Store(packets, MakeEntry(ltMessage, "disk error"));
    TView view(&packets);
    AddMarker(view.Markers(), "errors", 0x0000FF, "error");
    AddMarker(view.Markers(), "disk", 0x00FF00, "disk");
    view.ReloadAll();
    EXPECT_EQ(view.RowColor(0), 0x0000FFu);
    view.Markers().Move(1, 0);
    view.ReloadAll();
    EXPECT_EQ(view.RowColor(0), 0x00FF00u);
    EXPECT_EQ(entry.ColorCount(), 1);
}

// When a reload finds no accepting marker, the colour stored earlier under the view's key is
// removed and the row shows the default.
TEST(Markers, NoAcceptingMarkerRemovesTheViewsColour) {
    TPacketManager packets;
    TLogEntry& entry = Store(packets, MakeEntry(ltMessage, "disk error"));
    TView view(&packets);
    TMarker& marker = AddMarker(view.Markers(), "errors", 0x0000FF, "error");
    view.ReloadAll();
    marker.Rules().SetTitle("nothing");
    view.ReloadAll();
    int32_t color = 0;
    EXPECT_FALSE(entry.TryGetColor(view.Key(), color));
    EXPECT_EQ(view.RowColor(0), varlo::clDefaultColor);
}

// With CanOverride on, the marker colour beats the entry's own 0x123456. Turning it off takes
// effect in RowColor without a reload: an entry with its own colour shows that colour, and an
// entry without one still takes the marker's.
TEST(Markers, CanOverrideDecidesOverTheEntrysOwnColour) {
    TPacketManager packets;
    TEntryFields own;
    own.Title = "error one";
    own.Color = 0x123456;
    Store(packets, MakeEntry(own));
    Store(packets, MakeEntry(ltMessage, "error two"));
    TView view(&packets);
    AddMarker(view.Markers(), "errors", 0x0000FF, "error");
    view.ReloadAll();
    EXPECT_EQ(view.RowColor(0), 0x0000FFu);
    view.Markers().SetCanOverride(false);
    EXPECT_EQ(view.RowColor(0), 0x123456u);
    EXPECT_EQ(view.RowColor(1), 0x0000FFu);
}

// The list exists but is empty. A colour written under the view's key afterwards is ignored, and
// the entry has no colour of its own, so the row shows the default.
TEST(Markers, EmptyListShowsOwnColoursEvenWithAStaleKey) {
    TPacketManager packets;
    TLogEntry& entry = Store(packets, MakeEntry(ltMessage, "x"));
    TView view(&packets);
    view.Markers();
    view.ReloadAll();
    entry.SetColor(view.Key(), 0x0000FF);
    EXPECT_EQ(view.RowColor(0), varlo::clDefaultColor);
}

// Both views match the same entry, and each stores its colour under its own key on that one entry.
TEST(Markers, ViewsColourTheSameEntryApartAndDeletingOneKeepsTheOther) {
    TPacketManager packets;
    TLogEntry& entry = Store(packets, MakeEntry(ltMessage, "error"));
    TViewCategory root;
    TViewManager views(&packets, &root);
    TView& red = views.Add("red", vtNormal);
    TView& blue = views.Add("blue", vtNormal);
    AddMarker(red.Markers(), "r", 0x0000FF, "error");
    AddMarker(blue.Markers(), "b", 0xFF0000, "error");
    red.ReloadAll();
    blue.ReloadAll();
    EXPECT_EQ(red.RowColor(0), 0x0000FFu);
    EXPECT_EQ(blue.RowColor(0), 0xFF0000u);
    const TViewKey redKey = red.Key();
    // Deleting a view removes its key from the entries it coloured and leaves the other view's
    // colour in place.
    views.DeleteView(&red);
    int32_t color = 0;
    EXPECT_FALSE(entry.TryGetColor(redKey, color));
    EXPECT_TRUE(entry.TryGetColor(blue.Key(), color));
    // The key is visibly the view's GUID text.
    EXPECT_TRUE(entry.TryGetColor(blue.Guid(), color));
    EXPECT_EQ(color, 0xFF0000);
}

// The view's show-only type filter still lets the separator through. The marker with the same
// show-only rule does not colour it, so only the message row gets green.
TEST(Markers, ShowOnlyMarkerNeverColoursStructuralRows) {
    TPacketManager packets;
    Store(packets, MakeEntry(ltSeparator, "---"));
    Store(packets, MakeEntry(ltMessage, "m"));
    TView view(&packets);
    view.Rules().SetLogEntryTypeFilterHides(false);
    view.Rules().LogEntryTypeFilter() = {ltMessage};
    TMarker& marker = view.Markers().Add("messages");
    marker.SetColor(0x00FF00);
    marker.Rules().SetLogEntryTypeFilterHides(false);
    marker.Rules().LogEntryTypeFilter() = {ltMessage};
    view.ReloadAll();
    ASSERT_EQ(view.LogEntryCount(), 2); // the separator passes the view
    EXPECT_EQ(view.RowColor(0), varlo::clDefaultColor);
    EXPECT_EQ(view.RowColor(1), 0x00FF00u);
}

// Saves CanOverride, the marker's colour, its palette index and its rules, then reads them back at
// stream version 2.
TEST(Markers, StreamRoundTripAndOlderVersionsHaveNone) {
    TMarkerManager markers;
    markers.SetCanOverride(false);
    TMarker& marker = AddMarker(markers, "Errors", kMarkerPalette[8].Color, "error");
    marker.SetColorIndex(8);
    const QByteArray bytes = Saved([&](TViewStreamWriter& w) { markers.SaveToStream(w); });
    TMarkerManager loaded;
    TViewStreamReader reader(bytes);
    // Left() of zero shows the load consumed every byte that was written.
    loaded.LoadFromStream(reader, 2);
    EXPECT_EQ(reader.Left(), 0);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_FALSE(loaded.CanOverride());
    EXPECT_EQ(loaded.Markers(0).Name(), "Errors");
    EXPECT_EQ(loaded.Markers(0).Color(), 0x009E9AFFu);
    EXPECT_EQ(loaded.Markers(0).ColorIndex(), 8);
    EXPECT_TRUE(loaded.Markers(0).Rules().MarkerMode());
    EXPECT_EQ(loaded.Markers(0).Rules().Title(), "error");

    TMarkerManager old;
    TViewStreamReader oldReader(bytes);
    // Version 1 reads no marker data: the list stays empty, CanOverride keeps its default of true,
    // and the reader has consumed nothing.
    old.LoadFromStream(oldReader, 1);
    EXPECT_EQ(old.Count(), 0);
    EXPECT_TRUE(old.CanOverride());
    EXPECT_EQ(oldReader.Left(), bytes.size());
}

// The stream is cut three bytes short, so the load throws EViewStreamError. The marker already
// present stays, and none of the partly read markers is added.
TEST(Markers, DamagedListAddsNothing) {
    TMarkerManager markers;
    AddMarker(markers, "a", 1, "a");
    AddMarker(markers, "b", 2, "b");
    const QByteArray bytes = Saved([&](TViewStreamWriter& w) { markers.SaveToStream(w); });
    TMarkerManager loaded;
    AddMarker(loaded, "kept", 3, "k");
    const QByteArray part = bytes.left(bytes.size() - 3);
    TViewStreamReader reader(part);
    EXPECT_THROW(loaded.LoadFromStream(reader, 2), EViewStreamError);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Markers(0).Name(), "kept");
}

} // namespace
