/*
 * Builds a virtual file viewer layout from an INI image. The layout is a tree of a viewer, its
 * columns, their rows and their items. The INI text comes from a shipped resource or a file and is
 * first converted to UTF-8. Each item evaluates its Formula by replacing bracketed field names
 * with the current record's text from the dataset at the tree's root. Every count read from the
 * file is capped by the number of sections, and all creations share one budget, so the tree stays
 * bounded by the file's size. The file also holds paging: clamped page changes, paging bar state,
 * applying a fetched page, and ChipFieldValues, which splits an evaluated text back into per-field
 * values.
 */
#include "cloud/VirtualFileLayoutUnit.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "console/IniFileUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("VirtualFileLayout");

namespace cloud {

namespace {

template <typename T>
T* ChildAt(const std::vector<std::unique_ptr<T>>& list, int index) {
    // A negative or too-large index gives nullptr instead of throwing. The list keeps ownership of
    // the child.
    return index < 0 || index >= static_cast<int>(list.size()) ? nullptr : list[static_cast<size_t>(index)].get();
}

template <typename T>
void DeleteAt(std::vector<std::unique_ptr<T>>& list, int index) {
    // Out-of-range indices are ignored. Erasing destroys the child and shifts every later index
    // down by one.
    if (index >= 0 && index < static_cast<int>(list.size())) list.erase(list.begin() + index);
}

TVlColor ReadColor(const console::TIniImage& ini, const QString& section, const char* key, TVlColor defaultValue) {
    // A missing key reads as empty text. Any text TextToColor rejects falls back to defaultValue,
    // so a bad colour never fails the load.
    return TextToColor(ini.ReadString(section, QLatin1String(key), QString())).value_or(defaultValue);
}

} // namespace

TVirtualFileDataSet* TVirtualFileItem::DataSet() const {
    VL_METHOD();
    TVirtualFileDataItem* node = Owner();
    while (node && node->Owner()) node = node->Owner();
    auto* root = dynamic_cast<TVirtualFileViewer*>(node);
    return root ? &root->DataSet() : nullptr;
}

// Replaces each dataset field name, written as "[Name]" and matched case-insensitively, with the
// current record's text. A negative maxChars means no truncation. For example, with maxChars 3 a
// value "abcdef" becomes "abc...".
QString TVirtualFileItem::Evaluate(int maxChars) const {
    VL_METHOD();
    try {
        const TVirtualFileDataSet* data = DataSet();
        if (!data) return QStringLiteral("invalid field");
        QString text = Formula;
        const QStringList& names = TVirtualFileDataSet::FieldNames();
        for (int i = 0; i < names.size(); ++i) {
            QString value = data->FieldText(i);
            // The "..." is added on top of maxChars, so each truncated value can be three
            // characters longer than the limit.
            if (maxChars >= 0 && value.size() > maxChars) value = value.left(maxChars) + QStringLiteral("...");
            text.replace(FormatWithValues(QStringLiteral("[%s]"), {names[i]}), value, Qt::CaseInsensitive);
        }
        return text;
    } catch (...) {
        return QStringLiteral("invalid field");
    }
}

QString TVirtualFileItem::GetText() const {
    VL_METHOD();
    return Evaluate(-1);
}
QString TVirtualFileItem::GetTruncatedText(int maxChars) const {
    VL_METHOD();
    // Clamped to 0, so a negative request still truncates instead of meaning no limit. With 0,
    // every non-empty value becomes "...".
    return Evaluate(std::max(maxChars, 0));
}

QString TVirtualFileItem::FieldName() const {
    // Only the first bracketed name is returned. A formula without both brackets gives an empty
    // string.
    const qsizetype open = Formula.indexOf(QLatin1Char('['));
    const qsizetype close = Formula.indexOf(QLatin1Char(']'));
    if (open < 0 || close < 0) return {};
    return Formula.mid(open + 1, close - open - 1);
}

std::unique_ptr<TVirtualFileItem> TVirtualFileItem::DetachedCopy() const {
    VL_METHOD();
    std::unique_ptr<TVirtualFileItem> copy(new TVirtualFileItem(*this));
    copy->Detach();
    return copy;
}

TVirtualFileItem* TVirtualFileRow::CreateItem() {
    VL_METHOD();
    // The new item gets this row as its owner, which DataSet climbs through. The returned pointer
    // stays valid until the item is deleted, because the vector moves only the unique_ptr and not
    // the item.
    FItems.push_back(std::make_unique<TVirtualFileItem>(this));
    return FItems.back().get();
}
void TVirtualFileRow::DeleteItem(int index) {
    VL_METHOD();
    DeleteAt(FItems, index);
}
TVirtualFileItem* TVirtualFileRow::GetItem(int index) const {
    return ChildAt(FItems, index);
}

TVirtualFileRow* TVirtualFileColumn::CreateRow() {
    VL_METHOD();
    FRows.push_back(std::make_unique<TVirtualFileRow>(this));
    return FRows.back().get();
}
void TVirtualFileColumn::DeleteRow(int index) {
    VL_METHOD();
    DeleteAt(FRows, index);
}
TVirtualFileRow* TVirtualFileColumn::GetRow(int index) const {
    return ChildAt(FRows, index);
}

TVirtualFileColumn* TVirtualFileViewer::CreateColumn() {
    VL_METHOD();
    FColumns.push_back(std::make_unique<TVirtualFileColumn>(this));
    return FColumns.back().get();
}
void TVirtualFileViewer::DeleteColumn(int index) {
    VL_METHOD();
    DeleteAt(FColumns, index);
}
TVirtualFileColumn* TVirtualFileViewer::GetColumn(int index) const {
    VL_METHOD();
    return ChildAt(FColumns, index);
}

void TVirtualFileViewer::SetCurrentPageNumber(int32_t value) {
    VL_METHOD();
    // The min is applied last, so with FPageCount 0 any value becomes page 0. With 5 pages, 9
    // gives 5 and -2 gives 1.
    FCurrentPageNumber = std::min(std::max(value, 1), FPageCount);
}

// The section count is capped at kMaxLayoutCount * 1000 before narrowing to int. The budget is
// four creations per section plus four; for example, 10 sections allow 44 columns, rows and items
// in total.
TLayoutCountBound::TLayoutCountBound(const console::TIniImage& ini)
    : FSections(static_cast<int>(std::min<qsizetype>(ini.Sections().size(), kMaxLayoutCount * 1000))),
      FBudget((FSections + 1) * 4) {
    VL_METHOD();
}

int TLayoutCountBound::Count(int requested) const {
    VL_METHOD();
    // For example, Columns=500 in a 3-section file gives at most 4.
    return std::min({requested, FSections + 1, kMaxLayoutCount});
}

// Each created column, row or item spends one unit. Once the budget is spent, the loops in
// LoadLayout stop creating children.
bool TLayoutCountBound::Take() {
    VL_METHOD();
    if (FBudget <= 0)
        return false;
    --FBudget;
    return true;
}

TVirtualFileLayout LoadLayout(const console::TIniImage& ini, TCloudIntegrationRegions* regions) {
    VL_METHOD();
    TVirtualFileLayout layout;
    const QString viewer = QStringLiteral("Viewer");
    TLayoutCountBound bound(ini);
    // Both lambdas use the same bound, so one budget is shared across all columns, rows and items
    // together.
    const auto bounded = [&bound](int count) { return bound.Count(count); };
    const auto take = [&bound] { return bound.Take(); };
    layout.Mode = ini.ReadInteger(viewer, QStringLiteral("Mode"), 0);
    if (regions) {
        // Regions are read only when a collection is passed in. Sections Region1..RegionN give the
        // name, host, URL and port, each with a default.
        const int regionCount = bounded(ini.ReadInteger(viewer, QStringLiteral("Regions"), 1));
        for (int n = 1; n <= regionCount; ++n) {
            const QString section = QStringLiteral("Region%1").arg(n);
            regions->AddRegion(ini.ReadString(section, QStringLiteral("Name"), QString()),
                               std::make_unique<TCloudIntegrationRegion>(
                                   ini.ReadString(section, QStringLiteral("PacketSenderHost"), kDefaultPacketSenderHost),
                                   ini.ReadString(section, QStringLiteral("RestApiRootUrl"), kDefaultRestApiRootUrl),
                                   ini.ReadInteger(section, QStringLiteral("PacketSenderPort"), kDefaultPacketSenderPort)));
        }
    }
    layout.Root = std::make_unique<TVirtualFileViewer>();
    TVirtualFileViewer& root = *layout.Root;
    root.PageSize = ini.ReadInteger(viewer, QStringLiteral("PageSize"), 15);
    root.SpaceBetweenCards = ini.ReadInteger(viewer, QStringLiteral("SpaceBetweenCards"), 0);
    root.BackgroundColor = ReadColor(ini, viewer, "BackgroundColor", clWindow);
    root.CardBackgroundColor = ReadColor(ini, viewer, "CardBackgroundColor", kContentBackgroundColor);
    root.HoverColor = ReadColor(ini, viewer, "HoverColor", clScrollBar);
    root.SelectedColor = ReadColor(ini, viewer, "SelectedColor", clActiveCaption);
    root.GlobalLeftMargin = ini.ReadInteger(viewer, QStringLiteral("GlobalLeftMargin"), 0);
    root.GlobalRightMargin = ini.ReadInteger(viewer, QStringLiteral("GlobalRightMargin"), 0);
    layout.RowHeight = ini.ReadInteger(viewer, QStringLiteral("RowHeight"), 100);

    // Sections are named Column<c>, Column<c>.Row<r> and Column<c>.Row<r>.Item<i>, counting from
    // 1.
    const int columnCount = bounded(ini.ReadInteger(viewer, QStringLiteral("Columns"), 1));
    // take() is evaluated only after the count check passes, so no budget is spent once the count
    // is reached.
    for (int c = 1; c <= columnCount && take(); ++c) {
        const QString cs = QStringLiteral("Column%1").arg(c);
        TVirtualFileColumn* column = root.CreateColumn();
        column->Caption = ini.ReadString(cs, QStringLiteral("Caption"), QString());
        column->Width = ini.ReadInteger(cs, QStringLiteral("Width"), 10);
        column->SpaceBetweenRows = ini.ReadInteger(cs, QStringLiteral("SpaceBetweenRows"), 1);
        // A flag is true only when the value is exactly 1. Any other number gives false.
        column->HorizontalSizing = ini.ReadInteger(cs, QStringLiteral("HorizontalSizing"), 0) == 1;
        column->LeftMargin = ini.ReadInteger(cs, QStringLiteral("LeftMargin"), 0);
        column->RightMargin = ini.ReadInteger(cs, QStringLiteral("RightMargin"), 0);
        column->TopMargin = ini.ReadInteger(cs, QStringLiteral("TopMargin"), 0);
        column->BottomMargin = ini.ReadInteger(cs, QStringLiteral("BottomMargin"), 0);
        const int rowCount = bounded(ini.ReadInteger(cs, QStringLiteral("Rows"), 0));
        for (int r = 1; r <= rowCount && take(); ++r) {
            const QString rs = cs + QStringLiteral(".Row%1").arg(r);
            TVirtualFileRow* row = column->CreateRow();
            row->Height = ini.ReadInteger(rs, QStringLiteral("Height"), 10);
            row->SpaceBetweenItems = ini.ReadInteger(rs, QStringLiteral("SpaceBetweenItems"), 1);
            row->VerticalSizing = ini.ReadInteger(rs, QStringLiteral("VerticalSizing"), 0) == 1;
            const int itemCount = bounded(ini.ReadInteger(rs, QStringLiteral("Items"), 0));
            for (int i = 1; i <= itemCount && take(); ++i) {
                const QString is = rs + QStringLiteral(".Item%1").arg(i);
                TVirtualFileItem* item = row->CreateItem();
                // Enum values and Alignment are clamped to their valid range, so an out-of-range
                // number becomes the nearest valid value.
                item->ItemType = static_cast<TVirtualFileItemType>(
                    std::clamp(ini.ReadInteger(is, QStringLiteral("Type"), 0), 0, int(vfitEdit)));
                item->ItemLook = static_cast<TVirtualFileItemLook>(
                    std::clamp(ini.ReadInteger(is, QStringLiteral("Look"), 0), 0, int(vfilFrameTag)));
                item->Width = ini.ReadInteger(is, QStringLiteral("Width"), 10);
                item->HorizontalSizing = ini.ReadInteger(is, QStringLiteral("HorizontalSizing"), 0) == 1;
                item->AutoSize = ini.ReadInteger(is, QStringLiteral("AutoSize"), 0) == 1;
                item->Alignment = std::clamp(ini.ReadInteger(is, QStringLiteral("Alignment"), 0), 0, 2);
                item->SortDirection = static_cast<TSortDirection>(
                    std::clamp(ini.ReadInteger(is, QStringLiteral("SortDirection"), 0), 0, int(sdDesc)));
                item->Font.Name = ini.ReadString(is, QStringLiteral("FontName"), QString());
                item->Font.CharSet = ini.ReadInteger(is, QStringLiteral("FontCharSet"), 0);
                item->Font.Color = ReadColor(ini, is, "FontColor", clWindowText);
                item->Font.Size = ini.ReadInteger(is, QStringLiteral("FontSize"), 8);
                item->Font.Style = TextToFontStyle(ini.ReadString(is, QStringLiteral("FontStyle"), QString()));
                item->FrameFillColor = ReadColor(ini, is, "FrameFillColor", kContentBackgroundColor);
                item->FrameBorderColor = ReadColor(ini, is, "FrameBorderColor", clBlack);
                item->Formula = ini.ReadString(is, QStringLiteral("Formula"), QString());
                item->EmptyValue = ini.ReadString(is, QStringLiteral("EmptyValue"), QString());
            }
        }
    }
    return layout;
}

QByteArray ShippedLayoutBytes(const QString& resourceName) {
    VL_METHOD();
    // The resource name is lower-cased. A missing resource gives empty bytes, and then every key
    // reads at its default.
    QFile file(QStringLiteral(":/cloud/") + resourceName.toLower() + QStringLiteral(".ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray LayoutTextAsUtf8(const QByteArray& bytes) {
    VL_METHOD();
    // The encoding is detected from a byte order mark. With no mark, or with UTF-8, the bytes are
    // passed on unchanged as UTF-8.
    const auto encoding = QStringConverter::encodingForData(bytes);
    if (!encoding || *encoding == QStringConverter::Utf8) return bytes;
    QStringDecoder decoder(*encoding);
    return QString(decoder(bytes)).toUtf8();
}

TVirtualFileLayout LoadConfig(TConfigIniLocation location, const QString& fileLocation,
                              TCloudIntegrationRegions* regions, const QString& resourceName) {
    VL_METHOD();
    QByteArray bytes;
    if (location == resource) {
        bytes = ShippedLayoutBytes(resourceName);
    } else {
        QFile file(fileLocation);
        // An unreadable file leaves the bytes empty, so loading carries on with defaults instead
        // of failing.
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    console::TIniImage ini;
    ini.LoadFromBytes(LayoutTextAsUtf8(bytes));
    return LoadLayout(ini, regions);
}

int32_t PageAfterButton(TVirtualFileViewer& root, TPagingButton button, bool& changed) {
    VL_METHOD();
    const int32_t before = root.CurrentPageNumber();
    switch (button) {
    case pbFirst: root.SetCurrentPageNumber(1); break;
    case pbPrevious: root.SetCurrentPageNumber(before - 1); break;
    case pbNext: root.SetCurrentPageNumber(before + 1); break;
    case pbLast: root.SetCurrentPageNumber(root.PageCount()); break;
    }
    // false when the clamp leaves the page where it was, for example pbNext on the last page or
    // pbPrevious on page 1.
    changed = root.CurrentPageNumber() != before;
    return root.CurrentPageNumber();
}

TPagingBar PagingBar(const TVirtualFileViewer& root) {
    VL_METHOD();
    TPagingBar bar;
    bar.FileCount = FileCountText(root.ItemCount());
    bar.CurrentPage = PageOfPagesText(root.CurrentPageNumber(), root.PageCount());
    // First and Prior need a page before the current one; Next and Last need a page after it. With
    // 0 pages and page 0, all four are off.
    bar.FirstEnabled = bar.PriorEnabled = root.CurrentPageNumber() > 1;
    bar.NextEnabled = bar.LastEnabled = root.CurrentPageNumber() < root.PageCount();
    return bar;
}

void ApplyVirtualFilesPage(TVirtualFileViewer& root, const TVirtualFilesPage& page, const QDateTime& nowUtc) {
    VL_METHOD();
    // The page count is set before the page number, so the clamp in SetCurrentPageNumber uses the
    // new count.
    root.SetPageCount(page.TotalPageCount);
    root.SetItemCount(page.TotalItemCount);
    root.SetCurrentPageNumber(page.Page);
    // 64 bits: the numbers come from the service.
    const int64_t first = (static_cast<int64_t>(page.Page) - 1) * root.PageSize + 1;
    root.DataSet().RefreshDataSet(page.Items, static_cast<int32_t>(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX)),
                                  nowUtc);
}

// Reverses Evaluate: for each "[Name]" in formula, it takes the text of fullText that sits between
// the same surrounding literals. For example, "id [Id] by [User]" with "id 42 by ann" gives Id→42
// and User→ann.
QHash<QString, QString> ChipFieldValues(const QString& formula, const QString& fullText) {
    VL_METHOD();
    static const QString sentinel = QStringLiteral("!\"#$%&/");
    // The sentinel around both texts makes the first and last literal non-empty, so a field at the
    // very start or end still has text to anchor on.
    QString f = sentinel + formula + sentinel;
    QString t = sentinel + fullText + sentinel;
    // The literal segments: before each "[" after the previous "]", and after the last "]".
    QStringList literals;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = f.indexOf(QLatin1Char('['), from);
        if (open < 0) break;
        literals << f.mid(from, open - from);
        const qsizetype close = f.indexOf(QLatin1Char(']'), open);
        if (close < 0) break;
        from = close + 1;
    }
    literals << f.mid(from);
    QHash<QString, QString> values;
    // Stops at the first pair of literals that cannot be found and keeps the values found so far.
    // Each value ends at the first later occurrence of the next literal.
    for (int i = 0; i + 1 < literals.size(); ++i) {
        const QString& a = literals[i];
        const QString& b = literals[i + 1];
        const qsizetype fa = f.indexOf(a + QLatin1Char('['));
        const qsizetype fb = fa < 0 ? -1 : f.indexOf(QLatin1Char(']') + b, fa + a.size() + 1);
        const qsizetype ta = t.indexOf(a);
        const qsizetype tb = ta < 0 ? -1 : t.indexOf(b, ta + a.size());
        if (fa < 0 || fb < 0 || ta < 0 || tb < 0) break;
        values.insert(f.mid(fa + a.size() + 1, fb - fa - a.size() - 1), t.mid(ta + a.size(), tb - ta - a.size()));
        // Both texts are cut so that the next pass starts at b, which becomes the next a.
        f = f.mid(fb + 1);
        t = t.mid(tb);
    }
    return values;
}

} // namespace cloud
