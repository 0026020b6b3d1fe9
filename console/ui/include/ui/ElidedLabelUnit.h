// A one-line plain-text label that fits its room: a text wider than the label is cut with
// "…" (the whole text stays in WholeText), and the label asks for the whole text's width
// but lets a layout make it as narrow as the "…" alone.
#pragma once

#include <QLabel>
#include <QString>

namespace ui {

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent, const QString& text = {});

    void SetWholeText(const QString& text);
    const QString& WholeText() const { return FWhole; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Elide();

    QString FWhole;
};

} // namespace ui
