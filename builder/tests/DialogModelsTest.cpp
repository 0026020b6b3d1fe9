/*
 * Unit tests for the builder's dialog models, which contain no widgets. They cover several areas:
 * cleaning typed text in number and colour fields; unit conversion and clamping in the size and
 * interval model; the protocol list and options pages; validation of the connection and session
 * forms; and copying form values onto stubs and sessions and back. Most tests are tables of cases
 * run through one call, with the input streamed into the failure message. Only the socket-path
 * test changes shared state, the local socket runtime directory, and it restores that directory at
 * its end.
 */
#include "builder/DialogModels.h"

#include <gtest/gtest.h>

#include "builder/ConfigParser.h"
#include "platform/LocalSocket.h"

using namespace builder;
using namespace varlo;

namespace {

// Converts a QString to std::string so that EXPECT_EQ compares text and prints it readably when a
// check fails.
std::string Text(const QString& text) {
    return text.toStdString();
}

// The cases show that a character is dropped once the digit count of the maximum is reached, and
// the value is then clamped to the maximum. For example, "1234567" keeps "12345" under kMaxPort,
// but "70000" becomes "65535". Every change, including dropped spaces or a minus sign, sets
// Changed, which is what makes the field beep.
TEST(NumberFieldTest, KeepsDigitsUpToTheMaximum) {
    struct Case {
        const char* typed;
        int64_t maximum;
        const char* shown;
        bool beeps;
    } cases[] = {
        {"70000", kMaxPort, "65535", true},  {"1a2", kMaxPort, "12", true},
        {"4229", kMaxPort, "4229", false},   {"", kMaxPort, "", false},
        {"-5", kMaxPort, "5", true},         {"1234567", kMaxPort, "12345", true},
        {"1025", kMaxParts, "1024", true},   {"2097153", kMaxKilobytes, "2097152", true},
        {" 12 ", kMaxTimeout, "12", true},   {"99999999999999999999", kMaxReconnectInterval, "1209600", true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh text, so Changed reflects only this cleaning and not
        // earlier input.
        const TVlCleanedText cleaned = CleanNumberField(QString::fromLatin1(c.typed), c.maximum);
        EXPECT_EQ(Text(cleaned.Text), c.shown) << c.typed;
        EXPECT_EQ(cleaned.Changed, c.beeps) << c.typed;
    }
}

// Feeds the field one character at a time, the way a user types, and carries the cleaned text into
// the next step. "12g" is cleaned back to "12" with one beep, and the later digits pass.
TEST(ColorFieldTest, TypingOneCharacterAtATimeBeepsOnceForTheBadLetter) {
    QString field;
    int beeps = 0;
    for (const char c : std::string("12g4567")) {
        const TVlCleanedText cleaned = CleanColorField(field + QChar::fromLatin1(c));
        beeps += cleaned.Changed ? 1 : 0;
        // Keeping the cleaned text, not the typed one, is what stops the bad letter from beeping
        // again on every later keystroke.
        field = cleaned.Text;
    }
    EXPECT_EQ(Text(field), "124567");
    EXPECT_EQ(beeps, 1);
    // A pasted text longer than six digits is cut to six, and the letter case is kept as typed.
    EXPECT_EQ(Text(CleanColorField(QStringLiteral("AbCdEf12")).Text), "AbCdEf");
}

// The key code 8 is consumed: the call returns false and zeroes the key. Any other key is left
// unchanged and the call returns true.
TEST(UtilsTest, BackspaceIsConsumed) {
    int key = 8;
    EXPECT_FALSE(TVlUtils::CheckBackspace(key));
    EXPECT_EQ(key, 0);
    key = 'a';
    EXPECT_TRUE(TVlUtils::CheckBackspace(key));
    EXPECT_EQ(key, 'a');
}

// Each step: a unit to switch to (or -1) and/or a text to type; then the field shown.
TEST(EnterSizeTest, ConvertsBetweenUnits) {
    struct Case {
        const char* start;
        int from;
        int to;
        const char* shown;
    } cases[] = {
        {"1536", 0, 1, "2"},    {"2560", 0, 1, "2"},    {"2", 2, 0, "2097152"}, {"", 0, 1, "0"},
        {"1024", 0, 1, "1"},    {"1536", 1, 2, "2"},    {"2048", 1, 0, "2097152"},
        {"2047", 0, 2, "0"}, // 0.002 GB
    };
    for (const Case& c : cases) {
        TVlUnitValueModel model = TVlUnitValueModel::Size();
        // Setting the start unit before the text makes the text count in that unit.
        model.SetUnitIndex(c.from);
        model.SetText(QString::fromLatin1(c.start));
        model.SetUnitIndex(c.to);
        EXPECT_EQ(Text(model.Text()), c.shown) << c.start << " " << c.from << "->" << c.to;
    }
}

// Switching units keeps the exact result: 4096 KB shown in MB is still 4096 KB. The maximum also
// scales with the unit. 3000 MB is clamped to 2048, and 3 GB to 2, giving 2097152 KB. SetText
// returns true when it had to clamp.
TEST(EnterSizeTest, TheMaximumFollowsTheUnitAndOkGivesKilobytes) {
    TVlUnitValueModel model = TVlUnitValueModel::Size();
    model.SetValue(4096);
    EXPECT_EQ(Text(model.Text()), "4096");
    model.SetUnitIndex(1);
    EXPECT_EQ(model.Result(), 4096);
    EXPECT_TRUE(model.SetText(QStringLiteral("3000")));
    EXPECT_EQ(Text(model.Text()), "2048");
    model.SetUnitIndex(2);
    EXPECT_TRUE(model.SetText(QStringLiteral("3")));
    EXPECT_EQ(model.Result(), 2097152);
    model.SetText(QString());
    // An empty field has no result, so the caller can tell "nothing entered" from zero.
    EXPECT_EQ(model.Result(), std::nullopt);
}

// The interval model stores seconds. The cases use unit 1 at 60 s, unit 2 at 3600 s and unit 3 at
// one day, as the 1.5-day comment shows. For example, 90 s is 1.5 minutes, which shows 2, and 150
// s is 2.5, which also shows 2. 30 s is 0.5 and shows 0, while 210 s is 3.5 and shows 4.
TEST(EnterIntervalTest, RoundsHalfToEvenAndGivesSeconds) {
    struct Case {
        const char* start;
        int to;
        const char* shown;
    } cases[] = {
        {"90", 1, "2"}, {"150", 1, "2"}, {"30", 1, "0"}, {"210", 1, "4"},
        {"129600", 3, "2"}, // 1.5 days
        {"216000", 3, "2"}, // 2.5 days
    };
    for (const Case& c : cases) {
        TVlUnitValueModel model = TVlUnitValueModel::Interval();
        model.SetText(QString::fromLatin1(c.start));
        model.SetUnitIndex(c.to);
        EXPECT_EQ(Text(model.Text()), c.shown) << c.start;
    }
    TVlUnitValueModel model = TVlUnitValueModel::Interval();
    model.SetUnitIndex(2);
    model.SetText(QStringLiteral("2"));
    // Two hours gives a Result of 2 × 3600 = 7200 seconds.
    EXPECT_EQ(model.Result(), 7200);
    model.SetUnitIndex(3);
    // 7200 s is under half a day, so the days view rounds it to 0.
    EXPECT_EQ(Text(model.Text()), "0");
    model.SetText(QStringLiteral("15"));
    // In days, the maximum becomes 14, so a typed 15 is clamped.
    EXPECT_EQ(Text(model.Text()), "14");
}

// The combo box entries are indexed by protocol type. The position of each registered protocol
// must equal its TVlProtocolType, or choosing an entry would create the wrong stub.
TEST(SelectProtocolTest, EntriesFollowTheStubKinds) {
    const QStringList entries = ProtocolEntries();
    ASSERT_EQ(entries.size(), 5);
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(RegisteredProtocols[i].ProtocolClass()->ProtocolType(), static_cast<TVlProtocolType>(i));
        EXPECT_FALSE(ProtocolDescription(static_cast<TVlProtocolType>(i)).isEmpty());
    }
    EXPECT_EQ(Text(entries[3]), "Tcp");
    EXPECT_TRUE(ProtocolDescription(ptTcp).startsWith(QStringLiteral("The tcp protocol")));
}

TEST(ConnectionOptionsTest, PagesPerProtocol) {
    using P = std::vector<TVlOptionsPage>;
    // Every protocol's pages end with these three in this order, after its own pages.
    const P common{opGeneral, opBacklog, opAsynchronous};
    auto with = [&](P own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    EXPECT_EQ(OptionsPages(ptFile, false), with({opFileOptions, opLogRotate, opEncryption}));
    EXPECT_EQ(OptionsPages(ptText, false), with({opFileOptions, opLogRotate, opPatternString}));
    EXPECT_EQ(OptionsPages(ptMemory, false), with({opMemoryOptions}));
    // The flag adds the pattern page to the memory protocol; the other cases pass false.
    EXPECT_EQ(OptionsPages(ptMemory, true), with({opMemoryOptions, opPatternString}));
    EXPECT_EQ(OptionsPages(ptTcp, false), with({opTcpOptions}));
    EXPECT_EQ(OptionsPages(ptPipe, false), with({opPipeOptions}));
    // The same page gets a different caption depending on the protocol it is shown for.
    EXPECT_EQ(Text(OptionsPageCaption(opFileOptions, ptText)), "Text Options");
    EXPECT_EQ(Text(OptionsPageCaption(opFileOptions, ptFile)), "File Options");
    EXPECT_TRUE(OptionsPageHelp(opTcpOptions).contains(QStringLiteral("Console.\n\rThe timeout")));
}

// Only the last path component is checked against the characters * ? " < >, so a "|" in a folder
// name passes. An empty name passes too.
TEST(ConnectionOptionsTest, FileNameCheckLooksAtTheLastComponentOnly) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"log.vlg", true},           {"/var/log/app/log.vlg", true}, {"logs/a.vlg", true},
        {"", true},                  {"a*.vlg", false},              {"dir/a?.vlg", false},
        {"dir/\"a\".vlg", false},    {"a<b", false},                 {"a>b", false},
        {"a|b", false},              {"we|rd/log.vlg", true}, // a folder may be named so
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidLogFileName(QString::fromLatin1(c.name)), c.valid) << c.name;
    }
    EXPECT_TRUE(InvalidLogFileNameMessage().startsWith(
        QStringLiteral("The specified name for the log file contains one or more invalid characters.")));
    // "/" separates folders: the message must not call it invalid.
    EXPECT_FALSE(InvalidLogFileNameMessage().contains(QStringLiteral("'/'")));
}

