/*
 * Converts a card layout between an INI image and the in-memory tree of regions, columns, rows and
 * items that the designer edits. LoadDesignerLayout reads the Viewer section and the numbered
 * Region, Column, Row and Item sections, and clamps every count and most values through
 * ApplyDesignerRule. SaveDesignerLayout writes the same keys back, taking the counts from the
 * vectors' sizes. The Set*Count helpers resize one level under the same rules, so loaded and
 * edited layouts keep at least one column, region and row, while a row may have no items.
 */
#include "cloud/LayoutDesignerUnit.h"

#include <algorithm>
#include <functional>

#include "cloud/VirtualFileLayoutUnit.h"
#include "console/IniFileUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("LayoutDesigner");

namespace cloud {

namespace {

const QString kViewer = QStringLiteral("Viewer");

// Falls back twice: an unreadable stored value gives the colour parsed from defaultText, and if
// that also fails to parse, the result is clBlack.
TVlColor ReadColor(const console::TIniImage& ini, const QString& section, const char* key, const QString& defaultText) {
    return TextToColor(ini.ReadString(section, QLatin1String(key), defaultText))
        .value_or(TextToColor(defaultText).value_or(clBlack));
}

// Section names are 1-based while the loops pass 0-based indices, so c 0, r 1 and i 2 give
// Column1.Row2.Item3.
QString ColumnSection(int c) {
    return QStringLiteral("Column%1").arg(c + 1);
}
QString RowSection(int c, int r) {
    return ColumnSection(c) + QStringLiteral(".Row%1").arg(r + 1);
}
QString ItemSection(int c, int r, int i) {
    return RowSection(c, r) + QStringLiteral(".Item%1").arg(i + 1);
}

// Trims from the back or appends until the list holds count entries. make receives the new entry's
// 1-based position, so growing a list of 2 to 4 calls make(3) and then make(4). A negative count
// empties the list.
template <typename T>
void Resize(std::vector<T>& list, int count, const std::function<T(int)>& make) {
    while (static_cast<int>(list.size()) > count) list.pop_back();
    while (static_cast<int>(list.size()) < count) list.push_back(make(static_cast<int>(list.size()) + 1));
}

} // namespace

// A new layout starts with one region named from position 1 and one default column, the minimum
// that the count rules allow.
TDesignerLayout::TDesignerLayout() : Regions{NewDesignerRegion(1)}, Columns{TDesignerColumn{}} {
    VL_METHOD();
}

// k is the 1-based position, so names read Region 1, Region 2 and so on. The connection fields
// take the kDefault constants, with the port held as text.
TDesignerRegion NewDesignerRegion(int k) {
    VL_METHOD();
    return {QStringLiteral("Region %1").arg(k), kDefaultPacketSenderHost, QString::number(kDefaultPacketSenderPort),
            kDefaultRestApiRootUrl};
}

// Clamps a value to the range its kind allows: a row height of 5 becomes 20 and a count of 0
// becomes 1. Only counts are capped above, at kMaxLayoutCount, and only item counts may be 0. A
// kind outside the switch is returned unchanged.
int ApplyDesignerRule(TDesignerValue kind, int value) {
    VL_METHOD();
    switch (kind) {
    case dvPageSize: return std::max(value, 1);
    case dvRowHeight: return std::max(value, 20);
    case dvSpaceBetweenCards: return std::max(value, 0);
    case dvCount:
        return value <= 0 ? 1 : std::min(value, TLayoutCountBound::kMaxLayoutCount);
    case dvItemCount:
        return std::clamp(value, 0, TLayoutCountBound::kMaxLayoutCount);
    case dvAtLeastOne: return std::max(value, 1);
    case dvMargin: return std::max(value, 0);
    }
    return value;
}

// Each Set*Count goes through the count rule, so asking for 0 columns, regions or rows leaves one.
// New regions get numbered names from NewDesignerRegion; other new entries are
// default-constructed.
void SetColumnCount(TDesignerLayout& layout, int count) {
    VL_METHOD();
    Resize<TDesignerColumn>(layout.Columns, ApplyDesignerRule(dvCount, count), [](int) { return TDesignerColumn{}; });
}
void SetRegionCount(TDesignerLayout& layout, int count) {
    VL_METHOD();
    Resize<TDesignerRegion>(layout.Regions, ApplyDesignerRule(dvCount, count), NewDesignerRegion);
}
void SetRowCount(TDesignerColumn& column, int count) {
    VL_METHOD();
    Resize<TDesignerRow>(column.Rows, ApplyDesignerRule(dvCount, count), [](int) { return TDesignerRow{}; });
}
// Uses the item-count rule, so a row may be emptied completely.
void SetItemCount(TDesignerRow& row, int count) {
    VL_METHOD();
    Resize<TDesignerItem>(row.Items, ApplyDesignerRule(dvItemCount, count), [](int) { return TDesignerItem{}; });
}

TDesignerLayout LoadDesignerLayout(const console::TIniImage& ini) {
    VL_METHOD();
    // Starts from the default layout. The default column is discarded before columns are read, and
    // every region's fields are overwritten from the file.
    TDesignerLayout layout;
    const auto integer = [&ini](const QString& section, const char* key, int defaultValue) {
        return ini.ReadInteger(section, QLatin1String(key), defaultValue);
    };
    // The file's counts are bounded as the viewer's loader bounds them, column by column
    // and row by row; the designer's own rules (at least one column, row and region) apply
    // to what that leaves.
    TLayoutCountBound bound(ini);
    // Mode takes only 0 or 1; any other stored number is clamped to the nearer end.
    layout.Mode = std::clamp(integer(kViewer, "Mode", 0), 0, 1);
    layout.PageSize = ApplyDesignerRule(dvPageSize, integer(kViewer, "PageSize", 15));
    layout.RowHeight = ApplyDesignerRule(dvRowHeight, integer(kViewer, "RowHeight", 100));
    layout.Columns.clear();
    // The column count is only computed here. Columns are appended one by one below, and that loop
    // may stop early when bound.Take() refuses.
    const int columnCount = ApplyDesignerRule(dvCount, bound.Count(integer(kViewer, "Columns", 1)));
    // Regions are sized directly and, unlike columns, rows and items, are not gated by
    // bound.Take().
    SetRegionCount(layout, bound.Count(integer(kViewer, "Regions", 1)));
    layout.SpaceBetweenCards = ApplyDesignerRule(dvSpaceBetweenCards, integer(kViewer, "SpaceBetweenCards", 0));
    layout.BackgroundColor = ReadColor(ini, kViewer, "BackgroundColor", QStringLiteral("clWindow"));
    layout.CardBackgroundColor = ReadColor(ini, kViewer, "CardBackgroundColor", QStringLiteral("clWindow"));
    layout.HoverColor = ReadColor(ini, kViewer, "HoverColor", QStringLiteral("clScrollBar"));
    layout.SelectedColor = ReadColor(ini, kViewer, "SelectedColor", QStringLiteral("clActiveCaption"));
    // The global margins are taken as stored, without the margin rule that column margins get.
    layout.GlobalLeftMargin = integer(kViewer, "GlobalLeftMargin", 0);
    layout.GlobalRightMargin = integer(kViewer, "GlobalRightMargin", 0);
    for (int k = 0; k < static_cast<int>(layout.Regions.size()); ++k) {
        const QString section = QStringLiteral("Region%1").arg(k + 1);
        TDesignerRegion& region = layout.Regions[static_cast<size_t>(k)];
        // Missing region keys read as empty strings, replacing the defaults that SetRegionCount
        // gave new regions.
        region.Name = ini.ReadString(section, QStringLiteral("Name"), QString());
        region.PacketSenderHost = ini.ReadString(section, QStringLiteral("PacketSenderHost"), QString());
        region.PacketSenderPort = ini.ReadString(section, QStringLiteral("PacketSenderPort"), QString());
        region.RestApiRootUrl = ini.ReadString(section, QStringLiteral("RestApiRootUrl"), QString());
    }
    // A column is appended only while bound.Take() agrees, the same gate that rows and items pass.
    for (int c = 0; c < columnCount && bound.Take(); ++c) {
        const QString cs = ColumnSection(c);
        TDesignerColumn& column = layout.Columns.emplace_back();
        column.Rows.clear();
        column.Caption = ini.ReadString(cs, QStringLiteral("Caption"), QString());
        // Width and row spacing are floored at 1, so a stored 0 or a negative width becomes 1.
        column.Width = ApplyDesignerRule(dvAtLeastOne, integer(cs, "Width", 10));
        column.SpaceBetweenRows = ApplyDesignerRule(dvAtLeastOne, integer(cs, "SpaceBetweenRows", 1));
        const int rowCount = ApplyDesignerRule(dvCount, bound.Count(integer(cs, "Rows", 0)));
        // Sizing flags are true only for a stored 1; values such as 2 or -1 read as false.
        column.HorizontalSizing = integer(cs, "HorizontalSizing", 0) == 1;
        column.LeftMargin = ApplyDesignerRule(dvMargin, integer(cs, "LeftMargin", 0));
        column.RightMargin = ApplyDesignerRule(dvMargin, integer(cs, "RightMargin", 0));
        column.TopMargin = ApplyDesignerRule(dvMargin, integer(cs, "TopMargin", 0));
        column.BottomMargin = ApplyDesignerRule(dvMargin, integer(cs, "BottomMargin", 0));
        for (int r = 0; r < rowCount && bound.Take(); ++r) {
            const QString rs = RowSection(c, r);
            TDesignerRow& row = column.Rows.emplace_back();
            row.Height = ApplyDesignerRule(dvAtLeastOne, integer(rs, "Height", 10));
            row.SpaceBetweenItems = ApplyDesignerRule(dvAtLeastOne, integer(rs, "SpaceBetweenItems", 1));
            // Rows use the count rule and items the item-count rule, so a stored Items=0 leaves
            // the row empty, while Rows=0 ends up as one padded row.
            const int itemCount = ApplyDesignerRule(dvItemCount, bound.Count(integer(rs, "Items", 0)));
            row.VerticalSizing = integer(rs, "VerticalSizing", 0) == 1;
            for (int i = 0; i < itemCount && bound.Take(); ++i) {
                const QString is = ItemSection(c, r, i);
                TDesignerItem& item = row.Items.emplace_back();
                // Enumerated fields are clamped into their known ranges: Type 0-1, Look 0-3, and
                // Alignment and SortDirection 0-2. Width, font size and charset are taken as
                // stored.
                item.Type = std::clamp(integer(is, "Type", 0), 0, 1);
                item.Look = std::clamp(integer(is, "Look", 0), 0, 3);
                item.Width = integer(is, "Width", 10);
                item.HorizontalSizing = integer(is, "HorizontalSizing", 0) == 1;
                item.AutoSize = integer(is, "AutoSize", 0) == 1;
                item.Alignment = std::clamp(integer(is, "Alignment", 0), 0, 2);
                item.SortDirection = std::clamp(integer(is, "SortDirection", 0), 0, 2);
                item.FontName = ini.ReadString(is, QStringLiteral("FontName"), QStringLiteral("Tahoma"));
                item.FontCharSet = integer(is, "FontCharSet", 1);
                // FontColor is stored as a plain integer, unlike the frame colours, which go
                // through colour text.
                item.FontColor = static_cast<TVlColor>(integer(is, "FontColor", static_cast<int32_t>(clWindowText)));
                item.FontSize = integer(is, "FontSize", 8);
                item.FontStyle = TextToFontStyle(ini.ReadString(is, QStringLiteral("FontStyle"), QString()));
                item.FrameFillColor = ReadColor(ini, is, "FrameFillColor", QStringLiteral("clWhite"));
                item.FrameBorderColor = ReadColor(ini, is, "FrameBorderColor", QStringLiteral("clBlack"));
                item.Formula = ini.ReadString(is, QStringLiteral("Formula"), QString());
                item.EmptyValue = ini.ReadString(is, QStringLiteral("EmptyValue"), QString());
            }
        }
        // Pads the column to at least one default row when the file gave none or the bound stopped
        // the row loop.
        SetRowCount(column, static_cast<int>(column.Rows.size()));
    }
    // Applies the same padding to the layout: if no column was read, one default column is added.
    SetColumnCount(layout, static_cast<int>(layout.Columns.size()));
    return layout;
}

// Writes the counts from the vectors' actual sizes, so they agree with the numbered sections
// written below. Sections numbered beyond the new counts are not removed by this method.
void SaveDesignerLayout(const TDesignerLayout& layout, console::TIniImage& ini) {
    VL_METHOD();
    const auto integer = [&ini](const QString& section, const char* key, int value) {
        ini.WriteInteger(section, QLatin1String(key), value);
    };
    const auto text = [&ini](const QString& section, const char* key, const QString& value) {
        ini.WriteString(section, QLatin1String(key), value);
    };
    integer(kViewer, "Mode", layout.Mode);
    integer(kViewer, "PageSize", layout.PageSize);
    integer(kViewer, "RowHeight", layout.RowHeight);
    integer(kViewer, "Columns", static_cast<int>(layout.Columns.size()));
    integer(kViewer, "Regions", static_cast<int>(layout.Regions.size()));
    integer(kViewer, "SpaceBetweenCards", layout.SpaceBetweenCards);
    text(kViewer, "BackgroundColor", ColorToText(layout.BackgroundColor));
    text(kViewer, "CardBackgroundColor", ColorToText(layout.CardBackgroundColor));
    text(kViewer, "HoverColor", ColorToText(layout.HoverColor));
    text(kViewer, "SelectedColor", ColorToText(layout.SelectedColor));
    integer(kViewer, "GlobalLeftMargin", layout.GlobalLeftMargin);
    integer(kViewer, "GlobalRightMargin", layout.GlobalRightMargin);
    for (int k = 0; k < static_cast<int>(layout.Regions.size()); ++k) {
        const QString section = QStringLiteral("Region%1").arg(k + 1);
        const TDesignerRegion& region = layout.Regions[static_cast<size_t>(k)];
        text(section, "Name", region.Name);
        text(section, "PacketSenderHost", region.PacketSenderHost);
        text(section, "PacketSenderPort", region.PacketSenderPort);
        text(section, "RestApiRootUrl", region.RestApiRootUrl);
    }
    for (int c = 0; c < static_cast<int>(layout.Columns.size()); ++c) {
        const QString cs = ColumnSection(c);
        const TDesignerColumn& column = layout.Columns[static_cast<size_t>(c)];
        text(cs, "Caption", column.Caption);
        integer(cs, "Width", column.Width);
        integer(cs, "SpaceBetweenRows", column.SpaceBetweenRows);
        integer(cs, "Rows", static_cast<int>(column.Rows.size()));
        integer(cs, "HorizontalSizing", column.HorizontalSizing ? 1 : 0);
        integer(cs, "LeftMargin", column.LeftMargin);
        integer(cs, "RightMargin", column.RightMargin);
        integer(cs, "TopMargin", column.TopMargin);
        integer(cs, "BottomMargin", column.BottomMargin);
        for (int r = 0; r < static_cast<int>(column.Rows.size()); ++r) {
            const QString rs = RowSection(c, r);
            const TDesignerRow& row = column.Rows[static_cast<size_t>(r)];
            integer(rs, "Height", row.Height);
            integer(rs, "SpaceBetweenItems", row.SpaceBetweenItems);
            integer(rs, "Items", static_cast<int>(row.Items.size()));
            integer(rs, "VerticalSizing", row.VerticalSizing ? 1 : 0);
            for (int i = 0; i < static_cast<int>(row.Items.size()); ++i) {
                const QString is = ItemSection(c, r, i);
                const TDesignerItem& item = row.Items[static_cast<size_t>(i)];
                integer(is, "Type", item.Type);
                integer(is, "Look", item.Look);
                integer(is, "Width", item.Width);
                integer(is, "HorizontalSizing", item.HorizontalSizing ? 1 : 0);
                integer(is, "AutoSize", item.AutoSize ? 1 : 0);
                integer(is, "Alignment", item.Alignment);
                integer(is, "SortDirection", item.SortDirection);
                text(is, "FontName", item.FontName);
                integer(is, "FontCharSet", item.FontCharSet);
                // Written as an integer, matching how LoadDesignerLayout reads it back.
                integer(is, "FontColor", static_cast<int32_t>(item.FontColor));
                integer(is, "FontSize", item.FontSize);
                text(is, "FontStyle", FontStyleToText(item.FontStyle));
                text(is, "FrameFillColor", ColorToText(item.FrameFillColor));
                text(is, "FrameBorderColor", ColorToText(item.FrameBorderColor));
                text(is, "Formula", item.Formula);
                text(is, "EmptyValue", item.EmptyValue);
            }
        }
    }
}

// Joins name, style text and size in the pattern "name style, Size n"; for example, Tahoma at size
// 8 gives "Tahoma <style text>, Size 8".
QString DesignerFontText(const QString& name, TFontStyles style, int size) {
    VL_METHOD();
    return FormatWithValues(QStringLiteral("%s %s, Size %s"), {name, FontStyleToText(style), QString::number(size)});
}

} // namespace cloud
