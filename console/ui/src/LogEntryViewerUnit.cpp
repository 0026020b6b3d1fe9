/*
 * Keeps the registry of log entry viewers and the dock that shows one entry with its matching
 * viewer. Viewers are registered by class name and factory, and the registry keeps them sorted by
 * their place in kViewerOrder. Viewers registered before the registry exists wait in a separate
 * list and are merged in when it is built. TLogEntryViewerManager creates one instance of each
 * registered viewer on the base panel and finds the first that accepts a viewer ID. TViewerToolBox
 * switches a stacked layout between a no-entry panel, the viewers' base panel and an error panel,
 * loading and unloading viewers as entries change.
 */
#include "ui/LogEntryViewerUnit.h"

#include <algorithm>
#include <iterator>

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

namespace {

// The viewers are numbered ("Viewer0" ...) in this order, the web viewer among them, though
// it lives in a target of its own; classes outside it come behind.
const char* const kViewerOrder[] = {"TBinaryViewer",    "TGraphicViewer", "TInspectorViewer",
                                    "TTextViewer",      "TSourceViewer",  "TWebViewer",
                                    "TValueListViewer", "TListViewer",    "TTableViewer"};

// Position in kViewerOrder; a name not in it gets the array's length, 9, so it ranks after every
// listed viewer.
int Rank(const QString& className) {
    const auto* found = std::find(std::begin(kViewerOrder), std::end(kViewerOrder), className);
    return static_cast<int>(found - std::begin(kViewerOrder));
}

// Registered before the registry's first use: they join the built-in ones in their place.
bool RegistryMade = false;
// A function-local static, so the list is built on first use, whatever the order of static
// initialisation.
std::vector<TLogEntryViewerRegistry::TViewer>& EarlyViewers() {
    static std::vector<TLogEntryViewerRegistry::TViewer> viewers;
    return viewers;
}

template <class T> TViewerFactory Factory() {
    return [](QWidget* parent) -> TLogEntryViewer* { return new T(parent); };
}

} // namespace

void TLogEntryViewerRegistry::Register(const QString& className, TViewerFactory factory) {
    VL_METHOD();
    const int rank = Rank(className);
    // Inserts before the first viewer of higher rank, so equal ranks keep registration order; e.g.
    // TWebViewer, rank 5, goes in front of TValueListViewer, rank 6.
    const auto place = std::find_if(FViewers.begin(), FViewers.end(),
                                    [rank](const TViewer& viewer) { return Rank(viewer.ClassName) > rank; });
    FViewers.insert(place, {className, std::move(factory)});
    console::SelfLog("LogEntryViewer", console::skMessage, className);
}

TLogEntryViewerRegistry& ViewerRegistry() {
    VL_METHOD();
    // Built once, on the first call, by running this lambda as the static's initialiser.
    static TLogEntryViewerRegistry registry = [] {
        std::vector<TLogEntryViewerRegistry::TViewer> viewers{
            {QStringLiteral("TBinaryViewer"), Factory<TBinaryViewer>()},
            {QStringLiteral("TGraphicViewer"), Factory<TGraphicViewer>()},
            {QStringLiteral("TInspectorViewer"), Factory<TInspectorViewer>()},
            {QStringLiteral("TTextViewer"), Factory<TTextViewer>()},
            {QStringLiteral("TSourceViewer"), Factory<TSourceViewer>()},
            {QStringLiteral("TValueListViewer"), Factory<TValueListViewer>()},
            {QStringLiteral("TListViewer"), Factory<TListViewer>()},
            {QStringLiteral("TTableViewer"), Factory<TTableViewer>()}};
        // Early registrations join the built-in ones, and the list is then emptied so none is
        // registered twice.
        std::move(EarlyViewers().begin(), EarlyViewers().end(), std::back_inserter(viewers));
        EarlyViewers().clear();
        // Registered, and so logged, in the order they are numbered.
        std::stable_sort(viewers.begin(), viewers.end(),
                         [](const auto& a, const auto& b) { return Rank(a.ClassName) < Rank(b.ClassName); });
        TLogEntryViewerRegistry made;
        for (auto& viewer : viewers)
            made.Register(viewer.ClassName, std::move(viewer.Factory));
        // From here on RegisterViewer registers directly instead of queueing.
        RegistryMade = true;
        return made;
    }();
    return registry;
}

// Before the registry is built the viewer waits in EarlyViewers; afterwards it goes straight into
// the registry at its rank.
void RegisterViewer(const QString& className, TViewerFactory factory) {
    VL_METHOD();
    if (RegistryMade)
        ViewerRegistry().Register(className, std::move(factory));
    else
        EarlyViewers().push_back({className, std::move(factory)});
}