// Each case first checks that the form's defaults for that protocol validate. It then applies one
// edit and expects the error to name the page and field to return to, with a message starting with
// the given text. A caption such as "Evil\nEnabled = False" would otherwise put a line of its own
// into the configuration file.
TEST(ConnectionOptionsTest, OkRefusesControlCharactersAndPipeNamesTheLibraryRefuses) {
    struct Case {
        TVlProtocolType type;
        void (*edit)(TVlConnectionFormValues&);
        TVlOptionsPage page;
        TVlConnectionField field;
        const char* message; // the start of it
    } cases[] = {
        {ptFile, [](TVlConnectionFormValues& v) { v.FileName = QStringLiteral("a.vlg\nEnabled = False"); },
         opFileOptions, cfFileName, "The file name cannot contain line breaks or other control characters"},
        {ptText, [](TVlConnectionFormValues& v) { v.FileName = QStringLiteral("a?.txt"); }, opFileOptions,
         cfFileName, "The specified name for the log file"},
        {ptFile, [](TVlConnectionFormValues& v) { v.Key = QStringLiteral("\r"); }, opEncryption, cfKey,
         "The secret key cannot contain line breaks"},
        {ptTcp, [](TVlConnectionFormValues& v) { v.HostName = QStringLiteral("db\r\nx"); }, opTcpOptions,
         cfHostName, "The host name cannot"},
        {ptMemory, [](TVlConnectionFormValues& v) { v.Pattern = QStringLiteral("%title%\n"); },
         opPatternString, cfPattern, "The pattern string cannot"},
        {ptPipe, [](TVlConnectionFormValues& v) { v.PipeName = QStringLiteral("a\nb"); }, opPipeOptions,
         cfPipeName, "The pipe name cannot"},
        {ptPipe, [](TVlConnectionFormValues& v) { v.PipeName = QStringLiteral("my pipe/x"); }, opPipeOptions,
         cfPipeName, "Invalid pipe name \"my pipe/x\""},
        {ptPipe, [](TVlConnectionFormValues& v) { v.PipeName = QStringLiteral(".."); }, opPipeOptions,
         cfPipeName, "Invalid pipe name"},
        {ptTcp, [](TVlConnectionFormValues& v) { v.Caption = QStringLiteral("tab\tbut vertical\vtab"); },
         opGeneral, cfCaption, "The caption cannot contain"},
        {ptText, [](TVlConnectionFormValues& v) { v.Pattern = QStringLiteral("\x1b[31m%title%"); },
         opPatternString, cfPattern, "The pattern string cannot"},
        {ptTcp, [](TVlConnectionFormValues& v) { v.Caption = QStringLiteral("Evil\nEnabled = False"); },
         opGeneral, cfCaption,
         "The caption cannot contain line breaks or other control characters, because the configuration "
         "file"},
    };
    for (const Case& c : cases) {
        TVlConnectionFormValues values = NewConnectionFormValues(c.type);
        // Without this check, a failing case could come from the defaults rather than from the
        // edit.
        EXPECT_FALSE(ValidateConnectionForm(values, c.type)) << c.message;
        c.edit(values);
        const std::optional<TVlConnectionFormError> error = ValidateConnectionForm(values, c.type);
        ASSERT_TRUE(error) << c.message;
        EXPECT_EQ(error->Page, c.page) << c.message;
        EXPECT_EQ(error->Field, c.field) << c.message;
        EXPECT_TRUE(error->Message.startsWith(QString::fromUtf8(c.message))) << Text(error->Message);
    }
    // Names the library takes, a blank field (it keeps the stub's name) and fields of pages
    // the protocol doesn't show pass.
    TVlConnectionFormValues pipe = NewConnectionFormValues(ptPipe);
    // A blank name of spaces passes, because a blank field keeps the stub's current name.
    for (const char* name : {"varlo", "my-pipe_2.x", "   "}) {
        pipe.PipeName = QString::fromLatin1(name);
        EXPECT_FALSE(ValidateConnectionForm(pipe, ptPipe)) << name;
    }
    // The pipe form does not show the file or TCP pages, so invalid text in their fields is not
    // checked.
    pipe.FileName = QStringLiteral("a\nb");
    pipe.HostName = QStringLiteral("a\nb");
    EXPECT_FALSE(ValidateConnectionForm(pipe, ptPipe));
}

