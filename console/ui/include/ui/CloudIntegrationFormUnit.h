// The cloud browser: the window that hosts the selection viewer (region, App ID and Time
// selectors, filter chips, sort headers, the cards, paging and status line), the viewer
// itself, and the access keys dialog. What the viewer decides lives in
// cloud::TVirtualFileSelectionController; the widgets here only show it and pass the
// user's actions on. The keys are credentials: they are masked on screen, kept by the
// settings sealed for the user, and never written to the self-log.
//
// The browser window lives until the console ends: it never keeps the console running
// (closing the main window ends the program while the browser is open) and it closes
// when the program ends. Its glyphs come from a light and a dark collection and follow
// a live style switch.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "cloud/VirtualFileSelectionUnit.h"
#include "ui/SharedUnit.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace console {
class TConfigFile;
}

namespace ui {

class TAppearanceManager;
class TVirtualFileCardViewer;
class TVirtualFileCardColumnHeader;
class TVirtualFileControlGrid;
class TVirtualFileGridDrawer;

// The cloud browser's glyphs ("symbol-refresh-filled", "key", ...) in a light and a dark
// collection, and the image list that shows one of them: the light one exactly while the
// style is the light style. Follows the appearance of the shared data module, when there
// is one, and tells OnChanged after every switch.
class TCloudImages final : public QObject {
    Q_OBJECT
public:
    explicit TCloudImages(QObject* parent = nullptr);
    const TImageCollection& LightCollection() const { return FLight; }
    const TImageCollection& DarkCollection() const { return FDark; }
    const TImageList& ImageList() const { return FList; }
    void ShowStyle(const QString& styleName);
    void SetOnChanged(std::function<void()> handler) { FOnChanged = std::move(handler); }

private:
    TImageCollection FLight, FDark;
    TImageList FList;
    std::function<void()> FOnChanged;
};

// The two keys of the cloud account, both masked.
class TAccessKeysDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TAccessKeysDialog(QWidget* parent = nullptr);
    const QString& WriteKey() const { return FWriteKey; }
    void SetWriteKey(const QString& value);
    const QString& ReadKey() const { return FReadKey; }
    void SetReadKey(const QString& value);

private:
    QLineEdit* FEdit1;
    QLineEdit* FEdit2;
    QString FWriteKey, FReadKey;
};

// The filter strip: the chips in order, each with its cross button.
class TVirtualFileSelectionViewerFilter final : public QWidget {
    Q_OBJECT
public:
    explicit TVirtualFileSelectionViewerFilter(cloud::TVirtualFileSelectionController& controller,
                                               QWidget* parent = nullptr);
    void LayoutChips();
    // The chips' rectangles (before the strip's scrolling).
    const std::vector<QRect>& ChipRects() const { return FRects; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    cloud::TVirtualFileSelectionController& FController;
    std::vector<QRect> FRects;
    std::vector<QToolButton*> FCrossButtons;
    int FOffset = 0;
};

class TVirtualFileSelectionViewer final : public QWidget {
    Q_OBJECT
public:
    // Asks for the keys (the access keys dialog when unset); false on Cancel.
    using TKeysPrompt = std::function<bool(QString& writeKey, QString& readKey)>;
    // Edits the layout file (the layout designer when unset); false on Cancel.
    using TDesignerPrompt = std::function<bool(const QString& fileName)>;

    explicit TVirtualFileSelectionViewer(QWidget* parent = nullptr);
    ~TVirtualFileSelectionViewer() override;

    cloud::TVirtualFileSelectionController& Controller() { return *FController; }
    TVirtualFileCardViewer& CardViewer() { return *FCardViewer; }
    TVirtualFileSelectionViewerFilter& FilterViewer() { return *FFilterViewer; }
    void SetKeysPrompt(TKeysPrompt prompt) { FKeysPrompt = std::move(prompt); }
    void SetDesignerPrompt(TDesignerPrompt prompt) { FDesignerPrompt = std::move(prompt); }
    // The layout button shows only for a layout read from a file.
    void SetConfigIniLocation(cloud::TConfigIniLocation location);
    // The buttons' and sort headers' glyphs (none while unset).
    void SetImageList(const TImageList* list);
    void ShowImages();
    // The grid drawer while the viewer is in grid mode (nullptr in card mode).
    TVirtualFileGridDrawer* GridDrawer() const { return FGridDrawer; }
    // What the status line says (the whole text, also where the line shows it cut).
    QString StatusLineText() const;

    // The keys button's action, the layout button's action.
    void SetKeys();
    void EditLayout();
    // Shows the controller's state anew: key hint, cards' places, paging bar.
    void UpdateView();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed(uint32_t what);
    void ApplyMode();
    void PlaceTopPanel();
    void PlaceBottomPanel();
    void PlaceMarks();

