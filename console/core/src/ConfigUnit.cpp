/*
 * Holds the settings file as an in-memory image, FImage, with a typed member for each setting.
 * LoadProperties copies the image into the members and uses defaults for anything missing.
 * SaveToFile writes every member back and saves the file. Plain flags and numbers come from
 * member-pointer tables, while the rest are handled one by one. From version 1, string lists and
 * several single strings are stored as hex-encoded UTF-8, and older files are converted when
 * loaded. Cloud keys are sealed through platform data protection. GetConfigFile builds one shared
 * instance on first use and loads it.
 */
#include "console/ConfigUnit.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include "console/DateTimeFormatUnit.h"
#include "console/UtilsUnit.h"
#include "platform/DataProtection.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Config");

namespace console {

// GetFontAreaState takes its default from the Default field of the row whose Key matches.
const std::array<TFontArea, 14> kFontAreas{{
    {"Binary Viewer", "Viewer_Binary", true, true},
    {"Inspector Viewer", "Viewer_Inspector", false, true},
    {"List Viewer", "Viewer_List", false, true},
    {"Source Viewer", "Viewer_Source", true, false},
    {"Table Viewer", "Viewer_Table", false, true},
    {"Text Viewer", "Viewer_Text", true, false},
    {"Value List Viewer", "Viewer_ValueList", false, true},
    {"Call Stack", "Toolbox_CallStack", false, true},
    {"Categories", "Toolbox_Categories", false, true},
    {"Details", "Toolbox_Details", false, true},
    {"Process Flow", "Toolbox_ProcessFlow", false, true},
    {"Views (Log Entries)", "General_Views", false, true},
    {"Watches", "Toolbox_Watches", false, true},
    {"Watches Graph", "Toolbox_WatchesGraph", false, true},
}};

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kCloud = QStringLiteral("CloudIntegration");
// Each column is stored as "<name>.Visible" and "<name>.Width" in the Columns section, in this
// order of seven.
const char* const kColumns[7] = {"ID", "HostName", "AppName", "Session", "ThreadId", "ProcessId", "Time"};

QString Key(const char* key) {
    return QString::fromLatin1(key);
}

} // namespace

// The plain keys of the file: section, key, member and default.
struct TConfigFile::TTables {
    // The member pointer lets a single loop read and write every row, so adding a row is enough to
    // load and save a new flag.
    struct TBool {
        const char* Section;
        const char* Key;
        bool TConfigFile::*Member;
        bool Default;
    };
    struct TInt {
        const char* Section;
        const char* Key;
        int TConfigFile::*Member;
        int Default;
    };
    static constexpr TBool kBools[] = {
        {"Settings", "AutoScroll", &TConfigFile::FAutoScroll, true},
        {"Settings", "ProcessFlowAutoScroll", &TConfigFile::FProcessFlowAutoScroll, false},
        {"Settings", "AutoViewRulesEnabled", &TConfigFile::FAutoViewRulesEnabled, true},
        {"Settings", "IgnorePackets", &TConfigFile::FIgnorePackets, false},
        {"Settings", "TimeUseSystemDefaults", &TConfigFile::FTimeUseSystemDefaults, false},
        {"Settings", "IgnoreClear", &TConfigFile::FIgnoreClear, true},
        {"Settings", "ResetOnMinimize", &TConfigFile::FResetOnMinimize, false},
        {"Settings", "SingleInstanceOnly", &TConfigFile::FSingleInstanceOnly, false},
        {"Settings", "AlwaysShowTrayIcon", &TConfigFile::FTrayAlwaysShow, false},
        {"Settings", "MinimzeInsteadClose", &TConfigFile::FTrayMinimizeInsteadClose, false},
        {"Settings", "StartMinimized", &TConfigFile::FTrayStartMinimized, false},
        {"Settings", "AlwaysRestoreOnPacket", &TConfigFile::FTrayAlwaysRestoreOnPacket, false},
        {"Settings", "RestoreOnFirstPacket", &TConfigFile::FTrayRestoreOnFirstPacket, false},
        {"Settings", "NeverRestoreFromTray", &TConfigFile::FTrayNeverRestore, true},
        {"Settings", "AutoStartMinimized", &TConfigFile::FTrayAutoStartMinimized, false},
        {"Settings", "ToolboxesLocked", &TConfigFile::FToolboxesLocked, true},
        {"Settings", "FollowSystemStyle", &TConfigFile::FFollowSystemStyle, true},
        {"Pipes", "ListenOnStartup", &TConfigFile::FPipeListenOnStartup, true},
        {"Tcp", "ListenOnStartup", &TConfigFile::FTcpListenOnStartup, true},
        {"Tcp", "UseAllInterfaces", &TConfigFile::FTcpUseAllInterfaces, false},
        {"Tcp", "EnablePacketSizeLimit", &TConfigFile::FTcpEnablePacketSizeLimit, false},
    };
    // Enum settings are stored as their integer values.
    static constexpr TInt kInts[] = {
        {"Settings", "TimeFormat", &TConfigFile::FTimeFormat, tfTimestamp},
        {"Settings", "LastExportFormat", &TConfigFile::FLastExportFormat, ftHtml},
        {"Settings", "LastCsvEncoding", &TConfigFile::FLastCsvEncoding, ceUTF8},
        {"Window", "State", &TConfigFile::FWindowState, 2},
        {"Columns", "Title.Width", &TConfigFile::FColumnTitleWidth, 400},
        {"Navigate", "LogEntryType", &TConfigFile::FNavigateLogEntryType, 4},
        {"Tcp", "Port", &TConfigFile::FTcpPort, 4228},
        {"Tcp", "PacketSizeLimit", &TConfigFile::FTcpPacketSizeLimit, 2097152},
        {"GotoTimestamp", "RangeIndex", &TConfigFile::FGotoTimeRange, 9},
    };
};

