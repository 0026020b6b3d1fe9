// The cloud browser: the window that hosts the selection viewer (region, App ID and Time
// selectors, filter chips, sort headers, the cards, paging and status line), the viewer
// itself, and the access keys dialog. What the viewer decides lives in
// cloud::TVirtualFileSelectionController; the widgets here only show it and pass the
// user's actions on. The keys are credentials: they are masked on screen, kept by the
// settings sealed for the user, and never written to the self-log.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "cloud/VirtualFileSelectionUnit.h"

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
    // Asks the service for its regions; a failure goes to the status line and to
    // OnCloudRequestError, never to a box.
    void RequestRegions();
    // The loading state's caption ("" restores the plain caption).
    void SetLoadingCaption(const QString& caption);
    // Shows the window again, restored from the minimised state.
    void Restore();
    bool IsMinimized() const { return FIsMinimized; }

protected:
    void changeEvent(QEvent* event) override;

private:
    console::TConfigFile& FConfig;
    TVirtualFileSelectionViewer* FViewer;
    bool FIsMinimized = false;
};

// The second, simpler cloud window: its own region list and a grid of files; only its
// regions request works (a region change saves the region and sends no query).
class TCloudIntegrationForm2 final : public QWidget {
    Q_OBJECT
public:
    explicit TCloudIntegrationForm2(console::TConfigFile& config, QWidget* parent = nullptr);
    void RequestRegions();
    cloud::TCloudIntegrationRegions& Regions() { return FRegions; }
    QString StatusText() const;

private:
    void RefillRegionCombo();
    void RegionComboChange();

    console::TConfigFile& FConfig;
    cloud::TCloudIntegrationRegions FRegions;
    cloud::TCloudIntegrationRestDataModule FRest;
    QString FDefaultRegionName, FActiveRegion;
    int32_t FPageNumberToGetFromRestApi = 1;
    QComboBox* FRegionCombo;
    QLabel* FStatus;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// The settings' key of the regions document's address, and its default.
inline const QString kRegionsUrlKey = QStringLiteral("RegionsURL");
inline const QString kDefaultRegionsUrl = QStringLiteral("https://regions.cloud.varlo.invalid/regions.json");

// The cloud browser's colour provider answers the appearance manager's colours.
void InstallCloudBrowserColors(const TAppearanceManager& manager);

} // namespace ui
