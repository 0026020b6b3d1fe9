/*
 * Builds and runs a modal message box from a TMessageBoxSpec. The constructor creates a fixed set
 * of child widgets: an icon, three text labels, three buttons and an ask-again check box.
 * FormCreate fills them from the spec, then sizes and places them from
 * TOstrelMessageBoxLayout::Compute. Compute measures text through TOstrelMessageLabel::Measure, so
 * measured and painted wrapping agree. The free functions at the end build a spec and hand it to
 * Run, which shows the box through the runner installed by SetMessageBoxRunner, or through exec
 * when none is set. Run returns the modal result and whether the check box was ticked.
 */
#include "inhouse/OstrelMessageBoxUnit.h"

#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelWindowTitleUnit.h"
#include "varlo/VlMethodScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

VL_UNIT_SESSION("MessageBox");

namespace inhouse {

namespace {

// When set, Run hands the box to this instead of calling exec; an empty runner means the box runs
// modally by itself.
TMessageBoxRunner gRunner;

varlo::TVlSession& Log() {
    return ::VlThisUnitSession();
}

// Lays the text out as the label paints it; calls draw for each line.
template <class Draw> QSizeF LayOut(const QFont& font, const QString& text, int width, Draw draw) {
    QString t = text;
    // QTextLayout breaks only at a line separator, so each newline is turned into one; explicit
    // breaks then end lines in both measuring and painting.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(t, font);
    QTextOption option;
    // Breaks at word boundaries, but also inside a word too long for the width, so a long unbroken
    // word cannot run past the label.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    // Each line is placed directly below the previous one; the result is the widest natural line
    // by the summed height, e.g. three lines of height 15 give a height of 45.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Called after endLayout so the callback sees finished lines; Measure passes a callback that
    // does nothing.
    draw(layout);
    return {widest, height};
}

// The window a box belongs to: the modal dialog that asked (a frameless one may not be the
// active window), else the active window.
QWidget* OwnerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// What the screen of the box's window leaves for the box.
int MaxClientHeight(const QWidget* owner) {
    // With no owner the primary screen is used; with no screen at all the result is 0.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() - TOstrelMessageBoxLayout::kFrameAllowance.height()
                  : 0;
}

// Any type not listed, mtCustom included, maps to the question icon; FormCreate hides the image
// for mtCustom anyway.
QStyle::StandardPixmap IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

} // namespace

TOstrelMessageLabel::TOstrelMessageLabel(QWidget* parent) : QLabel(parent) {
    VL_METHOD();
    // Texts come from anywhere (exception messages, file and session names): never markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // The label neither selects nor follows links; copying goes through the dialog's Ctrl+C
    // handler instead.
    setTextInteractionFlags(Qt::NoTextInteraction);
}

// Rounds the fractional layout size up, so a box sized from it never cuts off the last pixel of a
// line; e.g. 120.3 x 45.0 becomes 121 x 45.
QSize TOstrelMessageLabel::Measure(const QFont& font, const QString& text, int width) {
    VL_METHOD();
    const QSizeF size = LayOut(font, text, width, [](QTextLayout&) {});
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

// Paints through the same LayOut as Measure instead of QLabel's own rendering, so the wrapping
// shown is the wrapping the box was sized for; text starts at the top-left in the foreground
// colour.
void TOstrelMessageLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    LayOut(font(), text(), width(), [&](QTextLayout& layout) { layout.draw(&painter, QPointF(0, 0)); });
}

TOstrelMessageBox::TOstrelMessageBox(const TMessageBoxSpec& spec, QWidget* parent)
    : QDialog(parent), FSpec(spec), FImage(new QLabel(this)), FMessageLabel(new TOstrelMessageLabel(this)),
      FPrefixLabel(new TOstrelMessageLabel(this)), FSuffixLabel(new TOstrelMessageLabel(this)),
      FButtonPanel(new QWidget(this)), FButtons{new QPushButton(FButtonPanel), new QPushButton(FButtonPanel),
                                                new QPushButton(FButtonPanel)},
      FAskAgain(new QCheckBox(QStringLiteral("Do not ask again"), FButtonPanel)) {
    // Children are parented to the dialog, buttons and check box to the button panel, so they are
    // deleted with it.
    VL_METHOD();
    setObjectName(QStringLiteral("OstrelMessageBox"));
    FImage->setObjectName(QStringLiteral("Image"));
    FMessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    FPrefixLabel->setObjectName(QStringLiteral("PrefixLabel"));
    FSuffixLabel->setObjectName(QStringLiteral("SuffixLabel"));
    FButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    FButtons[0]->setObjectName(QStringLiteral("ButtonA"));
    FButtons[1]->setObjectName(QStringLiteral("ButtonB"));
    FButtons[2]->setObjectName(QStringLiteral("ButtonC"));
    FAskAgain->setObjectName(QStringLiteral("AskAgain"));
    // Must come last: FormCreate uses every child created above.
    FormCreate();
}

bool TOstrelMessageBox::AskAgainTicked() const {
    VL_METHOD();
    return FAskAgain->isChecked();
}

void TOstrelMessageBox::FormCreate() {
    VL_METHOD();
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont font = this->font();
    // Set before layout, because the measuring callback below derives its font from this one.
    TOstrelPlatform::AssignDefaultFont(font);
    setFont(font);

    // The text area takes the dialog-panel colours, while the button panel keeps the application
    // palette and fills its own background, so it shows as a separate strip under a sunken line.
    ApplyDialogPanelPalette(this);
    FButtonPanel->setPalette(QApplication::palette());
    FButtonPanel->setAutoFillBackground(true);
    auto* bevel = new QFrame(FButtonPanel);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    // Set before layout, because TitleBarWidth reads the window title.
    setWindowTitle(MessageBoxCaption(FSpec.Type));
    if (FSpec.Type != mtCustom) {
        const int size = TOstrelMessageBoxLayout::kImage.width();
        FImage->setPixmap(style()->standardIcon(IconOf(FSpec.Type), nullptr, this).pixmap(size, size));
    }
    FImage->setGeometry(TOstrelMessageBoxLayout::kImage);
    FImage->setVisible(FSpec.Type != mtCustom);

    FPrefixLabel->setText(MessageBoxDisplayText(FSpec.Prefix));
    FMessageLabel->setText(MessageBoxDisplayText(FSpec.Message));
    FSuffixLabel->setText(MessageBoxDisplayText(FSpec.Suffix));
    // Each label gets the base font, bold or not per spec; the measuring callback below makes the
    // same choice so sizes match.
    const std::array<std::pair<TOstrelMessageLabel*, bool>, 3> bolds{{{FPrefixLabel, FSpec.PrefixBold},
                                                                      {FMessageLabel, FSpec.MessageBold},
                                                                      {FSuffixLabel, FSpec.SuffixBold}}};
    for (const auto& [label, bold] : bolds) {
        QFont f = font;
        f.setBold(bold);
        label->setFont(f);
    }

    // Three fixed button slots; an empty optional hides its button. The lambda captures the slot
    // index so ButtonClick can look up that slot's spec.
    for (size_t i = 0; i < 3; ++i) {
        QPushButton* button = FButtons[i];
        const auto& b = FSpec.Buttons[i];
        button->setVisible(b.has_value());
        if (!b)
            continue;
        button->setText(b->Caption);
        // Enter presses the focused button, the default one only while the focus is elsewhere:
        // Tab to "No" and Enter must never answer "Yes".
        button->setDefault(b->Default);
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, i] { ButtonClick(int(i)); });
    }
    FAskAgain->setVisible(FSpec.ShowAskAgain);

    // Sizes follow the texts.
    const TOstrelMessageBoxLayout::TResult layout = TOstrelMessageBoxLayout::Compute(
        FSpec,
        [&](const QString& text, bool bold, int width) {
            QFont f = font;
            f.setBold(bold);
            return TOstrelMessageLabel::Measure(f, text, width);
        },
        1.0, MaxClientHeight(parentWidget() ? parentWidget()->window() : nullptr),
        // The whole title bar: the caption and the program's name after it.
        TitleBarWidth(windowTitle()));
    const std::array<std::pair<TOstrelMessageLabel*, const std::optional<QRect>*>, 3> placed{
        {{FPrefixLabel, &layout.Prefix}, {FMessageLabel, &layout.Message}, {FSuffixLabel, &layout.Suffix}}};
    for (const auto& [label, rect] : placed) {
        // A label with no rect is hidden and keeps its default geometry.
        label->setVisible(rect->has_value());
        if (*rect)
            label->setGeometry(**rect);
    }
    // Fixed to the computed client size; the bevel is a 2-pixel line across the top of the button
    // panel.
    setFixedSize(layout.Client);
    FButtonPanel->setGeometry(layout.ButtonPanel);
    bevel->setGeometry(0, 0, layout.ButtonPanel.width(), 2);
    for (size_t i = 0; i < 3; ++i)
        FButtons[i]->setGeometry(layout.Buttons[i]);
    FAskAgain->move(layout.AskAgain);
    // Moved first, then sized to its own text.
    FAskAgain->adjustSize();

    // If several slots are marked Focused, the last one wins, since each setFocus replaces the one
    // before.
    for (size_t i = 0; i < 3; ++i)
        if (FSpec.Buttons[i] && FSpec.Buttons[i]->Focused)
            FButtons[i]->setFocus();
    // Runs after setFixedSize, because centring uses the final size.
    CentreOnOwner();
}

