/*
 * Provides the cloud file browser windows and their parts. TVirtualFileSelectionViewer owns a
 * TVirtualFileSelectionController and forwards combo, paging and button input to it. The
 * controller reports back through a bit set passed to Changed, which refreshes only the affected
 * widgets and then UpdateView. The top and bottom panels are placed by hand in PlaceTopPanel and
 * PlaceBottomPanel, driven by resize events seen through an event filter. TCloudImages swaps light
 * and dark glyph collections when the appearance changes and tells its owner to re-read the icons.
 * TCloudIntegrationForm wraps the viewer in a window that persists the chosen region.
 * TCloudIntegrationForm2 is a simpler window that only loads and selects regions.
 */
#include "ui/CloudIntegrationFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>

#include "cloud/VirtualFileCardGeometryUnit.h"
#include "console/AppearanceColorsUnit.h"
#include "console/ConfigUnit.h"
#include "console/ConsoleError.h"
#include "console/SelfLogHookUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelStyleNamesUnit.h"
#include "inhouse/OstrelPlainLabelUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/ConfiguratorUnit.h"
#include "ui/VirtualFileCardViewerUnit.h"
#include "ui/VirtualFileGridViewerUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CloudIntegrationForm");

namespace ui {

using namespace cloud;
using inhouse::PlainLabel;

namespace {

// Fixed height of the top panel. PlaceTopPanel places the column headers on its last 20 pixels (y
// = 115), and PlaceMarks passes it to MarkPlace as the offset of the card view.
constexpr int kTopPanelHeight = 135;
// Width of the left and right side strips. The mark cells in the left strip are one pixel narrower
// (9 pixels).
constexpr int kMarkStripWidth = 10;

// Shows a window again, restored from the minimised state, in front.
void RestoreWindow(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

QToolButton* PageButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    // PlaceBottomPanel's offsets assume this 25-pixel width for each paging button.
    button->setFixedSize(25, 21);
    return button;
}

} // namespace

// The glyph collections.

TCloudImages::TCloudImages(QObject* parent) : QObject(parent) {
    VL_METHOD();
    const QString folder = QStringLiteral("cloud");
    // Both collections are built once here, and ShowStyle only repoints the list between them, so
    // a style change costs no resource loading.
    FLight = TImageCollection::FromResources(folder, kCloudImageNames.data(), kCloudImageNames.size(), false);
    FDark = TImageCollection::FromResources(folder, kCloudImageNames.data(), kCloudImageNames.size(), true);
    // Without a shared data module there is no appearance to follow, so the light glyphs are used
    // and never change.
    if (const TSharedDataModule* shared = SharedDataModule()) {
        ShowStyle(shared->Appearance().StyleName());
        connect(&shared->Appearance(), &TAppearanceManager::OnAppearanceChanged, this,
                [this](const TAppearanceChangedMessage& message) { ShowStyle(message.StyleName); });
    } else {
        ShowStyle(inhouse::kStyleLight);
    }
}

void TCloudImages::ShowStyle(const QString& styleName) {
    VL_METHOD();
    // Only the light style name selects the light glyphs; any other name, including an empty one,
    // selects the dark set.
    FList.SetCollection(styleName == inhouse::kStyleLight ? &FLight : &FDark);
    // The callback lets the owner reapply icons, since buttons keep the icons they were given
    // until set again.
    if (FOnChanged)
        FOnChanged();
}

// The access keys dialog.

TAccessKeysDialog::TAccessKeysDialog(QWidget* parent) : QDialog(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("AccessKeysDialog"));
    setWindowTitle(QStringLiteral("Cloud Access Keys"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    // The dialog has a fixed size and absolute geometry. The bottom panel starts at 117 - 41 = 76,
    // OK sits at x = 280 and Cancel at x = 361, leaving 12 pixels at the right edge.
    setFixedSize(448, 117);
    auto* label1 = PlainLabel(this, QStringLiteral("Label1"), QStringLiteral("Write Key"));
    auto* label2 = PlainLabel(this, QStringLiteral("Label2"), QStringLiteral("Read Key"));
    FEdit1 = new QLineEdit(this);
    FEdit1->setObjectName(QStringLiteral("Edit1"));
    FEdit2 = new QLineEdit(this);
    FEdit2->setObjectName(QStringLiteral("Edit2"));
    for (QLineEdit* edit : {FEdit1, FEdit2}) {
        // Keys are masked while typed, and the context menu is switched off for both edits.
        edit->setEchoMode(QLineEdit::Password);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
    }
    label1->setGeometry(12, 14, 70, 21);
    FEdit1->setGeometry(76, 12, 360, 23);
    label2->setGeometry(12, 45, 70, 21);
    FEdit2->setGeometry(76, 43, 360, 23);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    bottom->setGeometry(0, 117 - 41, 448, 41);
    auto* ok = new QPushButton(QStringLiteral("OK"), bottom);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    ok->setGeometry(448 - 12 - 75 - 6 - 75, 8, 75, 25);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(448 - 12 - 75, 8, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires only for user typing, not for setText. The setters therefore assign
    // FWriteKey and FReadKey themselves, and these handlers keep the fields current while the user
    // types.
    connect(FEdit1, &QLineEdit::textEdited, this, [this](const QString& text) { FWriteKey = text; });
    connect(FEdit2, &QLineEdit::textEdited, this, [this](const QString& text) { FReadKey = text; });
}

void TAccessKeysDialog::SetWriteKey(const QString& value) {
    VL_METHOD();
    FWriteKey = value;
    FEdit1->setText(value);
}

void TAccessKeysDialog::SetReadKey(const QString& value) {
    VL_METHOD();
    FReadKey = value;
    FEdit2->setText(value);
}

// The filter strip.

TVirtualFileSelectionViewerFilter::TVirtualFileSelectionViewerFilter(TVirtualFileSelectionController& controller,
                                                                     QWidget* parent)
    : QWidget(parent), FController(controller) {
    VL_METHOD();
    setObjectName(QStringLiteral("FilterViewer"));
}

void TVirtualFileSelectionViewerFilter::LayoutChips() {
    VL_METHOD();
    // All cross buttons are destroyed and made anew on every layout, so their count and indices
    // always match the chips at the time of the call.
    for (QToolButton* button : FCrossButtons) delete button;
    FCrossButtons.clear();
    const TVirtualFileFilterChips& chips = FController.Chips();
    std::vector<QSize> sizes;
    for (int i = 0; i < chips.Count(); ++i) {
        const TVirtualFileFilterChip& chip = chips.Chip(i);
        // Each chip's size is its auto-sized text width together with its own height; ChipRects
        // then lays these out against the strip's height.
        sizes.emplace_back(AutoSizedWidth(*chip.Item, chip.TruncatedText, true), chip.Height);
    }
    FRects = cloud::ChipRects(sizes, height());
    QFont crossFont(QStringLiteral("Terminal"));
    crossFont.setPointSize(12);
    for (int i = 0; i < chips.Count(); ++i) {
        auto* cross = new QToolButton(this);
        cross->setObjectName(QStringLiteral("FilterChipCross%1").arg(i));
        cross->setAutoRaise(true);
        cross->setText(QStringLiteral("x"));
        cross->setFont(crossFont);
        cross->setToolTip(QStringLiteral("Remove this filter"));
        // Rectangles are kept in content coordinates and shifted left by FOffset only when placed,
        // which is how the horizontal scroll is applied.
        cross->setGeometry(ChipCrossRect(FRects[static_cast<size_t>(i)]).translated(-FOffset, 0));
        connect(cross, &QToolButton::clicked, this, [this, i] {
            // The strip is rebuilt by the change; leave this button's handler first.
            QMetaObject::invokeMethod(this, [this, i] { FController.RemoveChip(i); }, Qt::QueuedConnection);
        });
        cross->show();
        FCrossButtons.push_back(cross);
    }
    update();
}

void TVirtualFileSelectionViewerFilter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TVirtualFileFilterChips& chips = FController.Chips();
    // The loop is bounded by both the chip count and FRects, so a paint between a chip change and
    // the next LayoutChips never indexes past the stored rectangles.
    for (int i = 0; i < chips.Count() && i < static_cast<int>(FRects.size()); ++i) {
        const TVirtualFileFilterChip& chip = chips.Chip(i);
        PaintCardItem(painter, *chip.Item, FRects[static_cast<size_t>(i)].translated(-FOffset, 0), chip.TruncatedText,
                      true);
    }
}

void TVirtualFileSelectionViewerFilter::wheelEvent(QWheelEvent* event) {
    // The content width is the right edge of the last chip plus one; with no chips it is 0 and the
    // offset clamps to 0.
    const int contentWidth = FRects.empty() ? 0 : FRects.back().right() + 1;
    // One standard wheel step reports 120 units. Integer division turns each step into a notch, so
    // deltas below 120 give 0 notches and do not scroll.
    const int notches = event->angleDelta().y() / 120;
    // Each notch moves 50 pixels, and scrolling down increases the offset. Example: content 600
    // wide, strip 400 wide, offset 0, one step down (delta -120) gives notches -1 and offset 50.
    // The maximum is 600 - 400 = 200.
    FOffset = std::clamp(FOffset - 50 * notches, 0, std::max(0, contentWidth - width()));
    // LayoutChips is needed rather than update alone, because the cross buttons are child widgets
    // that must be moved to the new offset.
    LayoutChips();
    event->accept();
}

void TVirtualFileSelectionViewerFilter::resizeEvent(QResizeEvent*) {
    LayoutChips();
}

// The selection viewer.

TVirtualFileSelectionViewer::TVirtualFileSelectionViewer(QWidget* parent)
    : QWidget(parent), FController(std::make_unique<TVirtualFileSelectionController>()) {
    VL_METHOD();
    setObjectName(QStringLiteral("VirtualFileSelectionViewer"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    FPanelLeft = new QWidget(this);
    FPanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    FPanelLeft->setFixedWidth(kMarkStripWidth);
    FCardHoveringCell = new QFrame(FPanelLeft);
    FCardSelectedCell = new QFrame(FPanelLeft);
    FCardHoveringCell->setObjectName(QStringLiteral("CardHoveringCell"));
    FCardSelectedCell->setObjectName(QStringLiteral("CardSelectedCell"));
    for (QFrame* cell : {FCardHoveringCell, FCardSelectedCell}) {
        cell->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        cell->setAutoFillBackground(true);
        // The mark cells stay hidden until PlaceMarks finds a hovered or selected card to show.
        cell->hide();
    }
    auto* center = new QWidget(this);
    center->setObjectName(QStringLiteral("PanelCenter"));
    auto* panelRight = new QWidget(this);
    panelRight->setObjectName(QStringLiteral("PanelRight"));
    panelRight->setFixedWidth(kMarkStripWidth);
    outer->addWidget(FPanelLeft);
    outer->addWidget(center, 1);
    outer->addWidget(panelRight);

    auto* column = new QVBoxLayout(center);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FPanelTop = new QWidget(center);
    FPanelTop->setObjectName(QStringLiteral("PanelTop"));
    FPanelTop->setFixedHeight(kTopPanelHeight);
    FCardViewer = new TVirtualFileCardViewer(*FController, center);
    FPanelBottom = new QWidget(center);
    FPanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    FPanelBottom->setFixedHeight(kPagingBarHeight);
    column->addWidget(FPanelTop);
    column->addWidget(FCardViewer, 1);
    column->addWidget(FPanelBottom);

    // The top and bottom panel children are not in layouts. PlaceTopPanel and PlaceBottomPanel
    // give them their geometry whenever a panel resizes.
    FColumnHeaders = new TVirtualFileCardColumnHeader(*FController, FPanelTop);
    FKeyStatusLabel = PlainLabel(FPanelTop, QStringLiteral("KeyStatusLabel"));
    FKeysButton = new QPushButton(QStringLiteral("Access Keys..."), FPanelTop);
    FKeysButton->setObjectName(QStringLiteral("KeysButton"));
    FKeysButton->setToolTip(QStringLiteral("Set the write key and the read key of your cloud account"));
    FBevelSeparator = new QFrame(FPanelTop);
    FBevelSeparator->setObjectName(QStringLiteral("BevelSeparator"));
    FBevelSeparator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    FLabelRegion = PlainLabel(FPanelTop, QStringLiteral("LabelRegion"), QStringLiteral("Region"));
    FLabelAppId = PlainLabel(FPanelTop, QStringLiteral("LabelAppId"), QStringLiteral("App ID"));
    FLabelTime = PlainLabel(FPanelTop, QStringLiteral("LabelTime"), QStringLiteral("Time"));
    FComboBoxRegion = new QComboBox(FPanelTop);
    FComboBoxRegion->setObjectName(QStringLiteral("ComboBoxRegion"));
    FComboBoxAppId = new QComboBox(FPanelTop);
    FComboBoxAppId->setObjectName(QStringLiteral("ComboBoxAppId"));
    FComboBoxTime = new QComboBox(FPanelTop);
    FComboBoxTime->setObjectName(QStringLiteral("ComboBoxTime"));
    FComboBoxTime->addItems(TimeSelectorEntries());
    FLabelResetFilters = PlainLabel(FPanelTop, QStringLiteral("LabelResetFilters"), QStringLiteral("Reset"));
    FLabelResetFilters->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FLabelResetFilters->setCursor(Qt::PointingHandCursor);
    QFont link = FLabelResetFilters->font();
    link.setUnderline(true);
    FLabelResetFilters->setFont(link);
    FLabelResetFilters->setStyleSheet(QStringLiteral("color: #2f6fd6;"));
    // A label emits no clicks, so the reset link is made clickable through this widget's
    // eventFilter.
    FLabelResetFilters->installEventFilter(this);
    FButtonRefresh = new QToolButton(FPanelTop);
    FButtonRefresh->setObjectName(QStringLiteral("ButtonRefresh"));
    FButtonRefresh->setToolTip(QStringLiteral("Refresh the list of files"));
    FButtonRefresh->setIconSize(QSize(24, 24));
    FButtonConfig = new QToolButton(FPanelTop);
    FButtonConfig->setObjectName(QStringLiteral("ButtonConfig"));
    FButtonConfig->setIconSize(QSize(24, 24));
    FButtonConfig->setToolTip(QStringLiteral("Edit the card layout"));
    // The layout button stays hidden until SetConfigIniLocation is given inifile.
    FButtonConfig->hide();
    FFilterViewer = new TVirtualFileSelectionViewerFilter(*FController, FPanelTop);

    FLabelFileCount = PlainLabel(FPanelBottom, QStringLiteral("LabelFileCount"));
    FLabelCurrentPage = PlainLabel(FPanelBottom, QStringLiteral("LabelCurrentPage"));
    FLabelCurrentPage->setAlignment(Qt::AlignCenter);
    FLabelStatus = PlainLabel(FPanelBottom, QStringLiteral("LabelStatus"));
    FLabelStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FButtonFirst = PageButton(FPanelBottom, QStringLiteral("ButtonFirst"), QStringLiteral("<<"));
    FButtonPrior = PageButton(FPanelBottom, QStringLiteral("ButtonPrior"), QStringLiteral("<"));
    FButtonNext = PageButton(FPanelBottom, QStringLiteral("ButtonNext"), QStringLiteral(">"));
    FButtonLast = PageButton(FPanelBottom, QStringLiteral("ButtonLast"), QStringLiteral(">>"));

    // The lambdas below capture the controller by reference. It is owned by FController for this
    // viewer's lifetime, and every connection uses this viewer as its context.
    TVirtualFileSelectionController& c = *FController;
    connect(FKeysButton, &QPushButton::clicked, this, [this] { SetKeys(); });
    connect(FButtonRefresh, &QToolButton::clicked, this, [&c] { c.Refresh(); });
    connect(FButtonConfig, &QToolButton::clicked, this, [this] { EditLayout(); });
    // The region combo passes its text to the controller, while the app ID and time combos pass
    // their indices.
    connect(FComboBoxRegion, &QComboBox::currentIndexChanged, this,
            [this, &c] { c.RegionComboChange(FComboBoxRegion->currentText()); });
    connect(FComboBoxAppId, &QComboBox::currentIndexChanged, this, [&c](int index) { c.AppIdComboChange(index); });
    connect(FComboBoxTime, &QComboBox::currentIndexChanged, this, [&c](int index) { c.TimeComboChange(index); });
    connect(FButtonFirst, &QToolButton::clicked, this, [&c] { c.PagingButton(pbFirst); });
    connect(FButtonPrior, &QToolButton::clicked, this, [&c] { c.PagingButton(pbPrevious); });
    connect(FButtonNext, &QToolButton::clicked, this, [&c] { c.PagingButton(pbNext); });
    connect(FButtonLast, &QToolButton::clicked, this, [&c] { c.PagingButton(pbLast); });
    // The controller reports changes through this callback, and the destructor clears it again.
    c.SetOnChange([this](uint32_t what) { Changed(what); });
    FCardViewer->SetOnMarksChanged([this] { PlaceMarks(); });
    for (QWidget* panel : {static_cast<QWidget*>(FPanelTop), static_cast<QWidget*>(FPanelBottom),
                           static_cast<QWidget*>(FCardViewer)})
        panel->installEventFilter(this);
    // UpdateView fills the key status and paging bar once before the controller has reported
    // anything.
    UpdateView();
}

TVirtualFileSelectionViewer::~TVirtualFileSelectionViewer() {
    VL_METHOD();
    // Both callbacks are cleared so neither the controller nor the card viewer calls into this
    // viewer's members while it is being torn down.
    FController->SetOnChange(nullptr);
    FCardViewer->SetOnMarksChanged(nullptr);
}

bool TVirtualFileSelectionViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FLabelResetFilters && event->type() == QEvent::MouseButtonRelease) {
        FController->ResetFilters();
        // The release is consumed so the label does nothing further with it.
        return true;
    }
    // The panels get their widths from the layout after this widget's own resize.
    if (event->type() == QEvent::Resize) {
        if (watched == FPanelTop || watched == FCardViewer) PlaceTopPanel();
        if (watched == FPanelBottom) PlaceBottomPanel();
        if (watched == FCardViewer) PlaceMarks();
    }
    return QWidget::eventFilter(watched, event);
}

void TVirtualFileSelectionViewer::SetConfigIniLocation(TConfigIniLocation location) {
    VL_METHOD();
    FController->SetConfigIniLocation(location);
    FButtonConfig->setVisible(location == inifile);
    // The top panel is re-placed because where the reset link and filter strip go depends on
    // whether the layout button is visible.
    PlaceTopPanel();
}

void TVirtualFileSelectionViewer::SetKeys() {
    VL_METHOD();
    QString writeKey = FController->AccessWriteKey();
    QString readKey = FController->AccessReadKey();
    bool confirmed = false;
    // When a prompt hook is set, it replaces the dialog: it gets the current keys and its return
    // value decides whether they are confirmed.
    if (FKeysPrompt) {
        confirmed = FKeysPrompt(writeKey, readKey);
    } else {
        TAccessKeysDialog dialog(window());
        dialog.SetWriteKey(writeKey);
        dialog.SetReadKey(readKey);
        confirmed = dialog.exec() == QDialog::Accepted;
        // The keys are read back even after Cancel, but they only reach the controller when the
        // dialog was accepted.
        writeKey = dialog.WriteKey();
        readKey = dialog.ReadKey();
    }
    if (confirmed) FController->AccessKeysConfirmed(writeKey, readKey);
}

void TVirtualFileSelectionViewer::EditLayout() {
    VL_METHOD();
    const QString fileName = FController->ConfigIniFileLocation();
    bool confirmed = false;
    if (FDesignerPrompt) {
        confirmed = FDesignerPrompt(fileName);
    } else {
        TConfigurator designer(window());
        designer.LoadFromFile(fileName);
        designer.SetTargetFileName(fileName);
        confirmed = designer.exec() == QDialog::Accepted;
    }
    // After a confirmed layout edit the controller refreshes, so the edited layout file is used.
    if (confirmed) FController->Refresh();
}

// what is a bit set of sc flags, and each set bit refreshes only its part of the view. For
// example, scRegions | scStatus refills the region combo and re-places the bottom panel, followed
// by UpdateView, which runs on every call.
void TVirtualFileSelectionViewer::Changed(uint32_t what) {
    VL_METHOD();
    TVirtualFileSelectionController& c = *FController;
    if (what & scUnmark) {
        FCardViewer->UnHoverAllCards();
        FCardViewer->UnSelectAllCards();
    }
    if (what & scRegions) {
        // Signals are blocked while combos are refilled, so setting their contents from the
        // controller does not fire currentIndexChanged and send the same values back as user
        // changes.
        const QSignalBlocker block(FComboBoxRegion);
        FComboBoxRegion->clear();
        FComboBoxRegion->addItems(c.RegionEntries());
        FComboBoxRegion->setCurrentIndex(c.RegionIndex());
    }
    if (what & scAppIds) {
        const QSignalBlocker block(FComboBoxAppId);
        FComboBoxAppId->clear();
        FComboBoxAppId->addItems(c.AppIdEntries());
        FComboBoxAppId->setCurrentIndex(c.AppIdIndex());
    }
    if (what & scSelectors) {
        const QSignalBlocker blockApp(FComboBoxAppId);
        const QSignalBlocker blockTime(FComboBoxTime);
        FComboBoxAppId->setCurrentIndex(c.AppIdIndex());
        FComboBoxTime->setCurrentIndex(c.TimeIndex());
    }
    if (what & (scLayout | scPage)) {
        // The card viewport takes the root viewer's background colour; without a root it keeps its
        // current palette.
        if (const TVirtualFileViewer* root = c.Root()) {
            QPalette palette = FCardViewer->viewport()->palette();
            palette.setColor(QPalette::Window, inhouse::ToQColor(root->BackgroundColor));
            FCardViewer->viewport()->setPalette(palette);
        }
        FCardViewer->BuildCards();
        FColumnHeaders->BuildHeaders();
    }
    if (what & scSort) FColumnHeaders->UpdateSortStates();
    if (what & scChips) FFilterViewer->LayoutChips();
    // ApplyMode runs after the cards and headers are rebuilt. When the mode and layout change
    // together, the new grid drawer is built in ApplyMode and built once more just below.
    if (what & scMode)
        ApplyMode();
    if ((what & (scLayout | scPage)) && FGridDrawer)
        FGridDrawer->BuildGrid();
    if (what & scLoading)
        FCardViewer->SetLoading(c.Loading());
    if (what & (scStatus | scLoading))
        PlaceBottomPanel();
    UpdateView();
}

void TVirtualFileSelectionViewer::UpdateView() {
    VL_METHOD();
    const TVirtualFileSelectionController& c = *FController;
    FKeyStatusLabel->setText(c.KeyStatusText());
    // The paging bar carries both the label texts and the enabled state of the four paging
    // buttons.
    const TPagingBar bar = c.PagingBar();
    FLabelFileCount->setText(bar.FileCount);
    FLabelCurrentPage->setText(bar.CurrentPage);
    FButtonFirst->setEnabled(bar.FirstEnabled);
    FButtonPrior->setEnabled(bar.PriorEnabled);
    FButtonNext->setEnabled(bar.NextEnabled);
    FButtonLast->setEnabled(bar.LastEnabled);
    PlaceBottomPanel();
}

void TVirtualFileSelectionViewer::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, and the three placement steps then use the new size.
    QWidget::resizeEvent(event);
    PlaceTopPanel();
    PlaceBottomPanel();
    PlaceMarks();
}

// Places the top panel's children at fixed coordinates, anchoring the keys button, refresh button
// and reset link to the right edge. Example with w = 900 and a 100-pixel keys button: status label
// width 784, keys button at x = 797, refresh at x = 862. The reset link runs from 772 to 852, and
// the filter strip starts at x = 363, 399 pixels wide, 67 pixels from the top and 47 pixels high.
void TVirtualFileSelectionViewer::PlaceTopPanel() {
    VL_METHOD();
    const int w = FPanelTop->width();
    // 100 wide, or what its glyph and caption need.
    const int keysWidth = std::max(100, FKeysButton->sizeHint().width());
    FKeyStatusLabel->setGeometry(3, 17, std::max(0, w - 3 - keysWidth - 3 - 10), 20);
    FKeysButton->setGeometry(w - 3 - keysWidth, 12, keysWidth, 27);
    FBevelSeparator->setGeometry(0, 49, w, 2);
    FLabelRegion->setGeometry(3, 59, 140, 16);
    FComboBoxRegion->setGeometry(3, 77, 140, 25);
    FLabelAppId->setGeometry(153, 59, 100, 16);
    FComboBoxAppId->setGeometry(153, 77, 100, 25);
    FLabelTime->setGeometry(263, 59, 90, 16);
    FComboBoxTime->setGeometry(263, 77, 90, 25);
    FButtonRefresh->setGeometry(w - 3 - 35, 64, 35, 35);
    // With a layout file the layout button sits left of refresh, and the link moves along.
    const int buttonsLeft = FButtonConfig->isVisible() ? w - 3 - 35 - 5 - 47 : w - 3 - 35;
    if (FButtonConfig->isVisible()) FButtonConfig->setGeometry(buttonsLeft, 64, 47, 35);
    const int resetRight = std::min(w - 3 - 45, buttonsLeft - 10);
    FLabelResetFilters->setGeometry(resetRight - 80, 77, 80, 25);
    const int filterLeft = 263 + 90 + 10;
    // The filter strip sits between the time combo and the reset link, and its width is clamped at
    // 0 for a very narrow panel.
    FFilterViewer->setGeometry(filterLeft, 49 + 2 + 16, std::max(0, resetRight - 80 - 10 - filterLeft),
                               kTopPanelHeight - 21 - (49 + 2 + 16));
    FColumnHeaders->setGeometry(0, kTopPanelHeight - 20, w, 20);
    // The headers are arranged for the card viewer's width, not the top panel's width.
    FColumnHeaders->ArrangeHeaders(FCardViewer->width());
}

// Centres the page label and paging buttons on half the panel width. Example with w = 800 (half =
// 400): First at x = 305, Prior at 333, Next at 442, Last at 470. The page label runs from 340 to
// 460, and the file count label is 295 wide.
void TVirtualFileSelectionViewer::PlaceBottomPanel() {
    VL_METHOD();
    const int w = FPanelBottom->width();
    const int half = w / 2;
    FLabelFileCount->setGeometry(3, 6, std::max(0, half - 25 - 70 - 10), 16);
    FLabelCurrentPage->setGeometry(half - 60, 6, 120, 16);
    FButtonFirst->move(half - 25 - 70, 3);
    FButtonPrior->move(half - 70 + 3, 3);
    FButtonLast->move(half + 70, 3);
    FButtonNext->move(half + 70 - 3 - 25, 3);
    // The status sizes to its text: beside the paging buttons, else on a line of its own.
    const QString text = StatusLineText();
    const QFontMetrics metrics(FLabelStatus->font());
    const TStatusPlace place =
        StatusPlace(text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + 2, w, half + 70 + 25 + 10);
    // When the status is cut, it is elided to fit and the full text moves to the tooltip;
    // otherwise the tooltip is cleared.
    FLabelStatus->setText(place.Cut ? metrics.elidedText(text, Qt::ElideRight, place.Rect.width()) : text);
    FLabelStatus->setToolTip(place.Cut ? text : QString());
    FLabelStatus->setGeometry(place.Rect);
    // The height is changed only when it differs. Otherwise the resize it causes would come back
    // through eventFilter into PlaceBottomPanel again.
    if (FPanelBottom->height() != place.PanelHeight)
        FPanelBottom->setFixedHeight(place.PanelHeight);
}

QString TVirtualFileSelectionViewer::StatusLineText() const {
    VL_METHOD();
    // While loading, the loading text replaces the controller's status text.
    return FController->Loading() ? kCloudLoadingText : FController->StatusText();
}

void TVirtualFileSelectionViewer::ApplyMode() {
    VL_METHOD();
    // The grid drawer is made anew for grid mode and freed again for cards.
    delete std::exchange(FGridDrawer, nullptr);
    const bool grid = FController->Mode() == vmGrid;
    if (grid) {
        FGridDrawer = new TVirtualFileGridDrawer(*FController, FCardViewer->parentWidget());
        // Index 1 of the centre column is just below the top panel. The drawer gets stretch 1 to
        // fill the space the hidden card viewer leaves.
        static_cast<QBoxLayout*>(FCardViewer->parentWidget()->layout())->insertWidget(1, FGridDrawer, 1);
        FGridDrawer->BuildGrid();
        FGridDrawer->show();
    }
    FCardViewer->setVisible(!grid);
    FColumnHeaders->setVisible(!grid);
}

void TVirtualFileSelectionViewer::SetImageList(const TImageList* list) {
    VL_METHOD();
    // The pointer is stored without ownership, so the list must outlive this viewer or be replaced
    // first.
    FImageList = list;
    ShowImages();
}

void TVirtualFileSelectionViewer::ShowImages() {
    VL_METHOD();
    FButtonRefresh->setIcon(CloudGlyph(FImageList, "symbol-refresh-filled"));
    FButtonConfig->setIcon(CloudGlyph(FImageList, "tool-pencil"));
    FKeysButton->setIcon(CloudGlyph(FImageList, "key"));
    FColumnHeaders->SetImageList(FImageList);
}

// Places the hover and selection marks in the left strip at the height of the matching card.
// MarkPlace maps the card's rectangle in the view into the strip using the view height and the top
// panel offset.
void TVirtualFileSelectionViewer::PlaceMarks() {
    VL_METHOD();
    const TVirtualFileViewer* root = FController->Root();
    const int viewHeight = FCardViewer->viewport()->height();
    const auto place = [&](QFrame* cell, int card, TVlColor color) {
        // A card index below 0 means no card is hovered or selected, and without a root there are
        // no colours; both cases hide the cell.
        if (card < 0 || !root) {
            cell->hide();
            return;
        }
        const QRect rect = FCardViewer->CardRectInView(card);
        const TMarkPlace mark = MarkPlace(rect.top(), rect.height(), viewHeight, kTopPanelHeight);
        QPalette palette = cell->palette();
        palette.setColor(QPalette::Window, inhouse::ToQColor(color));
        cell->setPalette(palette);
        cell->setGeometry(0, mark.Top, kMarkStripWidth - 1, mark.Height);
        // A zero height from MarkPlace hides the mark, for example when the card lies outside the
        // visible view.
        cell->setVisible(mark.Height > 0);
    };
    place(FCardHoveringCell, FCardViewer->HoveredCard(), root ? root->HoverColor : clScrollBar);
    place(FCardSelectedCell, FCardViewer->SelectedCard(), root ? root->SelectedColor : clActiveCaption);
    // The selection mark stays in front where both meet.
    FCardSelectedCell->raise();
}

// The window.

TCloudIntegrationForm::TCloudIntegrationForm(console::TConfigFile& config, QWidget* parent)
    : QWidget(parent, Qt::Window), FConfig(config) {
    VL_METHOD();
    setObjectName(QStringLiteral("CloudIntegrationForm"));
    setWindowTitle(QString::fromLatin1(kCaption));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    setFont(font);
    resize(946, 422);
    // The browser never keeps the console running, and the console's end closes it.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The form closes when the application is about to quit, so it does not outlive the console.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FViewer = new TVirtualFileSelectionViewer(this);
    layout->addWidget(FViewer);
    FImages = new TCloudImages(this);
    FImages->setObjectName(QStringLiteral("VirtualImageList1"));
    // The viewer gets a pointer to the image list owned by FImages, a child of this form, so the
    // list lives as long as the viewer.
    FViewer->SetImageList(&FImages->ImageList());
    FImages->SetOnChanged([this] { FViewer->ShowImages(); });

    TVirtualFileSelectionController& c = FViewer->Controller();
    c.SetMaximumCharsInCaption(20);
    c.SetRegionsURL(QUrl(config.GetStringOption(QStringLiteral("CloudIntegration"), kRegionsUrlKey, kDefaultRegionsUrl)));
    c.SetAccessWriteKey(config.WriteKey());
    c.SetAccessReadKey(config.ReadKey());
    // The resource location keeps the layout button hidden and tells the controller to read its
    // layout from the resource named below.
    FViewer->SetConfigIniLocation(resource);
    c.SetConfigIniResourceName(QStringLiteral("cbconfig"));
    c.SetLogToFile(false);
    c.SetDefaultRegionName(config.RegionName());
    // When the current region changes, the new name is stored in the config, made the controller's
    // default and saved.
    c.Regions().SetOnCurrentRegionChanged([this, &c] {
        FConfig.SetRegionName(c.Regions().CurrentRegionName());
        c.SetDefaultRegionName(FConfig.RegionName());
        try {
            FConfig.SaveToFile();
        } catch (const std::exception& e) {
            console::SelfLog("CloudIntegrationForm", console::skError, QString::fromUtf8(e.what()));
        }
    });
    FViewer->UpdateView();
}

void TCloudIntegrationForm::RequestRegions() {
    VL_METHOD();
    FViewer->Controller().RequestRegions();
}

void TCloudIntegrationForm::SetLoadingCaption(const QString& caption) {
    VL_METHOD();
    // An empty caption restores the default title.
    setWindowTitle(caption.isEmpty() ? QString::fromLatin1(kCaption) : caption);
}

void TCloudIntegrationForm::Restore() {
    VL_METHOD();
    // The flag is cleared directly, since the state change that changeEvent would see may come
    // later.
    FIsMinimized = false;
    RestoreWindow(*this);
}

void TCloudIntegrationForm::changeEvent(QEvent* event) {
    // The flag follows every window state change, including minimising by the user.
    if (event->type() == QEvent::WindowStateChange) FIsMinimized = windowState() & Qt::WindowMinimized;
    QWidget::changeEvent(event);
}

TCloudIntegrationForm2::TCloudIntegrationForm2(console::TConfigFile& config, QWidget* parent)
    : QWidget(parent, Qt::Window), FConfig(config), FDefaultRegionName(config.RegionName()) {
    VL_METHOD();
    setObjectName(QStringLiteral("CloudIntegrationForm2"));
    setWindowTitle(QStringLiteral("Cloud Browser"));
    resize(946, 422);
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    // Creates an auto-raised tool button whose caption doubles as its tooltip, and adds it to the
    // given layout.
    const auto tool = [this](QBoxLayout* place, const char* name, const char* text) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(text));
        button->setToolTip(QLatin1String(text));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        place->addWidget(button);
        return button;
    };
    FRefresh = tool(toolbar, "actRefresh", "Refresh");
    FKeys = tool(toolbar, "actKeys", "Access Keys");
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    auto* filters = new QHBoxLayout;
    FRegionCombo = new QComboBox(this);
    FRegionCombo->setObjectName(QStringLiteral("RegionCombo"));
    auto* appIds = new QComboBox(this);
    appIds->setObjectName(QStringLiteral("AppIDCombo"));
    auto* times = new QComboBox(this);
    times->setObjectName(QStringLiteral("TimeCombo"));
    times->addItems(TimeSelectorEntries());
    const std::pair<const char*, QComboBox*> boxes[] = {{"Region", FRegionCombo}, {"AppID", appIds}, {"Time", times}};
    for (const auto& [caption, box] : boxes) {
        auto* group = new QVBoxLayout;
        // Each combo sits under a label named "Label" plus its caption, for example "LabelRegion".
        group->addWidget(PlainLabel(this, QStringLiteral("Label") + QLatin1String(caption), QLatin1String(caption)));
        group->addWidget(box);
        box->setMinimumWidth(120);
        filters->addLayout(group);
    }
    auto* resetGroup = new QVBoxLayout;
    resetGroup->addStretch(1);
    FResetFilters = tool(resetGroup, "actResetFilters", "Reset Filters");
    filters->addLayout(resetGroup);
    filters->addStretch(1);
    layout->addLayout(filters);
    // The grid's panels show the files of its own table, which no query of this window
    // fills; each panel is the inner panel, framed.
    FFileGrid = new TVirtualFileControlGrid(this);
    FFileGrid->setObjectName(QStringLiteral("FileGrid"));
    FFileGrid->SetPanelHeight(101);
    FFileGrid->SetDataSource(&FFiles);
    // The current panel is filled with AlternateBase and the others with Base. The frame is inset
    // 2 pixels, with 3 on the right and bottom because a drawn rectangle reaches one pixel past
    // its width.
    FFileGrid->SetPanelPainter([this](QPainter& painter, int, const QRect& panel, bool current) {
        const QPalette& colors = FFileGrid->palette();
        painter.fillRect(panel, colors.color(current ? QPalette::AlternateBase : QPalette::Base));
        painter.setPen(colors.color(QPalette::Mid));
        painter.drawRect(panel.adjusted(2, 2, -3, -3));
    });
    FFileGrid->setMinimumHeight(101);
    layout->addWidget(FFileGrid, 1);
    FStatus = PlainLabel(this, QStringLiteral("StatusBar"));
    layout->addWidget(FStatus);
    FImages = new TCloudImages(this);
    FImages->SetOnChanged([this] { ShowImages(); });
    ShowImages();
    // Only the regions request works here; the other commands leave a note.
    for (QToolButton* button : {FRefresh, FKeys, FResetFilters})
        connect(button, &QToolButton::clicked, this, [button] {
            console::SelfLog("CloudIntegrationForm", console::skMessage,
                             button->objectName() + QStringLiteral(" has no effect here"));
        });
    // Combo changes are ignored when the text matches the active region, so only real changes
    // select a region.
    connect(FRegionCombo, &QComboBox::currentIndexChanged, this, [this] { RegionComboChange(); });
    FRegions.SetOnCurrentRegionChanged([this] {
        FConfig.SetRegionName(FRegions.CurrentRegionName());
        FDefaultRegionName = FConfig.RegionName();
        try {
            FConfig.SaveToFile();
        } catch (const std::exception& e) {
            console::SelfLog("CloudIntegrationForm", console::skError, QString::fromUtf8(e.what()));
        }
    });
    // The regions are requested as soon as the window is built.
    RequestRegions();
}

