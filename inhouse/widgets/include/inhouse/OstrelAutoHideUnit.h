// Auto-hidden ("unpinned") docks on Qt's dock widgets of one QMainWindow.
//
// Every dock taken in gets a title bar of its own with a pin button (and the float and close
// buttons its features allow). Unpinning a dock hides it in its place and moves its content
// into a panel of the window; a tab on a strip along the window's edge (a tool bar of that
// edge's area) stands for it. A click on the tab, or resting the mouse on it, slides the panel
// out over the views; it slides back when the focus moves to another part of the window, on a
// click elsewhere, on Escape, on a second click on the tab, and (when the mouse opened it) when
// the mouse leaves it. Pinning puts the content back into the dock, which shows in the place it
// kept.
//
// Contract:
// - An auto-hidden dock counts as shown: its toggleViewAction stays checked while it is
//   unpinned. Unchecking it (the View menu), or the panel's close button, pins the dock first
//   and leaves it hidden, so that showing it again shows it docked. Showing an unpinned dock
//   by any other means pins it.
// - While unpinned, dock->widget() is null; the content lives in the panel. It is destroyed
//   with its dock.
// - SaveState holds the window's QMainWindow::saveState and which docks are unpinned, on
//   which edge and how far their panel reaches; RestoreState takes it back, and also takes a
//   bare QMainWindow state (no dock unpinned). A state that can't be read changes nothing.
// Main thread only.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QByteArray>
#include <QDockWidget>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QToolBar>
#include <memory>
#include <vector>

class QMainWindow;
class QPropertyAnimation;
class QToolButton;

namespace inhouse {

class TOstrelAutoHideDocks;

// Where an edge's panel lies when it is out: along the edge of area, extent deep, at least
// kMinAutoHideExtent and at most 80 % of the area's depth.
inline constexpr int kMinAutoHideExtent = 80;
QRect AutoHidePanelRect(Qt::DockWidgetArea edge, const QRect& area, int extent);

// A dock's title: its caption and the pin, float and close buttons.
class TOstrelDockTitleBar final : public QWidget {
    Q_OBJECT
public:
    TOstrelDockTitleBar(QDockWidget* dock, QWidget* parent);

    // The pin shows which way a click turns it; an auto-hidden title has no float button.
    void SetAutoHidden(bool autoHidden);
    bool AutoHidden() const { return FAutoHidden; }
    QToolButton* PinButton() const { return FPin; }
    QToolButton* FloatButton() const { return FFloat; }
    QToolButton* CloseButton() const { return FClose; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void PinClicked();
    void CloseClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateButtons();
    void UpdateIcons();

    QPointer<QDockWidget> FDock;
    QToolButton* FPin;
    QToolButton* FFloat;
    QToolButton* FClose;
    bool FAutoHidden = false;
};

// The tab that stands for an auto-hidden dock on its edge's strip; its text runs along the
// edge. Checked while its panel is out.
class TOstrelAutoHideTab final : public QAbstractButton {
    Q_OBJECT
public:
    TOstrelAutoHideTab(QDockWidget* dock, Qt::DockWidgetArea edge, QWidget* parent = nullptr);

