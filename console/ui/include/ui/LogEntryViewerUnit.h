// The viewer framework: the abstract viewer, the ordered process-wide registry of viewer
// factories, the manager that owns one viewer of each, and the viewer toolbox that shows
// the selected entry with the viewer claiming its viewer id (or says none does).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "console/SelectionUnit.h"
#include "ui/ToolBoxBaseUnit.h"

class QLabel;
class QStackedLayout;

namespace console {
class TConfigFile;
class TLogEntry;
}

namespace ui {

inline constexpr uint32_t kNoViewer = 0xFFFFFFFFu;

class TLogEntryViewer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Sets the id range, reads settings.
    virtual void Init() = 0;
    virtual void Done() {}
    virtual void LoadLogEntry(console::TLogEntry& entry) = 0;
    virtual void UnloadLogEntry() = 0;
    virtual void CopyToClipboard() {}
    // Takes the font of its font area (the settings' fixed font or the interface font).
    virtual void UpdateFont(const console::TConfigFile& config) { (void)config; }
    bool Accepts(uint32_t viewerId) const { return viewerId >= FViewerIdStart && viewerId <= FViewerIdEnd; }

protected:
    uint32_t FViewerIdStart = 1;
    uint32_t FViewerIdEnd = 0;
};

using TViewerFactory = std::function<TLogEntryViewer*(QWidget* parent)>;

// The ordered viewer classes; lookups take the first viewer, in this order, that accepts an
// id. The console's own classes (the web viewer's among them) take their place in its fixed
// numbering whenever they register; any other class goes behind them. Each registration
// logs the class name to the self-log's "LogEntryViewer".
class TLogEntryViewerRegistry {
public:
    struct TViewer {
        QString ClassName;
        TViewerFactory Factory;
    };
    void Register(const QString& className, TViewerFactory factory);
    const std::vector<TViewer>& Viewers() const { return FViewers; }

private:
    std::vector<TViewer> FViewers;
};

// The process-wide registry, holding the built-in viewers from its first use; classes
// registered before it (the program's web viewer) are registered with them, in their place.
TLogEntryViewerRegistry& ViewerRegistry();
void RegisterViewer(const QString& className, TViewerFactory factory);

class TLogEntryViewerManager {
public:
    explicit TLogEntryViewerManager(QWidget* basePanel) : FBasePanel(basePanel) {}
    ~TLogEntryViewerManager() { DoneViewers(); }
    TLogEntryViewerManager(const TLogEntryViewerManager&) = delete;
    TLogEntryViewerManager& operator=(const TLogEntryViewerManager&) = delete;

    void InitViewers();
    void DoneViewers();
    TLogEntryViewer* FindViewer(uint32_t viewerId) const;
    int Count() const { return static_cast<int>(FViewers.size()); }
    TLogEntryViewer* Viewers(int index) const { return FViewers.at(static_cast<size_t>(index)); }

private:
    QWidget* FBasePanel;
    std::vector<TLogEntryViewer*> FViewers; // children of FBasePanel
};

// The "Viewer" toolbox: no entry, a viewer, or the "no viewer" panel (also used for a
// viewer's error on this entry).
class TViewerToolBox final : public TToolBoxBaseFrame, public console::ISelectionFollower {
    Q_OBJECT
public:
    explicit TViewerToolBox(QWidget* parent = nullptr);
    ~TViewerToolBox() override;

    void ShowLogEntry(console::TLogEntry* entry) override;
    void ShowLogEntryError(console::TLogEntry* entry, const QString& message) override;

    TLogEntryViewerManager& Viewers() { return *FViewers; }
    TLogEntryViewer* CurrentViewer() const { return FCurrentViewer; }
    QString UnknownText() const;
    bool ShowsNoEntry() const;
    bool ShowsUnknown() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    void Forget();
    void UpdateErrorImage();

    QStackedLayout* FPanels;
    QWidget* FNoLogEntryPanel;
    QWidget* FBasePanel;
    QWidget* FUnknownPanel;
    QLabel* FErrorImage;
    QLabel* FErrorLabel;
    QLabel* FUnknownIdLabel;
    std::unique_ptr<TLogEntryViewerManager> FViewers;
    TLogEntryViewer* FCurrentViewer = nullptr;
};

} // namespace ui