// With the runtime directory set, the prefix "/run/user/1000/varlo/" is 21 characters. The longest
// accepted name is therefore 107 − 21 = 86 characters. One character more, or 120, is refused with
// the full socket path in the message.
TEST(ConnectionOptionsTest, APipeNameTooLongForTheSocketPathIsRefused) {
    // The socket lives in <runtime>/varlo/; a socket address holds 107 characters.
    platform::SetLocalSocketRuntimeDirectory("/run/user/1000");
    const QString longest(107 - int(std::string("/run/user/1000/varlo/").size()), u'p');
    TVlConnectionFormValues pipe = NewConnectionFormValues(ptPipe);
    pipe.PipeName = longest;
    EXPECT_FALSE(ValidateConnectionForm(pipe, ptPipe));
    for (const QString& name : {longest + u'p', QString(120, u'p')}) {
        pipe.PipeName = name;
        const std::optional<TVlConnectionFormError> error = ValidateConnectionForm(pipe, ptPipe);
        ASSERT_TRUE(error) << name.size();
        EXPECT_EQ(error->Field, cfPipeName);
        EXPECT_EQ(Text(error->Message),
                  "Socket path \"/run/user/1000/varlo/" + Text(name) + "\" is too long");
    }
    // This resets the directory so that later tests get the default runtime directory again.
    platform::SetLocalSocketRuntimeDirectory(std::nullopt);
}

