#include "ui/DetailsToolBoxUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "console/ConfigUnit.h"
#include "console/ViewUnit.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("DetailsToolBox");

namespace ui {

namespace {

const QString kSection = QStringLiteral("Details");

// Glyphs that reach lowest below the baseline in common fonts.
const QString kDescenders = QStringLiteral("_gjpqy|()[]{},;");

// Horizontal and vertical lines between the cells. A row is high
// enough that its text, descenders and underscores included, stays above the line: some
// fonts draw "_" at or below their descent, where a row of ascent + descent puts the line.
class TGridLinesDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kGridLine = 1;
    static constexpr int kTextPadding = 1; // above and below the text

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        const QFontMetrics metrics(cell.font);
        const int below = std::max({metrics.descent(), metrics.underlinePos() + metrics.lineWidth(),
                                    metrics.tightBoundingRect(kDescenders).bottom() + 1});
        // The style centres ascent + descent in the cell: what goes below the descent needs
        // its room on both sides.
        const int spill = below - metrics.descent();
        const int height = metrics.ascent() + metrics.descent() + 2 * spill + std::max(metrics.leading(), 0) +
                           2 * kTextPadding + kGridLine;
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), height));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        cell.rect.adjust(0, 0, -kGridLine, -kGridLine); // the text keeps off the lines
        QStyledItemDelegate::paint(painter, cell, index);
        // The dark style's Mid is the shade of its base: a fifth of the text colour in the
        // base shows in either style.
        const QColor base = option.palette.color(QPalette::Base);
        const QColor text = option.palette.color(QPalette::Text);
        const auto blend = [](int b, int t) { return b + (t - b) / 5; };
        painter->save();
        painter->setPen(QColor(blend(base.red(), text.red()), blend(base.green(), text.green()),
                               blend(base.blue(), text.blue())));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

QVariant TDetailsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return index.column() == 0 ? console::TDetailsFacts::Name(index.row()) : FFacts.Value(index.row());
}

QVariant TDetailsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
}

TDetailsToolBox::TDetailsToolBox(QWidget* parent) : TViewFollowerToolBox(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("DetailsToolBox"));
    SetHelpContext(70);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("Tree"));
    FModel = new TDetailsModel(FFacts, this);
    FTree->setModel(FModel);
    FTree->setRootIsDecorated(false);
    FTree->setItemsExpandable(false);
    SetUpList(FTree);
    FTree->setItemDelegate(new TGridLinesDelegate(FTree));
    FTree->setColumnWidth(0, DefaultNameWidth());
    layout->addWidget(FTree);
    if (const TSharedDataModule* shared = SharedDataModule())
        FFacts.SetFormatters([shared](varlo::TVlDateTime t) { return shared->FormatTimeFromConfig(t); },
                             [shared](double span) { return shared->FormatTimeDiff(span); });
}

void TDetailsToolBox::ShowRow(const console::TView& view, console::TRowIndex row) {
    const console::TViewRows& rows = view.Rows();
    FModel->BeginReset();
    FFacts.Show(rows, row, rows.FirstSelected(), rows.LastSelected());
    FModel->EndReset();
}

void TDetailsToolBox::Clear() {
    VL_METHOD();
    FModel->BeginReset();
    FFacts.Clear();
    FModel->EndReset();
}

int TDetailsToolBox::DefaultNameWidth() const {
    VL_METHOD();
    // 100 pixels, or what the longest name needs in this font.
    return std::max(100, FTree->fontMetrics().horizontalAdvance(QStringLiteral("Time Difference")) + 16);
}

void TDetailsToolBox::Init(const console::TConfigFile& config) {
    VL_METHOD();
    FTree->setColumnWidth(
        0, config.GetIntegerOption(kSection, QStringLiteral("Column0.Width"), DefaultNameWidth()));
}

void TDetailsToolBox::Done(console::TConfigFile& config) {
    VL_METHOD();
    config.SetIntegerOption(kSection, QStringLiteral("Column0.Width"), FTree->columnWidth(0));
}

void TDetailsToolBox::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyAreaFont(config, QStringLiteral("Toolbox_Details"), FTree);
}

void TDetailsToolBox::CopyToClipboard() {
    VL_METHOD();
    const std::vector<int> rows = SelectedRowNumbers(*FTree);
    if (!rows.empty())
        QApplication::clipboard()->setText(FFacts.CopyText(rows));
}

void TDetailsToolBox::InvalidateTree() {
    VL_METHOD();
    FTree->viewport()->update();
}

} // namespace ui
