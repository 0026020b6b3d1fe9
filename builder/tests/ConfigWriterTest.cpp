/*
 * Tests the builder's writing side. BuildConfiguration turns the form values and a parser's
 * connections and sessions into CRLF text, and WriteConfigurationFile puts that text behind a
 * UTF-8 byte order mark into a file. The tests pin the exact bytes, which lines appear only when
 * set, the file mode when a connection holds a key, writing through symbolic links and keeping the
 * old file when a write fails. Round-trip tests read the result with the library's
 * TVlConfiguration and connection parsers and again with TVlConfigParser, so builder and library
 * must agree on every value.
 */
#include "builder/ConfigWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

#include <vector>

#include "ConfigFileFixture.h"
#include "FileSizeLimit.h"
#include "varlo/VlConnections.h"

using namespace builder;
using namespace varlo;

namespace {

std::string Text(const QString& text) {
    return text.toStdString();
}

// Unset parts still get values (true, lvDebug, clDefaultColor) but have their Has flags cleared,
// so only the given parts are written.
std::unique_ptr<TVlSessionInfo> Session(const char* name, std::optional<bool> active,
                                        std::optional<TVlLevel> level, std::optional<TVlColor> color) {
    auto info = std::make_unique<TVlSessionInfo>(name);
    info->SetHasActive(active.has_value());
    info->SetActive(active.value_or(true));
    info->SetHasLevel(level.has_value());
    info->SetLevel(level.value_or(lvDebug));
    info->SetHasColor(color.has_value());
    info->SetColor(color.value_or(clDefaultColor));
    return info;
}

// Returns the permission bits only; stat follows a link, so for a link this is the target's mode.
unsigned Mode(const QString& fileName) {
    struct stat st {};
    EXPECT_EQ(::stat(fileName.toLocal8Bit().constData(), &st), 0);
    return st.st_mode & 0777;
}

// A filled-in configuration: every kind of line once.
struct FullConfiguration {
    // The name has blanks at both ends, an "=" and a non-ASCII letter, and the color mixes cases,
    // to show each is written as given.
    FullConfiguration() {
        values.AppName = QString::fromUtf8(" Bücher=App ");
        values.Enabled = true;
        values.Level = lvWarning;
        values.DefaultLevel = lvVerbose;
        values.SessionDefaultsLevel = lvFatal;
        values.SessionDefaultsActive = false;
        values.SessionDefaultsColor = QStringLiteral("00FFaa");
        auto tcp = std::make_unique<TVlTcpProtocolStub>();
        tcp->SetPort(4229);
        parser.Connections().Add(std::make_unique<TVlPipeProtocolStub>());
        parser.Connections().Add(std::move(tcp));
        parser.Sessions().Add(Session("Main", false, lvError, 0x0000FFu));
        // Db has only a level, so it gives a single line.
        parser.Sessions().Add(Session("Db", std::nullopt, lvMessage, std::nullopt));
    }
    TVlConfigurationValues values;
    TVlConfigParser parser;
};

using ConfigWriterTest = ConfigFileTest;

TEST_F(ConfigWriterTest, GoldenBytes) {
    FullConfiguration config;
    const QString fileName = Path("golden.vlk");
    WriteConfigurationFile(fileName, BuildConfiguration(config.values, config.parser), false);
    // Expected order: the byte order mark, AppName, Connections, DefaultLevel, Enabled, Level, the
    // three SessionDefaults lines, then each session as Active, Color, Level. The name keeps its
    // blanks and goes out as UTF-8; session colors are lower-case red first, so 0x0000FF becomes
    // 0xff0000, while the defaults color keeps its typed case.
    EXPECT_EQ(Read(fileName), QByteArray("\xEF\xBB\xBF"
                                         "AppName =  B\xC3\xBC"
                                         "cher=App \r\n"
                                         "Connections = pipe(), tcp(port=\"4229\")\r\n"
                                         "DefaultLevel = Verbose\r\n"
                                         "Enabled = True\r\n"
                                         "Level = Warning\r\n"
                                         "SessionDefaults.Level = Fatal\r\n"
                                         "SessionDefaults.Active = False\r\n"
                                         "SessionDefaults.Color = 0x00FFaa\r\n"
                                         "Session.Main.Active = False\r\n"
                                         "Session.Main.Color = 0xff0000\r\n"
                                         "Session.Main.Level = Error\r\n"
                                         "Session.Db.Level = Message\r\n"));
}

TEST_F(ConfigWriterTest, NothingSetGivesTheByteOrderMarkAlone) {
    const QString fileName = Path("empty.vlk");
    // BuildConfiguration gives empty text here; the mark comes from WriteConfigurationFile.
    WriteConfigurationFile(fileName, BuildConfiguration({}, TVlConfigParser()), false);
    EXPECT_EQ(Read(fileName), QByteArray("\xEF\xBB\xBF"));
}

TEST(ConfigurationTextTest, LinesAreWrittenOnlyWhenSet) {
    struct Case {
        const char* name;
        std::function<void(TVlConfigurationValues&)> change;
        const char* text;
    };
    // A name of blanks writes nothing, and the defaults color needs exactly six digits after
    // trimming: five or seven write no line.
    const std::vector<Case> cases = {
        {"blank name", [](auto& v) { v.AppName = "  \t "; }, ""},
        {"name", [](auto& v) { v.AppName = "a"; }, "AppName = a\r\n"},
        {"disabled", [](auto& v) { v.Enabled = false; }, "Enabled = False\r\n"},
        {"default level", [](auto& v) { v.DefaultLevel = lvDebug; }, "DefaultLevel = Debug\r\n"},
        {"five digits", [](auto& v) { v.SessionDefaultsColor = "fffff"; }, ""},
        {"seven digits", [](auto& v) { v.SessionDefaultsColor = "fffffff"; }, ""},
        {"six digits", [](auto& v) { v.SessionDefaultsColor = " ff00ff "; },
         "SessionDefaults.Color = 0xff00ff\r\n"},
        {"active default", [](auto& v) { v.SessionDefaultsActive = true; },
         "SessionDefaults.Active = True\r\n"},
    };
    const TVlConfigParser parser;
    for (const Case& c : cases) {
        TVlConfigurationValues values;
        c.change(values);
        // Each case changes one value of an empty set, so the text is that value's line or
        // nothing.
        EXPECT_EQ(Text(BuildConfiguration(values, parser)), c.text) << c.name;
    }
}

TEST(ConfigurationValuesTest, ReadFromTheItems) {
    TVlConfiguration items;
    // Keys match in any case and "yes" counts as true.
    for (const char* line : {"Enabled = yes", "appname = Shop", "level = loud", "DefaultLevel = error",
                             "sessiondefaults.active = false", "sessiondefaults.color = 0x123456"}) {
        items.AddLine(line);
    }
    const TVlConfigurationValues values = ReadConfigurationValues(items);
    EXPECT_EQ(values.Enabled, std::optional<bool>(true));
    EXPECT_EQ(Text(values.AppName), "Shop");
    // An unknown level word still yields a set Level, lvMessage in this case.
    EXPECT_EQ(values.Level, std::optional<TVlLevel>(lvMessage));
    EXPECT_EQ(values.DefaultLevel, std::optional<TVlLevel>(lvError));
    EXPECT_FALSE(values.SessionDefaultsLevel.has_value());
    EXPECT_EQ(values.SessionDefaultsActive, std::optional<bool>(false));
    // A color comes back as its six hex digits, without the 0x.
    EXPECT_EQ(Text(values.SessionDefaultsColor), "123456");

    items.Clear();
    items.AddLine("sessiondefaults.color = red");
    // A color that isn't hex, like "red", leaves the field empty.
    EXPECT_TRUE(ReadConfigurationValues(items).SessionDefaultsColor.isEmpty());
}

TEST_F(ConfigWriterTest, FilesWithAKeyAreForTheOwnerOnly) {
    const QString fileName = Path("secret.vlk");
    WriteConfigurationFile(fileName, "Connections = pipe()\r\n", false);
    // The first write, with no key, must leave the file readable by group or others; otherwise the
    // mode checks below would pass anyway.
    ASSERT_NE(Mode(fileName) & 0044, 0u) << "umask hides the difference";

    TVlConfigParser parser;
    auto file = std::make_unique<TVlFileProtocolStub>();
    file->SetKey("secret");
    parser.Connections().Add(std::move(file));
    EXPECT_TRUE(parser.Connections().HoldsSecret());
    // Rewriting the existing file with the key flag narrows it to owner read and write.
    WriteConfigurationFile(fileName, BuildConfiguration({}, parser), parser.Connections().HoldsSecret());
    EXPECT_EQ(Mode(fileName), 0600u);

    const QString fresh = Path("fresh.vlk");
    // A new file written with the flag set gets 0600 too.
    WriteConfigurationFile(fresh, BuildConfiguration({}, parser), true);
    EXPECT_EQ(Mode(fresh), 0600u);
}

TEST_F(ConfigWriterTest, ReplacingKeepsTheModeAndWritesThroughLinks) {
    const QString real = Write("old", "real.vlk");
    // A mode set by hand, to be checked after the replace.
    ASSERT_EQ(::chmod(real.toLocal8Bit().constData(), 0640), 0);
    const QString link = Path("link.vlk");
    ASSERT_TRUE(QFile::link(real, link));

    // Written through the link: the link stays a link and the target takes the new bytes.
    WriteConfigurationFile(link, "AppName = new\r\n", false);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(real), QByteArray("\xEF\xBB\xBF"
                                     "AppName = new\r\n"));
    EXPECT_EQ(Mode(real), 0640u);
    // Hidden and system entries are listed too, so a leftover temporary file would show.
    EXPECT_EQ(QDir(FFolder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"link.vlk", "real.vlk"}));
}