TEST(ConnectionOptionsTest, BrowsingForALogFileAsksForAFileToWrite) {
    const inhouse::TFileDialogRequest file = LogFileDialogRequest(ptFile, QStringLiteral("a.vlg"), nullptr);
    EXPECT_EQ(Text(file.Caption), "Select Log File");
    EXPECT_EQ(Text(file.FileName), "a.vlg");
    EXPECT_EQ(Text(file.DefaultSuffix), "vlg");
    EXPECT_TRUE(file.Filter.startsWith(QStringLiteral("Varlo Log File (*.vlg)")));
    EXPECT_FALSE(file.ConfirmOverwrite); // appending to it is what a connection may do
    const inhouse::TFileDialogRequest text = LogFileDialogRequest(ptText, QStringLiteral("log.txt"), nullptr);
    EXPECT_EQ(Text(text.DefaultSuffix), "txt");
    EXPECT_FALSE(text.Filter.contains(QStringLiteral("*.vlg")));
    EXPECT_TRUE(text.Filter.contains(QStringLiteral("All Files (*)")));
}

// New form values start from the protocol's defaults: the caption is the protocol name and the TCP
// port is 4228. Applying them writes only the fields that were changed, here port and reconnect.
TEST(ConnectionOptionsTest, AddTakesTheFormsDefaultsAndACaption) {
    TVlConnectionFormValues tcp = NewConnectionFormValues(ptTcp);
    EXPECT_EQ(Text(tcp.Caption), "tcp");
    EXPECT_EQ(Text(tcp.Port), "4228");
    EXPECT_EQ(Text(NewConnectionFormValues(ptText).FileName), "log.txt");
    EXPECT_EQ(Text(NewConnectionFormValues(ptFile).FileName), "log.vlg");

    tcp.Port = QStringLiteral("4229");
    tcp.Reconnect = true;
    TVlTcpProtocolStub stub;
    ApplyConnectionFormValues(tcp, stub);
    EXPECT_EQ(Text(stub.Options()), R"(port="4229", reconnect="true")");
}

