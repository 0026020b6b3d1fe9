/*
 * Builds a tabbed dialog that edits a card layout held in FLayout and writes it to an ini-style
 * file through FIni. The top tab widget keeps the global page control at tab 0 and one tab per
 * column after it. The global page control holds the global form followed by one tab per region;
 * each column page nests one tab per row, and each row page nests one tab per item. Every editor
 * writes straight into FLayout on each change, and count fields resize the matching list before
 * FollowCount adds or drops trailing tabs. LoadFromFile replaces FLayout and rebuilds every page,
 * and Apply saves to the target file and closes only when the save succeeds.
 */
#include "ui/ConfiguratorUnit.h"

#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "cloud/VirtualFileLayoutUnit.h"
#include "console/ConsoleError.h"
#include "console/ConstUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Configurator");

namespace ui {

using namespace cloud;

namespace {

// The colour names a colour box offers: standard, extended and system colours.
const QStringList& ColorNames() {
    static const QStringList names{
        "clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple", "clTeal", "clGray", "clSilver", "clRed",
        "clLime", "clYellow", "clBlue", "clFuchsia", "clAqua", "clWhite", "clMoneyGreen", "clSkyBlue", "clCream",
        "clMedGray", "clScrollBar", "clBackground", "clActiveCaption", "clInactiveCaption", "clMenu", "clWindow",
        "clWindowFrame", "clMenuText", "clWindowText", "clCaptionText", "clBtnFace", "clBtnShadow", "clGrayText",
        "clBtnText", "clBtnHighlight", "clHighlight", "clHighlightText", "clInfoText", "clInfoBk"};
    return names;
}

// Spin box whose entries pass through ApplyDesignerRule before they reach store. The start value
// is set before the connection, so building a page never writes back into the layout. When the
// rule changes an entry, the box is set to the kept value and store runs only on that second pass,
// so the layout never sees a value the rule rejected.
QSpinBox* Spin(QWidget* parent, const QString& name, int value, TDesignerValue rule, std::function<void(int)> store) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(-1000, 100000);
    spin->setValue(value);
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [spin, rule, store](int entered) {
        const int kept = ApplyDesignerRule(rule, entered);
        if (kept != entered) {
            spin->setValue(kept); // runs this again with the kept value
            return;
        }
        store(kept);
    });
    return spin;
}

// Like Spin but with no rule and a wider range: every change goes straight to store. The start
// value is set before connecting, so it is not stored.
QSpinBox* PlainSpin(QWidget* parent, const QString& name, int value, std::function<void(int)> store) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(-100000, 100000);
    spin->setValue(value);
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [store](int v) { store(v); });
    return spin;
}

// Drop-down whose entry index is the stored value, so the order of entries must match the
// numbering the layout field uses. The start index is set before connecting and is not stored.
QComboBox* List(QWidget* parent, const QString& name, const QStringList& entries, int index,
                std::function<void(int)> store) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(entries);
    combo->setCurrentIndex(index);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [store](int i) { store(i); });
    return combo;
}

QComboBox* ColorBox(QWidget* parent, const QString& name, TVlColor value, std::function<void(TVlColor)> store) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true); // custom colours as numbers
    combo->addItems(ColorNames());
    combo->setCurrentText(ColorToText(value));
    // Text that TextToColor cannot read, such as a half-typed number, is ignored, so the layout
    // keeps the last colour that parsed.
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [store](const QString& text) {
        if (const auto color = TextToColor(text)) store(*color);
    });
    return combo;
}

// Every keystroke is stored, not only the finished text.
QLineEdit* Edit(QWidget* parent, const QString& name, const QString& value, std::function<void(QString)> store) {
    auto* edit = new QLineEdit(value, parent);
    edit->setObjectName(name);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [store](const QString& text) { store(text); });
    return edit;
}

// Index 0 is No and 1 is Yes; the stores turn an index into a flag by comparing it with 1.
const QStringList kNoYes{QStringLiteral("No"), QStringLiteral("Yes")};