    QDockWidget* Dock() const { return FDock; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void Hovered(bool inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool Vertical() const;

    QPointer<QDockWidget> FDock;
    Qt::DockWidgetArea FEdge;
    bool FHovered = false;
};

// The panel an auto-hidden dock's content lives in: a child of the window, over the views
// while it is out. Its body (title bar, content and a grip on the inner side to change the
// extent) keeps its full size and is anchored at the outer edge, so a panel that grows from
// the edge slides the body in.
class TOstrelAutoHidePanel final : public QWidget {
    Q_OBJECT
public:
    TOstrelAutoHidePanel(QDockWidget* dock, Qt::DockWidgetArea edge, QWidget* window);

    void SetContent(QWidget* content);
    QWidget* TakeContent();
    QWidget* Content() const { return FContent; }
    TOstrelDockTitleBar* TitleBar() const { return FTitleBar; }
    QWidget* Body() const { return FBody; }
    // The rectangle the panel takes when it is all out (window coordinates).
    void SetFullRect(const QRect& full);
    QRect FullRect() const { return FFullRect; }
    // The rectangle it starts from and slides back to: nothing of it beyond the edge.
    QRect CollapsedRect() const;
    Qt::DockWidgetArea Edge() const { return FEdge; }

Q_SIGNALS:
    // The grip was dragged to a new extent.
    void ExtentDragged(int extent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceBody();

    Qt::DockWidgetArea FEdge;
    QFrame* FBody;
    TOstrelDockTitleBar* FTitleBar;
    QWidget* FGrip;
    QWidget* FContent = nullptr;
    QRect FFullRect;
    int FDragStart = 0;
    int FDragExtent = 0;
    bool FDragging = false;
};

class TOstrelAutoHideDocks final : public QObject {
    Q_OBJECT
public:
    // Adds the four (hidden) strips to the window's tool bar areas; the top one goes on a
    // line of its own below the tool bars added so far.
    explicit TOstrelAutoHideDocks(QMainWindow& window);
    ~TOstrelAutoHideDocks() override;
    TOstrelAutoHideDocks(const TOstrelAutoHideDocks&) = delete;
    TOstrelAutoHideDocks& operator=(const TOstrelAutoHideDocks&) = delete;

    // Takes a dock of the window in: its title bar gets the pin button.
    void AddDock(QDockWidget* dock);

    bool IsAutoHidden(const QDockWidget* dock) const;
    // Visible in its place or auto-hidden.
    bool IsShown(const QDockWidget* dock) const;
    // Unpins the dock onto the strip of the edge it is docked at (a floating dock stays as it
    // is); extent is how far its panel reaches out, 0 for the dock's own size.
    void SetAutoHidden(QDockWidget* dock, bool autoHidden, int extent = 0);
    // Hides the dock the way its close button does: an unpinned dock is pinned first.
    void HideDock(QDockWidget* dock);
    Qt::DockWidgetArea AutoHideEdge(const QDockWidget* dock) const;
    int AutoHideExtent(const QDockWidget* dock) const;

    // Slides an unpinned dock's panel out (any other one goes back at once); with takeFocus
    // the content takes the keyboard focus.
    void SlideOut(QDockWidget* dock, bool takeFocus = true);
    void SlideIn();
    // The dock whose panel is out or on its way out; null when none is.
    QDockWidget* SlidOutDock() const;
    TOstrelAutoHidePanel* Panel(const QDockWidget* dock) const;
    TOstrelAutoHideTab* Tab(const QDockWidget* dock) const;
    QToolBar* Strip(Qt::DockWidgetArea edge) const;
    TOstrelDockTitleBar* TitleBar(const QDockWidget* dock) const;
    // How long a slide takes (0: at once).
    void SetSlideDuration(int milliseconds) { FSlideDuration = milliseconds; }
    // How long the mouse rests on a tab before its panel slides out.
    void SetHoverDelay(int milliseconds) { FHoverTimer.setInterval(milliseconds); }

    QByteArray SaveState(int version) const;
    bool RestoreState(const QByteArray& state, int version);

Q_SIGNALS:
    void AutoHiddenChanged(QDockWidget* dock, bool autoHidden);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEntry {
        QPointer<QDockWidget> Dock;
        TOstrelDockTitleBar* TitleBar = nullptr;
        bool AutoHidden = false;
        Qt::DockWidgetArea Edge = Qt::LeftDockWidgetArea;
        int Extent = 0;
        // Children of the strip and the window: gone when those are.
        QPointer<TOstrelAutoHideTab> Tab;
        QPointer<QAction> TabAction;
        QPointer<TOstrelAutoHidePanel> Panel;
    };
    struct TStoredDock {
        QString Name;
        Qt::DockWidgetArea Edge;
        int Extent;
    };

    TEntry* Find(const QDockWidget* dock) const;
    void Unpin(TEntry& entry);
    // Content back into the dock; the dock's visibility is the caller's business.
    void PinContent(TEntry& entry);
    void Pin(TEntry& entry, bool show);
    void HidePanel(bool animate);
    void Slide(TOstrelAutoHidePanel* panel, const QRect& to, bool hideAtEnd);
    static QPropertyAnimation* Sliding(const TOstrelAutoHidePanel* panel);
    QRect PanelArea() const;
    void UpdatePanelGeometry();
    void UpdateStrips();
    void FocusChanged(QWidget* old, QWidget* now);
    void CheckHoverLeave();
    bool IsInside(const QWidget* widget, const TEntry& entry) const;
    static bool ReadState(const QByteArray& state, QByteArray& windowState, std::vector<TStoredDock>& docks);

    QMainWindow& FWindow;
    std::vector<std::unique_ptr<TEntry>> FEntries;
    QPointer<QToolBar> FStrips[4];
    TEntry* FOut = nullptr;
    bool FOpenedByHover = false;
    bool FBusy = false;
    bool FWatchingApp = false;
    QPointer<QWidget> FFocusBefore;
    int FSlideDuration = 150;
    QTimer FHoverTimer;
    QTimer FLeaveTimer;
    QPointer<TOstrelAutoHideTab> FHoveredTab;
};

} // namespace inhouse