// Only the defaults are applied here. Nothing is read from disk until Load.
TConfigFile::TConfigFile(QString fileName, QString protectionFolder, TConfigDefaults defaults)
    : FFileName(std::move(fileName)), FProtectionFolder(std::move(protectionFolder)),
      FDefaults(std::move(defaults)) {
    VL_METHOD();
    ApplyDefaults();
}

TConfigFile::~TConfigFile() = default;

void TConfigFile::ApplyDefaults() {
    VL_METHOD();
    FImage.Clear();
    // An image with no sections also makes LoadProperties treat the data as the current hex form.
    LoadProperties(); // an empty image: every property takes its default
}

void TConfigFile::Load() {
    VL_METHOD();
    // An unreadable file leaves an empty image, so every default.
    FImage.LoadFromFile(FFileName);
    LoadProperties();
}

QString TConfigFile::ReadHex(const QString& section, const QString& key) const {
    VL_METHOD();
    QString stored = FImage.ReadString(section, key, QString());
    // Hex decoding happens only for files in the current form. An older file's clear text is
    // returned unchanged.
    return FHexStrings ? TUtils::HexUtf8ToString(stored) : stored;
}

QString TConfigFile::ReadProtected(const QString& key) const {
    VL_METHOD();
    QString stored = FImage.ReadString(kCloud, key, QString());
    if (!platform::TDataProtection::IsProtected(stored.toStdString())) {
        return stored; // clear text of an older version: sealed at the next save
    }
    platform::TDataProtection protection(FProtectionFolder.toStdString());
    // The key name is passed both when sealing and when unsealing. A value that cannot be unsealed
    // reads back as an empty string.
    auto plain = protection.Unprotect(stored.toStdString(), key.toStdString());
    return plain ? QString::fromStdString(*plain) : QString();
}

void TConfigFile::WriteProtected(const QString& key, const QString& value) {
    VL_METHOD();
    if (value.isEmpty()) {
        // An empty value is stored as an empty entry and is never sealed.
        FImage.WriteString(kCloud, key, QString());
        return;
    }
    try {
        platform::TDataProtection protection(FProtectionFolder.toStdString());
        FImage.WriteString(
            kCloud, key, QString::fromStdString(protection.Protect(value.toStdString(), key.toStdString())));
    } catch (const platform::TDataProtectionError& e) {
        // Never in clear: without a key the value is not stored at all.
        qWarning("Config: %s is not saved: %s", qPrintable(key), e.what());
        FImage.DeleteKey(kCloud, key);
    }
}

