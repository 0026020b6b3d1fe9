/*
 * Carries the options dialog's values between the config file and the form. Load fills FValues
 * from TConfigFile and the autostart entry and remembers the listener settings in the FOld fields.
 * The form edits FValues, and Check returns the first problem with its page and control. Apply
 * writes everything back, updates the IOptionsTarget, restarts the TCP or pipe server when its
 * settings changed, and saves the file. Load must run before Apply, so the FOld comparisons refer
 * to the settings as they were when the dialog opened.
 */
#include "console/OptionsStateUnit.h"

#include <algorithm>
#include <exception>

#include "console/AutostartUnit.h"
#include "console/ConfigUnit.h"
#include "console/DateTimeFormatUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/SharedQuestionsUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "platform/LocalSocket.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Options");

namespace console {

// Config key and checkbox text of each confirmation; index i matches Confirmations[i] in Load and
// Apply.
const std::array<TConfirmation, 6> kConfirmations{{
    {"ResetConsole", "Ask when resetting Console"},
    {"ClearLogEntries", "Ask when clearing Log Entries"},
    {"ClearAutoViews", "Ask when clearing AutoViews"},
    {"ClearWatches", "Ask when clearing Watches"},
    {"ClearProcessFlow", "Ask when clearing Process Flow entries"},
    {"ClearCurrentView", "Ask when clearing current view"},
}};

namespace {

// Always listed first, and used as the stored address when none is stored.
const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kOpenResetDialog = QStringLiteral("OpenResetDialog");

// An empty text passes, and Check rejects it separately; signs fail, so "-1" isn't all digits.
bool AllDigits(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// At once without clients; with clients only when the user agrees to disconnect them.
bool MayRestart(int clients, const QString& question) {
    // question holds %1, which gets the client count.
    return clients == 0 ||
           inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation, question.arg(clients), 0) == inhouse::mrYes;
}

// Sorts a copy, so the caller's list keeps its order.
QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

TOptionsState::TOptionsState(TConfigFile& config, const TAutostartEntry& autostart)
    : FConfig(config), FAutostart(autostart) {
    VL_METHOD();
}

void TOptionsState::Load(const QStringList& localAddresses, const QStringList& fixedFonts) {
    VL_METHOD();
    TOptionsValues& v = FValues;
    // Reset first, so a repeated Load keeps nothing from earlier.
    v = {};
    v.StartMinimized = FConfig.TrayStartMinimized();
    v.SingleInstanceOnly = FConfig.SingleInstanceOnly();
    v.AutoStart = FAutostart.Exists();
    v.AutoStartMinimized = FConfig.TrayAutoStartMinimized();
    v.AlwaysShowTrayIcon = FConfig.TrayAlwaysShow();
    v.MinimizeInsteadClose = FConfig.TrayMinimizeInsteadClose();
    v.ResetOnMinimize = FConfig.ResetOnMinimize();

    // Two stored flags become three choices: ask when the dialog is on; otherwise its default
    // answer chooses always or never.
    if (FConfig.GetBooleanOption(kDialogsSection, kOpenResetDialog, true))
        v.ResetChoice = rcAskForReset;
    else if (FConfig.GetBooleanOption(kDialogDefaultsSection, kOpenResetDialog, true))
        v.ResetChoice = rcAlwaysReset;
    else
        v.ResetChoice = rcNeverReset;
    v.IgnoreClear = FConfig.IgnoreClear();
    // As radio buttons set in turn: the last one stored on wins.
    v.RestoreChoice = rsNeverRestore;
    if (FConfig.TrayRestoreOnFirstPacket())
        v.RestoreChoice = rsRestoreOnFirstPacket;
    if (FConfig.TrayAlwaysRestoreOnPacket())
        v.RestoreChoice = rsAlwaysRestore;

    // A missing key defaults to true, so the confirmation is asked.
    for (size_t i = 0; i < kConfirmations.size(); ++i)
        v.Confirmations[i] =
            FConfig.GetBooleanOption(kDialogsSection, QString::fromLatin1(kConfirmations[i].Key), true);

    v.TimeUseSystemDefaults = FConfig.TimeUseSystemDefaults();
    v.TimeFormatString = FConfig.TimeFormatString();
    FConfig.LoadUtf8Strings(kTimeFormatHistorySection, v.TimeFormatHistory);

    v.TcpListenOnStartup = FConfig.TcpListenOnStartup();
    v.EnablePacketSizeLimit = FConfig.TcpEnablePacketSizeLimit();
    v.PacketSizeLimit = QString::number(FConfig.TcpPacketSizeLimit());
    v.TcpPort = QString::number(FConfig.TcpPort());
    v.UseAllInterfaces = FConfig.TcpUseAllInterfaces();
    QStringList stored = FConfig.TcpInterfaces();
    // Without a stored address the listener binds loopback (TcpBindAddresses): shown so, and
    // OK on a fresh configuration neither fails nor restarts.
    if (stored.isEmpty())
        stored << kLoopback;
    // Adds each address once, checked when it is stored, and skips empty ones. Order is loopback,
    // then the machine's current addresses, then stored-only ones.
    auto addInterface = [&](const QString& address) {
        const bool listed = std::any_of(v.Interfaces.begin(), v.Interfaces.end(),
                                        [&](const TOptionsInterface& i) { return i.Address == address; });
        if (!listed && !address.isEmpty())
            v.Interfaces.push_back({address, stored.contains(address)});
    };
    addInterface(kLoopback);
    for (const QString& address : localAddresses)
        addInterface(address);
    // A stored address the machine doesn't have now (an interface that is down) stays
    // listed, so saving other options doesn't drop it.
    for (const QString& address : stored)
        addInterface(address);

    v.PipeName = FConfig.PipeName();
    v.PipeListenOnStartup = FConfig.PipeListenOnStartup();

    v.FixedFonts = fixedFonts;
    v.FixedFontName = FConfig.FixedFontName();
    // The configured font is kept even when it isn't installed (now).
    if (!v.FixedFontName.isEmpty() && !v.FixedFonts.contains(v.FixedFontName))
        v.FixedFonts << v.FixedFontName;
    // Duplicates are removed before the list is sorted ignoring case.
    v.FixedFonts.removeDuplicates();
    v.FixedFonts.sort(Qt::CaseInsensitive);
    v.FixedFontSize = QString::number(FConfig.FixedFontSize());
    // One row per kFontAreas entry, with its stored state and whether the user may change it.
    for (const TFontArea& area : kFontAreas) {
        const QString key = QString::fromLatin1(area.Key);
        v.FontAreas.push_back(
            {key, QString::fromLatin1(area.DisplayText), FConfig.GetFontAreaState(key), area.Changeable});
    }

    v.FollowSystemStyle = FConfig.FollowSystemStyle();
    v.DarkTheme = FConfig.StyleName() == QLatin1String("Dark");

    // Snapshot compared in Apply; stored includes the loopback fallback, so an empty configuration
    // compares as loopback.
    FOldPort = FConfig.TcpPort();
    FOldUseAllInterfaces = FConfig.TcpUseAllInterfaces();
    FOldInterfaces = stored;
    FOldPipeName = FConfig.PipeName();
}

// Each flag enables the controls that depend on an option, in the order of TOptionsEnabled's
// fields.
TOptionsEnabled TOptionsState::Enabled() const {
    VL_METHOD();
    const TOptionsValues& v = FValues;
    return {v.AutoStart,         v.MinimizeInsteadClose, !v.TimeUseSystemDefaults, v.EnablePacketSizeLimit,
            !v.UseAllInterfaces, !v.FollowSystemStyle};
}

// Areas that aren't changeable keep their state.
void TOptionsState::SetFontAreasChecked(bool checked) {
    VL_METHOD();
    for (TOptionsFontArea& area : FValues.FontAreas)
        if (area.Changeable)
            area.Checked = checked;
}

// A format that throws shows "Invalid format" instead of ending the preview.
QString TOptionsState::TimePreview(const QString& format, varlo::TVlDateTime time) {
    VL_METHOD();
    try {
        return FormatTimestamp(format, time).trimmed();
    } catch (const std::exception&) {
        return QStringLiteral("Invalid format");
    }
}

// Checks in order pipe name, TCP port, packet size limit, interfaces, and returns the first
// failure; an empty result means all passed. Example: port "70000" is all digits and converts, but
// is above kTcpPortMaximum, so the range message comes back; "0" fails the same way.
TOptionsCheck TOptionsState::Check() const {
    VL_METHOD();
    const TOptionsValues& v = FValues;
    if (v.PipeName.isEmpty())
        return {QStringLiteral("The named pipe for the pipe server cannot be empty."), opPipes, ocPipeName};
    // The name becomes a socket's file name; the server would refuse anything else.
    if (!platform::IsValidPipeName(v.PipeName.toStdString()))
        return {
            QStringLiteral("The named pipe for the pipe server may only hold letters, digits, '.', '_' and "
                           "'-'."),
            opPipes, ocPipeName};
    if (v.TcpPort.isEmpty())
        return {QStringLiteral("You need to enter a TCP port."), opTcp, ocTcpPort};
    if (!AllDigits(v.TcpPort))
        return {QStringLiteral("You need to enter a valid TCP port."), opTcp, ocTcpPort};
    bool ok = false;
    const int port = v.TcpPort.toInt(&ok);
    if (!ok || port < 1 || port > kTcpPortMaximum)
        return {QStringLiteral("The TCP port must be in range 1-65535."), opTcp, ocTcpPort};
    if (v.EnablePacketSizeLimit) {
        if (v.PacketSizeLimit.isEmpty())
            return {QStringLiteral("You need to enter a packet size limit."), opTcp, ocPacketSizeLimit};
        if (!AllDigits(v.PacketSizeLimit))
            return {QStringLiteral("You need to enter a valid packet size limit."), opTcp, ocPacketSizeLimit};
        // A limit such as "99999999999" is all digits but doesn't fit an int, so toInt fails and
        // the "not a valid integer" message is returned.
        const int limit = v.PacketSizeLimit.toInt(&ok);
        if (!ok)
            return {QStringLiteral("'%1' is not a valid integer value.").arg(v.PacketSizeLimit), opTcp,
                    ocPacketSizeLimit};
        if (limit < 0)
            return {QStringLiteral("Packet size limit must be at least 0."), opTcp, ocPacketSizeLimit};
    }
    // The interface list matters only when the listener isn't bound to all interfaces.
    if (!v.UseAllInterfaces && CheckedInterfaces().isEmpty())
        return {QStringLiteral("You need to select at least one interface to listen on."), opTcp,
                ocInterfaces};
    return {};
}

QStringList TOptionsState::CheckedInterfaces() const {
    VL_METHOD();
    QStringList list;
    for (const TOptionsInterface& i : FValues.Interfaces)
        if (i.Checked)
            list << i.Address;
    return list;
}

// Expects a passing Check: the port and limit are converted with toInt without testing the result.
void TOptionsState::Apply(IOptionsTarget& target, int platformFixedFontSize) {
    VL_METHOD();
    TOptionsValues& v = FValues;
    FConfig.SetTrayStartMinimized(v.StartMinimized);
    FConfig.SetTrayAutoStartMinimized(v.AutoStartMinimized);
    FConfig.SetTrayAlwaysShow(v.AlwaysShowTrayIcon);
    FConfig.SetTrayMinimizeInsteadClose(v.MinimizeInsteadClose);
    // Three flags come from one choice, so exactly one of them is stored as true.
    FConfig.SetTrayNeverRestore(v.RestoreChoice == rsNeverRestore);
    FConfig.SetTrayRestoreOnFirstPacket(v.RestoreChoice == rsRestoreOnFirstPacket);
    FConfig.SetTrayAlwaysRestoreOnPacket(v.RestoreChoice == rsAlwaysRestore);
    FConfig.SetSingleInstanceOnly(v.SingleInstanceOnly);
    FConfig.SetResetOnMinimize(v.ResetOnMinimize);
    FConfig.SetIgnoreClear(v.IgnoreClear);

    // The trimmed format is both stored and added to the history.
    v.TimeFormatString = v.TimeFormatString.trimmed();
    FConfig.SetTimeFormatString(v.TimeFormatString);
    FConfig.SetTimeUseSystemDefaults(v.TimeUseSystemDefaults);
    TUtils::AddToHistory(v.TimeFormatHistory, v.TimeFormatString, kTimeFormatHistoryMaximum);
    FConfig.SaveUtf8Strings(kTimeFormatHistorySection, v.TimeFormatHistory);

    // A failing autostart entry is told, and the other options still apply.
    try {
        if (v.AutoStart)
            FAutostart.Write();
        else if (FAutostart.Exists())
            FAutostart.Remove();
    } catch (const std::exception& e) {
        SelfLog("Options", skError, QString::fromUtf8(e.what()));
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
    }

    target.SetTrayIconVisible(v.AlwaysShowTrayIcon);

    FConfig.SetPipeListenOnStartup(v.PipeListenOnStartup);
    FConfig.SetPipeName(v.PipeName);
    FConfig.SetTcpListenOnStartup(v.TcpListenOnStartup);
    FConfig.SetTcpPort(v.TcpPort.toInt());
    FConfig.SetTcpUseAllInterfaces(v.UseAllInterfaces);
    FConfig.SetTcpEnablePacketSizeLimit(v.EnablePacketSizeLimit);
    // The limit is stored only while it is enabled, so disabling it keeps the earlier value; the
    // target gets the values as stored.
    if (v.EnablePacketSizeLimit)
        FConfig.SetTcpPacketSizeLimit(v.PacketSizeLimit.toInt());
    target.SetTcpPacketSizeLimit(FConfig.TcpEnablePacketSizeLimit(),
                                 static_cast<uint32_t>(FConfig.TcpPacketSizeLimit()));
    FConfig.SetTcpInterfaces(CheckedInterfaces());

    FConfig.SetBooleanOption(kDialogsSection, kOpenResetDialog, v.ResetChoice == rcAskForReset);
    FConfig.SetBooleanOption(kDialogDefaultsSection, kOpenResetDialog, v.ResetChoice == rcAlwaysReset);
    for (size_t i = 0; i < kConfirmations.size(); ++i)
        FConfig.SetBooleanOption(kDialogsSection, QString::fromLatin1(kConfirmations[i].Key),
                                 v.Confirmations[i]);

    FConfig.SetFixedFontName(v.FixedFontName);
    bool sizeOk = false;
    const int size = v.FixedFontSize.trimmed().toInt(&sizeOk);
    // A size that doesn't parse or isn't positive, such as "abc" or "0", falls back to
    // platformFixedFontSize.
    FConfig.SetFixedFontSize(sizeOk && size > 0 ? size : platformFixedFontSize);
    for (const TOptionsFontArea& area : v.FontAreas)
        FConfig.SetFontAreaState(area.Key, area.Checked);
    target.ApplyFonts();

    // The order of the interfaces doesn't change what is bound.
    const bool tcpChanged =
        FConfig.TcpPort() != FOldPort || FConfig.TcpUseAllInterfaces() != FOldUseAllInterfaces ||
        (!FConfig.TcpUseAllInterfaces() && Sorted(FConfig.TcpInterfaces()) != Sorted(FOldInterfaces));
    // Restarts only a running server, and only when no clients are connected or the user agrees.
    if (tcpChanged && target.TcpServerEnabled() &&
        MayRestart(
            target.TcpClientCount(),
            QStringLiteral("You changed the TCP settings and there are %1 clients connected. Restart the "
                           "TCP listener and disconnect all clients?")))
        target.RestartTcpServer();
    // Socket names are file names here, so a change of case names another socket.
    if (target.PipeServerEnabled() && FConfig.PipeName() != FOldPipeName &&
        MayRestart(
            target.PipeClientCount(),
            QStringLiteral("You changed the pipe settings and there are %1 clients connected. Restart the "
                           "pipe server and disconnect all clients?")))
        target.RestartPipeServer();

    // The style name is written only when not following the system style; the reload is queued
    // either way.
    FConfig.SetFollowSystemStyle(v.FollowSystemStyle);
    if (!v.FollowSystemStyle)
        FConfig.SetStyleName(v.DarkTheme ? QStringLiteral("Dark") : QStringLiteral("Light"));
    target.QueueStyleReload();

    // Saved once all settings are written; views are repainted last.
    FConfig.SaveToFile();
    target.RepaintViews();
}

} // namespace console
