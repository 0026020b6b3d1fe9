#include "VlPluginSettings.h"
#include "VlWizard.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"

#include <inhouse/OstrelSaveFileUnit.h>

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
    ASSERT_NO_THROW(SaveSettings(name, written)); // creates the folder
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
    ASSERT_NO_THROW(SaveSettings(name, o));
    o.FOptionIgnoreInline = true;
    ASSERT_NO_THROW(SaveSettings(name, o));
    TVlPluginOptions read;
    LoadSettings(name, read);
    EXPECT_TRUE(read.FOptionIgnoreInline);
    EXPECT_TRUE(read.FOptionUseTrackMethod);
}

// The file may hold more than the plug-in's keys: every other line stays as it was, also the
// comments and blank lines a reader of the file ignores. A save that doesn't fit (a file-size
// limit stands in for a full disk) says why and leaves the file as it was.
TEST(PluginSettings, SavingKeepsOtherLinesAndNeverEmptiesTheFile) {
    QTemporaryDir dir;
    const QString name = WriteIni(dir, "; written by hand\n[Layout]\nTheme=dark\n\n[Settings]\nLogLevel=2\n"
                                       "Extra=kept\n\n[Other]\nA=1\n");
    TVlPluginOptions o;
    o.FOptionLogLevel = 5;
    ASSERT_NO_THROW(SaveSettings(name, o));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    EXPECT_TRUE(
        before.startsWith("; written by hand\n[Layout]\nTheme=dark\n\n[Settings]\nLogLevel=5\nExtra=kept\n"))
        << before.toStdString();
    EXPECT_TRUE(before.endsWith("\n\n[Other]\nA=1\n")) << before.toStdString();
    const QSettings ini(name, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Layout/Theme").toString(), "dark");
    EXPECT_EQ(ini.value("Settings/Extra").toString(), "kept");
    EXPECT_EQ(ini.value("Settings/LogLevel").toString(), "5");
    EXPECT_EQ(ini.value("Settings/SessionName").toString(), "566C4D61696E");
    TVlPluginOptions read;
    LoadSettings(name, read);
    EXPECT_EQ(read.FOptionLogLevel, 5);

    o.FOptionLogLevel = 6;
    try {
        const FileSizeLimit limit(16);
        SaveSettings(name, o);
        ADD_FAILURE() << "saved past the file-size limit";
    } catch (const inhouse::EOstrelSaveFileError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()),
                  QStringLiteral("Cannot write %1: File too large").arg(name));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// A file written before (all keys, in the order that writer chose, with CR LF from another
// editor, also with a UTF-8 byte-order mark before the section) gets its values changed in place
// and nothing added.
TEST(PluginSettings, SavingChangesValuesInPlace) {
    for (const char* mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(*mark != 0 ? "with a byte-order mark" : "without");
        QTemporaryDir dir;
        const QByteArray old = QByteArray(mark) +
                               "[Settings]\r\nAddBlankLines=1\r\nAskForSessionName=0\r\nInstrumentInline=0\r\n"
                               "InstrumentUses=1\r\nLogLevel=3\r\nProjectType=FMX\r\nReplaceParams=1\r\n"
                               "ReplaceSessionName=1\r\nSessionName=566C4D61696E\r\nUseTrackMethod=0\r\n";
        const QString name = WriteIni(dir, old.constData());
        TVlPluginOptions o;
        LoadSettings(name, o);
        EXPECT_EQ(o.FOptionProjectType, ptFMX);
        EXPECT_TRUE(o.FOptionAddBlankLines);
        o.FOptionLogLevel = 1;
        ASSERT_NO_THROW(SaveSettings(name, o));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(old).replace("LogLevel=3", "LogLevel=1"));
    }
}

// A file whose lines end at a lone CR, as QSettings reads it, gets its values changed in place
// too: its [Settings] is found, no second one is added, and the missing keys end with CR.
TEST(PluginSettings, LinesEndingAtALoneCrAreLinesToo) {
    QTemporaryDir dir;
    const QByteArray old = "[Settings]\rLogLevel=3\rExtra=kept\r\r[Other]\rA=1\r";
    const QString name = WriteIni(dir, old.constData());
    TVlPluginOptions o;
    LoadSettings(name, o);
    ASSERT_EQ(o.FOptionLogLevel, 3);
    o.FOptionLogLevel = 1;
    ASSERT_NO_THROW(SaveSettings(name, o));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_EQ(saved.count("[Settings]"), 1) << saved.toStdString();
    EXPECT_TRUE(saved.startsWith("[Settings]\rLogLevel=1\rExtra=kept\rAddBlankLines=0\r"))
        << saved.toStdString();
    EXPECT_TRUE(saved.endsWith("UseTrackMethod=0\r\r[Other]\rA=1\r")) << saved.toStdString();
    EXPECT_FALSE(saved.contains('\n'));
    const QSettings ini(name, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Settings/Extra").toString(), "kept");
    EXPECT_EQ(ini.value("Other/A").toString(), "1");
    TVlPluginOptions read;
    LoadSettings(name, read);
    EXPECT_EQ(read.FOptionLogLevel, 1);
}

// The one text the user types, the session name, may hold line breaks: it is stored as hex, so
// it reads back as it was and the keys after it stay in their section.
TEST(PluginSettings, ASessionNameWithLineBreaksReadsBackAsItWas) {
    for (const char* typed : {"a\rb", "a\nb", "a\r\nb", "Main\r\n", "Main\r\n[Other]", "Main\nLogLevel=6"}) {
        SCOPED_TRACE(typed);
        QTemporaryDir dir;
        const QString name = WriteIni(dir, "[Other]\nA=1\n");
        TVlPluginOptions o;
        o.FOptionSessionName = QString::fromUtf8(typed);
        o.FOptionLogLevel = 2;
        o.FOptionProjectType = ptCore;
        ASSERT_NO_THROW(SaveSettings(name, o));
        TVlPluginOptions read;
        LoadSettings(name, read);
        EXPECT_EQ(read.FOptionSessionName, QString::fromUtf8(typed));
        EXPECT_EQ(read.FOptionLogLevel, 2);
        EXPECT_EQ(read.FOptionProjectType, ptCore);
        const QSettings ini(name, QSettings::IniFormat);
        EXPECT_EQ(ini.childGroups(), QStringList({"Other", "Settings"}));
        EXPECT_EQ(ini.value("Other/A").toString(), "1");
    }
}

// The reason comes with the name also when the folder can't be made (a file stands in its way).
TEST(PluginSettings, AFolderThatCantBeMadeIsNamedWithItsReason) {
    QTemporaryDir dir;
    WriteIni(dir, "not a folder");
    const QString name = dir.filePath(QStringLiteral("Pellan.ini/Pellan.ini"));
    try {
        SaveSettings(name, TVlPluginOptions());
        ADD_FAILURE() << "saved below a file";
    } catch (const inhouse::EOstrelSaveFileError& e) {
        const QString message = QString::fromStdString(e.what());
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write %1: ").arg(name))) << e.what();
        EXPECT_GT(e.Reason().size(), 3) << e.what();
    }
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