// Blank or whitespace fields leave the stub's value in place, so the options text is unchanged.
// Unlike them, an emptied key deletes the key option.
TEST(ConnectionOptionsTest, BlankFieldsKeepTheStubsValuesButAnEmptyKeyRemovesTheKey) {
    TVlTcpProtocolStub tcp;
    tcp.SetOptions(QStringLiteral(R"(host="db", port="4229", caption="net")"));
    TVlConnectionFormValues values = ConnectionFormValuesOf(tcp);
    values.Port = QString();
    values.HostName = QStringLiteral("   ");
    values.Caption = QString();
    ApplyConnectionFormValues(values, tcp);
    EXPECT_EQ(Text(tcp.Options()), R"(host="db", port="4229", caption="net")");

    TVlFileProtocolStub file;
    file.SetOptions(QStringLiteral(R"(encrypt="true", key="s3cret", maxsize="2MB")"));
    values = ConnectionFormValuesOf(file);
    EXPECT_EQ(Text(values.Key), "s3cret");
    // Reading maxsize="2MB" also sets maxparts to 2, so the form shows 2 parts and a size of 2048
    // KB.
    EXPECT_EQ(Text(values.MaxParts), "2");
    values.Key = QString();
    ApplyConnectionFormValues(values, file);
    EXPECT_EQ(Text(file.Options()), R"(maxparts="2", maxsize="2048", encrypt="true")");
}

// For each protocol, a stub's options are read into form values and applied to a fresh stub. The
// copy must write exactly the same options text, so no field is lost or altered on the form's way
// through.
TEST(ConnectionOptionsTest, EditShowsAndKeepsEveryField) {
    const char* texts[][2] = {
        {"file", R"(append="true", filename="/tmp/a.vlg", maxparts="3", maxsize="10", rotate="daily", )"
                 R"(encrypt="true", key="k", buffer="8", caption="F", level="error", reconnect="true", )"
                 R"(reconnect.interval="5", backlog.enabled="true", backlog.queue="16", backlog.flushon="fatal", )"
                 R"(backlog.keepopen="true", async.enabled="true", async.queue="32", async.throttle="false", )"
                 R"(async.clearondisconnect="true")"},
        {"text", R"(filename="t.txt", pattern="%title%", indent="true")"},
        {"mem", R"(maxsize="100", astext="true", pattern="%level%")"},
        {"tcp", R"(host="h", port="1", timeout="2")"},
        {"pipe", R"(pipename="other")"},
    };
    for (const auto& t : texts) {
        auto stub = TVlConfigParser::CreateStub(t[0]);
        stub->SetOptions(QString::fromLatin1(t[1]));
        auto copy = TVlConfigParser::CreateStub(t[0]);
        ApplyConnectionFormValues(ConnectionFormValuesOf(*stub), *copy);
        EXPECT_EQ(Text(copy->Options()), Text(stub->Options())) << t[0];
    }
}