TEST_F(ConfigWriterTest, FailedWriteKeepsThePreviousFile) {
    const QString fileName = Write("AppName = old\r\n", "keep.vlk");
    try {
        // With the limit in scope, writing a name of 200 characters must fail.
        const FileSizeLimit limit(64);
        WriteConfigurationFile(fileName, "AppName = " + QString(200, 'x') + "\r\n", false);
        ADD_FAILURE() << "no error";
    } catch (const EVarloError& e) {
        // rfind from 0 checks the prefix; the system's reason follows it.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write file \"" + Text(fileName) + "\": ", 0), 0u)
            << e.what();
    }
    // The failed write leaves the old bytes, and no other file stays beside them.
    EXPECT_EQ(Read(fileName), QByteArray("AppName = old\r\n"));
    EXPECT_EQ(QDir(FFolder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.vlk"});
}

TEST_F(ConfigWriterTest, UnwritableFolderIsAnError) {
    // The folders don't exist, so the write fails with the same message prefix.
    const QString fileName = Path("no/such/folder/x.vlk");
    try {
        WriteConfigurationFile(fileName, "AppName = a\r\n", false);
        FAIL() << "no error";
    } catch (const EVarloError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write file \"" + Text(fileName) + "\": ", 0), 0u)
            << e.what();
    }
}