// Tabs 1 .. n of a tab widget follow the count: the last go first, new ones are appended.
void FollowCount(QTabWidget* tabs, int count, const std::function<QWidget*(int index)>& make,
                 const QString& captionPattern) {
    // Tab 0 is the widget's own fixed page, so count pages need count + 1 tabs. Removal goes from
    // the end, so the pages that remain keep the index their editors captured.
    while (tabs->count() > count + 1) {
        QWidget* page = tabs->widget(tabs->count() - 1);
        tabs->removeTab(tabs->count() - 1);
        // removeTab only takes the page out of the widget; deleting it frees the page together
        // with its editors and their connections.
        delete page;
    }
    while (tabs->count() < count + 1) {
        const int index = tabs->count(); // 1-based page index
        // make gets the 0-based list index and the caption gets the 1-based tab number: with count
        // 3 and two tabs present, make(1) builds the page and the pattern is filled with 2.
        tabs->addTab(make(index - 1), FormatWithValues(captionPattern, {QString::number(index)}));
    }
}

} // namespace

// The top tab widget's tab 0 is the nested global page control; BuildGlobalPage fills it and adds
// the column tabs behind it.
TConfigurator::TConfigurator(QWidget* parent) : QDialog(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("Configurator"));
    setWindowTitle(QStringLiteral("Virtual File Viewer Configuration"));
    resize(721, 373);
    auto* layout = new QVBoxLayout(this);
    FViewerPageControl = new QTabWidget(this);
    FViewerPageControl->setObjectName(QStringLiteral("ViewerPageControl"));
    FGlobalSettingsPageControl = new QTabWidget;
    FGlobalSettingsPageControl->setObjectName(QStringLiteral("GlobalSettingsPageControl"));
    FViewerPageControl->addTab(FGlobalSettingsPageControl, QStringLiteral("Viewer Configuration"));
    layout->addWidget(FViewerPageControl, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* apply = new QPushButton(QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("OKBtn"));
    apply->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Apply closes the dialog only once saving has worked; Cancel closes it with nothing written.
    connect(apply, &QPushButton::clicked, this, &TConfigurator::Apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Until LoadFromFile is given a file name, Apply writes to the user's layout file.
    FTargetFileName = UserLayoutFileName();
    // FLayout still holds its constructed value here, so the first pages show those values.
    BuildGlobalPage();
}

QString TConfigurator::UserLayoutFileName() {
    VL_METHOD();
    // No separator is added between the folder and the name, so the folder text has to end with
    // one.
    return console::Constants().ConfigFolder + QStringLiteral("CardLayout.ini");
}

void TConfigurator::BuildGlobalPage() {
    VL_METHOD();
    // Emptying both page controls lets this run again after LoadFromFile, so that every editor is
    // rebuilt and shows the new FLayout values.
    while (FGlobalSettingsPageControl->count() > 0) {
        QWidget* page = FGlobalSettingsPageControl->widget(0);
        FGlobalSettingsPageControl->removeTab(0);
        delete page;
    }
    // Tab 0 of the top widget is the global page control itself and stays; tabs from 1 onwards are
    // column pages.
    while (FViewerPageControl->count() > 1) {
        QWidget* page = FViewerPageControl->widget(1);
        FViewerPageControl->removeTab(1);
        delete page;
    }
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // The stores capture a reference to the member FLayout, which stays valid when LoadFromFile
    // assigns a new layout to it.
    TDesignerLayout& l = FLayout;
    form->addRow(QStringLiteral("Mode"), List(page, QStringLiteral("Mode"), {QStringLiteral("Grid"), QStringLiteral("Cards")},
                                              l.Mode, [&l](int v) { l.Mode = v; }));
    form->addRow(QStringLiteral("DevOnly Regions"), Spin(page, QStringLiteral("Regions"), int(l.Regions.size()), dvCount,
                                                         [this](int v) {
                                                             // The tabs are rebuilt after the resize because
                                                             // FollowCount reads the new size to decide which
                                                             // region tabs to add or drop.
                                                             SetRegionCount(FLayout, v);
                                                             RebuildRegionTabs();
                                                         }));
    form->addRow(QStringLiteral("Page Size"),
                 Spin(page, QStringLiteral("PageSize"), l.PageSize, dvPageSize, [&l](int v) { l.PageSize = v; }));
    form->addRow(QStringLiteral("Background Color"), ColorBox(page, QStringLiteral("BackgroundColor"), l.BackgroundColor,
                                                              [&l](TVlColor v) { l.BackgroundColor = v; }));
    form->addRow(QStringLiteral("Card Background Color"),
                 ColorBox(page, QStringLiteral("CardBackgroundColor"), l.CardBackgroundColor,
                          [&l](TVlColor v) { l.CardBackgroundColor = v; }));
    form->addRow(QStringLiteral("Global left margin"), PlainSpin(page, QStringLiteral("GlobalLeftMargin"), l.GlobalLeftMargin,
                                                                 [&l](int v) { l.GlobalLeftMargin = v; }));
    form->addRow(QStringLiteral("Global right margin"),
                 PlainSpin(page, QStringLiteral("GlobalRightMargin"), l.GlobalRightMargin,
                           [&l](int v) { l.GlobalRightMargin = v; }));
    // Column tabs live in the top tab widget, behind the global page control.
    form->addRow(QStringLiteral("Columns"), Spin(page, QStringLiteral("Columns"), int(l.Columns.size()), dvCount,
                                                 [this](int v) {
                                                     // The columns are resized first, then the column
                                                     // tabs in the top widget are matched to the new
                                                     // count.
                                                     SetColumnCount(FLayout, v);
                                                     RebuildColumnTabs();
                                                 }));
    form->addRow(QStringLiteral("Space Between Cards"),
                 Spin(page, QStringLiteral("SpaceBetweenCards"), l.SpaceBetweenCards, dvSpaceBetweenCards,
                      [&l](int v) { l.SpaceBetweenCards = v; }));
    form->addRow(QStringLiteral("Row Height"),
                 Spin(page, QStringLiteral("RowHeight"), l.RowHeight, dvRowHeight, [&l](int v) { l.RowHeight = v; }));
    form->addRow(QStringLiteral("Hover Mark Color"), ColorBox(page, QStringLiteral("HoverColor"), l.HoverColor,
                                                              [&l](TVlColor v) { l.HoverColor = v; }));
    form->addRow(QStringLiteral("Selected Mark Color"), ColorBox(page, QStringLiteral("SelectedColor"), l.SelectedColor,
                                                                 [&l](TVlColor v) { l.SelectedColor = v; }));
    FGlobalSettingsPageControl->addTab(page, QStringLiteral("Global Settings"));
    // Both page controls were emptied above, so these calls rebuild every region and column tab
    // from scratch.
    RebuildRegionTabs();
    RebuildColumnTabs();
}

void TConfigurator::RebuildRegionTabs() {
    VL_METHOD();
    FollowCount(
        FGlobalSettingsPageControl, static_cast<int>(FLayout.Regions.size()),
        [this](int k) -> QWidget* {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("RegionTabSheet%1").arg(k + 1));
            auto* form = new QFormLayout(page);
            // The stores look the region up by index on every change instead of keeping a
            // reference, because SetRegionCount may resize Regions after the page is built.
            // FollowCount drops a page as soon as its index falls out of range, so k stays valid
            // for as long as the page exists.
            const auto region = [this, k]() -> TDesignerRegion& { return FLayout.Regions[static_cast<size_t>(k)]; };
            // r is used only to read the start values, before any store can run.
            const TDesignerRegion& r = region();
            form->addRow(QStringLiteral("Name"), Edit(page, QStringLiteral("Name"), r.Name, [region](QString v) { region().Name = v; }));
            form->addRow(QStringLiteral("Packet Sender Host"), Edit(page, QStringLiteral("PacketSenderHost"), r.PacketSenderHost,
                                                                    [region](QString v) { region().PacketSenderHost = v; }));
            form->addRow(QStringLiteral("Packet Sender Port"), Edit(page, QStringLiteral("PacketSenderPort"), r.PacketSenderPort,
                                                                    [region](QString v) { region().PacketSenderPort = v; }));
            form->addRow(QStringLiteral("Rest Api Root Url"), Edit(page, QStringLiteral("RestApiRootUrl"), r.RestApiRootUrl,
                                                                   [region](QString v) { region().RestApiRootUrl = v; }));
            return page;
        },
        QStringLiteral("Region %s"));
}

