#include "ui/LogEntryViewerUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "console/LogEntryUnit.h"
#include "ui/UiUtilsUnit.h"

namespace ui {

namespace {

std::vector<TViewerFactory>& Registry() {
    static std::vector<TViewerFactory> registry{
        [](QWidget* parent) -> TLogEntryViewer* { return new TTextViewer(parent); }};
    return registry;
}

} // namespace

void RegisterViewer(TViewerFactory factory) {
    Registry().push_back(std::move(factory));
}

const std::vector<TViewerFactory>& RegisteredViewers() {
    return Registry();
}

void TLogEntryViewerManager::InitViewers() {
    int index = 0;
    for (const TViewerFactory& factory : RegisteredViewers()) {
        TLogEntryViewer* viewer = factory(FBasePanel);
        viewer->setObjectName(QStringLiteral("Viewer%1").arg(index++));
        FBasePanel->layout()->addWidget(viewer);
        viewer->Init();
        viewer->hide();
        FViewers.push_back(viewer);
    }
}

void TLogEntryViewerManager::DoneViewers() {
    while (!FViewers.empty()) {
        TLogEntryViewer* viewer = FViewers.back();
        FViewers.pop_back();
        viewer->Done();
        delete viewer;
    }
}

TLogEntryViewer* TLogEntryViewerManager::FindViewer(uint32_t viewerId) const {
    for (TLogEntryViewer* viewer : FViewers)
        if (viewer->Accepts(viewerId))
            return viewer;
    return nullptr;
}

TViewerToolBox::TViewerToolBox(QWidget* parent) : TToolBoxBaseFrame(parent) {
    setObjectName(QStringLiteral("ViewerToolBox"));
    SetHelpContext(63);
    FPanels = new QStackedLayout(this);
    FNoLogEntryPanel = new QWidget(this);
    FNoLogEntryPanel->setObjectName(QStringLiteral("NoLogEntryPanel"));
    FBasePanel = new QWidget(this);
    FBasePanel->setObjectName(QStringLiteral("BasePanel"));
    auto* baseLayout = new QVBoxLayout(FBasePanel);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    FUnknownPanel = new QWidget(this);
    FUnknownPanel->setObjectName(QStringLiteral("UnknownLogEntryDetailPanel"));
    auto* unknownLayout = new QVBoxLayout(FUnknownPanel);
    FErrorLabel = new QLabel(FUnknownPanel);
    FErrorLabel->setObjectName(QStringLiteral("InspectorErrorLabel"));
    FErrorLabel->setTextFormat(Qt::PlainText);
    FErrorLabel->setWordWrap(true);
    FUnknownIdLabel = new QLabel(FUnknownPanel);
    FUnknownIdLabel->setObjectName(QStringLiteral("UnknownIdLabel"));
    FUnknownIdLabel->setTextFormat(Qt::PlainText);
    unknownLayout->addWidget(FErrorLabel);
    unknownLayout->addWidget(FUnknownIdLabel);
    unknownLayout->addStretch();
    FPanels->addWidget(FNoLogEntryPanel);
    FPanels->addWidget(FBasePanel);
    FPanels->addWidget(FUnknownPanel);
    FViewers = std::make_unique<TLogEntryViewerManager>(FBasePanel);
    FViewers->InitViewers();
    FPanels->setCurrentWidget(FNoLogEntryPanel);
}

TViewerToolBox::~TViewerToolBox() = default;

void TViewerToolBox::Forget() {
    if (FCurrentViewer) {
        FCurrentViewer->UnloadLogEntry();
        FCurrentViewer->hide();
        FCurrentViewer = nullptr;
    }
}

void TViewerToolBox::ShowLogEntry(console::TLogEntry* entry) {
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
    Forget();
    FErrorLabel->setText(message);
    FUnknownIdLabel->setText(entry ? QStringLiteral("Viewer ID: %1").arg(entry->ViewerId()) : QString());
    FPanels->setCurrentWidget(FUnknownPanel);
}

QString TViewerToolBox::UnknownText() const {
    return FErrorLabel->text() + u'\n' + FUnknownIdLabel->text();
}

bool TViewerToolBox::ShowsNoEntry() const {
    return FPanels->currentWidget() == FNoLogEntryPanel;
}

bool TViewerToolBox::ShowsUnknown() const {
    return FPanels->currentWidget() == FUnknownPanel;
}

TTextViewer::TTextViewer(QWidget* parent) : TLogEntryViewer(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FText = new QPlainTextEdit(this); // plain text: the data comes from outside
    FText->setReadOnly(true);
    layout->addWidget(FText);
}

void TTextViewer::Init() {
    FViewerIdStart = 0;
    FViewerIdEnd = 1;
}

void TTextViewer::LoadLogEntry(console::TLogEntry& entry) {
    UnloadLogEntry();
    if (entry.DataSize() > 0)
        FText->setPlainText(QString::fromUtf8(reinterpret_cast<const char*>(entry.DataPointer()), entry.DataSize()));
    else
        FText->setPlainText(entry.Title());
}

void TTextViewer::UnloadLogEntry() {
    FText->clear();
}

void TTextViewer::UpdateFont(const console::TConfigFile& config) {
    QFont font = FText->font();
    SetAreaFont(config, QStringLiteral("Viewer_Text"), font);
    FText->setFont(font);
}

QString TTextViewer::Text() const {
    return FText->toPlainText();
}

} // namespace ui