// What the builder writes, the library reads with the same values; read again by the
// builder, it writes the same text.
TEST_F(ConfigWriterTest, LibraryReadsWhatTheBuilderWrites) {
    FullConfiguration config;
    // The forms the builder reads back: a trimmed name, lower-case digits.
    config.values.AppName = QString::fromUtf8("Bücher=App");
    config.values.SessionDefaultsColor = QStringLiteral("00ffaa");
    auto file = std::make_unique<TVlFileProtocolStub>();
    // Quotes, a comma, parentheses and a non-ASCII letter in the file name, and "=", ",", a quote
    // and ")" in the key, must survive the quoting of the connections string.
    file->SetFileName(QString::fromUtf8("/tmp/Straße \"1\", (a).vlg"));
    file->SetMaxSize(3072);
    file->SetRotate(frDaily);
    file->SetKey("k=,\")");
    file->SetLevel(lvFatal);
    file->SetReconnectInterval(90);
    // The key makes HoldsSecret true, so the file is written 0600.
    config.parser.Connections().Add(std::move(file));
    config.parser.Sessions().Add(Session("a.b", true, lvDebug, 0x00FF00u));

    const QString fileName = Path("cross.vlk");
    const QString text = BuildConfiguration(config.values, config.parser);
    WriteConfigurationFile(fileName, text, config.parser.Connections().HoldsSecret());

    TVlConfiguration library;
    library.LoadFromFile(Text(fileName));
    EXPECT_EQ(library.ReadString("appname", ""), "B\xC3\xBC"
                                                 "cher=App");
    EXPECT_TRUE(library.ReadBoolean("enabled", false));
    EXPECT_EQ(library.ReadLevel("level", lvDebug), lvWarning);
    EXPECT_EQ(library.ReadLevel("defaultlevel", lvDebug), lvVerbose);
    EXPECT_EQ(library.ReadLevel("sessiondefaults.level", lvDebug), lvFatal);
    EXPECT_FALSE(library.ReadBoolean("sessiondefaults.active", true));
    // Digits "00ffaa" are red 00, green ff, blue aa, held with red in the low byte as 0xAAFF00.
    EXPECT_EQ(library.ReadColor("sessiondefaults.color", clDefaultColor), 0xAAFF00u);
    EXPECT_FALSE(library.ReadBoolean("session.main.active", true));
    EXPECT_EQ(library.ReadLevel("session.main.level", lvDebug), lvError);
    EXPECT_EQ(library.ReadColor("session.main.color", clDefaultColor), 0x0000FFu);
    EXPECT_EQ(library.ReadLevel("session.db.level", lvDebug), lvMessage);
    EXPECT_EQ(library.ReadColor("session.a.b.color", clDefaultColor), 0x00FF00u);

    // The connections string, through the library's own parsers.
    std::vector<std::string> names;
    std::vector<std::unique_ptr<TVlLookupTable>> options;
    // Each protocol's option text goes to TVlOptionsParser, and its options fill a table of their
    // own, in connection order.
    TVlConnectionsParser().Parse(
        library.ReadString("connections", ""),
        [&](TVlConnectionsParser&, const std::string& name, const std::string& optionText) {
            names.push_back(name);
            TVlLookupTable& table = *options.emplace_back(std::make_unique<TVlLookupTable>());
            TVlOptionsParser().Parse(name, optionText,
                                     [&](TVlOptionsParser&, const std::string&, const std::string& key,
                                         const std::string& value) { table.Put(key, value); });
        });
    ASSERT_EQ(names, (std::vector<std::string>{"pipe", "tcp", "file"}));
    EXPECT_EQ(options[1]->GetIntegerValue("port", 0), 4229);
    const TVlLookupTable& f = *options[2];
    EXPECT_EQ(f.GetStringValue("filename", ""), "/tmp/Stra\xC3\x9F"
                                                "e \"1\", (a).vlg");
    // A maxsize of 3072 on the stub comes back from the library's size reader as 3072 * 1024.
    EXPECT_EQ(f.GetSizeValue("maxsize", 0), 3072 * 1024);
    EXPECT_EQ(f.GetRotateValue("rotate", frNone), frDaily);
    EXPECT_EQ(f.GetStringValue("key", ""), "k=,\")");
    EXPECT_EQ(f.GetLevelValue("level", lvDebug), lvFatal);
    // An interval of 90 on the stub reads back as 90000 from the timespan reader.
    EXPECT_EQ(f.GetTimespanValue("reconnect.interval", 0), 90000u);
    EXPECT_EQ(Mode(fileName), 0600u);

    TVlConfigParser again;
    again.LoadFromFile(fileName);
    // Reading the file again and building from it gives the same text.
    EXPECT_EQ(Text(BuildConfiguration(ReadConfigurationValues(again.Items()), again)), Text(text));
}

} // namespace

