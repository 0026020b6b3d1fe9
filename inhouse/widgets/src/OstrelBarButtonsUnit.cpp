/*
 * Gives a toolbar action whose widget is a tool button in bold type. The action creates a button
 * for each container, copies its text, icon, tooltip and enabled state into it, and keeps these in
 * step through the action's changed signal. A click on the button triggers the action.
 */
#include "inhouse/OstrelBarButtonsUnit.h"

#include <QToolBar>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("BarButtons");

namespace inhouse {

TOstrelBarBoldButtonControl::TOstrelBarBoldButtonControl(QWidget* parent) : QToolButton(parent) {
    VL_METHOD();
    QFont bold;
    bold.setWeight(QFont::Bold); // weight 700; every other attribute stays inherited
    setFont(bold);
}

TOstrelBarBoldButton::TOstrelBarBoldButton(const QString& text, QObject* parent) : QWidgetAction(parent) {
    VL_METHOD();
    setText(text);
}

QWidget* TOstrelBarBoldButton::createWidget(QWidget* parent) {
    VL_METHOD();
    auto* control = new TOstrelBarBoldButtonControl(parent);
    control->setText(text());
    control->setIcon(icon());
    control->setToolTip(toolTip());
    control->setEnabled(isEnabled());
    // Only inside a toolbar does the button follow the bar's button style, both now and on later
    // style changes; elsewhere it keeps its default style.
    if (auto* bar = qobject_cast<QToolBar*>(parent)) {
        control->setToolButtonStyle(bar->toolButtonStyle());
        connect(bar, &QToolBar::toolButtonStyleChanged, control, &QToolButton::setToolButtonStyle);
    }
    connect(control, &QToolButton::clicked, this, &QAction::trigger);
    connect(this, &QAction::changed, control, [this, control] {
        control->setText(text());
        control->setIcon(icon());
        control->setToolTip(toolTip());
        control->setEnabled(isEnabled());
    });
    return control;
}

} // namespace inhouse
