/*
 * Implements a group box whose caption is a check box placed over its frame. The check box carries
 * the text, and the frame's own title is only ever blanks. Checking or unchecking it enables or
 * disables every other direct child. TCheckGroupBoxRules decides whether the caption fits and how
 * wide the check box must be. TCheckCustomGroupBox applies that and moves the check box to the
 * left or right edge after every caption, alignment, font, direction or size change.
 */
#include "inhouse/OstrelCheckGroupBoxUnit.h"

#include <QEvent>
#include <QFontMetrics>

#include <cmath>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CheckGroupBox");

namespace inhouse {

namespace {
// Qt lays out in device-independent pixels: the scale is already applied.
constexpr double kScale = 1.0;
} // namespace

// Example at scale 1: a caption 80 pixels wide, a check box at x 8 and a group 120 wide give 80 +
// 8 + 19 = 107 < 120, so the check box takes the caption at width 80 + 24 = 104. In a group 100
// wide it would not, yet the frame still gets the blank title, two blanks per character.
TCheckGroupBoxCaption TCheckGroupBoxRules::Caption(const QString& caption, int captionWidth, int checkBoxLeft,
                                                   int groupWidth, double scale) {
    VL_METHOD();
    TCheckGroupBoxCaption result{false, 0, QString(caption.size() * 2, u' ')};
    if (captionWidth + checkBoxLeft + 19 < groupWidth) {
        result.CheckBoxGetsCaption = true;
        result.CheckBoxWidth = static_cast<int>(std::lround(captionWidth * scale)) + 24;
    }
    return result;
}

int TCheckGroupBoxRules::InitialCheckBoxWidth(double scale) {
    VL_METHOD();
    return static_cast<int>(std::lround(18 * scale));
}

TCheckCustomGroupBox::TCheckCustomGroupBox(QWidget* parent)
    : QGroupBox(parent), FCheckBox(new TXCheckBox(this)) {
    VL_METHOD();
    // Starts checked, at the left inset, as wide as InitialCheckBoxWidth gives (18 at scale 1) and
    // one text line high.
    FCheckBox->setChecked(true);
    FCheckBox->setGeometry(TCheckGroupBoxRules::kCheckBoxLeft, 0,
                           TCheckGroupBoxRules::InitialCheckBoxWidth(kScale), fontMetrics().height());
    connect(FCheckBox, &QCheckBox::clicked, this, &TCheckCustomGroupBox::CheckBoxClicked);
}

QString TCheckCustomGroupBox::Caption() const {
    VL_METHOD();
    return FCheckBox->text();
}

void TCheckCustomGroupBox::SetCaption(const QString& caption) {
    VL_METHOD();
    const TCheckGroupBoxCaption layout = TCheckGroupBoxRules::Caption(
        caption, fontMetrics().horizontalAdvance(caption), FCheckBox->x(), width(), kScale);
    // When the caption does not fit, the check box keeps its earlier text and width, so Caption()
    // still returns the earlier text.
    if (layout.CheckBoxGetsCaption) {
        FCheckBox->setText(caption);
        FCheckBox->resize(layout.CheckBoxWidth, FCheckBox->height());
    }
    setTitle(layout.FrameCaption);
    PlaceCheckBox();
}

bool TCheckCustomGroupBox::Checked() const {
    VL_METHOD();
    return FCheckBox->isChecked();
}

void TCheckCustomGroupBox::SetChecked(bool checked) {
    VL_METHOD();
    FCheckBox->setChecked(checked);
    // Applies the enabling at once and also runs the click callback, as a user click would.
    CheckBoxClicked();
}

void TCheckCustomGroupBox::SetCheckedEnables(bool checkedEnables) {
    VL_METHOD();
    FCheckedEnables = checkedEnables;
    // While the box itself is disabled, its children are left as they are.
    if (isEnabled())
        CheckBoxClicked();
}

void TCheckCustomGroupBox::SetBoxAlignment(Qt::Alignment alignment) {
    VL_METHOD();
    // Any alignment carrying the right flag means right; everything else, centred included, means
    // left.
    FBoxAlignment = alignment & Qt::AlignRight ? Qt::AlignRight : Qt::AlignLeft;
    setAlignment(FBoxAlignment);
    PlaceCheckBox();
}

void TCheckCustomGroupBox::CheckBoxClicked() {
    VL_METHOD();
    const bool enable = Enable();
    // Only direct children follow the check box; the check box itself stays enabled so the box can
    // always be switched back.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != FCheckBox)
            child->setEnabled(enable);
    if (FOnCheckBoxClick)
        FOnCheckBoxClick();
}

void TCheckCustomGroupBox::PlaceCheckBox() {
    VL_METHOD();
    // Right-to-left reading mirrors the side, as it mirrors the frame's title.
    const bool right = (FBoxAlignment == Qt::AlignRight) != (layoutDirection() == Qt::RightToLeft);
    // The right edge keeps the same kCheckBoxLeft inset as the left one: a group 300 wide with a
    // check box 104 wide gives x = 196 - kCheckBoxLeft.
    const int x = right ? width() - TCheckGroupBoxRules::kCheckBoxLeft - FCheckBox->width()
                        : TCheckGroupBoxRules::kCheckBoxLeft;
    FCheckBox->move(x, 0);
}

void TCheckCustomGroupBox::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    // A new font changes the caption's width. So the check box takes the font and a height
    // measured from the font's bounding box, and, when it has text, a recomputed width through
    // SetCaption.
    if (event->type() == QEvent::FontChange) {
        FCheckBox->setFont(font());
        FCheckBox->resize(FCheckBox->width(),
                          QFontMetrics(font()).boundingRect(QStringLiteral("ZZ")).height());
        const QString caption = FCheckBox->text();
        if (!caption.isEmpty())
            SetCaption(caption);
        PlaceCheckBox();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        PlaceCheckBox();
    }
}

void TCheckCustomGroupBox::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    PlaceCheckBox();
}

} // namespace inhouse
