/*
 * Reports the progress of work and lets the user ask to cancel it. TProgressForm is a title-only
 * dialog with a message, a sub-message, a progress bar and a Cancel button. BeginProgress creates
 * it and disables its owner; EndProgress re-enables the owner, deletes the form and nulls the
 * caller's pointer. Cancel only sets a flag that the running work polls, and ShowProgress and
 * ProcessMessages call processEvents so the form can paint and receive clicks while the caller is
 * busy. TProgressWindow holds one form pointer and checks it for null on each update. Its
 * BeginProgress ends any form it already holds before opening a new one.
 */
#include "ui/ProgressUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

#include "inhouse/OstrelOSCompatUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Progress");

namespace ui {

TProgressForm::TProgressForm(QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("ProgressForm"));
    // No border icons: only the title.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont font = this->font();
    inhouse::TOstrelPlatform::AssignDefaultFont(font);
    setFont(font);

    inhouse::ApplyDialogPanelPalette(this);

    FMessageLabel = new QLabel(this);
    FMessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    FSubMessageLabel = new QLabel(this);
    FSubMessageLabel->setObjectName(QStringLiteral("SubMessageLabel"));
    for (QLabel* label : {FMessageLabel, FSubMessageLabel})
        label->setTextFormat(Qt::PlainText);
    FProgressBar = new QProgressBar(this);
    FProgressBar->setTextVisible(false);
    // A 0..0 range shows a busy indicator until ShowProgress sets the real maximum.
    FProgressBar->setRange(0, 0);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ButtonPanel"));
    // The button strip takes the application palette, which sets it off from the dialog panel
    // palette used above it.
    panel->setPalette(QApplication::palette());
    panel->setAutoFillBackground(true);
    panel->setFont(font);
    FCancelButton = new QPushButton(QStringLiteral("Cancel"), panel);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(FCancelButton, &QPushButton::clicked, this, &TProgressForm::Cancel);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(12, 8, 12, 8);
    buttons->addStretch();
    buttons->addWidget(FCancelButton);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 16, 16, 12);
    content->setSpacing(8);
    content->addWidget(FMessageLabel);
    content->addWidget(FSubMessageLabel);
    content->addWidget(FProgressBar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(content);
    layout->addWidget(panel);
    setMinimumWidth(400);
    FCancelButton->setFocus();
}

TProgressForm* TProgressForm::BeginProgress(QWidget* owner, const QString& ATitle, const QString& AMessage,
                                            int64_t AMaxValue) {
    VL_METHOD();
    // Disabling the owner also disables its child widgets, and the form is created as one of them.
    if (owner)
        owner->setEnabled(false);
    auto* form = new TProgressForm(owner);
    // The owner is disabled; the form itself must stay usable for Cancel.
    form->setEnabled(true);
    form->ShowProgress(ATitle, AMessage, AMaxValue);
    return form;
}

void TProgressForm::EndProgress(TProgressForm*& form) {
    VL_METHOD();
    if (!form)
        return;
    // The form's parent is the owner given to BeginProgress. With no owner, nothing is re-enabled.
    if (QWidget* owner = form->parentWidget())
        owner->setEnabled(true);
    form->hide();
    delete form;
    // Nulling the caller's pointer makes a second EndProgress on the same variable do nothing.
    form = nullptr;
}

void TProgressForm::ShowProgress(const QString& ATitle, const QString& AMessage, int64_t AMaxValue) {
    VL_METHOD();
    setWindowTitle(ATitle);
    FMessageLabel->setText(AMessage);
    // Each new run starts the bar at 0 with the given maximum.
    UpdateProgress(0, AMaxValue);
    show();
    QCoreApplication::processEvents();
}

void TProgressForm::UpdateProgress(int64_t AValue, int64_t AMaxValue) {
    VL_METHOD();
    // A maximum of -1 keeps the current one, and any other negative maximum becomes 0.
    if (AMaxValue != -1)
        FMaxValue = AMaxValue < 0 ? 0 : AMaxValue;
    SetBar(AValue);
}

void TProgressForm::SetBar(int64_t value) {
    VL_METHOD();
    FValue = value;
    // The bar counts in int: large maxima are scaled down alike.
    int shift = 0;
    // With a maximum of 5,000,000,000 the shift stops at 2, giving a range of 1,250,000,000. A
    // value of 3,000,000,000 then shows as 750,000,000, which is the same fraction of the bar.
    while ((FMaxValue >> shift) > INT_MAX)
        ++shift;
    FProgressBar->setRange(0, static_cast<int>(FMaxValue >> shift));
    // The value is clamped to 0..max before shifting, so out-of-range values pin the bar to an
    // end.
    FProgressBar->setValue(static_cast<int>(std::clamp<int64_t>(value, 0, FMaxValue) >> shift));
}

void TProgressForm::UpdateSubMessage(const QString& ASubMessage) {
    VL_METHOD();
    FSubMessageLabel->setText(ASubMessage);
}

void TProgressForm::Cancel() {
    VL_METHOD();
    FCancelClicked = true;
    // After the first click the button stays disabled, and SetCancelEnabled will not turn it back
    // on.
    FCancelButton->setEnabled(false);
}

// Escape and the close request count as Cancel instead of closing the dialog, so the form stays up
// until EndProgress.
void TProgressForm::reject() {
    VL_METHOD();
    Cancel();
}

TProgressWindow::~TProgressWindow() {
    VL_METHOD();
    TProgressForm::EndProgress(FForm);
}

void TProgressWindow::BeginProgress(const QString& title, const QString& message, int64_t maxValue) {
    VL_METHOD();
    // Starting again replaces any form still open, re-enabling its owner first.
    TProgressForm::EndProgress(FForm);
    FForm = TProgressForm::BeginProgress(FOwner, title, message, maxValue);
}

void TProgressWindow::UpdateProgress(int64_t value, int64_t maxValue) {
    VL_METHOD();
    if (FForm)
        FForm->UpdateProgress(value, maxValue);
}

void TProgressWindow::UpdateSubMessage(const QString& subMessage) {
    VL_METHOD();
    if (FForm)
        FForm->UpdateSubMessage(subMessage);
}

void TProgressWindow::UpdateMessage(const QString& message) {
    VL_METHOD();
    if (FForm)
        FForm->MessageLabel()->setText(message);
}

void TProgressWindow::SetCancelEnabled(bool enabled) {
    VL_METHOD();
    if (FForm)
        FForm->CancelButton()->setEnabled(enabled && !FForm->CancelClicked());
}

bool TProgressWindow::CancelClicked() const {
    // No scope: a load asks before every entry.
    return FForm && FForm->CancelClicked();
}

void TProgressWindow::ProcessMessages() {
    VL_METHOD();
    QCoreApplication::processEvents();
}

void TProgressWindow::EndProgress() {
    VL_METHOD();
    TProgressForm::EndProgress(FForm);
}

} // namespace ui
