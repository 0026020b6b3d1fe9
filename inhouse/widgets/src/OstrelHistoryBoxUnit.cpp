/*
 * Lets a combo box stay narrow, sized to a given number of characters, while tooltips still show
 * full texts: each item carries its own text as tooltip, and the box tooltip follows the current
 * text.
 */
#include "inhouse/OstrelHistoryBoxUnit.h"

#include <QAbstractItemModel>
#include <QComboBox>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("HistoryBox");

namespace inhouse {

namespace {

void TipItems(QComboBox* box, int first, int last) {
    for (int i = first; i <= last; ++i)
        box->setItemData(i, box->itemText(i), Qt::ToolTipRole);
}

} // namespace

void KeepHistoryBoxNarrow(QComboBox* box, int characters) {
    VL_METHOD();
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(characters);
    // Existing items are tipped here, because the rowsInserted connection below only covers rows
    // added later.
    TipItems(box, 0, box->count() - 1);
    QObject::connect(box->model(), &QAbstractItemModel::rowsInserted, box,
                     [box](const QModelIndex&, int first, int last) { TipItems(box, first, last); });
    const auto tip = [box](const QString& text) { box->setToolTip(text); };
    tip(box->currentText());
    QObject::connect(box, &QComboBox::currentTextChanged, box, tip);
}

} // namespace inhouse