void TConfigFile::LoadProperties() {
    VL_METHOD();
    FVersion = FImage.ReadInteger(kSettings, QStringLiteral("Version"), 0);
    // A file without any settings yet holds the current form from the start, so lists
    // saved before the first SaveToFile read back as they were saved.
    FHexStrings = FVersion >= 1 || FImage.Sections().isEmpty();
    for (const auto& b : TTables::kBools) {
        this->*b.Member = FImage.ReadBool(Key(b.Section), Key(b.Key), b.Default);
    }
    for (const auto& i : TTables::kInts) {
        this->*i.Member = FImage.ReadInteger(Key(i.Section), Key(i.Key), i.Default);
    }
    FTimeFormatString = FImage.ReadString(kSettings, QStringLiteral("TimeFormatString"),
                                          QStringLiteral("dd.mm.yyyy hh:nn:ss.uuuuuu"));
    FFixedFontName = FImage.ReadString(kSettings, QStringLiteral("FixedFontName"), FDefaults.FixedFontName);
    FFixedFontSize = FImage.ReadInteger(kSettings, QStringLiteral("FixedFontSize"), FDefaults.FixedFontSize);
    FStyleName = FImage.ReadString(kSettings, QStringLiteral("StyleName"), QStringLiteral("Light"));
    FLastProject = ReadHex(QStringLiteral("Projects"), QStringLiteral("LastProject"));

    const QString window = QStringLiteral("Window");
    FWindowTop = FImage.ReadInteger(window, QStringLiteral("Top"), FDefaults.Window.Top);
    FWindowLeft = FImage.ReadInteger(window, QStringLiteral("Left"), FDefaults.Window.Left);
    FWindowWidth = FImage.ReadInteger(window, QStringLiteral("Width"), FDefaults.Window.Width);
    FWindowHeight = FImage.ReadInteger(window, QStringLiteral("Height"), FDefaults.Window.Height);
    for (int i = 0; i < 7; ++i) {
        QString name = Key(kColumns[i]);
        FColumnVisible[size_t(i)] =
            FImage.ReadBool(QStringLiteral("Columns"), name + QStringLiteral(".Visible"), false);
        FColumnWidth[size_t(i)] =
            FImage.ReadInteger(QStringLiteral("Columns"), name + QStringLiteral(".Width"), 100);
    }

    const QString find = QStringLiteral("FindOptions");
    FFindRec.RegularExpression = FImage.ReadBool(find, QStringLiteral("Regex"), false);
    FFindRec.WholeWordOnly = FImage.ReadBool(find, QStringLiteral("WholeWord"), false);
    FFindRec.CaseSensitive = FImage.ReadBool(find, QStringLiteral("CaseSensitive"), false);
    FFindRec.DirectionForward = FImage.ReadBool(find, QStringLiteral("DirectionForward"), true);
    int origin = FImage.ReadInteger(find, QStringLiteral("FromSelected"), foSelected);
    // A stored origin outside foSelected..foEnd, for example 7, falls back to foSelected.
    FFindRec.Origin = origin >= foSelected && origin <= foEnd ? TFindOrigin(origin) : foSelected;
    FFindRec.Title = ReadHex(find, QStringLiteral("Title"));

    QString pipe =
        FImage.ReadString(QStringLiteral("Pipes"), QStringLiteral("PipeName"), QStringLiteral("varlo"));
    // The stored default "varlo" is taken as it is. Any other stored value is hex-decoded.
    FPipeName = pipe == QLatin1String("varlo") ? pipe : TUtils::HexUtf8ToString(pipe);

    FTcpInterfaces.clear();
    const QString interfaces = QStringLiteral("TcpInterfaces");
    for (const QString& key : FImage.ReadSection(interfaces)) {
        QString value = FImage.ReadString(interfaces, key, QString());
        // An empty interface entry reads back as 127.0.0.1.
        FTcpInterfaces << (value.isEmpty() ? QStringLiteral("127.0.0.1") : value);
    }

    FGotoTime = 0;
    QString gotoText =
        FImage.ReadString(QStringLiteral("GotoTimestamp"), QStringLiteral("Timestamp"), QString());
    if (!gotoText.isEmpty()) {
        // ISO with milliseconds is tried first, then the system short format. If neither parses,
        // the time stays 0.
        QDateTime time = QDateTime::fromString(gotoText, Qt::ISODateWithMs);
        if (!time.isValid()) {
            time = QLocale::system().toDateTime(gotoText, QLocale::ShortFormat);
        }
        if (time.isValid()) {
            FGotoTime = QDateTimeToDateTime(time);
        }
    }

    FWriteKey = ReadProtected(QStringLiteral("WriteKey"));
    FReadKey = ReadProtected(QStringLiteral("ReadKey"));
    FRegionName = FImage.ReadString(kCloud, QStringLiteral("RegionName"), QString());

    // The conversion changes only the image. The file on disk stays as it was until SaveToFile.
    if (!FHexStrings) {
        // An older file holds its lists as plain text, and the next save marks the file as
        // the current version: convert every list now, also those nobody saves again.
        for (const QString& section : kUtf8ListSections) {
            for (const QString& key : FImage.ReadSection(section)) {
                FImage.WriteString(section, key,
                                   TUtils::StringToHexUtf8(FImage.ReadString(section, key, {})));
            }
        }
        FHexStrings = true;
    }
}