void TOstrelMessageBox::CentreOnOwner() {
    VL_METHOD();
    // Placed by us, not left to the window manager, which may put a dialog of a frameless
    // window (an about box) in a corner of the screen.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    // Size plus the frame allowance stands for the outer window, so centring and clamping account
    // for the frame.
    const QSize frame = size() + TOstrelMessageBoxLayout::kFrameAllowance;
    QRect place(QPoint(0, 0), frame);
    place.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect free = screen->availableGeometry();
        // Keeps the frame inside the screen's free area; the max keeps the range valid when the
        // frame is larger than the screen, pinning it to the left or top edge. E.g. free left 0,
        // right 1919, frame 800 wide: left is clamped into 0..1119.
        place.moveLeft(
            std::clamp(place.left(), free.left(), std::max(free.left(), free.right() - frame.width())));
        place.moveTop(
            std::clamp(place.top(), free.top(), std::max(free.top(), free.bottom() - frame.height())));
    }
    move(place.topLeft());
}

void TOstrelMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FShown makes FormShow run for the first show only, not for a later show event.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TOstrelMessageBox::FormShow() {
    VL_METHOD();
    // Only the main message is logged, at a level chosen by type; the prefix and suffix are not.
    const std::string text = FSpec.Message.toStdString();
    switch (FSpec.Type) {
    case mtWarning:
        Log().LogWarning(text);
        break;
    case mtError:
        Log().LogError(text);
        break;
    default:
        Log().LogMessage(text);
        break;
    }
    // mtCustom boxes stay silent.
    if (FSpec.Type != mtCustom)
        QApplication::beep();
}

