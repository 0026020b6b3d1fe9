// The console's settings: typed properties kept in "Config.ini" in the configuration
// folder, plus generic accessors through which windows keep their own sections.
//
// The whole file is held as an INI image: reads come from the image, writes change
// it, SaveToFile writes it back (atomically, mode 0600). Texts that may hold any
// character are stored as hex of UTF-8 from settings version 1 on; older files
// hold them as plain text. The cloud keys are stored sealed for the user
// (platform::TDataProtection); a key an older version stored in clear is still read
// and is sealed at the next save. A key that can't be sealed is not written.
//
// Main thread only. Load never throws (a missing or unreadable file leaves the
// defaults); SaveToFile throws EConsoleError.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "console/ConstUnit.h"
#include "console/IniFileUnit.h"
#include "varlo/VlTypes.h"

namespace console {

enum TTimeFormat : uint8_t { tfTimestamp, tfDifference, tfOffset };
enum TFormatType : uint8_t { ftHtml, ftXml, ftCsv };
enum TCsvEncoding : uint8_t { ceANSI, ceUnicode, ceUTF8 };
enum TFindOrigin : uint8_t { foSelected, foStart, foEnd };
// Which log entries a packet list built for export, sending or forwarding holds.
enum TLogEntryDetails : uint8_t { ldAll, ldCurrentView, ldSelected };

struct TFindRec {
    QString Title;
    bool CaseSensitive = false;
    bool WholeWordOnly = false;
    bool RegularExpression = false;
    bool DirectionForward = true;
    TFindOrigin Origin = foSelected;
    bool operator==(const TFindRec&) const = default;
};

// What a packet list built for export, sending, saving or forwarding holds.
struct TBuildPacketListOptions {
    bool LogEntries = true;
    bool Watches = true;
    bool ProcessFlow = true;
    int LogEntryDetails = 0;
    bool operator==(const TBuildPacketListOptions&) const = default;
};

struct TFontArea {
    const char* DisplayText;
    const char* Key;
    bool Default; // uses the fixed font
    bool Changeable;
};
extern const std::array<TFontArea, 14> kFontAreas;

// Defaults that come from the platform and the screen.
struct TConfigDefaults {
    QString FixedFontName = QStringLiteral("Monospace");
    int FixedFontSize = 10;
    TWindowGeometry Window;
};

class TConfigFile {
public:
    // protectionFolder holds the key of the sealed values (the configuration folder).
    TConfigFile(QString fileName, QString protectionFolder, TConfigDefaults defaults = {});
    ~TConfigFile();

    // Reads the file into the image and every property from it.
    void Load();
    void SaveToFile();
    const QString& FileName() const { return FFileName; }
    TIniImage& Image() { return FImage; }

    // Generic accessors: the default when the section doesn't exist.
    bool GetBooleanOption(const QString& section, const QString& key, bool defaultValue) const;
    int GetIntegerOption(const QString& section, const QString& key, int defaultValue) const;
    QString GetStringOption(const QString& section, const QString& key, const QString& defaultValue) const;
    void SetBooleanOption(const QString& section, const QString& key, bool value);
    void SetIntegerOption(const QString& section, const QString& key, int value);
    void SetStringOption(const QString& section, const QString& key, const QString& value);
    bool LoadStrings(const QString& section, QStringList& list) const;
    // Lists of any text, as hex of UTF-8 (plain in older files). Their sections are
    // named in kUtf8ListSections, so that an older file's lists are converted on load.
    static inline const QStringList kUtf8ListSections = {QStringLiteral("OpenHistory"),
                                                         QStringLiteral("Categories")};
    bool LoadUtf8Strings(const QString& section, QStringList& list) const;
    void SaveStrings(const QString& section, const QStringList& list);
    void SaveUtf8Strings(const QString& section, const QStringList& list);
    void LoadBuildPacketListOptions(const QString& section, TBuildPacketListOptions& options) const;
    void SaveBuildPacketListOptions(const QString& section, const TBuildPacketListOptions& options);
    bool GetFontAreaState(const QString& key) const;
    void SetFontAreaState(const QString& key, bool value);

