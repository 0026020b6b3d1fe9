#include "VlPluginSettings.h"
#include "VlWizard.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"

using namespace varlo::plugin;

namespace {

QString WriteIni(const QTemporaryDir& dir, const char* body) {
    const QString name = dir.filePath(QStringLiteral("Pellan.ini"));
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    return name;
}

TEST(PluginSettings, SessionNameIsStoredAsHexOfItsUtf8AndReadBack) {
    EXPECT_EQ(TextToHex(QStringLiteral("Haupt-Sitzung")), QStringLiteral("48617570742D5369747A756E67"));
    EXPECT_EQ(TextToHex(QString::fromUtf8("Grün")), QStringLiteral("4772C3BC6E"));
    EXPECT_EQ(HexToText(QStringLiteral("4772c3bc6e")), QString::fromUtf8("Grün"));
    EXPECT_EQ(HexToText(QStringLiteral("C3")), QString()); // not valid UTF-8
    EXPECT_EQ(HexToText(QStringLiteral("XY")), QString());

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("sub/folder/Pellan.ini"));
    TVlPluginOptions written;
    written.FOptionSessionName = QStringLiteral("Haupt-Sitzung");
    written.FOptionLogLevel = 4;
    written.FOptionProjectType = ptLegacy;
    written.FOptionAddBlankLines = true;
    written.FOptionReplaceParams = false;
    ASSERT_TRUE(SaveSettings(name, written)); // creates the folder
    TVlPluginOptions read;
    LoadSettings(name, read);
    EXPECT_EQ(read.FOptionSessionName, QStringLiteral("Haupt-Sitzung"));
    EXPECT_EQ(read.FOptionLogLevel, 4);
    EXPECT_EQ(read.FOptionProjectType, ptLegacy);
    EXPECT_TRUE(read.FOptionAddBlankLines);
    EXPECT_FALSE(read.FOptionReplaceParams);
}

TEST(PluginSettings, MissingKeysGiveDefaultsAndProjectTypeIgnoresCase) {
    QTemporaryDir dir;
    TVlPluginOptions o;
    o.FOptionSessionName = QStringLiteral("x");
    o.FOptionInstrumentUses = false;
    LoadSettings(WriteIni(dir, "[Settings]\nProjectType=fmx\n"), o);
    EXPECT_EQ(o.FOptionSessionName, QStringLiteral("VlMain"));
    EXPECT_EQ(o.FOptionProjectType, ptFMX);
    EXPECT_TRUE(o.FOptionInstrumentUses);
    EXPECT_TRUE(o.FOptionReplaceSessionName);
    LoadSettings(WriteIni(dir, "[Settings]\nProjectType=other\nLogLevel=9\n"), o);
    EXPECT_EQ(o.FOptionProjectType, ptVCL);
    EXPECT_EQ(o.FOptionLogLevel, 0);
}

TEST(PluginSettings, IgnoreInlineAndTrackMethodKeepKeysOfTheirOwn) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Pellan.ini"));
    TVlPluginOptions o;
    o.FOptionUseTrackMethod = true;
    ASSERT_TRUE(SaveSettings(name, o));
    o.FOptionIgnoreInline = true;
    ASSERT_TRUE(SaveSettings(name, o));
    TVlPluginOptions read;
    LoadSettings(name, read);
    EXPECT_TRUE(read.FOptionIgnoreInline);
    EXPECT_TRUE(read.FOptionUseTrackMethod);
}

// The file may hold more than the plug-in's keys: they stay. A save that doesn't fit (a
// file-size limit stands in for a full disk) says so and leaves the file as it was.
TEST(PluginSettings, SavingKeepsOtherKeysAndNeverEmptiesTheFile) {
    QTemporaryDir dir;
    const QString name =
        WriteIni(dir, "[Layout]\nTheme=dark\n\n[Settings]\nLogLevel=2\nExtra=kept\n\n[Other]\nA=1\n");
    TVlPluginOptions o;
    o.FOptionLogLevel = 5;
    ASSERT_TRUE(SaveSettings(name, o));
    const QSettings ini(name, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Layout/Theme").toString(), "dark");
    EXPECT_EQ(ini.value("Settings/Extra").toString(), "kept");
    EXPECT_EQ(ini.value("Other/A").toString(), "1");
    EXPECT_EQ(ini.value("Settings/LogLevel").toString(), "5");
    TVlPluginOptions read;
    LoadSettings(name, read);
    EXPECT_EQ(read.FOptionLogLevel, 5);

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    o.FOptionLogLevel = 6;
    {
        const FileSizeLimit limit(16);
        EXPECT_FALSE(SaveSettings(name, o));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(PluginMenu, InsertIndexAndItemNames) {
    EXPECT_EQ(VlMenuInsertIndex({"File", "Edit", "Tools", "Help"}), 2);
    EXPECT_EQ(VlMenuInsertIndex({"A", "B", "C", "D", "E"}), 3);
    EXPECT_EQ(VlMenuInsertIndex({"A"}), 0);
    EXPECT_EQ(VlMenuInsertIndex({}), 0);
    EXPECT_EQ(VlMenuItemName("Options..."), "VL_Options");
    EXPECT_EQ(VlMenuItemName("About Varlo Plugin"), "VL_AboutVarloPlugin");
    EXPECT_EQ(VlMenuItemName("Instrument Unit.."), "VL_InstrumentUnit");
}

TEST(PluginSource, DecodingRejectsInvalidUtf8) {
    EXPECT_EQ(VlDecodeSource(QByteArray("ab\xC3\xBC")), QString::fromUtf8("abü"));
    EXPECT_FALSE(VlDecodeSource(QByteArray("ab\xC3")).has_value());
    EXPECT_FALSE(VlDecodeSource(QByteArray("\xFF\xFE")).has_value());
}

} // namespace