void TCloudIntegrationForm2::ShowImages() {
    VL_METHOD();
    FRefresh->setIcon(CloudGlyph(&FImages->ImageList(), "symbol-refresh-filled"));
    FKeys->setIcon(CloudGlyph(&FImages->ImageList(), "key"));
    FResetFilters->setIcon(CloudGlyph(&FImages->ImageList(), "filter-remove"));
}

QString TCloudIntegrationForm2::StatusText() const {
    VL_METHOD();
    return FStatus->text();
}

void TCloudIntegrationForm2::Restore() {
    VL_METHOD();
    FIsMinimized = false;
    RestoreWindow(*this);
}

void TCloudIntegrationForm2::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange)
        FIsMinimized = windowState() & Qt::WindowMinimized;
    QWidget::changeEvent(event);
}

void TCloudIntegrationForm2::RequestRegions() {
    VL_METHOD();
    const QUrl url(FConfig.GetStringOption(QStringLiteral("CloudIntegration"), kRegionsUrlKey, kDefaultRegionsUrl));
    // The callbacks hold only a weak reference to FAlive. Once this form is gone they return at
    // once instead of touching its widgets.
    const std::weak_ptr<int> alive = FAlive;
    FRest.RequestRegions(
        url, FRegions,
        [this, alive] {
            if (alive.expired()) return;
            FStatus->clear();
            RefillRegionCombo();
        },
        [this, alive](const QString& error) {
            if (alive.expired()) return;
            FStatus->setText(error);
            console::SelfLog("CloudIntegrationForm", console::skError, error);
            // On error the combo is still refilled, so it shows whatever regions FRegions holds.
            RefillRegionCombo();
        });
}

