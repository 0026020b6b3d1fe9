#include "ui/LogEntryViewerUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "console/LogEntryUnit.h"
#include "console/SelfLogHookUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/BinaryViewerUnit.h"
#include "ui/GraphicViewerUnit.h"
#include "ui/InspectorViewerUnit.h"
#include "ui/ListViewerUnit.h"
#include "ui/SharedUnit.h"
#include "ui/SourceViewerUnit.h"
#include "ui/TableViewerUnit.h"
#include "ui/TextViewerUnit.h"
#include "ui/UiUtilsUnit.h"
#include "ui/ValueListViewerUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("LogEntryViewer");

namespace ui {

void TLogEntryViewerRegistry::Register(const QString& className, TViewerFactory factory) {
    VL_METHOD();
    FViewers.push_back({className, std::move(factory)});
    console::SelfLog("LogEntryViewer", console::skMessage, className);
}

TLogEntryViewerRegistry& ViewerRegistry() {
    VL_METHOD();
    // In the order the viewers are numbered ("Viewer0" ...); the web viewer, which lives in a
    // target of its own, is registered by the program.
    static TLogEntryViewerRegistry registry = [] {
        TLogEntryViewerRegistry builtIn;
        builtIn.Register(QStringLiteral("TBinaryViewer"),
                         [](QWidget* parent) -> TLogEntryViewer* { return new TBinaryViewer(parent); });
        builtIn.Register(QStringLiteral("TGraphicViewer"),
                         [](QWidget* parent) -> TLogEntryViewer* { return new TGraphicViewer(parent); });
        builtIn.Register(QStringLiteral("TInspectorViewer"),
                         [](QWidget* parent) -> TLogEntryViewer* { return new TInspectorViewer(parent); });
        builtIn.Register(QStringLiteral("TTextViewer"),
                         [](QWidget* parent) -> TLogEntryViewer* { return new TTextViewer(parent); });
        builtIn.Register(QStringLiteral("TSourceViewer"),
                         [](QWidget* parent) -> TLogEntryViewer* { return new TSourceViewer(parent); });
        builtIn.Register(QStringLiteral("TValueListViewer"),
                         [](QWidget* parent) -> TLogEntryViewer* { return new TValueListViewer(parent); });
        builtIn.Register(QStringLiteral("TListViewer"),
                         [](QWidget* parent) -> TLogEntryViewer* { return new TListViewer(parent); });
        builtIn.Register(QStringLiteral("TTableViewer"),
                         [](QWidget* parent) -> TLogEntryViewer* { return new TTableViewer(parent); });
        return builtIn;
    }();
    return registry;
}

void RegisterViewer(const QString& className, TViewerFactory factory) {
    VL_METHOD();
    ViewerRegistry().Register(className, std::move(factory));
}

void TLogEntryViewerManager::InitViewers() {
    VL_METHOD();
    int index = 0;
    for (const TLogEntryViewerRegistry::TViewer& registered : ViewerRegistry().Viewers()) {
        TLogEntryViewer* viewer = registered.Factory(FBasePanel);
        viewer->setObjectName(QStringLiteral("Viewer%1").arg(index++));
        FBasePanel->layout()->addWidget(viewer);
        viewer->Init();
        viewer->hide();
        FViewers.push_back(viewer);
    }
}

void TLogEntryViewerManager::DoneViewers() {
    VL_METHOD();
    while (!FViewers.empty()) {
        TLogEntryViewer* viewer = FViewers.back();
        FViewers.pop_back();
        viewer->Done();
        delete viewer;
    }
}

TLogEntryViewer* TLogEntryViewerManager::FindViewer(uint32_t viewerId) const {
    VL_METHOD();
    for (TLogEntryViewer* viewer : FViewers)
        if (viewer->Accepts(viewerId))
            return viewer;
    return nullptr;
}

TViewerToolBox::TViewerToolBox(QWidget* parent) : TToolBoxBaseFrame(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("ViewerToolBox"));
    SetHelpContext(63);
    FPanels = new QStackedLayout(this);
    FNoLogEntryPanel = new QWidget(this);
    FNoLogEntryPanel->setObjectName(QStringLiteral("NoLogEntryPanel"));
    // Both panels in the window colour, as the viewers' content.
    FNoLogEntryPanel->setBackgroundRole(QPalette::Base);
    FNoLogEntryPanel->setAutoFillBackground(true);
    FBasePanel = new QWidget(this);
    FBasePanel->setObjectName(QStringLiteral("BasePanel"));
    auto* baseLayout = new QVBoxLayout(FBasePanel);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    FUnknownPanel = new QWidget(this);
    FUnknownPanel->setObjectName(QStringLiteral("UnknownLogEntryDetailPanel"));
    FUnknownPanel->setBackgroundRole(QPalette::Base);
    FUnknownPanel->setAutoFillBackground(true);
    auto* unknownRow = new QHBoxLayout(FUnknownPanel);
    FErrorImage = new QLabel(FUnknownPanel);
    FErrorImage->setObjectName(QStringLiteral("ErrorImage"));
    FErrorImage->setFixedSize(32, 32);
    unknownRow->addWidget(FErrorImage, 0, Qt::AlignTop);
    auto* unknownLayout = new QVBoxLayout;
    unknownRow->addLayout(unknownLayout, 1);
    FErrorLabel = new QLabel(FUnknownPanel);
    FErrorLabel->setObjectName(QStringLiteral("InspectorErrorLabel"));
    FErrorLabel->setTextFormat(Qt::PlainText);
    FErrorLabel->setWordWrap(true);
    FUnknownIdLabel = new QLabel(FUnknownPanel);
    FUnknownIdLabel->setObjectName(QStringLiteral("UnknownIdLabel"));
    FUnknownIdLabel->setTextFormat(Qt::PlainText);
    auto* helpLabel = new QLabel(FUnknownPanel);
    helpLabel->setObjectName(QStringLiteral("InspectorHelpLabel"));
    helpLabel->setTextFormat(Qt::RichText); // our own link text, nothing from outside
    helpLabel->setText(QStringLiteral("<a href=\"help\">Learn more about Log Entry viewers.</a>"));
    helpLabel->setCursor(Qt::PointingHandCursor);
    connect(helpLabel, &QLabel::linkActivated, this, [] { inhouse::ShowHelpContext(137); });
    unknownLayout->addWidget(FErrorLabel);
    unknownLayout->addWidget(FUnknownIdLabel);
    unknownLayout->addWidget(helpLabel);
    unknownLayout->addStretch();
    UpdateErrorImage();
    if (const TSharedDataModule* shared = SharedDataModule())
        connect(shared, &TSharedDataModule::OnImagesChanged, this, &TViewerToolBox::UpdateErrorImage);
    FPanels->addWidget(FNoLogEntryPanel);
    FPanels->addWidget(FBasePanel);
    FPanels->addWidget(FUnknownPanel);
    FViewers = std::make_unique<TLogEntryViewerManager>(FBasePanel);
    FViewers->InitViewers();
    FPanels->setCurrentWidget(FNoLogEntryPanel);
}