void TConfigurator::RebuildColumnTabs() {
    VL_METHOD();
    // Each column page is a nested tab widget built by ColumnPage.
    FollowCount(FViewerPageControl, static_cast<int>(FLayout.Columns.size()), [this](int c) { return ColumnPage(c); },
                QStringLiteral("Column %s"));
}

// Returns a tab widget whose tab 0 is the column's own form and whose later tabs are its rows. The
// row-count store captures this nested widget, so RebuildRowTabs adjusts the rows of this column
// only.
QWidget* TConfigurator::ColumnPage(int c) {
    VL_METHOD();
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("ColumnPageControl"));
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // As on the region pages, the column is looked up by index at each change, so resizing Columns
    // cannot leave a store pointing at a stale element.
    const auto column = [this, c]() -> TDesignerColumn& { return FLayout.Columns[static_cast<size_t>(c)]; };
    const TDesignerColumn& k = column();
    form->addRow(QStringLiteral("Caption"),
                 Edit(page, QStringLiteral("ColumnCaption"), k.Caption, [column](QString v) { column().Caption = v; }));
    form->addRow(QStringLiteral("Width"), Spin(page, QStringLiteral("ColumnWidth"), k.Width, dvAtLeastOne,
                                               [column](int v) { column().Width = v; }));
    form->addRow(QStringLiteral("Space Between Rows"), Spin(page, QStringLiteral("ColumnSpaceBetweenRows"), k.SpaceBetweenRows,
                                                            dvAtLeastOne, [column](int v) { column().SpaceBetweenRows = v; }));
    form->addRow(QStringLiteral("Number Of Rows"),
                 Spin(page, QStringLiteral("ColumnNumberOfRows"), int(k.Rows.size()), dvCount, [this, c, column, tabs](int v) {
                     // The rows are resized first; RebuildRowTabs then reads the new count for
                     // column c.
                     SetRowCount(column(), v);
                     RebuildRowTabs(c, tabs);
                 }));
    // Yes is index 1 and sets the flag; the start index comes from the flag, with false as 0 and
    // true as 1.
    form->addRow(QStringLiteral("Horizontal Sizing"), List(page, QStringLiteral("ColumnHorizontalSizing"), kNoYes,
                                                           k.HorizontalSizing, [column](int v) { column().HorizontalSizing = v == 1; }));
    // Each entry pairs an object name with the int member its spin box edits, so one loop builds
    // all four margin rows.
    const std::pair<const char*, int TDesignerColumn::*> margins[] = {
        {"ColumnLeftMargin", &TDesignerColumn::LeftMargin},
        {"ColumnRightMargin", &TDesignerColumn::RightMargin},
        {"ColumnTopMargin", &TDesignerColumn::TopMargin},
        {"ColumnBottomMargin", &TDesignerColumn::BottomMargin}};
    for (const auto& [name, member] : margins) {
        // A plain copy of the member pointer, which the lambda captures by value.
        const auto m = member;
        // The label drops the leading Column (6 characters) and spaces out Margin:
        // ColumnLeftMargin becomes LeftMargin, then Left Margin.
        form->addRow(QString::fromLatin1(name + 6).replace(QLatin1String("Margin"), QLatin1String(" Margin")),
                     Spin(page, QString::fromLatin1(name), k.*m, dvMargin, [column, m](int v) { column().*m = v; }));
    }
    tabs->addTab(page, QStringLiteral("Column"));
    // Adds one tab for each existing row behind the Column tab.
    RebuildRowTabs(c, tabs);
    return tabs;
}

