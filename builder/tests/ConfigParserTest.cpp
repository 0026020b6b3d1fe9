/*
 * Tests how TVlConfigParser loads a configuration file. The connections value is split into
 * protocol stubs and written back in a normalised form. Session keys become TVlSessionInfo entries
 * in order of first mention. A failed load leaves no connection but keeps the sessions read
 * earlier, and files that are not configurations are refused before anything changes. One test
 * checks that the form validators and the loader agree, character by character, on what a name may
 * hold, and every input is written through the fixture's Write into a fresh temporary folder.
 */
#include "builder/ConfigParser.h"

#include <gtest/gtest.h>

#include <vector>

#include "ConfigFileFixture.h"
#include "builder/ConfigWriter.h"
#include "builder/DialogModels.h"

using namespace builder;
using namespace varlo;

namespace {

// Turns a QString into std::string so expectations compare and print as plain text.
std::string Text(const QString& text) {
    return text.toStdString();
}

using ConfigParserTest = ConfigFileTest;

TEST_F(ConfigParserTest, LoadsConnectionsInOrderAndWritesThemBack) {
    TVlConfigParser parser;
    // Connections keep the order of the file, and the written form drops the line break and keeps
    // the options as given.
    parser.LoadFromFile(Write("Connections = pipe(), tcp(port=\"4229\")\r\n"));
    ASSERT_EQ(parser.Connections().Count(), 2u);
    EXPECT_EQ(parser.Connections().Get(0).ProtocolType(), ptPipe);
    EXPECT_EQ(parser.Connections().Get(1).ProtocolType(), ptTcp);
    EXPECT_EQ(Text(parser.Connections().ToString()), "pipe(), tcp(port=\"4229\")");

    // The key and protocol names match in any case and are written lower-case; text gains a
    // maxparts option, and its size "1mb" is written back as "1024".
    parser.LoadFromFile(Write("connections = PIPE(), Text(maxsize=\"1mb\")\n"));
    EXPECT_EQ(Text(parser.Connections().ToString()), "pipe(), text(maxparts=\"2\", maxsize=\"1024\")");

    // Each load replaces the connections: a file with no connections key leaves none, not the two
    // from before.
    parser.LoadFromFile(Write("appname = x\n"));
    EXPECT_EQ(parser.Connections().Count(), 0u);
}

TEST_F(ConfigParserTest, ErrorsLeaveNoConnectionAndKeepTheSessions) {
    struct Case {
        QByteArray file;
        const char* message;
    };
    // Positions count from 1 in the connections value and point just past the text read: "file"
    // has 4 characters, so the missing "(" is at 5, and "pipe(), file(" has 13, giving 14.
    // Protocol names are reported lower-case, and the blank in "FOO ()" is not part of the name.
    const std::vector<Case> cases = {
        {"connections = pipe(), foo()\nsession.new.level = error\n", "Protocol \"foo\" unknown"},
        {"connections = pipe(), FOO ()\n", "Protocol \"foo\" unknown"},
        {"connections = tcp(port=\"1\", bar=\"2\")\n", "Option \"bar\" unknown for protocol \"tcp\"."},
        {"connections = pipe(), file(\n", "Missing \")\" at position 14"},
        {"connections = file\n", "Missing \"(\" at position 5"},
        {"connections = file(filename=\"x)\n", "Quoted values not closed at protocol \"file\""},
        {"connections = mem(maxsize)\n", "Missing \"=\" at \"mem\" protocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TVlConfigParser parser;
        // Each case starts from a parser holding one connection and one session, so the checks
        // below show what the failed load clears and what it keeps.
        parser.LoadFromFile(Write("connections = tcp()\nsession.old.active = false\n"));
        try {
            parser.LoadFromFile(Write(c.file));
            ADD_FAILURE() << "no error";
        } catch (const EVarloError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // No connection survives an error, and sessions named later in the bad file, such as "new"
        // in the first case, are not added.
        EXPECT_EQ(parser.Connections().Count(), 0u);
        ASSERT_EQ(parser.Sessions().Count(), 1u);
        EXPECT_EQ(parser.Sessions().Get(0).Name(), "old");
    }
}

TEST_F(ConfigParserTest, MissingFileFailsWithTheSystemsReason) {
    TVlConfigParser parser;
    const QString missing = Path("missing.vlk");
    try {
        parser.LoadFromFile(missing);
        FAIL() << "no error";
    } catch (const EVarloError& e) {
        // The message ends with the operating system's text for the failed open.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + Text(missing) + "\": No such file or directory");
    }
}

TEST_F(ConfigParserTest, AFileThatIsNoConfigurationIsRefusedAndChangesNothing) {
    // The bytes include NUL bytes, so the length 16 is passed to keep them.
    QByteArray binary("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    binary += "\nAppName = x\n"; // a setting somewhere in the bytes doesn't make it one
    // Refused: bytes holding a NUL, prose with no setting line, and a setting whose value holds a
    // NUL.
    const std::vector<QByteArray> refused = {binary, "Hello world,\nthis is a letter.\n",
                                             QByteArray("AppName = a\0b\n", 14)};
    for (const QByteArray& bytes : refused) {
        TVlConfigParser parser;
        parser.LoadFromFile(Write("AppName = old\nConnections = tcp()\n"));
        const QString file = Write(bytes, QStringLiteral("other.vlk"));
        try {
            parser.LoadFromFile(file);
            ADD_FAILURE() << "no error for " << bytes.toStdString();
        } catch (const EVarloError& e) {
            EXPECT_EQ(std::string(e.what()), "The file \"" + Text(file) + "\" is not a configuration file.");
        }
        // A refused file leaves the values of the earlier load in place.
        EXPECT_EQ(parser.Items().ReadString("appname", ""), "old");
    }
    // Empty files, comments, blank lines and notes beside settings are configurations.
    for (const QByteArray& bytes :
         std::vector<QByteArray>{"", "\xEF\xBB\xBF", "; nothing set\n\n", "note\n\tAppName = x\n"}) {
        // An empty file, a byte order mark alone, comment and blank lines, and a line without "="
        // before a setting all load.
        TVlConfigParser parser;
        EXPECT_NO_THROW(parser.LoadFromFile(Write(bytes))) << bytes.toStdString();
    }
}

// The fields and the loader keep one rule: what a field takes, the builder opens again, and a
// character a field refuses is one the loader refuses (so nothing is refused for no reason).
TEST_F(ConfigParserTest, FieldsRefuseExactlyTheCharactersTheLoaderRefuses) {
    // Every ASCII code plus four characters beyond it; each is put between "a" and "b" and tried
    // as an application name, a connection caption and a session name.
    std::vector<char16_t> characters;
    for (char16_t c = 0; c < 0x80; ++c) {
        characters.push_back(c);
    }
    characters.insert(characters.end(), {u'\u0085', u'\u00A0', u'\u2028', u'\uFEFF'});
    // Writes through the same builder path as the application, always to the same file, so each
    // call replaces the last.
    const auto save = [&](const TVlConfigurationValues& values, const TVlConfigParser& parser) {
        const QString file = Path(QStringLiteral("agree.vlk"));
        WriteConfigurationFile(file, BuildConfiguration(values, parser), false);
        return file;
    };
    // Opens again with the name as written (a line break would open, but cut the name).
    const auto opensWith = [](const QString& file, const QString& appName) {
        TVlConfigParser parser;
        try {
            parser.LoadFromFile(file);
        } catch (const EVarloError&) {
            return false;
        }
        // Loading alone isn't enough: the name must come back exactly as written.
        return parser.Items().ReadString("appname", "") == appName.toStdString();
    };
    for (const char16_t c : characters) {
        const QString text = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
        SCOPED_TRACE(int(c));
        // The application name is written as typed: refused exactly when it can't come back.
        TVlConfigurationValues values;
        values.AppName = text;
        const QString file = save(values, TVlConfigParser());
        // Whatever HoldsConfigurationControlChar flags makes the file fail to open or lose the
        // name; whatever it lets pass comes back intact.
        EXPECT_EQ(HoldsConfigurationControlChar(text), !opensWith(file, text));

        // A caption the form takes and a session name the form takes open again unchanged.
        TVlConnectionFormValues form = NewConnectionFormValues(ptTcp);
        form.Caption = text;
        TVlSessionFormValues session;
        session.Name = text;
        // The validators give a result that tests false when they accept, so taken means that
        // result negated.
        const bool captionTaken = !ValidateConnectionForm(form, ptTcp);
        const bool sessionTaken = !ValidateSessionForm(session, {}, {});
        EXPECT_EQ(captionTaken, !HoldsConfigurationControlChar(text));
        // A session name also refuses "=", since the name sits in its key, before the "=" of the
        // line.
        EXPECT_EQ(sessionTaken, !HoldsConfigurationControlChar(text) && c != u'=');
        TVlConfigParser parser;
        if (captionTaken) {
            auto stub = std::make_unique<TVlTcpProtocolStub>();
            ApplyConnectionFormValues(form, *stub);
            parser.Connections().Add(std::move(stub));
        }
        if (sessionTaken) {
            auto info = std::make_unique<TVlSessionInfo>();
            session.Active = 2;
            ApplySessionFormValues(session, *info);
            parser.Sessions().Add(std::move(info));
        }
        TVlConfigParser loaded;
        // Only what the forms accepted is written, so the file must load and give each part back
        // unchanged.
        ASSERT_NO_THROW(loaded.LoadFromFile(save({}, parser)));
        if (captionTaken) {
            ASSERT_EQ(loaded.Connections().Count(), 1u);
            EXPECT_EQ(loaded.Connections().Get(0).Caption(), text);
        }
        if (sessionTaken) {
            ASSERT_EQ(loaded.Sessions().Count(), 1u);
            EXPECT_EQ(loaded.Sessions().Get(0).Name(), text.toStdString());
        }
    }
}

TEST_F(ConfigParserTest, SessionsInOrderOfFirstMention) {
    TVlConfigParser parser;
    // Keys match in any case; "session.x" names no property and "sessions.y" is another key, so
    // neither makes a session. The name is everything between the first dot and the last, so "a.b"
    // is one session and "session..active" names the empty one.
    parser.LoadFromFile(Write("Session.Main.Level = error\r\n"
                              "session.x = 1\r\n"
                              "session.a.b.color = $00FF00\r\n"
                              "sessions.y.level = error\r\n"
                              "session.MAIN.color = 0xff0000\r\n"
                              "session..active = true\r\n"
                              "session.Db.active = No\r\n"
                              "session.Db.Color = 0x123\r\n"
                              "session.a.b.level = loud\r\n"));
    // Four sessions, Main, a.b, the empty name and Db, in the order their first key appears.
    ASSERT_EQ(parser.Sessions().Count(), 4u);
    const TVlSessionInfo& main = parser.Sessions().Get(0);
    // The first spelling keeps the name; the later "MAIN" line only sets Main's color.
    EXPECT_EQ(main.Name(), "Main");
    EXPECT_TRUE(main.HasLevel() && main.HasColor() && !main.HasActive());
    EXPECT_EQ(main.Level(), lvError);
    // Color text is read red first: "ff0000" gives 0x0000FF, red in the low byte.
    EXPECT_EQ(main.Color(), 0x0000FFu);
    EXPECT_EQ(parser.Sessions().Get(1).Name(), "a.b");
    // An unknown level such as "loud" still sets a level, which reads as lvDebug.
    EXPECT_EQ(parser.Sessions().Get(1).Level(), lvDebug);
    EXPECT_EQ(parser.Sessions().Get(2).Name(), "");
    const TVlSessionInfo& db = parser.Sessions().Get(3);
    // "No" reads as false, and a three-digit color like 0x123 sets no color.
    EXPECT_TRUE(db.HasActive() && !db.Active());
    EXPECT_FALSE(db.HasColor());
    EXPECT_TRUE(parser.Sessions().Contains("DB"));

    // Each session writes its set values as Active, Color, Level, with fixed-case keys and values
    // and colors as lower-case hex, red first.
    EXPECT_EQ(Text(parser.Sessions().ToString()), "Session.Main.Color = 0xff0000\r\n"
                                                  "Session.Main.Level = Error\r\n"
                                                  "Session.a.b.Color = 0x00ff00\r\n"
                                                  "Session.a.b.Level = Debug\r\n"
                                                  "Session..Active = True\r\n"
                                                  "Session.Db.Active = False\r\n");
}

TEST_F(ConfigParserTest, LoadAppendsOnlyNewSessions) {
    TVlConfigParser parser;
    parser.LoadFromFile(Write("session.main.level = error\n"));
    // The second load adds "other" but leaves the known Main untouched, even its level: only new
    // sessions are taken.
    parser.LoadFromFile(Write("session.MAIN.level = fatal\nsession.other.active = true\n"));
    ASSERT_EQ(parser.Sessions().Count(), 2u);
    EXPECT_EQ(parser.Sessions().Get(0).Level(), lvError);
    EXPECT_EQ(parser.Sessions().Get(1).Name(), "other");
    // Clear empties the sessions but not the items read from the files.
    parser.Clear();
    EXPECT_EQ(parser.Sessions().Count(), 0u);
    EXPECT_TRUE(parser.Items().Contains("session.other.active"));
}

TEST(SessionInfoListTest, OwnsAndFindsItsInfos) {
    TVlSessionInfoList list;
    EXPECT_EQ(Text(list.ToString()), "");
    list.Add(std::make_unique<TVlSessionInfo>("Main"));
    list.Add(std::make_unique<TVlSessionInfo>("Db"));
    list.Add(std::make_unique<TVlSessionInfo>("Ui"));
    // Remove takes the entry's address; Delete with an index past the end changes nothing, while
    // Get past the end throws.
    list.Remove(&list.Get(1));
    list.Delete(7);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Get(1).Name(), "Ui");
    EXPECT_TRUE(list.Contains("main"));
    EXPECT_FALSE(list.Contains("db"));
    list.Delete(0);
    EXPECT_EQ(list.Get(0).Name(), "Ui");
    EXPECT_THROW(list.Get(1), EVarloError);
}

TEST(ColorTextTest, RedComesFirst) {
    // The low byte is written first: 0x563412 gives 12, 34, 56.
    EXPECT_EQ(Text(ColorToRgbText(0x0000FFu)), "ff0000");
    EXPECT_EQ(Text(ColorToRgbText(0x563412u)), "123456");
    EXPECT_EQ(Text(ColorToRgbText(0)), "000000");
}

} // namespace