void TConfigFile::SaveToFile() {
    VL_METHOD();
    // Writing version 1 and setting FHexStrings keeps later list loads decoding what this save
    // wrote.
    FVersion = 1;
    FHexStrings = true;
    FImage.WriteInteger(kSettings, QStringLiteral("Version"), 1);
    for (const auto& b : TTables::kBools) {
        FImage.WriteBool(Key(b.Section), Key(b.Key), this->*b.Member);
    }
    for (const auto& i : TTables::kInts) {
        FImage.WriteInteger(Key(i.Section), Key(i.Key), this->*i.Member);
    }
    FImage.WriteString(kSettings, QStringLiteral("TimeFormatString"), FTimeFormatString);
    FImage.WriteString(kSettings, QStringLiteral("FixedFontName"), FFixedFontName);
    FImage.WriteInteger(kSettings, QStringLiteral("FixedFontSize"), FFixedFontSize);
    FImage.WriteString(kSettings, QStringLiteral("StyleName"), FStyleName);
    FImage.WriteString(QStringLiteral("Projects"), QStringLiteral("LastProject"),
                       TUtils::StringToHexUtf8(FLastProject));

    const QString window = QStringLiteral("Window");
    FImage.WriteInteger(window, QStringLiteral("Top"), FWindowTop);
    FImage.WriteInteger(window, QStringLiteral("Left"), FWindowLeft);
    FImage.WriteInteger(window, QStringLiteral("Width"), FWindowWidth);
    FImage.WriteInteger(window, QStringLiteral("Height"), FWindowHeight);
    for (int i = 0; i < 7; ++i) {
        QString name = Key(kColumns[i]);
        FImage.WriteBool(QStringLiteral("Columns"), name + QStringLiteral(".Visible"),
                         FColumnVisible[size_t(i)]);
        FImage.WriteInteger(QStringLiteral("Columns"), name + QStringLiteral(".Width"),
                            FColumnWidth[size_t(i)]);
    }

    const QString find = QStringLiteral("FindOptions");
    FImage.WriteBool(find, QStringLiteral("Regex"), FFindRec.RegularExpression);
    FImage.WriteBool(find, QStringLiteral("WholeWord"), FFindRec.WholeWordOnly);
    FImage.WriteBool(find, QStringLiteral("CaseSensitive"), FFindRec.CaseSensitive);
    FImage.WriteBool(find, QStringLiteral("DirectionForward"), FFindRec.DirectionForward);
    FImage.WriteInteger(find, QStringLiteral("FromSelected"), FFindRec.Origin);
    FImage.WriteString(find, QStringLiteral("Title"), TUtils::StringToHexUtf8(FFindRec.Title));

    FImage.WriteString(QStringLiteral("Pipes"), QStringLiteral("PipeName"),
                       TUtils::StringToHexUtf8(FPipeName));

    const QString interfaces = QStringLiteral("TcpInterfaces");
    // The section is erased first so a shorter list leaves no old numbered keys. For example,
    // saving 2 interfaces after 3 removes key "2".
    FImage.EraseSection(interfaces);
    for (qsizetype i = 0; i < FTcpInterfaces.size(); ++i) {
        FImage.WriteString(interfaces, QString::number(i), FTcpInterfaces[i]);
    }

    FImage.WriteString(QStringLiteral("GotoTimestamp"), QStringLiteral("Timestamp"),
                       DateTimeToQDateTime(FGotoTime).toString(Qt::ISODateWithMs));
    WriteProtected(QStringLiteral("WriteKey"), FWriteKey);
    WriteProtected(QStringLiteral("ReadKey"), FReadKey);
    FImage.WriteString(kCloud, QStringLiteral("RegionName"), FRegionName);

    FImage.SaveToFile(FFileName);
}

bool TConfigFile::GetBooleanOption(const QString& section, const QString& key, bool defaultValue) const {
    VL_METHOD();
    // When the section is missing, the default is returned without reading the key.
    return FImage.SectionExists(section) ? FImage.ReadBool(section, key, defaultValue) : defaultValue;
}

int TConfigFile::GetIntegerOption(const QString& section, const QString& key, int defaultValue) const {
    VL_METHOD();
    return FImage.SectionExists(section) ? FImage.ReadInteger(section, key, defaultValue) : defaultValue;
}

QString TConfigFile::GetStringOption(const QString& section, const QString& key,
                                     const QString& defaultValue) const {
    VL_METHOD();
    return FImage.SectionExists(section) ? FImage.ReadString(section, key, defaultValue) : defaultValue;
}

