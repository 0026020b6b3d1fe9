// What the options dialog decides, without widgets: its pages' values filled from the
// settings, which controls depend on which, the time preview, the checks of OK in their
// order, and applying the result: the settings written, the autostart entry, the tray
// icon, the listener's size limit, fonts, server restarts (asked first while clients are
// connected), the theme, and Config.ini saved.
//
// Contract: Load fills Values and remembers the port, the all-interfaces flag, the stored
// interfaces and the pipe name; Apply compares with those. Apply runs only after Check
// passed. Questions and error boxes go through inhouse::Dialogs(). Main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "varlo/VlTypes.h"

namespace console {

class TAutostartEntry;
class TConfigFile;

enum TOptionsPage : uint8_t {
    opGeneral,
    opLogsAndRestore,
    opDialogs,
    opTimeFormat,
    opTcp,
    opPipes,
    opFonts,
    opTheme,
    opPageCount
};
enum TResetChoice : uint8_t { rcAskForReset, rcAlwaysReset, rcNeverReset };
enum TRestoreChoice : uint8_t { rsNeverRestore, rsRestoreOnFirstPacket, rsAlwaysRestore };
// The control a failed check focuses.
enum TOptionsControl : uint8_t { ocNone, ocPipeName, ocTcpPort, ocPacketSizeLimit, ocInterfaces };

inline constexpr int kTcpPortMaximum = 65535;
inline constexpr int kPacketSizeLimitMaximum = 2147483647;
inline constexpr int kTimeFormatHistoryMaximum = 10;
inline const QString kTimeFormatHistorySection = QStringLiteral("TimeFormatStringHistory");

// The six confirmations of the "Dialogs" page: [Dialogs] key and the box's caption.
struct TConfirmation {
    const char* Key;
    const char* Caption;
};
extern const std::array<TConfirmation, 6> kConfirmations;

struct TOptionsInterface {
    QString Address;
    bool Checked = false;
    bool operator==(const TOptionsInterface&) const = default;
};

struct TOptionsFontArea {
    QString Key;
    QString DisplayText;
    bool Checked = false;
    bool Changeable = true;
};

struct TOptionsValues {
    // General
    bool StartMinimized = false;
    bool SingleInstanceOnly = false;
    bool AutoStart = false;
    bool AutoStartMinimized = false;
    bool AlwaysShowTrayIcon = false;
    bool MinimizeInsteadClose = false;
    bool ResetOnMinimize = false;
    // Logs and Restore
    TResetChoice ResetChoice = rcAskForReset;
    bool IgnoreClear = true;
    TRestoreChoice RestoreChoice = rsNeverRestore;
    // Dialogs, in the order of kConfirmations
    std::array<bool, 6> Confirmations{};
    // Time Format
    bool TimeUseSystemDefaults = false;
    QString TimeFormatString;
    QStringList TimeFormatHistory;
    // TCP: the edits' texts, checked on OK
    bool TcpListenOnStartup = true;
    bool EnablePacketSizeLimit = false;
    QString PacketSizeLimit;
    QString TcpPort;
    bool UseAllInterfaces = false;
    std::vector<TOptionsInterface> Interfaces;
    // Pipes
    QString PipeName;
    bool PipeListenOnStartup = true;
    // Fonts
    QStringList FixedFonts; // sorted
    QString FixedFontName;
    QString FixedFontSize;
    std::vector<TOptionsFontArea> FontAreas;
    // Theme
    bool FollowSystemStyle = true;
    bool DarkTheme = false;
};

// Which controls are enabled; each follows the box or choice before it.
struct TOptionsEnabled {
    bool AutoStartMinimized;
    bool ResetOnMinimize;
    bool TimeFormat; // the format combo, the preview and its caption
    bool PacketSizeLimit;
    bool Interfaces;
    bool ThemeChoice;
};

struct TOptionsCheck {
    QString Message; // empty: passed
    TOptionsPage Page = opGeneral;
    TOptionsControl Control = ocNone;
    bool Passed() const { return Message.isEmpty(); }
};

// What the options change outside the settings: the main window and its servers.
class IOptionsTarget {
public:
    virtual ~IOptionsTarget() = default;
    virtual void SetTrayIconVisible(bool visible) = 0;
    // The running listener takes these at once.
    virtual void SetTcpPacketSizeLimit(bool enabled, uint32_t limit) = 0;
    virtual bool TcpServerEnabled() const = 0;
    virtual int TcpClientCount() const = 0;
    virtual void RestartTcpServer() = 0;
    virtual bool PipeServerEnabled() const = 0;
    virtual int PipeClientCount() const = 0;
    virtual void RestartPipeServer() = 0;
    // The views, viewers and toolboxes take the fonts of their areas.
    virtual void ApplyFonts() = 0;
    // Reloads the style and announces it once the dialog has gone.
    virtual void QueueStyleReload() = 0;
    virtual void RepaintViews() = 0;
};

class TOptionsState {
public:
    TOptionsState(TConfigFile& config, const TAutostartEntry& autostart);

    // localAddresses: the machine's, as the network stack lists them; fixedFonts: the
    // installed fixed-pitch families.
    void Load(const QStringList& localAddresses, const QStringList& fixedFonts);
    TOptionsValues& Values() { return FValues; }
    const TOptionsValues& Values() const { return FValues; }

    TOptionsEnabled Enabled() const;
    // Checks or unchecks every area the user may change.
    void SetFontAreasChecked(bool checked);
    // The time in the format, trimmed; "Invalid format" when it can't be formatted.
    static QString TimePreview(const QString& format, varlo::TVlDateTime time);

    // The checks of OK, in order; the first that fails.
    TOptionsCheck Check() const;
    // Writes the values back and applies them at once, then saves Config.ini (whose write
    // errors propagate). platformFixedFontSize stands in for a size that isn't a number.
    void Apply(IOptionsTarget& target, int platformFixedFontSize);

private:
    QStringList CheckedInterfaces() const;

    TConfigFile& FConfig;
    const TAutostartEntry& FAutostart;
    TOptionsValues FValues;
    // Before the dialog opened.
    int FOldPort = 0;
    bool FOldUseAllInterfaces = false;
    QStringList FOldInterfaces;
    QString FOldPipeName;
};

} // namespace console
