// The card layout: columns of rows of items, each item a formula over the fields of
// the virtual-file data set with its look, size rules, font and colours; read from
// its INI form with a default for every key.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "cloud/CloudColorsUnit.h"
#include "cloud/CloudHelpersUnit.h"
#include "cloud/CloudIntegrationRegionsUnit.h"
#include "cloud/CloudIntegrationRestUnit.h"
#include "cloud/VirtualFileDataSetUnit.h"

namespace console {
class TIniImage;
}

namespace cloud {

enum TVirtualFileItemType : uint8_t { vfitLabel, vfitEdit };
enum TVirtualFileItemLook : uint8_t { vfilDefault, vfilFrameRect, vfilFrameRoundRect, vfilFrameTag };
enum TSortDirection : uint8_t { sdUndefined, sdAsc, sdDesc };
enum TViewerMode : uint8_t { vmGrid, vmCard };

// The content background colour: the window colour of the region combo box.
inline constexpr TVlColor kContentBackgroundColor = clWindow;

struct TVirtualFileFont {
    QString Name;
    int32_t CharSet = 0;
    TVlColor Color = clWindowText;
    int32_t Size = 8;
    TFontStyles Style = 0;
};

class TVirtualFileViewer;

class TVirtualFileDataItem {
public:
    explicit TVirtualFileDataItem(TVirtualFileDataItem* owner) : FOwner(owner) {}
    virtual ~TVirtualFileDataItem() = default;
    TVirtualFileDataItem* Owner() const { return FOwner; }

protected:
    TVirtualFileDataItem(const TVirtualFileDataItem&) = default;
    void Detach() { FOwner = nullptr; }

private:
    TVirtualFileDataItem* FOwner;
};

class TVirtualFileItem : public TVirtualFileDataItem {
public:
    using TVirtualFileDataItem::TVirtualFileDataItem;
    TVirtualFileItemType ItemType = vfitLabel;
    TVirtualFileItemLook ItemLook = vfilDefault;
    int32_t Width = 1;
    bool HorizontalSizing = true;
    bool AutoSize = false;
    int32_t Alignment = 2;
    TSortDirection SortDirection = sdUndefined;
    TVirtualFileFont Font;
    TVlColor FrameFillColor = kContentBackgroundColor;
    TVlColor FrameBorderColor = clBlack;
    QString Formula;
    QString EmptyValue;

    // The table of the root above this item (nullptr when detached).
    TVirtualFileDataSet* DataSet() const;
    // The formula with each "[field]" replaced by the current record's value.
    QString GetText() const;
    // The same with every value longer than maxChars cut to maxChars and "...".
    QString GetTruncatedText(int maxChars) const;
    // The text between the formula's first "[" and first "]".
    QString FieldName() const;
    // A copy of every property that belongs to no layout, so it outlives this one.
    std::unique_ptr<TVirtualFileItem> DetachedCopy() const;

private:
    QString Evaluate(int maxChars) const;
};

class TVirtualFileRow : public TVirtualFileDataItem {
public:
    using TVirtualFileDataItem::TVirtualFileDataItem;
    int32_t Height = 1;
    bool VerticalSizing = true;
    int32_t SpaceBetweenItems = 0;
    TVirtualFileItem* CreateItem();
    void DeleteItem(int index);
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    TVirtualFileItem* GetItem(int index) const;

private:
    std::vector<std::unique_ptr<TVirtualFileItem>> FItems;
};

class TVirtualFileColumn : public TVirtualFileDataItem {
public:
    using TVirtualFileDataItem::TVirtualFileDataItem;
    QString Caption;
    int32_t Width = 1;
    bool HorizontalSizing = true;
    int32_t SpaceBetweenRows = 0;
    int32_t LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    TVirtualFileRow* CreateRow();
    void DeleteRow(int index);
    int RowCount() const { return static_cast<int>(FRows.size()); }
    TVirtualFileRow* GetRow(int index) const;

private:
    std::vector<std::unique_ptr<TVirtualFileRow>> FRows;
};

class TVirtualFileViewer : public TVirtualFileDataItem {
public:
    TVirtualFileViewer() : TVirtualFileDataItem(nullptr) {}
    int32_t GlobalLeftMargin = 0, GlobalRightMargin = 0, SpaceBetweenCards = 0, PageSize = 15;
    TVlColor BackgroundColor = clWindow;
    TVlColor CardBackgroundColor = kContentBackgroundColor;
    TVlColor HoverColor = clScrollBar;
    TVlColor SelectedColor = clActiveCaption;

