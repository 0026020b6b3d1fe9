// The owner-drawn tab page control: one row of tabs along the top, an optional area of four
// buttons at the right (close the active tab, menu, scroll the row right and left), and the
// active page below.
//
// Contract:
// - Pages are TOstrelTabSheet widgets; AddPage makes the control their parent and owner. A
//   sheet leaves the control by its own destruction (delete it, the control never does so
//   on a close request: OnCloseClick only reports the user's wish).
// - Every change of the active page (ActivePageIndex, a tab click, removing the active
//   page) fires OnChange and asks OnCanCloseTab again; removing a page before the active
//   one fires OnChange too. Nothing fires while the control is being destroyed.
// - The first visible tab always lies between 0 and the last page index.
// - Captions are drawn as plain text, cut with an ellipsis at 200 pixels.
// - Colours come from the page-control colour hook under the names below, with the system
//   colours as defaults; the dark-mode hook picks the dark set of button images.
// The rules (activation, removal, scrolling, hit tests, layout) live in TPageControlRules,
// which needs no window.
#pragma once

#include "inhouse/OstrelAppearanceHooksUnit.h"
#include "varlo/VlTypes.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace inhouse {

// The painter's colours and images follow PageControlAppearance() (OstrelAppearanceHooksUnit):
// unset, it uses its own defaults and light images.
varlo::TVlColor PageControlColor(const QString& name, varlo::TVlColor defaultColor);
bool PageControlDarkMode();

inline const QString kPageFormBackgroundColor = QStringLiteral("FormBackgroundColor");
inline const QString kPageContentBackgroundColor = QStringLiteral("ContentBackgroundColor");
inline const QString kPageFontColor = QStringLiteral("FontColor");
inline const QString kPageButtonHotColor = QStringLiteral("ButtonHotColor");
inline const QString kPageButtonNormalColor = QStringLiteral("ButtonNormalColor");

enum TPageControlButton : uint8_t { pcbClose, pcbMenu, pcbRight, pcbLeft };

struct TPageControlAction {
    enum TKind : uint8_t { None, Close, Menu, Scrolled, Activate };
    TKind Kind = None;
    int Index = -1; // the page of Close and Activate
};

// The tab row's state and rules, on tab widths alone.
class TPageControlRules {
public:
    static constexpr int kFirstTabX = 4;
    static constexpr int kTabGap = 2;
    static constexpr int kTabTop = 3;
    static constexpr int kMaxCaptionWidth = 200;
    static constexpr int kButtonSize = 16;
    static constexpr int kButtonGap = 2;
    static constexpr int kButtonTop = 5;
    // The four buttons with their right margin and a tab gap before them, so that no tab
    // runs under the left arrow.
    static constexpr int kButtonAreaWidth = 4 * kButtonSize + 3 * kButtonGap + 4 + kTabGap;

    // The bold caption's width is cut to 200 first; imageWidth < 0 means no image list.
    static int TabWidth(int boldCaptionWidth, int imageWidth);
    // The button's rectangle in a control of that width (right and bottom edges excluded).
    static QRect ButtonRect(TPageControlButton button, int clientWidth);

    int PageCount() const { return static_cast<int>(FTabWidths.size()); }
    int ActivePage() const { return FActivePage; }
    int FirstVisibleTab() const { return FFirstVisibleTab; }
    bool CanCloseTab() const { return FCanCloseTab; }
    void SetCanCloseTab(bool value) { FCanCloseTab = value; }
    bool UseControls() const { return FUseControls; }
    void SetUseControls(bool value) { FUseControls = value; }
    int ButtonAreaWidth() const { return FUseControls ? kButtonAreaWidth : 0; }
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int value) { FTabHeight = value; }
    // The bottom of the tab band; the active page starts here.
    int ContentTop() const { return FTabHeight + kTabTop; }
    bool LeftArrowEnabled() const { return FLeftArrowEnabled; }
    bool RightArrowEnabled() const { return FRightArrowEnabled; }

    // Appends a page with that tab width; gives its index.
    int AddPage(int tabWidth);
    int TabWidthOf(int index) const { return FTabWidths[static_cast<size_t>(index)]; }
    void SetTabWidth(int index, int width) { FTabWidths[static_cast<size_t>(index)] = width; }

    struct TRemoval {
        bool WasActive = false; // the control must then activate NewActive (-1: none)
        int NewActive = -1;
    };
    // Removes the page; a page before the active one moves the active index down. The first
    // visible tab is clamped to the remaining pages, so tabs stay painted and reachable.
    TRemoval RemovePage(int index);
    // -1 or a page index; anything else is ignored.
    void SetActivePage(int index);

    bool TabVisible(int index, int first, int clientWidth) const;
    void MakeTabVisible(int index, int clientWidth);

    struct TTabPlace {
        int Index;
        int X;   // left edge
        int End; // x + width
    };
    // The tabs painted at that width, from the first visible one, and the arrows' states.
    std::vector<TTabPlace> Layout(int clientWidth);
    // The page whose tab holds the point (the gaps hold none), -1 when none.
    int TabAt(QPoint point, int clientWidth) const;
    // A press of that mouse button at the point: scrolls the row itself, and tells what else
    // the control must do.
    TPageControlAction MouseDown(Qt::MouseButton button, QPoint point, int clientWidth);

    bool Hot(TPageControlButton button) const { return FControlOver[button]; }
    // The buttons whose hot state the move flipped, as a bit mask (bit i: button i).
    unsigned MouseMove(QPoint point, int clientWidth);
    unsigned MouseLeave();