void TLogEntryViewerManager::InitViewers() {
    VL_METHOD();
    int index = 0;
    for (const TLogEntryViewerRegistry::TViewer& registered : ViewerRegistry().Viewers()) {
        TLogEntryViewer* viewer = registered.Factory(FBasePanel);
        // Names follow registry order: Viewer0 for the first, Viewer1 for the next, and so on.
        viewer->setObjectName(QStringLiteral("Viewer%1").arg(index++));
        FBasePanel->layout()->addWidget(viewer);
        viewer->Init();
        // Each viewer starts hidden, and ShowLogEntry shows only the one in use.
        viewer->hide();
        FViewers.push_back(viewer);
    }
}

void TLogEntryViewerManager::DoneViewers() {
    VL_METHOD();
    // Viewers are finished in reverse order of creation, each with Done before it is deleted.
    while (!FViewers.empty()) {
        TLogEntryViewer* viewer = FViewers.back();
        FViewers.pop_back();
        viewer->Done();
        delete viewer;
    }
}

TLogEntryViewer* TLogEntryViewerManager::FindViewer(uint32_t viewerId) const {
    // When several viewers accept the same ID, the first in registry order wins.
    for (TLogEntryViewer* viewer : FViewers)
        if (viewer->Accepts(viewerId))
            return viewer;
    return nullptr;
}

TViewerToolBox::TViewerToolBox(QWidget* parent) : TToolBoxBaseFrame(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("ViewerToolBox"));
    SetHelpContext(63);
    // The stack holds three panels: no entry, the base panel for viewers, and the unknown-viewer
    // panel.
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
    // Plain text, since ShowLogEntryError puts a caller's message here.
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
    // The manager comes after the base panel exists, as every viewer is parented to that panel.
    FViewers = std::make_unique<TLogEntryViewerManager>(FBasePanel);
    FViewers->InitViewers();
    FPanels->setCurrentWidget(FNoLogEntryPanel);
}

TViewerToolBox::~TViewerToolBox() = default;

void TViewerToolBox::UpdateErrorImage() {
    VL_METHOD();
    const TSharedDataModule* shared = SharedDataModule();
    const bool dark = shared && shared->Appearance().IsDarkStyle();
    // Drawn at the widget's device pixel ratio so the 32 by 32 icon stays sharp on scaled screens;
    // runs again whenever the shared images change.
    FErrorImage->setPixmap(
        LoadThemedIcon(QStringLiteral("logentry/error"), dark).pixmap(FErrorImage->size(), devicePixelRatioF()));
}

QSize TViewerToolBox::sizeHint() const {
    // Fixed, so the dock keeps its height whichever panel or viewer shows.
    return {400, 200};
}

QSize TViewerToolBox::minimumSizeHint() const {
    return {100, 60};
}

// Unloads and hides the viewer in use and clears the pointer; does nothing when no viewer is
// shown.
void TViewerToolBox::Forget() {
    if (FCurrentViewer) {
        FCurrentViewer->UnloadLogEntry();
        FCurrentViewer->hide();
        FCurrentViewer = nullptr;
    }
}

void TViewerToolBox::ShowLogEntry(console::TLogEntry* entry) {
    // A null entry counts as one with no viewer.
    const uint32_t id = entry ? entry->ViewerId() : kNoViewer;
    if (id == kNoViewer) {
        Forget();
        FPanels->setCurrentWidget(FNoLogEntryPanel);
        return;
    }
    // The old entry is unloaded before the new viewer is looked up, even when the same viewer will
    // show the next entry.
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
    // When the same viewer shows the next entry, the base panel is already current and nothing
    // needs hiding.
    if (viewer != FCurrentViewer) {
        if (FCurrentViewer)
            FCurrentViewer->hide();
        FPanels->setCurrentWidget(FBasePanel);
    }
    FCurrentViewer = viewer;
}

void TViewerToolBox::ShowLogEntryError(console::TLogEntry* entry, const QString& message) {
    VL_METHOD();
    // The viewer in use is unloaded and hidden before the error panel shows.
    Forget();
    FErrorLabel->setText(message);
    FUnknownIdLabel->setText(entry ? QStringLiteral("Viewer ID: %1").arg(entry->ViewerId()) : QString());
    FPanels->setCurrentWidget(FUnknownPanel);
}

QString TViewerToolBox::UnknownText() const {
    VL_METHOD();
    // Joins the error text and the ID line with a newline.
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
