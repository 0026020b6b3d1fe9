// The main window's status bar, from left to right: the message panel (the long part of
// the current hint, or a server that could not start), the log-entry count, and the
// panels of the auto-view rules, the cloud, the TCP server and the pipe server, each a
// label with its picture. Every panel has a place of its own, so a message never covers
// the count. A right-button release on a picture panel runs its popup handler, a double
// click its double-click handler; the window sets both. The pictures follow the style.
#pragma once

#include <QStatusBar>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QLabel;

namespace ui {

class TStatusPanel final : public QWidget {
    Q_OBJECT
public:
    // The panel's pictures: status image index and resource path (":/ui/<path>.svg").
    using TImages = std::vector<std::pair<int, QString>>;

    TStatusPanel(const QString& objectName, TImages images, QWidget* parent = nullptr);

    // An image index below 0 keeps the picture; the hint is the text's when empty.
    void Show(int imageIndex, const QString& text, const QString& hint = QString());
    // The text in the window text colour, or greyed.
    void SetTextGreyed(bool greyed);
    QString Text() const;
    QString Hint() const;
    int ImageIndex() const { return FImageIndex; }
    bool TextGreyed() const { return FGreyed; }

    void SetOnPopup(std::function<void()> handler) { FOnPopup = std::move(handler); }
    void SetOnDoubleClick(std::function<void()> handler) { FOnDoubleClick = std::move(handler); }
    // Draws the picture again in the current style's set.
    void UpdateImage();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TImages FImages;
    QLabel* FImage;
    QLabel* FLabel;
    int FImageIndex = -1;
    bool FGreyed = false;
    std::function<void()> FOnPopup;
    std::function<void()> FOnDoubleClick;
};

class TMainStatusBar final : public QStatusBar {
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget* parent = nullptr);

    // Panel 0: a message that stays until the next one (a hint replaces it meanwhile).
    void ShowMessagePanel(const QString& text);
    QString MessageText() const;
    void ShowLogEntryCount(int selected, int count);
    QString CountText() const;

    TStatusPanel& AutoViewRules() { return *FAutoViewRules; }
    TStatusPanel& Cloud() { return *FCloud; }
    TStatusPanel& Tcp() { return *FTcp; }
    TStatusPanel& Pipes() { return *FPipes; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The count and the picture panels, left to right.
    std::array<QWidget*, 5> Panels() const;
    QRect HintRect() const;

    QLabel* FMessage;
    QLabel* FCount;
    TStatusPanel* FAutoViewRules;
    TStatusPanel* FCloud;
    TStatusPanel* FTcp;
    TStatusPanel* FPipes;
};

} // namespace ui