    std::unique_ptr<cloud::TVirtualFileSelectionController> FController;
    QWidget* FPanelLeft;
    QFrame* FCardHoveringCell;
    QFrame* FCardSelectedCell;
    QWidget* FPanelTop;
    QWidget* FPanelBottom;
    TVirtualFileCardColumnHeader* FColumnHeaders;
    TVirtualFileCardViewer* FCardViewer;
    TVirtualFileSelectionViewerFilter* FFilterViewer;
    QLabel* FKeyStatusLabel;
    QPushButton* FKeysButton;
    QFrame* FBevelSeparator;
    QLabel *FLabelRegion, *FLabelAppId, *FLabelTime, *FLabelResetFilters;
    QComboBox *FComboBoxRegion, *FComboBoxAppId, *FComboBoxTime;
    QToolButton *FButtonRefresh, *FButtonConfig;
    QLabel *FLabelFileCount, *FLabelCurrentPage, *FLabelStatus;
    QToolButton *FButtonFirst, *FButtonPrior, *FButtonNext, *FButtonLast;
    TVirtualFileGridDrawer* FGridDrawer = nullptr;
    const TImageList* FImageList = nullptr;
    TKeysPrompt FKeysPrompt;
    TDesignerPrompt FDesignerPrompt;
};

// The cloud browser window; created at start, it may stay hidden all the time.
class TCloudIntegrationForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Varlo Cloud Browser";
    // The settings give the keys, the last region and the regions address.
    explicit TCloudIntegrationForm(console::TConfigFile& config, QWidget* parent = nullptr);

    TVirtualFileSelectionViewer& VirtualFileSelectionViewer() { return *FViewer; }
    const TCloudImages& Images() const { return *FImages; }
    TCloudImages& Images() { return *FImages; }
    // Asks the service for its regions; a failure goes to the status line and to
    // OnCloudRequestError, never to a box.
    void RequestRegions();
    // The loading state's caption replaces the window's ("" restores the plain caption).
    void SetLoadingCaption(const QString& caption);
    // Shows the window again, restored from the minimised state.
    void Restore();
    bool IsMinimized() const { return FIsMinimized; }

protected:
    void changeEvent(QEvent* event) override;

private:
    console::TConfigFile& FConfig;
    TCloudImages* FImages;
    TVirtualFileSelectionViewer* FViewer;
    bool FIsMinimized = false;
};

// The second, simpler cloud window: its own region list, a tool bar and a data-aware
// grid of files (FileGrid, panels 101 high, over a table of its own); only its regions
// request works (a region change saves the region and sends no query, so the grid stays
// empty). Created by the console on demand, it asks for the regions at once.
class TCloudIntegrationForm2 final : public QWidget {
    Q_OBJECT
public:
    explicit TCloudIntegrationForm2(console::TConfigFile& config, QWidget* parent = nullptr);
    void RequestRegions();
    cloud::TCloudIntegrationRegions& Regions() { return FRegions; }
    QString StatusText() const;
    TVirtualFileControlGrid& FileGrid() { return *FFileGrid; }
    const TCloudImages& Images() const { return *FImages; }
    // Shows the window again, restored from the minimised state.
    void Restore();
    bool IsMinimized() const { return FIsMinimized; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void RefillRegionCombo();
    void RegionComboChange();
    void ShowImages();

    console::TConfigFile& FConfig;
    cloud::TCloudIntegrationRegions FRegions;
    cloud::TCloudIntegrationRestDataModule FRest;
    cloud::TVirtualFileDataSet FFiles;
    QString FDefaultRegionName, FActiveRegion;
    int32_t FPageNumberToGetFromRestApi = 1;
    bool FIsMinimized = false;
    TCloudImages* FImages;
    QToolButton *FRefresh, *FKeys, *FResetFilters;
    QComboBox* FRegionCombo;
    TVirtualFileControlGrid* FFileGrid;
    QLabel* FStatus;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// The console's hidden "Open Cloud Browser2..." action (in no menu): its first use
// creates the second window as a child window of owner, each use shows or restores it.
QAction* CreateOpenCloudBrowser2Action(QWidget& owner, console::TConfigFile& config);

// The settings' key of the regions document's address, and its default.
inline const QString kRegionsUrlKey = QStringLiteral("RegionsURL");
inline const QString kDefaultRegionsUrl = QStringLiteral("https://regions.cloud.varlo.invalid/regions.json");

// The cloud browser's colour provider answers the appearance manager's colours.
void InstallCloudBrowserColors(const TAppearanceManager& manager);

} // namespace ui
