// A label that shows its text as it stands: names, titles and messages often come from outside,
// and a QLabel would otherwise guess from the text whether it is rich text.
#pragma once

#include <QLabel>
#include <QString>

namespace inhouse {

QLabel* PlainLabel(QWidget* parent, const QString& objectName, const QString& text = {});

} // namespace inhouse