// Matches the row tabs in tabs, which is the page control ColumnPage built for column c, to that
// column's current row count.
void TConfigurator::RebuildRowTabs(int c, QTabWidget* tabs) {
    VL_METHOD();
    FollowCount(tabs, static_cast<int>(FLayout.Columns[static_cast<size_t>(c)].Rows.size()),
                [this, c, tabs](int r) { return RowPage(c, r, tabs); }, QStringLiteral("Row %s"));
}

// Builds the same shape one level down: tab 0 is the row's form and later tabs are its items. The
// item-count store captures this local tab widget, so items are rebuilt inside this row's own
// page.
QWidget* TConfigurator::RowPage(int c, int r, QTabWidget*) {
    VL_METHOD();
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("RowPageControl"));
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // Both indices are resolved on each call, since the layout's Columns or the column's Rows may
    // be resized after this page is built.
    const auto row = [this, c, r]() -> TDesignerRow& {
        return FLayout.Columns[static_cast<size_t>(c)].Rows[static_cast<size_t>(r)];
    };
    const TDesignerRow& k = row();
    form->addRow(QStringLiteral("Height"),
                 Spin(page, QStringLiteral("RowHeight"), k.Height, dvAtLeastOne, [row](int v) { row().Height = v; }));
    form->addRow(QStringLiteral("Space Between Items"), Spin(page, QStringLiteral("RowSpaceBetweenItems"), k.SpaceBetweenItems,
                                                             dvAtLeastOne, [row](int v) { row().SpaceBetweenItems = v; }));
    form->addRow(QStringLiteral("Number Of Items"),
                 Spin(page, QStringLiteral("RowNumberOfItems"), int(k.Items.size()), dvItemCount, [this, c, r, row, tabs](int v) {
                     // The items are resized before the item tabs are matched to the new count.
                     SetItemCount(row(), v);
                     RebuildItemTabs(c, r, tabs);
                 }));
    form->addRow(QStringLiteral("Vertical Sizing"), List(page, QStringLiteral("RowVerticalSizing"), kNoYes, k.VerticalSizing,
                                                         [row](int v) { row().VerticalSizing = v == 1; }));
    tabs->addTab(page, QStringLiteral("Row"));
    RebuildItemTabs(c, r, tabs);
    return tabs;
}