void TOstrelMessageBox::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is masked out so Ctrl with a keypad key still matches; any other extra
    // modifier, e.g. Ctrl+Shift+C, falls through to QDialog.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_C || event->key() == Qt::Key_Insert) && mods == Qt::ControlModifier) {
        // Copies the spec's text, not the labels' text, and logs what was copied.
        const QString text = FSpec.CopyText();
        QGuiApplication::clipboard()->setText(text);
        Log().LogText("LText", text.toStdString());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TOstrelMessageBox::reject() {
    VL_METHOD();
    // Escape and the close button both land here, so the box returns the spec's EscapeResult
    // rather than QDialog's Rejected.
    done(FSpec.EscapeResult);
}

void TOstrelMessageBox::ButtonClick(int index) {
    VL_METHOD();
    // The index comes from a slot that was connected only because it held a spec, so the
    // dereference holds. A Help button shows help when a context is set and keeps the box open;
    // any other button closes it with its Result.
    const TMessageBoxButtonSpec& b = *FSpec.Buttons[size_t(index)];
    if (b.Help) {
        if (FSpec.HelpContext != 0)
            ShowHelpContext(FSpec.HelpContext);
        return;
    }
    done(b.Result);
}

void SetMessageBoxRunner(TMessageBoxRunner runner) {
    VL_METHOD();
    // Pass an empty runner to go back to exec.
    gRunner = std::move(runner);
}

namespace {

struct TRun {
    TModalResult Result;
    bool AskAgainTicked;
};

// The box lives on the stack for the whole run, so the check box is read after the runner or exec
// returns and before the box is destroyed. Its parent is the active modal widget, else the active
// window.
TRun Run(const TMessageBoxSpec& spec) {
    TOstrelMessageBox box(spec, OwnerWindow());
    const int result = gRunner ? gRunner(box) : box.exec();
    return {TModalResult(result), box.AskAgainTicked()};
}

} // namespace

TModalResult ShowMessageBox(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    return Run(TMessageBoxSpec::MessageBox(type, message, helpContext)).Result;
}

TModalResult ShowErrorBox(const QString& message, int helpContext) {
    VL_METHOD();
    return ShowMessageBox(mtError, message, helpContext);
}

void ShowMessageBoxWithSuffix(TMsgDlgType type, const QString& message, const QString& suffix,
                              int helpContext) {
    VL_METHOD();
    // The result is dropped; the box only informs.
    Run(TMessageBoxSpec::MessageBoxWithSuffix(type, message, suffix, helpContext));
}

void ShowErrorBoxWithSuffix(const QString& message, const QString& suffix, int helpContext) {
    VL_METHOD();
    ShowMessageBoxWithSuffix(mtError, message, suffix, helpContext);
}

TModalResult AskYesNo(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    return Run(TMessageBoxSpec::YesNo(type, message, helpContext)).Result;
}

TModalResult AskYesNoCancel(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    return Run(TMessageBoxSpec::YesNoCancel(type, message, helpContext)).Result;
}

bool AskYesNoRemembered(TMsgDlgType type, const QString& message, int helpContext, bool& askAgain) {
    VL_METHOD();
    const TRun run = Run(TMessageBoxSpec::YesNoRemembered(type, message, helpContext));
    // askAgain is the inverse of the tick: ticking "Do not ask again" sets it false. Only mrYes
    // gives true, so No and the Escape result both give false.
    askAgain = !run.AskAgainTicked;
    return run.Result == mrYes;
}

TModalResult ShowErrorReportBox(const QString& product, const QString& message, int helpContext) {
    VL_METHOD();
    return Run(TMessageBoxSpec::ErrorReport(product, message, helpContext)).Result;
}

} // namespace inhouse
