/*
 * Creates a QLabel owned by the given parent and named for lookup, which shows its text literally
 * and never as rich text.
 */
#include "inhouse/OstrelPlainLabelUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("PlainLabel");

namespace inhouse {

QLabel* PlainLabel(QWidget* parent, const QString& objectName, const QString& text) {
    VL_METHOD();
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace inhouse