void TConfigFile::SetBooleanOption(const QString& section, const QString& key, bool value) {
    VL_METHOD();
    FImage.WriteBool(section, key, value);
}

void TConfigFile::SetIntegerOption(const QString& section, const QString& key, int value) {
    VL_METHOD();
    FImage.WriteInteger(section, key, value);
}

void TConfigFile::SetStringOption(const QString& section, const QString& key, const QString& value) {
    VL_METHOD();
    FImage.WriteString(section, key, value);
}

bool TConfigFile::LoadStrings(const QString& section, QStringList& list) const {
    VL_METHOD();
    // Returns the section's values without their keys. The result tells whether the section
    // exists, even when it is empty.
    list = FImage.ReadSectionValues(section);
    return FImage.SectionExists(section);
}

bool TConfigFile::LoadUtf8Strings(const QString& section, QStringList& list) const {
    VL_METHOD();
    bool exists = LoadStrings(section, list);
    // Items are decoded only when the file is in hex form.
    if (FHexStrings) {
        for (QString& item : list) {
            item = TUtils::HexUtf8ToString(item);
        }
    }
    return exists;
}

void TConfigFile::SaveStrings(const QString& section, const QStringList& list) {
    VL_METHOD();
    // Erasing first makes keys 0..n-1 the whole section, so a shorter list leaves no leftovers.
    FImage.EraseSection(section);
    for (qsizetype i = 0; i < list.size(); ++i) {
        FImage.WriteString(section, QString::number(i), list[i]);
    }
}

void TConfigFile::SaveUtf8Strings(const QString& section, const QStringList& list) {
    VL_METHOD();
    QStringList hex;
    for (const QString& item : list) {
        // Lists are always written hex-encoded, which matches the form LoadUtf8Strings decodes
        // after a load.
        hex << TUtils::StringToHexUtf8(item);
    }
    SaveStrings(section, hex);
}

void TConfigFile::LoadBuildPacketListOptions(const QString& section, TBuildPacketListOptions& options) const {
    VL_METHOD();
    // A section that is missing gives true for all three flags and 0 for the details level.
    options.LogEntries = FImage.ReadBool(section, QStringLiteral("LogEntries"), true);
    options.Watches = FImage.ReadBool(section, QStringLiteral("Watches"), true);
    options.ProcessFlow = FImage.ReadBool(section, QStringLiteral("ProcessFlow"), true);
    options.LogEntryDetails = FImage.ReadInteger(section, QStringLiteral("LogEntryDetails"), 0);
}

void TConfigFile::SaveBuildPacketListOptions(const QString& section, const TBuildPacketListOptions& options) {
    VL_METHOD();
    FImage.WriteBool(section, QStringLiteral("LogEntries"), options.LogEntries);
    FImage.WriteBool(section, QStringLiteral("Watches"), options.Watches);
    FImage.WriteBool(section, QStringLiteral("ProcessFlow"), options.ProcessFlow);
    FImage.WriteInteger(section, QStringLiteral("LogEntryDetails"), options.LogEntryDetails);
}

bool TConfigFile::GetFontAreaState(const QString& key) const {
    VL_METHOD();
    bool defaultValue = false;
    for (const TFontArea& area : kFontAreas) {
        // Keys match case-insensitively. A key found in no row defaults to false.
        if (key.compare(QLatin1String(area.Key), Qt::CaseInsensitive) == 0) {
            defaultValue = area.Default;
        }
    }
    return FImage.ReadBool(QStringLiteral("FontAreas"), key, defaultValue);
}

void TConfigFile::SetFontAreaState(const QString& key, bool value) {
    VL_METHOD();
    FImage.WriteBool(QStringLiteral("FontAreas"), key, value);
}

TConfigFile& GetConfigFile() {
    VL_METHOD();
    static std::unique_ptr<TConfigFile> instance;
    // The instance is created on first call. Constants are initialized first if no settings file
    // is known yet. The config folder is restricted to its owner only when this call created it.
    // Load reads the file before the reference is returned.
    if (!instance) {
        if (Constants().SettingsFile.isEmpty()) {
            InitConstants();
        }
        const TConstants& c = Constants();
        TConfigDefaults defaults;
        defaults.Window = c.DefaultWindow;
        instance = std::make_unique<TConfigFile>(c.SettingsFile, c.ConfigFolder, defaults);
        if (!QDir(c.ConfigFolder).exists() && QDir().mkpath(c.ConfigFolder)) {
            QFile::setPermissions(c.ConfigFolder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        instance->Load();
    }
    return *instance;
}

} // namespace console
