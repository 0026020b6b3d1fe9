// The small windows of the console: the connection log window (the servers' connects,
// disconnects, warnings and errors), the splash window and the about box. Every text
// that comes from a client is shown as plain text.
//
// The splash shows the start-up progress (StartupProgress) while it exists, and steps
// aside while a dialog or message box shows during the start, so that no box waits for
// an answer under it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "console/ConnectionLogUnit.h"

class QLabel;
class QTreeWidget;

namespace console {
class TConfigFile;
}

namespace ui {

inline constexpr const char* kVersionText = "Varlo  v4.0.0.236";
// The maker's web site: the about box's label and the Help menu open it.
inline const QString kMakerWebSite = QStringLiteral("https://maltrey.example/");

class TLogForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 42;
    static inline const QString kSection = QStringLiteral("ConnectionLog");

    // formatTime formats an entry's date (the settings' time format). The size and the
    // column widths come from the settings' [ConnectionLog] and go back there on closing.
    TLogForm(console::TConnectionLogList& log, std::function<QString(varlo::TVlDateTime)> formatTime,
             console::TConfigFile& config, QWidget* parent = nullptr);

    void AddLogEntry(const console::TConnectionLogEntry& entry);
    // Empties the rows and the log.
    void Clear();
    // Writes the title line, an empty line and one "[date] [client] message" line per row;
    // EConsoleError "Cannot write <file>: <reason>" when it can't.
    bool SaveToFile(const QString& fileName);
    QTreeWidget* List() const { return FList; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    console::TConnectionLogList& FConnectionLog;
    std::function<QString(varlo::TVlDateTime)> FFormatTime;
    console::TConfigFile& FConfig;
    QTreeWidget* FList;
    bool FFirstActivate = true;
};

// The start-up progress callback: the splash's status while one exists (tests put a
// recorder in its place). Main thread.
void SetStartupProgress(std::function<void(const QString& text)> handler);
void StartupProgress(const QString& text);

class TSplashForm final : public QWidget {
    Q_OBJECT
public:
    // Becomes the start-up progress callback until it is destroyed.
    TSplashForm();
    ~TSplashForm() override;
    void SplashMessage(const QString& text);
    QString Status() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* FStatus;
    // The boxes shown while the splash was in sight; it comes back when the last one goes.
    std::vector<QPointer<QWidget>> FBoxes;
};

class TAboutForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    // Shows the about box modally.
    static void Show(QWidget* owner);

    QLabel* LightLogo() const { return FLightLogo; }
    QLabel* DarkLogo() const { return FDarkLogo; }

private:
    // Only the logo of the current appearance shows.
    void ShowLogo();

    QLabel* FLightLogo;
    QLabel* FDarkLogo;
};

} // namespace ui