    int Version() const { return FVersion; }
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool v) { FAutoScroll = v; }
    bool ProcessFlowAutoScroll() const { return FProcessFlowAutoScroll; }
    void SetProcessFlowAutoScroll(bool v) { FProcessFlowAutoScroll = v; }
    bool AutoViewRulesEnabled() const { return FAutoViewRulesEnabled; }
    void SetAutoViewRulesEnabled(bool v) { FAutoViewRulesEnabled = v; }
    bool IgnorePackets() const { return FIgnorePackets; }
    void SetIgnorePackets(bool v) { FIgnorePackets = v; }
    TTimeFormat TimeFormat() const { return TTimeFormat(FTimeFormat); }
    void SetTimeFormat(TTimeFormat v) { FTimeFormat = v; }
    TFormatType LastExportFormat() const { return TFormatType(FLastExportFormat); }
    void SetLastExportFormat(TFormatType v) { FLastExportFormat = v; }
    TCsvEncoding LastCsvEncoding() const { return TCsvEncoding(FLastCsvEncoding); }
    void SetLastCsvEncoding(TCsvEncoding v) { FLastCsvEncoding = v; }
    const QString& TimeFormatString() const { return FTimeFormatString; }
    void SetTimeFormatString(const QString& v) { FTimeFormatString = v; }
    bool TimeUseSystemDefaults() const { return FTimeUseSystemDefaults; }
    void SetTimeUseSystemDefaults(bool v) { FTimeUseSystemDefaults = v; }
    bool IgnoreClear() const { return FIgnoreClear; }
    void SetIgnoreClear(bool v) { FIgnoreClear = v; }
    bool ResetOnMinimize() const { return FResetOnMinimize; }
    void SetResetOnMinimize(bool v) { FResetOnMinimize = v; }
    bool SingleInstanceOnly() const { return FSingleInstanceOnly; }
    void SetSingleInstanceOnly(bool v) { FSingleInstanceOnly = v; }
    bool TrayAlwaysShow() const { return FTrayAlwaysShow; }
    void SetTrayAlwaysShow(bool v) { FTrayAlwaysShow = v; }
    bool TrayMinimizeInsteadClose() const { return FTrayMinimizeInsteadClose; }
    void SetTrayMinimizeInsteadClose(bool v) { FTrayMinimizeInsteadClose = v; }
    bool TrayStartMinimized() const { return FTrayStartMinimized; }
    void SetTrayStartMinimized(bool v) { FTrayStartMinimized = v; }
    bool TrayAlwaysRestoreOnPacket() const { return FTrayAlwaysRestoreOnPacket; }
    void SetTrayAlwaysRestoreOnPacket(bool v) { FTrayAlwaysRestoreOnPacket = v; }
    bool TrayRestoreOnFirstPacket() const { return FTrayRestoreOnFirstPacket; }
    void SetTrayRestoreOnFirstPacket(bool v) { FTrayRestoreOnFirstPacket = v; }
    bool TrayNeverRestore() const { return FTrayNeverRestore; }
    void SetTrayNeverRestore(bool v) { FTrayNeverRestore = v; }
    bool TrayAutoStartMinimized() const { return FTrayAutoStartMinimized; }
    void SetTrayAutoStartMinimized(bool v) { FTrayAutoStartMinimized = v; }
    bool ToolboxesLocked() const { return FToolboxesLocked; }
    void SetToolboxesLocked(bool v) { FToolboxesLocked = v; }
    const QString& FixedFontName() const { return FFixedFontName; }
    void SetFixedFontName(const QString& v) { FFixedFontName = v; }
    int FixedFontSize() const { return FFixedFontSize; }
    void SetFixedFontSize(int v) { FFixedFontSize = v; }
    bool FollowSystemStyle() const { return FFollowSystemStyle; }
    void SetFollowSystemStyle(bool v) { FFollowSystemStyle = v; }
    const QString& StyleName() const { return FStyleName; }
    void SetStyleName(const QString& v) { FStyleName = v; }
    const QString& LastProject() const { return FLastProject; }
    void SetLastProject(const QString& v) { FLastProject = v; }
    int WindowTop() const { return FWindowTop; }
    void SetWindowTop(int v) { FWindowTop = v; }
    int WindowLeft() const { return FWindowLeft; }
    void SetWindowLeft(int v) { FWindowLeft = v; }
    int WindowWidth() const { return FWindowWidth; }
    void SetWindowWidth(int v) { FWindowWidth = v; }
    int WindowHeight() const { return FWindowHeight; }
    void SetWindowHeight(int v) { FWindowHeight = v; }
    int WindowState() const { return FWindowState; }
    void SetWindowState(int v) { FWindowState = v; }
    bool ColumnID() const { return FColumnVisible[0]; }
    void SetColumnID(bool v) { FColumnVisible[0] = v; }
    bool ColumnHostName() const { return FColumnVisible[1]; }
    void SetColumnHostName(bool v) { FColumnVisible[1] = v; }
    bool ColumnAppName() const { return FColumnVisible[2]; }
    void SetColumnAppName(bool v) { FColumnVisible[2] = v; }
    bool ColumnSession() const { return FColumnVisible[3]; }
    void SetColumnSession(bool v) { FColumnVisible[3] = v; }
    bool ColumnThreadId() const { return FColumnVisible[4]; }
    void SetColumnThreadId(bool v) { FColumnVisible[4] = v; }
    bool ColumnProcessId() const { return FColumnVisible[5]; }
    void SetColumnProcessId(bool v) { FColumnVisible[5] = v; }
    bool ColumnTime() const { return FColumnVisible[6]; }
    void SetColumnTime(bool v) { FColumnVisible[6] = v; }
    int ColumnIDWidth() const { return FColumnWidth[0]; }
    void SetColumnIDWidth(int v) { FColumnWidth[0] = v; }
    int ColumnHostNameWidth() const { return FColumnWidth[1]; }
    void SetColumnHostNameWidth(int v) { FColumnWidth[1] = v; }
    int ColumnAppNameWidth() const { return FColumnWidth[2]; }
    void SetColumnAppNameWidth(int v) { FColumnWidth[2] = v; }
    int ColumnSessionWidth() const { return FColumnWidth[3]; }
    void SetColumnSessionWidth(int v) { FColumnWidth[3] = v; }
    int ColumnThreadIdWidth() const { return FColumnWidth[4]; }
    void SetColumnThreadIdWidth(int v) { FColumnWidth[4] = v; }
    int ColumnProcessIdWidth() const { return FColumnWidth[5]; }
    void SetColumnProcessIdWidth(int v) { FColumnWidth[5] = v; }
    int ColumnTimeWidth() const { return FColumnWidth[6]; }
    void SetColumnTimeWidth(int v) { FColumnWidth[6] = v; }
    int ColumnTitleWidth() const { return FColumnTitleWidth; }
    void SetColumnTitleWidth(int v) { FColumnTitleWidth = v; }
    const TFindRec& FindRec() const { return FFindRec; }
    void SetFindRec(const TFindRec& v) { FFindRec = v; }
    int NavigateLogEntryType() const { return FNavigateLogEntryType; }
    void SetNavigateLogEntryType(int v) { FNavigateLogEntryType = v; }
    bool PipeListenOnStartup() const { return FPipeListenOnStartup; }
    void SetPipeListenOnStartup(bool v) { FPipeListenOnStartup = v; }
    const QString& PipeName() const { return FPipeName; }
    void SetPipeName(const QString& v) { FPipeName = v; }
    bool TcpListenOnStartup() const { return FTcpListenOnStartup; }
    void SetTcpListenOnStartup(bool v) { FTcpListenOnStartup = v; }
    int TcpPort() const { return FTcpPort; }
    void SetTcpPort(int v) { FTcpPort = v; }
    bool TcpUseAllInterfaces() const { return FTcpUseAllInterfaces; }
    void SetTcpUseAllInterfaces(bool v) { FTcpUseAllInterfaces = v; }
    bool TcpEnablePacketSizeLimit() const { return FTcpEnablePacketSizeLimit; }
    void SetTcpEnablePacketSizeLimit(bool v) { FTcpEnablePacketSizeLimit = v; }
    int TcpPacketSizeLimit() const { return FTcpPacketSizeLimit; }
    void SetTcpPacketSizeLimit(int v) { FTcpPacketSizeLimit = v; }
    const QStringList& TcpInterfaces() const { return FTcpInterfaces; }
    void SetTcpInterfaces(const QStringList& v) { FTcpInterfaces = v; }
    varlo::TVlDateTime GotoTime() const { return FGotoTime; }
    void SetGotoTime(varlo::TVlDateTime v) { FGotoTime = v; }
    int GotoTimeRange() const { return FGotoTimeRange; }
    void SetGotoTimeRange(int v) { FGotoTimeRange = v; }
    const QString& WriteKey() const { return FWriteKey; }
    void SetWriteKey(const QString& v) { FWriteKey = v; }
    const QString& ReadKey() const { return FReadKey; }
    void SetReadKey(const QString& v) { FReadKey = v; }
    const QString& RegionName() const { return FRegionName; }
    void SetRegionName(const QString& v) { FRegionName = v; }

private:
    struct TTables;
    void ApplyDefaults();
    void LoadProperties();
    QString ReadHex(const QString& section, const QString& key) const;
    QString ReadProtected(const QString& key) const;
    void WriteProtected(const QString& key, const QString& value);