void TConfigurator::RebuildItemTabs(int c, int r, QTabWidget* tabs) {
    VL_METHOD();
    // Pages come from ItemPage, which is given the column, row and item indices.
    FollowCount(tabs,
                static_cast<int>(FLayout.Columns[static_cast<size_t>(c)].Rows[static_cast<size_t>(r)].Items.size()),
                [this, c, r](int i) { return ItemPage(c, r, i); }, QStringLiteral("Item %s"));
}

// Builds one item's form with no nested tabs; every store resolves the item through c, r and i at
// the moment of the change.
QWidget* TConfigurator::ItemPage(int c, int r, int i) {
    VL_METHOD();
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    const auto item = [this, c, r, i]() -> TDesignerItem& {
        return FLayout.Columns[static_cast<size_t>(c)].Rows[static_cast<size_t>(r)].Items[static_cast<size_t>(i)];
    };
    const TDesignerItem& k = item();
    form->addRow(QStringLiteral("Type"), List(page, QStringLiteral("ItemType"), {QStringLiteral("Label"), QStringLiteral("Edit Box")},
                                              k.Type, [item](int v) { item().Type = v; }));
    form->addRow(QStringLiteral("Look"),
                 List(page, QStringLiteral("ItemLook"),
                      {QStringLiteral("Default"), QStringLiteral("Rectangle"), QStringLiteral("Round Rectangle"), QStringLiteral("Tag")},
                      k.Look, [item](int v) { item().Look = v; }));
    form->addRow(QStringLiteral("Width"), PlainSpin(page, QStringLiteral("ItemWidth"), k.Width, [item](int v) { item().Width = v; }));
    form->addRow(QStringLiteral("Horizontal Sizing"), List(page, QStringLiteral("ItemHorizontalSizing"), kNoYes, k.HorizontalSizing,
                                                           [item](int v) { item().HorizontalSizing = v == 1; }));
    form->addRow(QStringLiteral("Auto Size"), List(page, QStringLiteral("ItemAutoSize"), kNoYes, k.AutoSize,
                                                   [item](int v) { item().AutoSize = v == 1; }));
    form->addRow(QStringLiteral("Alignment"),
                 List(page, QStringLiteral("ItemAlignment"), {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center")},
                      k.Alignment, [item](int v) { item().Alignment = v; }));
    form->addRow(QStringLiteral("Sorting"),
                 List(page, QStringLiteral("ItemSorting"), {QStringLiteral("Undefined"), QStringLiteral("Asc"), QStringLiteral("Desc")},
                      k.SortDirection, [item](int v) { item().SortDirection = v; }));
    form->addRow(QStringLiteral("Frame Border Color"), ColorBox(page, QStringLiteral("ItemFrameBorderColor"), k.FrameBorderColor,
                                                                [item](TVlColor v) { item().FrameBorderColor = v; }));
    form->addRow(QStringLiteral("Frame Fill Color"), ColorBox(page, QStringLiteral("ItemFrameFillColor"), k.FrameFillColor,
                                                              [item](TVlColor v) { item().FrameFillColor = v; }));
    form->addRow(QStringLiteral("Formula"), Edit(page, QStringLiteral("ItemFormula"), k.Formula, [item](QString v) { item().Formula = v; }));
    form->addRow(QStringLiteral("Empty Value"),
                 Edit(page, QStringLiteral("ItemEmptyValue"), k.EmptyValue, [item](QString v) { item().EmptyValue = v; }));
    auto* fontRow = new QHBoxLayout;
    // The font is shown as read-only text and changes only through the button next to it.
    auto* fontText = new QLineEdit(DesignerFontText(k.FontName, k.FontStyle, k.FontSize), page);
    fontText->setObjectName(QStringLiteral("TextFont"));
    fontText->setReadOnly(true);
    auto* fontButton = new QToolButton(page);
    fontButton->setObjectName(QStringLiteral("FontButton"));
    fontButton->setText(QStringLiteral("..."));
    fontRow->addWidget(fontText, 1);
    fontRow->addWidget(fontButton);
    form->addRow(QStringLiteral("Font"), fontRow);
    // The choice starts from the item's current font fields, and only a confirmed choice writes
    // back.
    connect(fontButton, &QToolButton::clicked, this, [this, item, fontText] {
        TDesignerItem& it = item();
        QFont font(it.FontName, it.FontSize);
        // Each of the four style bits maps onto one QFont flag.
        font.setBold(it.FontStyle & fsBold);
        font.setItalic(it.FontStyle & fsItalic);
        font.setUnderline(it.FontStyle & fsUnderline);
        font.setStrikeOut(it.FontStyle & fsStrikeOut);
        bool ok = false;
        // FFontPrompt, when set, is asked instead of the standard font dialog, and its result
        // decides whether the font is taken.
        if (FFontPrompt) {
            ok = FFontPrompt(font);
        } else {
            font = QFontDialog::getFont(&ok, font, this);
        }
        // A cancelled choice leaves both the item and the text as they were.
        if (!ok) return;
        it.FontName = font.family();
        // pointSize is -1 for a font sized in pixels, and in that case the old size is kept.
        it.FontSize = font.pointSize() > 0 ? font.pointSize() : it.FontSize;
        // FontStyle is rebuilt from the four flags only, so any other bits it held are cleared.
        it.FontStyle = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) | (font.underline() ? fsUnderline : 0) |
                       (font.strikeOut() ? fsStrikeOut : 0);
        // The read-only text is refreshed here because nothing else ties it to the item.
        fontText->setText(DesignerFontText(it.FontName, it.FontStyle, it.FontSize));
    });
    return page;
}

// An empty name builds the layout from the cleared store and keeps the current target file. A
// non-empty name is both read and made the target for Apply. The pages are rebuilt afterwards
// because every editor was filled from the old FLayout.
void TConfigurator::LoadFromFile(const QString& fileName) {
    VL_METHOD();
    FIni.Clear();
    if (!fileName.isEmpty()) FIni.LoadFromFile(fileName);
    FLayout = LoadDesignerLayout(FIni);
    if (!fileName.isEmpty()) FTargetFileName = fileName;
    BuildGlobalPage();
}

void TConfigurator::SaveToFile(const QString& fileName) {
    VL_METHOD();
    // The layout is written into FIni, which still holds what LoadFromFile read, and that store is
    // then saved to fileName.
    SaveDesignerLayout(FLayout, FIni);
    FIni.SaveToFile(fileName);
}

void TConfigurator::Apply() {
    VL_METHOD();
    // Only EConsoleError is caught: the error is shown and the dialog stays open for another try,
    // while any other exception leaves this method.
    try {
        SaveToFile(FTargetFileName);
    } catch (const console::EConsoleError& e) {
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after a save that threw no EConsoleError.
    accept();
}

} // namespace ui
