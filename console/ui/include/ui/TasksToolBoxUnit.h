// The "Tasks" toolbox, the console's start page: the recent log files (one click loads
// one), a quick title search over the active view and the "Help With:" cards of links
// for each client-library language. It holds no data of its own: the main window feeds it
// (UpdateRecentLogFiles, UpdateQuickSearchHistory, ResetSearch) and carries out its
// requests through the four events. What it decides lives in console/StartPageUnit.
//
// Links open through TUiUtils (web pages and help topics through its URL opener, folders
// through its process starter, so tests record them); a link whose target is not there
// is hidden. Main thread.
#pragma once

#include <QStringList>
#include <array>
#include <functional>

#include "console/StartPageUnit.h"
#include "ui/ElidedLabelUnit.h"
#include "ui/ToolBoxBaseUnit.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace ui {

class TTasksToolBox final : public TToolBoxBaseFrame {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 72;
    static constexpr int kDefaultButtonHeight = 60;
    static constexpr int kDefaultQuickSearchHeight = 120;

    explicit TTasksToolBox(QWidget* parent = nullptr);

    // Fills the quick-search history from the settings list "FindHistory".
    void Init(const console::TConfigFile& config) override;
    // A dock's first size: the scroll box would ask for all of its panels' height.
    QSize sizeHint() const override { return {640, 220}; }
    void UpdateFont(const console::TConfigFile& config) override;

    void UpdateRecentLogFiles(const QStringList& files);
    void UpdateQuickSearchHistory(const QStringList& items);
    QStringList QuickSearchHistory() const;
    void ResetSearch() { FQuickSearch.ResetSearch(); }
    // Enter in the box, the find picture and QuickSearchAction.
    void QuickSearch();
    const console::TQuickSearch& QuickSearchState() const { return FQuickSearch; }
    bool SearchBoxHasFocus() const;

    console::THelpCard Card() const { return FCard; }
    void SetCard(console::THelpCard card);
    // The second action list: one action per card, each showing its card. The card menu
    // (the popup menu handed in) holds them.
    const std::array<QAction*, console::kHelpCardCount>& CardActions() const { return FCardActions; }
    // Opens the popup menu below the drop-down label; where it opens, in global coordinates.
    void ShowCardMenu();
    QPoint CardMenuPosition() const;
    // Shows exactly the links whose targets are there (folders are looked at again).
    void UpdateHelpLinks();
    // Where the folder links point (the documents folder's examples and sources by default).
    void SetHelpFolders(const QString& examplesFolder, const QString& sourcesFolder);

    void SetButtonHeight(int height);
    void SetQuickSearchPanelHeight(int height);

    void SetOnShowFindWindow(std::function<void()> handler) { FOnShowFindWindow = std::move(handler); }
    void SetOnQuickSearchFind(std::function<void(const QString&)> handler) {
        FOnQuickSearchFind = std::move(handler);
    }
    void SetOnQuickSearchFindNext(std::function<void()> handler) {
        FOnQuickSearchFindNext = std::move(handler);
    }
    void SetOnLoadLogFile(std::function<void(const QString&)> handler) {
        FOnLoadLogFile = std::move(handler);
    }

    QComboBox* QuickSearchBox() const { return FQuickSearchBox; }
    TElidedLabel* RecentLogFileLabel(int index) const { return FRecentLabels[static_cast<size_t>(index)]; }
    QLabel* HelpDropdownLabel() const { return FHelpDropdownLabel; }
    QLabel* MoreLabel() const { return FMoreLabel; }
    QToolButton* FindImage() const { return FFindImage; }
    // The card's buttons in the order of its links, hidden ones included.
    const std::vector<QToolButton*>& CardButtons(console::THelpCard card) const {
        return FCards[card].Buttons;
    }
    QWidget* RecentFilesPanel() const { return FRecentFilesPanel; }
    QWidget* QuickSearchPanel() const { return FQuickSearchPanel; }
    QWidget* GettingStartedPanel() const { return FGettingStartedPanel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void ImagesChanged() override;

private:
    struct TCard {
        std::vector<console::THelpLink> Links;
        std::vector<QToolButton*> Buttons;
    };
    QWidget* CreateRecentFilesPanel(QWidget* parent);
    QWidget* CreateQuickSearchPanel(QWidget* parent);
    QWidget* CreateGettingStartedPanel(QWidget* parent);
    void BuildCards();
    void OpenLink(console::THelpCard card, size_t index);
    void ArrangePanels();
    void ApplyFonts();
    QLabel* Title(const QString& caption, QWidget* parent);

    console::TQuickSearch FQuickSearch;
    console::THelpCard FCard = console::hcDotNet;
    QScrollArea* FScrollBox;
    QWidget* FBasePanel;
    QWidget* FRecentFilesPanel = nullptr;
    QWidget* FQuickSearchPanel = nullptr;
    QWidget* FGettingStartedPanel = nullptr;
    std::array<QWidget*, console::kRecentLogRowCount> FRecentPanels{};
    std::array<QLabel*, console::kRecentLogRowCount> FRecentImages{};
    std::array<TElidedLabel*, console::kRecentLogRowCount> FRecentLabels{};
    QComboBox* FQuickSearchBox = nullptr;
    QLabel* FMoreLabel = nullptr;
    QToolButton* FFindImage = nullptr;
    QAction* FQuickSearchAction = nullptr;
    QLabel* FHelpDropdownLabel = nullptr;
    QToolButton* FHelpDropdownImage = nullptr;
    QStackedWidget* FCardPanel = nullptr;
    std::array<TCard, console::kHelpCardCount> FCards;
    std::array<QAction*, console::kHelpCardCount> FCardActions{};
    QActionGroup* FCardActionGroup = nullptr;
    QList<QLabel*> FTitles;
    QString FExamplesFolder;
    QString FSourcesFolder;
    int FButtonHeight = kDefaultButtonHeight;
    int FQuickSearchHeight = kDefaultQuickSearchHeight;

    std::function<void()> FOnShowFindWindow;
    std::function<void(const QString&)> FOnQuickSearchFind;
    std::function<void()> FOnQuickSearchFindNext;
    std::function<void(const QString&)> FOnLoadLogFile;
};

} // namespace ui