void TCloudIntegrationForm2::RefillRegionCombo() {
    VL_METHOD();
    const QStringList names = FRegions.RegionNames();
    {
        const QSignalBlocker block(FRegionCombo);
        // Signals are blocked while the combo is refilled, and RegionComboChange is then called
        // once at the end instead of for each intermediate index.
        FRegionCombo->clear();
        FRegionCombo->addItems(names);
        const int index = static_cast<int>(names.indexOf(FDefaultRegionName));
        // The default region is selected when present, otherwise the first name, otherwise -1 for
        // an empty list. Example: names {"eu", "us"} with default "us" gives index 1; with a
        // default not in the list it gives 0.
        FRegionCombo->setCurrentIndex(index >= 0 ? index : (names.isEmpty() ? -1 : 0));
    }
    RegionComboChange();
}

void TCloudIntegrationForm2::RegionComboChange() {
    VL_METHOD();
    const QString text = FRegionCombo->currentText();
    // Repeating the same region, as a refill with an unchanged selection does, does not select it
    // again.
    if (text == FActiveRegion) return;
    FActiveRegion = text;
    FRegions.SelectRegion(text);
    FPageNumberToGetFromRestApi = 1; // no query follows in this window
}

QAction* CreateOpenCloudBrowser2Action(QWidget& owner, console::TConfigFile& config) {
    VL_METHOD();
    auto* action = new QAction(QStringLiteral("Open Cloud Browser2..."), &owner);
    action->setObjectName(QStringLiteral("OpenCloudBrowser2Action"));
    action->setProperty("category", QStringLiteral("File"));
    action->setVisible(false);
    // An existing window that is a direct child of the owner is reused and restored rather than a
    // second one being made. A new window is parented to the owner, so it is destroyed with it.
    QObject::connect(action, &QAction::triggered, &owner, [&owner, &config] {
        auto* window = owner.findChild<TCloudIntegrationForm2*>(QString(), Qt::FindDirectChildrenOnly);
        if (!window)
            window = new TCloudIntegrationForm2(config, &owner);
        window->Restore();
    });
    return action;
}

void InstallCloudBrowserColors(const TAppearanceManager& manager) {
    VL_METHOD();
    // The QPointer turns null if the manager is destroyed, and the hook then returns 0 instead of
    // reading a deleted object.
    QPointer<const TAppearanceManager> m(&manager);
    CloudBrowserAppearance().SetColorHook([m](const QString& name) -> varlo::TVlColor {
        return m ? console::AppearanceColorByName(m->Colors(), name) : 0;
    });
}

} // namespace ui