    TVirtualFileDataSet& DataSet() { return FVirtualFileDataSet; }
    TVirtualFileColumn* CreateColumn();
    void DeleteColumn(int index);
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    TVirtualFileColumn* GetColumn(int index) const;

    int32_t ItemCount() const { return FItemCount; }
    void SetItemCount(int32_t value) { FItemCount = value; }
    int32_t PageCount() const { return FPageCount; }
    void SetPageCount(int32_t value) { FPageCount = value; }
    int32_t CurrentPageNumber() const { return FCurrentPageNumber; }
    // 1 or less becomes 1, then at most PageCount (so 0 without pages).
    void SetCurrentPageNumber(int32_t value);

private:
    TVirtualFileDataSet FVirtualFileDataSet;
    std::vector<std::unique_ptr<TVirtualFileColumn>> FColumns;
    int32_t FItemCount = 0, FPageCount = 0, FCurrentPageNumber = 0;
};

// What a layout file gives besides the model.
struct TVirtualFileLayout {
    std::unique_ptr<TVirtualFileViewer> Root;
    int32_t Mode = 0;     // read, yet the viewer always shows cards
    int32_t RowHeight = 100;
};

// How many regions, columns, rows and items a layout file may give. A real layout gives
// each of them a section of its own; one that names a few more gets defaults for them,
// but a huge count (Columns=2000000000) must not build what no file of its size can
// describe. Each count is cut to the sections the file has (one more for a default) and
// to kMaxLayoutCount, and all columns, rows and items together to four per section. The
// viewer's loader and the layout designer read every count through it; the designer's
// own count edits stop at kMaxLayoutCount.
class TLayoutCountBound {
public:
    static constexpr int kMaxLayoutCount = 100;
    explicit TLayoutCountBound(const console::TIniImage& ini);
    // The count a file's count key gives at most.
    int Count(int requested) const;
    // One more column, row or item; false once the file's budget is spent.
    bool Take();

private:
    int FSections = 0;
    int FBudget = 0;
};

// Reads the model (and adds the layout's regions to regions, when given). Sections
// beyond the counts are not read; counts go through TLayoutCountBound. A colour text
// that is neither a colour name nor a number takes the key's default, like any other
// value that cannot be read.
TVirtualFileLayout LoadLayout(const console::TIniImage& ini, TCloudIntegrationRegions* regions);

// A layout shipped as a resource, by its name (any case; the console's is "cbconfig").
// Empty for a name that ships nothing.
QByteArray ShippedLayoutBytes(const QString& resourceName = QStringLiteral("cbconfig"));
// A layout text's byte-order mark decides its encoding (UTF-8, UTF-16 or UTF-32; UTF-8
// without one); the result is UTF-8 without the mark.
QByteArray LayoutTextAsUtf8(const QByteArray& bytes);
// Loads the layout from the named resource or from a file (an unreadable file or an
// unknown resource gives every default), read in memory: no copy is written anywhere.
enum TConfigIniLocation : uint8_t { resource, inifile };
TVirtualFileLayout LoadConfig(TConfigIniLocation location, const QString& fileLocation,
                              TCloudIntegrationRegions* regions,
                              const QString& resourceName = QStringLiteral("cbconfig"));

// Built-in defaults of a region section.
inline const QString kDefaultPacketSenderHost = QStringLiteral("packets.cloud.varlo.invalid");
inline const QString kDefaultRestApiRootUrl = QStringLiteral("https://api.cloud.varlo.invalid");
constexpr int32_t kDefaultPacketSenderPort = 4338;

// Paging buttons: the new page after "<<", "<", ">" or ">>" (clamped); changed tells
// whether a query is due.
enum TPagingButton : uint8_t { pbFirst, pbPrevious, pbNext, pbLast };
int32_t PageAfterButton(TVirtualFileViewer& root, TPagingButton button, bool& changed);

// The paging bar after a page: "%s file%s found", "%s of %s", and which of "<<", "<",
// ">" and ">>" can be pressed.
struct TPagingBar {
    QString FileCount, CurrentPage;
    bool FirstEnabled = false, PriorEnabled = false, NextEnabled = false, LastEnabled = false;
};
TPagingBar PagingBar(const TVirtualFileViewer& root);

// An answered page into the root: page count, item count, the current page (clamped)
// and the table refilled with rows numbered from (page - 1) x page size + 1.
void ApplyVirtualFilesPage(TVirtualFileViewer& root, const TVirtualFilesPage& page,
                           const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());

// A label chip's field values, recovered from its full text by the literal parts of
// the formula ("[Label1.Name]: [Label1.Value]" on "env: prod" gives env and prod).
QHash<QString, QString> ChipFieldValues(const QString& formula, const QString& fullText);

} // namespace cloud
