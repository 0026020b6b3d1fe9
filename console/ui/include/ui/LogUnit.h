// The small windows of the console: the connection log window (the servers' connects,
// disconnects, warnings and errors), the splash window and the about box. Every text
// that comes from a client is shown as plain text.
#pragma once

#include <QDialog>
#include <functional>

#include "console/ConnectionLogUnit.h"

class QLabel;
class QTreeWidget;

namespace ui {

inline constexpr const char* kVersionText = "Varlo  v4.0.0.236";

class TLogForm final : public QDialog {
    Q_OBJECT
public:
    // formatTime formats an entry's date (the settings' time format).
    TLogForm(console::TConnectionLogList& log, std::function<QString(varlo::TVlDateTime)> formatTime,
             QWidget* parent = nullptr);

    void AddLogEntry(const console::TConnectionLogEntry& entry);
    // Empties the rows and the log.
    void Clear();
    // Writes the title line, an empty line and one "[date] [client] message" line per row;
    // EConsoleError "Cannot write <file>: <reason>" when it can't.
    bool SaveToFile(const QString& fileName);
    QTreeWidget* List() const { return FList; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    console::TConnectionLogList& FConnectionLog;
    std::function<QString(varlo::TVlDateTime)> FFormatTime;
    QTreeWidget* FList;
    bool FFirstActivate = true;
};

class TSplashForm final : public QWidget {
    Q_OBJECT
public:
    TSplashForm();
    void SplashMessage(const QString& text);
    QString Status() const;

private:
    QLabel* FStatus;
};

class TAboutForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    // Shows the about box modally.
    static void Show(QWidget* owner);
};

} // namespace ui
