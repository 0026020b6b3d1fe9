#include "ui/MainStatusBarUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "inhouse/OstrelPlainLabelUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MainStatusBar");

namespace ui {

using inhouse::PlainLabel;

namespace {

constexpr int kImageSize = 16;

const TStatusPanel::TImages kServerImages = {
    {0, QStringLiteral("status/server-on")},
    {1, QStringLiteral("status/server-off")},
    {2, QStringLiteral("status/server-ignoring")},
};

} // namespace

TStatusPanel::TStatusPanel(const QString& objectName, TImages images, QWidget* parent)
    : QWidget(parent), FImages(std::move(images)) {
    VL_METHOD();
    setObjectName(objectName);
    auto* layout = new QHBoxLayout(this);
    // The text's width plus 50 pixels at 96 dpi, as the panels were designed.
    const int pad = qRound(25 * logicalDpiX() / 96.0);
    layout->setContentsMargins(pad, 0, pad, 0);
    layout->setSpacing(4);
    FImage = new QLabel(this);
    FImage->setObjectName(objectName + QStringLiteral("Image"));
    FImage->setFixedSize(kImageSize, kImageSize);
    FLabel = PlainLabel(this, objectName + QStringLiteral("Label"));
    // The panel takes the clicks of its label and picture.
    FImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(FImage);
    layout->addWidget(FLabel);
    if (const TSharedDataModule* shared = SharedDataModule())
        connect(shared, &TSharedDataModule::OnImagesChanged, this, &TStatusPanel::UpdateImage);
}

void TStatusPanel::Show(int imageIndex, const QString& text, const QString& hint) {
    VL_METHOD();
    FLabel->setText(text);
    const QString tip = hint.isEmpty() ? text : hint;
    // The picture's hint is the label's.
    setToolTip(tip);
    FLabel->setToolTip(tip);
    FImage->setToolTip(tip);
    if (imageIndex >= 0 && imageIndex != FImageIndex) {
        FImageIndex = imageIndex;
        UpdateImage();
    }
}

void TStatusPanel::SetTextGreyed(bool greyed) {
    VL_METHOD();
    FGreyed = greyed;
    FLabel->setEnabled(!greyed); // the disabled text colour is the grey one
}

QString TStatusPanel::Text() const {
    VL_METHOD();
    return FLabel->text();
}

QString TStatusPanel::Hint() const {
    VL_METHOD();
    return FLabel->toolTip();
}

void TStatusPanel::UpdateImage() {
    VL_METHOD();
    for (const auto& [index, path] : FImages)
        if (index == FImageIndex) {
            const TSharedDataModule* shared = SharedDataModule();
            const bool dark = shared && shared->Appearance().IsDarkStyle();
            FImage->setPixmap(
                LoadThemedIcon(path, dark).pixmap(QSize(kImageSize, kImageSize), devicePixelRatioF()));
            return;
        }
    FImage->clear();
}

void TStatusPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && FOnPopup) {
        FOnPopup();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TStatusPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FOnDoubleClick) {
        FOnDoubleClick();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

TMainStatusBar::TMainStatusBar(QWidget* parent) : QStatusBar(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("StatusBar"));
    FMessage = PlainLabel(this, QStringLiteral("MessageLabel"));
    FCount = PlainLabel(this, QStringLiteral("LogEntryCountLabel"));
    // Room for counts in the millions, yet with every panel the window still fits an
    // 800-pixel screen.
    FCount->setMinimumWidth(qRound(150 * logicalDpiX() / 96.0));
    FAutoViewRules = new TStatusPanel(
        QStringLiteral("AutoViewRulesStatus"),
        {{5, QStringLiteral("status/autoview-on")}, {95, QStringLiteral("status/autoview-off")}}, this);
    FCloud = new TStatusPanel(
        QStringLiteral("CloudStatus"),
        {{0, QStringLiteral("status/cloud-on")}, {1, QStringLiteral("status/cloud-off")}}, this);
    FTcp = new TStatusPanel(QStringLiteral("TcpStatus"), kServerImages, this);
    FPipes = new TStatusPanel(QStringLiteral("PipeStatus"), kServerImages, this);
    addWidget(FMessage, 1);
    addPermanentWidget(FCount);
    for (TStatusPanel* panel : {FAutoViewRules, FCloud, FTcp, FPipes})
        addPermanentWidget(panel);
    // A hint (QStatusBar's own message) hides the message panel while it shows and is
    // drawn in its place, never over the count or the picture panels (see paintEvent).
}

std::array<QWidget*, 5> TMainStatusBar::Panels() const {
    VL_METHOD();
    return {FCount, FAutoViewRules, FCloud, FTcp, FPipes};
}

QRect TMainStatusBar::HintRect() const {
    VL_METHOD();
    // A gap of a few letters keeps an elided hint apart from the count's first digits.
    const int gap = 2 * fontMetrics().averageCharWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int left = 6;
    int right = width() - 12;
    for (const QWidget* panel : Panels()) {
        if (!panel->isVisible())
            continue;
        if (rtl)
            left = std::max(left, panel->geometry().right() + 1 + gap);
        else
            right = std::min(right, panel->x() - gap);
    }
    return QRect(left, 0, std::max(0, right - left), height());
}

// QStatusBar draws its message clipped at the first panel, letters cut through and run
// into the count; the message is drawn here instead, elided short of the panels.
void TMainStatusBar::paintEvent(QPaintEvent* event) {
    const QString hint = currentMessage();
    if (hint.isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    for (QWidget* panel : Panels()) {
        if (!panel->isVisible())
            continue;
        QStyleOption frame(0);
        frame.rect = panel->geometry().adjusted(-2, -1, 2, 1);
        frame.palette = palette();
        frame.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, panel);
    }
    const QRect area = HintRect();
    painter.setPen(palette().windowText().color());
    painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(hint, Qt::ElideRight, area.width()));
}

void TMainStatusBar::ShowMessagePanel(const QString& text) {
    VL_METHOD();
    FMessage->setText(text);
}

QString TMainStatusBar::MessageText() const {
    VL_METHOD();
    return FMessage->text();
}

void TMainStatusBar::ShowLogEntryCount(int selected, int count) {
    FCount->setText(count == 1 ? QStringLiteral("%1 of 1 log entry").arg(selected)
                               : QStringLiteral("%1 of %2 log entries").arg(selected).arg(count));
}

QString TMainStatusBar::CountText() const {
    VL_METHOD();
    return FCount->text();
}

} // namespace ui