private:
    std::vector<int> FTabWidths;
    int FActivePage = -1;
    int FFirstVisibleTab = 0;
    bool FCanCloseTab = true;
    bool FUseControls = false;
    bool FLeftArrowEnabled = false;
    bool FRightArrowEnabled = false;
    std::array<bool, 4> FControlOver{};
    int FTabHeight = 20;
};

struct TPageControlImageIndexes {
    int MenuImageIndex = -1;
    int CloseImageIndex = -1;
    int RightImageIndex = -1;
    int LeftImageIndex = -1;
    int CloseDisabledImageIndex = -1;
    int RightDisabledImageIndex = -1;
    int LeftDisabledImageIndex = -1;
};

class TOstrelPageControl;

class TOstrelTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TOstrelTabSheet(QWidget* parent = nullptr);
    ~TOstrelTabSheet() override;

    QString TabCaption() const { return FTabCaption; }
    void SetTabCaption(const QString& caption);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    TOstrelPageControl* PageControl() const { return FPageControl; }
    int PageIndex() const;

private:
    friend class TOstrelPageControl;
    QString FTabCaption;
    int FImageIndex = -1;
    TOstrelPageControl* FPageControl = nullptr;
};

class TOstrelPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TOstrelPageControl(QWidget* parent = nullptr);
    ~TOstrelPageControl() override;

    int AddPage(TOstrelTabSheet* sheet);
    TOstrelTabSheet* GetPages(int index) const { return FPages.value(index); }
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TOstrelTabSheet* ActivePage() const { return GetPages(FRules.ActivePage()); }
    void SetActivePage(TOstrelTabSheet* sheet);
    int ActivePageIndex() const { return FRules.ActivePage(); }
    void SetActivePageIndex(int index);
    int FirstVisibleTab() const { return FRules.FirstVisibleTab(); }
    bool CanCloseTab() const { return FRules.CanCloseTab(); }
    const TPageControlRules& Rules() const { return FRules; }

    void BeginUpdate() { FInUpdate = true; }
    void EndUpdate();
    bool UseControls() const { return FRules.UseControls(); }
    void SetUseControls(bool value);
    // Tab images; an empty list means none.
    void SetImageList(const QList<QIcon>& images, QSize imageSize);
    // Replacements for the built-in button images, picked by the indexes; an empty list
    // brings the built-in ones back.
    void SetControlImages(const QList<QIcon>& images, QSize imageSize,
                          const TPageControlImageIndexes& indexes);

    // The background of the page area while there are no pages.
    varlo::TVlColor Color() const { return FColor; }
    void SetColor(varlo::TVlColor color);

    // Always -1: nothing asks a tab by position.
    int IndexOfTabAt(int x, int y) const;

    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
    void SetOnCanCloseTab(std::function<void(bool& canClose)> handler) {
        FOnCanCloseTab = std::move(handler);
    }
    // Asks OnCanCloseTab again: the owner's rule changed without a page change.
    void UpdateCanCloseTab();
    void SetOnCloseClick(std::function<void(int index)> handler) { FOnCloseClick = std::move(handler); }
    void SetOnMenuClick(std::function<void()> handler) { FOnMenuClick = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TOstrelTabSheet;
    void RemovePage(TOstrelTabSheet* sheet);
    void ActivatePage(int index, bool fireChange);
    void SizePage(TOstrelTabSheet* sheet);
    void UpdateTabWidth(int index);
    void UpdateAllTabWidths();
    void Repaint();
    void RepaintButtons(unsigned mask);
    QPixmap ButtonImage(TPageControlButton button, bool enabled) const;
    QFont BoldFont() const;

    QList<TOstrelTabSheet*> FPages;
    TPageControlRules FRules;
    QList<QIcon> FImageList;
    QSize FImageSize;
    QList<QIcon> FControlImages;
    QSize FControlImageSize;
    TPageControlImageIndexes FControlImageIndexes;
    varlo::TVlColor FColor;
    bool FInUpdate = false;
    bool FDestroying = false;
    std::function<void()> FOnChange;
    std::function<void(bool&)> FOnCanCloseTab;
    std::function<void(int)> FOnCloseClick;
    std::function<void()> FOnMenuClick;
};

} // namespace inhouse
