// What every concrete log-entry viewer shares: a tool bar of its actions with the status
// label to their right, the content below, the save dialog that writes bytes unchanged, its
// settings section and the appearance it follows.
//
// Contract: the settings are those of the shared data module (none outside its life: the
// viewer keeps its defaults and stores nothing). ApplyAppearance runs at Init and on every
// appearance change. A Save or export that fails shows an error box and changes nothing.
#pragma once

#include "ui/LogEntryViewerUnit.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QToolBar;

namespace console {
class TConfigFile;
class TLogEntry;
}

namespace ui {

struct TAppearanceChangedMessage;

// "Text Files (*.txt)|*.txt|All Files (*.*)|*.*" as a Qt file filter.
QString QtFileFilter(const QString& pipeFilter);
// The entry's data bytes (empty without data).
QByteArray EntryData(const console::TLogEntry& entry);

class TViewerFrame : public TLogEntryViewer {
    Q_OBJECT
public:
    explicit TViewerFrame(QWidget* parent = nullptr);

    QString StatusText() const;
    QAction* Action(const QString& name) const;

protected:
    // An action on the tool bar (name "acSave" etc., hint "Short|Long").
    QAction* AddAction(const QString& name, const QString& caption, const QString& hint,
                       std::function<void()> handler, bool onToolBar = true);
    void AddSeparator();
    void SetContent(QWidget* content);
    void SetStatus(const QString& text);
    // The popup of the content, opened at the mouse.
    QMenu* PopupMenu();
    void ShowPopup();

    // The save dialog; true when the bytes were written.
    bool SaveBytes(const QString& caption, const QString& filter, const QString& defaultExtension,
                   const QByteArray& bytes);
    // Runs work, showing an error box for what it raises.
    void Guarded(const std::function<void()>& work);

    console::TConfigFile* Settings() const;
    bool IsDarkStyle() const;
    virtual void ApplyAppearance() {}
    // Called by Init of the concrete viewer.
    void FollowAppearance();

private:
    QToolBar* FToolBar;
    QWidget* FStatusLabel;
    QMenu* FPopup = nullptr;
    bool FFollowing = false;
};

// Writes bytes to a file atomically; EConsoleError names the failure.
void WriteFileBytes(const QString& fileName, const QByteArray& bytes);

} // namespace ui