// A line break that gets past the fields' checks (an application name, a file name, a session
// name) is written as a blank: the library reads each value back under its own key, and no text
// of a value becomes a line, a key or a connection of its own.
TEST_F(ConfigWriterTest, LineBreaksInAValueNeverBreakItsLine) {
    // Each case holds a value, what the library reads back for it, and what the file name becomes
    // inside the connections string, where a trailing break stays as a blank within the quotes
    // instead of being trimmed.
    const struct {
        const char* Name;
        const char* Value;
        const char* ReadBack;
        const char* FileName;      // inside the connections string, a break at its end is inside too
        bool AsSessionName = true; // a session name can't hold "="
    } cases[] = {
        {"CR", "Sh\rop", "Sh op", "Sh op"},
        {"LF", "Sh\nop", "Sh op", "Sh op"},
        {"CR LF", "Sh\r\nop", "Sh op", "Sh op"},
        {"trailing break", "Shop\r\n", "Shop", "Shop "},
        {"a section after it", "Shop\r\n[Walk]", "Shop [Walk]", "Shop [Walk]"},
        {"a key after it", "Shop\nLevel = Fatal", "Shop Level = Fatal", "Shop Level = Fatal", false},
        {"a connection after it", "Shop\rConnections = mem()", "Shop Connections = mem()",
         "Shop Connections = mem()", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString value = QString::fromUtf8(c.Value);
        TVlConfigurationValues values;
        values.AppName = value;
        values.Level = lvWarning;
        TVlConfigParser parser;
        auto file = std::make_unique<TVlFileProtocolStub>();
        // The same value goes into the file name, inside the quoted connections string.
        file->SetFileName(QStringLiteral("/tmp/") + value);
        parser.Connections().Add(std::move(file));
        // Values holding "=" are left out as session names.
        if (c.AsSessionName) {
            parser.Sessions().Add(Session(c.Value, std::nullopt, lvFatal, std::nullopt));
        }
        parser.Sessions().Add(Session("Main", std::nullopt, lvError, std::nullopt));
        const QString fileName = Path("breaks.vlk");
        WriteConfigurationFile(fileName, BuildConfiguration(values, parser), false);

        TVlConfiguration library;
        library.LoadFromFile(Text(fileName));
        std::vector<std::string> keys;
        // Collects every key the library found, in file order.
        for (size_t i = 0; i < library.Count(); ++i) {
            keys.push_back(library.ReadKey(i));
        }
        // Only these keys, in this order, may appear: text after a break must stay inside its
        // value.
        std::vector<std::string> expected = {"AppName", "Connections", "Level"};
        if (c.AsSessionName) {
            // The session name comes back inside its key, with each break as a blank.
            expected.push_back("Session." + std::string(c.ReadBack) + ".Level");
            EXPECT_EQ(library.ReadLevel(expected.back(), lvDebug), lvFatal);
        }
        expected.push_back("Session.Main.Level");
        EXPECT_EQ(keys, expected);
        // CR, LF and a CR LF pair each become one blank, so the three break cases all read "Sh
        // op".
        EXPECT_EQ(library.ReadString("appname", ""), c.ReadBack);
        EXPECT_EQ(library.ReadLevel("level", lvDebug), lvWarning);
        EXPECT_EQ(library.ReadLevel("session.main.level", lvDebug), lvError);

        // The builder opens its file again, with the one connection it wrote.
        TVlConfigParser again;
        again.LoadFromFile(fileName);
        // The builder's own loader also sees one connection, with the blanked file name.
        ASSERT_EQ(again.Connections().Count(), 1u);
        EXPECT_EQ(Text(again.Connections().ToString(sfClear)),
                  "file(filename=\"/tmp/" + std::string(c.FileName) + "\")");
    }
}
