// What the layout designer edits, without its widgets: the values of a card layout file
// as the designer's controls hold them, the rules its spin edits apply on every change,
// the defaults of new tabs, and reading and writing the layout file's keys. Writing
// changes only the keys it owns in the INI image; other sections and keys stay.
#pragma once

#include <QString>
#include <vector>

#include "cloud/CloudColorsUnit.h"
#include "cloud/CloudHelpersUnit.h"

namespace console {
class TIniImage;
}

namespace cloud {

struct TDesignerItem {
    int Type = 0, Look = 0, Width = 10; // list indices as written to the file
    bool HorizontalSizing = true, AutoSize = true;
    int Alignment = 0, SortDirection = 0;
    QString FontName = QStringLiteral("Tahoma");
    int FontCharSet = 1;
    TVlColor FontColor = clWindowText;
    int FontSize = 8;
    TFontStyles FontStyle = 0;
    TVlColor FrameFillColor = 0xFFFFFFu, FrameBorderColor = clBlack;
    QString Formula, EmptyValue;
    bool operator==(const TDesignerItem&) const = default;
};

struct TDesignerRow {
    int Height = 10, SpaceBetweenItems = 1;
    bool VerticalSizing = true;
    std::vector<TDesignerItem> Items;
    bool operator==(const TDesignerRow&) const = default;
};

struct TDesignerColumn {
    QString Caption;
    int Width = 100, SpaceBetweenRows = 3;
    bool HorizontalSizing = true;
    int LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    std::vector<TDesignerRow> Rows{TDesignerRow{}};
    bool operator==(const TDesignerColumn&) const = default;
};

struct TDesignerRegion {
    QString Name, PacketSenderHost, PacketSenderPort, RestApiRootUrl;
    bool operator==(const TDesignerRegion&) const = default;
};

// A fresh designer: "Cards", page size 15, row height 100, one column with one row, one
// region tab.
struct TDesignerLayout {
    int Mode = 1, PageSize = 15, RowHeight = 100, SpaceBetweenCards = 0;
    TVlColor BackgroundColor = clWindow, CardBackgroundColor = clWindow;
    TVlColor HoverColor = clScrollBar, SelectedColor = clActiveCaption;
    int GlobalLeftMargin = 0, GlobalRightMargin = 0;
    std::vector<TDesignerRegion> Regions;
    std::vector<TDesignerColumn> Columns;
    TDesignerLayout();
    bool operator==(const TDesignerLayout&) const = default;
};

// A new region tab k (1-based): named like its tab, port 4338, the built-in addresses.
TDesignerRegion NewDesignerRegion(int k);

// The spin edits' rules: the value a control keeps after the user entered value.
enum TDesignerValue : uint8_t {
    dvPageSize,          // below 1 → 1
    dvRowHeight,         // below 20 → 20
    dvSpaceBetweenCards, // below 0 → 0
    dvCount,             // columns, regions, rows of a column: 0 or below → 1, at most kMaxLayoutCount
    dvItemCount,         // below 0 → 0, at most kMaxLayoutCount
    dvAtLeastOne,        // column width and row gap, row height and item gap: below 1 → 1
    dvMargin,            // column margins: below 0 → 0
};
int ApplyDesignerRule(TDesignerValue kind, int value);

// Tabs rebuilt to a count (after its rule): the last ones go, new ones take the new-tab
// defaults.
void SetColumnCount(TDesignerLayout& layout, int count);
void SetRegionCount(TDesignerLayout& layout, int count);
void SetRowCount(TDesignerColumn& column, int count);
void SetItemCount(TDesignerRow& row, int count);

// Reads the keys with the designer's defaults; every count is bounded as the viewer's
// loader bounds it (TLayoutCountBound), then takes its rule. An item's FontColor is read
// as a number only.
TDesignerLayout LoadDesignerLayout(const console::TIniImage& ini);
// Writes every key the designer owns: integers for counts, sizes and list indices, colour
// texts for the viewer's and the frames' colours, the font colour as a decimal number.
void SaveDesignerLayout(const TDesignerLayout& layout, console::TIniImage& ini);

// "%s %s, Size %s": font name, FontStyleToText of the style, size in points.
QString DesignerFontText(const QString& name, TFontStyles style, int size);

} // namespace cloud
