#include "inhouse/OstrelPlainLabelUnit.h"

namespace inhouse {

QLabel* PlainLabel(QWidget* parent, const QString& objectName, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace inhouse