    QString FFileName;
    QString FProtectionFolder;
    TConfigDefaults FDefaults;
    TIniImage FImage;

    int FVersion = 0;
    bool FHexStrings = true; // lists and hex keys are stored as hex of UTF-8
    bool FAutoScroll, FProcessFlowAutoScroll, FAutoViewRulesEnabled, FIgnorePackets;
    int FTimeFormat, FLastExportFormat, FLastCsvEncoding;
    QString FTimeFormatString;
    bool FTimeUseSystemDefaults, FIgnoreClear, FResetOnMinimize, FSingleInstanceOnly;
    bool FTrayAlwaysShow, FTrayMinimizeInsteadClose, FTrayStartMinimized, FTrayAlwaysRestoreOnPacket;
    bool FTrayRestoreOnFirstPacket, FTrayNeverRestore, FTrayAutoStartMinimized, FToolboxesLocked;
    QString FFixedFontName;
    int FFixedFontSize;
    bool FFollowSystemStyle;
    QString FStyleName;
    QString FLastProject;
    int FWindowTop, FWindowLeft, FWindowWidth, FWindowHeight, FWindowState;
    std::array<bool, 7> FColumnVisible;
    std::array<int, 7> FColumnWidth;
    int FColumnTitleWidth;
    TFindRec FFindRec;
    int FNavigateLogEntryType;
    bool FPipeListenOnStartup;
    QString FPipeName;
    bool FTcpListenOnStartup;
    int FTcpPort;
    bool FTcpUseAllInterfaces, FTcpEnablePacketSizeLimit;
    int FTcpPacketSizeLimit;
    QStringList FTcpInterfaces;
    varlo::TVlDateTime FGotoTime;
    int FGotoTimeRange;
    QString FWriteKey, FReadKey, FRegionName;
};

// The process-wide settings, created on first use for Config.ini of Constants()
// (InitConstants runs first when it hasn't); the folder is created when missing.
TConfigFile& GetConfigFile();

} // namespace console
