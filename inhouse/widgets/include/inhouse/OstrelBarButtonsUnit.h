// A toolbar button whose caption is measured and drawn in bold.
//
// TOstrelBarBoldButton is the toolbar item (an action); a toolbar it is added to shows it
// through a TOstrelBarBoldButtonControl, a tool button that triggers the item. The control's
// font sets only the bold weight, so family and size still follow its parent.
#pragma once

#include <QToolButton>
#include <QWidgetAction>

namespace inhouse {

class TOstrelBarBoldButtonControl : public QToolButton {
    Q_OBJECT
public:
    explicit TOstrelBarBoldButtonControl(QWidget* parent = nullptr);
};

class TOstrelBarBoldButton : public QWidgetAction {
    Q_OBJECT
public:
    explicit TOstrelBarBoldButton(const QString& text, QObject* parent = nullptr);

protected:
    QWidget* createWidget(QWidget* parent) override;
};

} // namespace inhouse