TEST(SessionFormTest, ChecksInOrder) {
    // Returns true for every name except "Main" (in any letter case). The cases show that a false
    // answer is what makes ValidateSessionForm report the name as taken.
    const auto existing = [](const QString& name) { return name.compare(QStringLiteral("Main"), Qt::CaseInsensitive) != 0; };
    const QString empty = QStringLiteral("Sorry, but an empty session name makes no sense.");
    const QString taken = QStringLiteral("A session with the same name exists already.");
    const QString color = QStringLiteral("A color value must be given in hexadecimal format and represent a "
                                         "valid RGB value (for example, ffff00 for yellow).");
    struct Case {
        const char* name;
        const char* opening;
        const char* color;
        std::optional<TVlSessionPage> page;
        QString message;
    } cases[] = {
        {"Db", "", "", std::nullopt, {}},
        {"   ", "", "", spName, empty},
        {"", "", "12", spName, empty},
        {"  main ", "", "", spName, taken},
        {"MAIN", "Main", "", std::nullopt, {}},
        {"Main", "Db", "", spName, taken},
        {"Db", "", "12345", spProperties, color},
        {"Db", "", "ff00zz", spProperties, color},
        {"Db", "", "ff0000", std::nullopt, {}},
        {"a=b", "", "", spName, {}},
        {"a\nb", "", "", spName, {}},
        {"a\rb", "", "", spName, {}},
        {"a\vb", "", "", spName, {}},
        {"a\x1b[31mb", "", "", spName, {}},
        {"main=x", "", "", spName, {}}, // the format's refusal before the duplicate check
    };
    for (const Case& c : cases) {
        TVlSessionFormValues values;
        values.Name = QString::fromLatin1(c.name);
        values.Color = QString::fromLatin1(c.color);
        const auto error = ValidateSessionForm(values, QString::fromLatin1(c.opening), existing);
        ASSERT_EQ(error.has_value(), c.page.has_value()) << c.name;
        if (error) {
            EXPECT_EQ(error->Page, *c.page) << c.name;
            if (!c.message.isEmpty()) {
                EXPECT_EQ(Text(error->Message), Text(c.message)) << c.name;
            } else {
                EXPECT_TRUE(error->Message.contains(
                    QStringLiteral("cannot contain \"=\", line breaks or other control characters")))
                    << Text(error->Message);
            }
        }
    }
}

// The combo indexes are offset by one for "<default>". Active 1 sets the value false, and Level
// lvWarning + 1 stores lvWarning. The name is trimmed, and "FF8000" is stored with red in the
// lowest byte, as 0x0080FF. Reading back gives lowercase hex and the same indexes.
TEST(SessionFormTest, ValuesOntoTheSessionAndBack) {
    TVlSessionInfo info("old");
    TVlSessionFormValues values;
    values.Name = QStringLiteral("  Db ");
    values.Active = 1;
    values.Level = lvWarning + 1;
    values.Color = QStringLiteral("FF8000");
    ApplySessionFormValues(values, info);
    EXPECT_EQ(info.Name(), "Db");
    EXPECT_TRUE(info.HasActive());
    EXPECT_FALSE(info.Active());
    EXPECT_TRUE(info.HasLevel());
    EXPECT_EQ(info.Level(), lvWarning);
    EXPECT_TRUE(info.HasColor());
    EXPECT_EQ(info.Color(), 0x0080FFu); // red lowest
    const TVlSessionFormValues shown = SessionFormValuesOf(info);
    EXPECT_EQ(Text(shown.Color), "ff8000");
    EXPECT_EQ(shown.Active, 1);
    EXPECT_EQ(shown.Level, lvWarning + 1);

    // "<default>" and an empty colour remove the values again.
    ApplySessionFormValues(TVlSessionFormValues{QStringLiteral("Db"), 0, 0, QString()}, info);
    EXPECT_FALSE(info.HasActive());
    EXPECT_FALSE(info.HasLevel());
    EXPECT_FALSE(info.HasColor());
}

} // namespace