TViewerToolBox::~TViewerToolBox() = default;

void TViewerToolBox::UpdateErrorImage() {
    VL_METHOD();
    const TSharedDataModule* shared = SharedDataModule();
    const bool dark = shared && shared->Appearance().IsDarkStyle();
    FErrorImage->setPixmap(
        LoadThemedIcon(QStringLiteral("logentry/error"), dark).pixmap(FErrorImage->size(), devicePixelRatioF()));
}

QSize TViewerToolBox::sizeHint() const {
    VL_METHOD();
    // Fixed, so the dock keeps its height whichever panel or viewer shows.
    return {400, 200};
}

QSize TViewerToolBox::minimumSizeHint() const {
    VL_METHOD();
    return {100, 60};
}

void TViewerToolBox::Forget() {
    VL_METHOD();
    if (FCurrentViewer) {
        FCurrentViewer->UnloadLogEntry();
        FCurrentViewer->hide();
        FCurrentViewer = nullptr;
    }
}

void TViewerToolBox::ShowLogEntry(console::TLogEntry* entry) {
    VL_METHOD();
    const uint32_t id = entry ? entry->ViewerId() : kNoViewer;
    if (id == kNoViewer) {
        Forget();
        FPanels->setCurrentWidget(FNoLogEntryPanel);
        return;
    }
    if (FCurrentViewer)
        FCurrentViewer->UnloadLogEntry();
    TLogEntryViewer* viewer = FViewers->FindViewer(id);
    if (!viewer) {
        Forget();
        FErrorLabel->setText(QStringLiteral("A viewer for the selected Log Entry could not be found."));
        FUnknownIdLabel->setText(QStringLiteral("Viewer ID: %1").arg(id));
        FPanels->setCurrentWidget(FUnknownPanel);
        return;
    }
    viewer->show();
    viewer->LoadLogEntry(*entry);
    if (viewer != FCurrentViewer) {
        if (FCurrentViewer)
            FCurrentViewer->hide();
        FPanels->setCurrentWidget(FBasePanel);
    }
    FCurrentViewer = viewer;
}

void TViewerToolBox::ShowLogEntryError(console::TLogEntry* entry, const QString& message) {
    VL_METHOD();
    Forget();
    FErrorLabel->setText(message);
    FUnknownIdLabel->setText(entry ? QStringLiteral("Viewer ID: %1").arg(entry->ViewerId()) : QString());
    FPanels->setCurrentWidget(FUnknownPanel);
}

QString TViewerToolBox::UnknownText() const {
    VL_METHOD();
    return FErrorLabel->text() + u'\n' + FUnknownIdLabel->text();
}

bool TViewerToolBox::ShowsNoEntry() const {
    VL_METHOD();
    return FPanels->currentWidget() == FNoLogEntryPanel;
}

bool TViewerToolBox::ShowsUnknown() const {
    VL_METHOD();
    return FPanels->currentWidget() == FUnknownPanel;
}

} // namespace ui
