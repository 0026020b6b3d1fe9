/*
 * Tests for the protocol stubs and the protocol list. A stub writes an option only when it differs
 * from its default. It writes its own options first, in a fixed order, followed by the shared
 * ones. When reading, it accepts units, old key names and any letter case in names. Bad values
 * fall back to defaults. A text that fails to parse throws EVarloError and leaves the typed fields
 * as they were. Round trips check that every non-default field survives writing and reading. Stubs
 * are made through TVlConfigParser::CreateStub or RegisteredProtocols.
 */
#include "builder/ProtocolStubs.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "builder/ConfigParser.h"

using namespace builder;
using namespace varlo;

namespace {

// A reference dynamic_cast throws std::bad_cast if the stub has another type, so a mismatched case
// fails loudly.
template <typename T> T& As(TVlProtocolStub& stub) {
    return dynamic_cast<T&>(stub);
}

std::string Text(const QString& text) {
    return text.toStdString();
}

TEST(ProtocolStubsTest, StubsAtTheirDefaultsWriteNoOption) {
    TVlProtocolList list;
    for (const TVlRegisteredProtocol& registered : RegisteredProtocols) {
        auto stub = registered.ProtocolClass();
        EXPECT_EQ(stub->Name(), registered.Name);
        EXPECT_EQ(Text(stub->Caption()), registered.Name);
        // A fresh stub's caption equals its name, and it writes no options.
        EXPECT_TRUE(stub->Options().isEmpty()) << registered.Name;
        list.Add(std::move(stub));
    }
    // The list writes name() per stub, joined by ", ". An empty list gives an empty string.
    EXPECT_EQ(Text(list.ToString()), "file(), mem(), pipe(), tcp(), text()");
    EXPECT_EQ(Text(TVlProtocolList().ToString()), "");
}

// One changed field each: exactly that option is written, in its form.
TEST(ProtocolStubsTest, WriteConditions) {
    struct Case {
        const char* protocol;
        std::function<void(TVlProtocolStub&)> change;
        const char* options;
    };
    // Setting the caption to the protocol's name writes nothing, because that is the default. The
    // text protocol's default file name is "log.txt" and the file protocol's is "log.vlg", so each
    // writes the other's. A quote inside a value is doubled. Values such as timeout 0 or maxsize 0
    // are written, so they are not the defaults.
    const std::vector<Case> cases = {
        {"tcp", [](auto& s) { As<TVlTcpProtocolStub>(s).SetPort(4229); }, R"(port="4229")"},
        {"tcp", [](auto& s) { s.SetCaption("tcp"); }, ""},
        {"tcp", [](auto& s) { As<TVlTcpProtocolStub>(s).SetHostName("localhost"); }, R"(host="localhost")"},
        {"tcp", [](auto& s) { As<TVlTcpProtocolStub>(s).SetTimeout(0); }, R"(timeout="0")"},
        {"file", [](auto& s) { s.SetCaption("File"); }, R"(caption="File")"},
        {"file", [](auto& s) { As<TVlFileProtocolStub>(s).SetFileName("log.txt"); }, R"(filename="log.txt")"},
        {"text", [](auto& s) { As<TVlTextProtocolStub>(s).SetFileName("log.vlg"); }, R"(filename="log.vlg")"},
        {"text", [](auto& s) { As<TVlTextProtocolStub>(s).SetFileName("log.txt"); }, ""},
        {"file", [](auto& s) { As<TVlFileProtocolStub>(s).SetRotate(frWeekly); }, R"(rotate="weekly")"},
        {"file", [](auto& s) { As<TVlFileProtocolStub>(s).SetKey(R"(se"cret)"); }, R"(key="se""cret")"},
        {"pipe", [](auto& s) { As<TVlPipeProtocolStub>(s).SetPipeName("Varlo"); }, R"(pipename="Varlo")"},
        {"mem", [](auto& s) { As<TVlMemoryProtocolStub>(s).SetMaxSize(0); }, R"(maxsize="0")"},
        {"mem", [](auto& s) { As<TVlMemoryProtocolStub>(s).SetPattern("%title%"); }, R"(pattern="%title%")"},
        {"pipe", [](auto& s) { s.SetLevel(lvWarning); }, R"(level="warning")"},
        {"pipe", [](auto& s) { s.SetBacklogFlushOn(lvDebug); }, R"(backlog.flushon="debug")"},
        {"pipe", [](auto& s) { s.SetBacklogQueue(0); }, R"(backlog.queue="0")"},
        {"pipe", [](auto& s) { s.SetAsyncThrottle(false); }, R"(async.throttle="false")"},
        {"pipe", [](auto& s) { s.SetReconnectInterval(120); }, R"(reconnect.interval="120")"},
    };
    for (const Case& c : cases) {
        auto stub = TVlConfigParser::CreateStub(c.protocol);
        c.change(*stub);
        EXPECT_EQ(Text(stub->Options()), c.options) << c.protocol << " " << c.options;
    }
}

// The setters are called out of order, yet the text follows the stub's fixed order. For the file
// protocol that is append, filename, maxparts, maxsize, rotate, encrypt, key and buffer, then
// caption, level, reconnect, the backlog group and the async group. The text protocol writes
// buffer after pattern and indent.
TEST(ProtocolStubsTest, OwnOptionsComeFirstInTheirOrder) {
    TVlFileProtocolStub file;
    file.SetAsyncClearOnDisconnect(true);
    file.SetBuffer(64);
    file.SetKey("k");
    file.SetEncrypt(true);
    file.SetRotate(frDaily);
    file.SetMaxSize(1024);
    file.SetMaxParts(5);
    file.SetFileName("app.vlg");
    file.SetAppend(true);
    file.SetReconnect(true);
    file.SetCaption("main");
    file.SetBacklogEnabled(true);
    file.SetBacklogKeepOpen(true);
    file.SetAsyncEnabled(true);
    file.SetAsyncQueue(512);
    EXPECT_EQ(Text(file.Options()),
              R"(append="true", filename="app.vlg", maxparts="5", maxsize="1024", rotate="daily", )"
              R"(encrypt="true", key="k", buffer="64", caption="main", reconnect="true", )"
              R"(backlog.enabled="true", backlog.keepopen="true", async.enabled="true", async.queue="512", )"
              R"(async.clearondisconnect="true")");

    TVlTextProtocolStub text;
    text.SetBuffer(8);
    text.SetIndent(true);
    text.SetPattern("%level%");
    text.SetAppend(true);
    EXPECT_EQ(Text(text.Options()), R"(append="true", pattern="%level%", indent="true", buffer="8")");
}

// An option text read and written back: units converted to the builder's, bad values
// replaced by defaults (and so not written).
TEST(ProtocolStubsTest, ReadingConvertsUnitsAndFallsBack) {
    struct Case {
        const char* protocol;
        const char* options;
        const char* written;
    };
    // Sizes are read in kilobytes and intervals in seconds. For example, "2MB" is 2048 and "2m" is
    // 120. "Yes", "1", "true" and "off" are read as booleans. Values that fail, such as "abc", -5,
    // "1.5mb", "yearly", "1500ms", "loud", empty text or an overflowing "2147483647gb", leave the
    // default, so nothing is written for them.
    const std::vector<Case> cases = {
        {"tcp", R"(Port="4229")", R"(port="4229")"},
        {"tcp", R"(port="abc", timeout=-5)", ""},
        {"file", R"(maxsize="2MB")", R"(maxparts="2", maxsize="2048")"},
        {"file", R"(maxsize="2MB", rotate="daily")", R"(maxsize="2048", rotate="daily")"},
        {"file", R"(maxsize="1 gb", maxparts="0")", R"(maxsize="1048576")"},
        {"file", R"(buffer="1536", maxsize="1.5mb", rotate="yearly")", R"(buffer="1536")"},
        {"file", R"(maxsize="2147483647gb")", ""},
        {"pipe", R"(reconnect.interval="2m")", R"(reconnect.interval="120")"},
        {"pipe", R"(reconnect.interval="1500ms")", ""},
        {"pipe", R"(reconnect.interval="1d", reconnect="Yes")",
         R"(reconnect="true", reconnect.interval="86400")"},
        {"pipe", R"(async.queue="4 MB", async.throttle="off")",
         R"(async.queue="4096", async.throttle="false")"},
        {"pipe", R"(level="loud", backlog.flushon="fatal")", R"(backlog.flushon="fatal")"},
        {"pipe", R"(caption="", pipename="")", ""},
        {"mem", R"(maxsize="512", astext="1", pattern="a ""b"", c")",
         R"(maxsize="512", astext="true", pattern="a ""b"", c")"},
        {"text", R"(filename="/var/log/app log.txt")", R"(filename="/var/log/app log.txt")"},
    };
    for (const Case& c : cases) {
        auto stub = TVlConfigParser::CreateStub(c.protocol);
        stub->SetOptions(c.options);
        EXPECT_EQ(Text(stub->Options()), c.written) << c.protocol << "(" << c.options << ")";
    }
}

TEST(ProtocolStubsTest, TypedFieldsAfterReading) {
    TVlFileProtocolStub file;
    // "1mb" for backlog.queue becomes 1024. The file name is not given, so it keeps "log.vlg". A
    // key makes HoldsSecret true.
    file.SetOptions(R"(maxsize="2MB", encrypt="true", key="k1", level="error", backlog.queue="1mb")");
    EXPECT_EQ(file.MaxSize(), 2048);
    EXPECT_EQ(file.MaxParts(), 2);
    EXPECT_TRUE(file.Encrypt());
    EXPECT_EQ(Text(file.Key()), "k1");
    EXPECT_EQ(file.Level(), lvError);
    EXPECT_EQ(file.BacklogQueue(), 1024);
    EXPECT_EQ(Text(file.FileName()), "log.vlg");
    EXPECT_TRUE(file.HoldsSecret());

    TVlTcpProtocolStub tcp;
    tcp.SetOptions(R"(port="abc")");
    // A port that fails to read keeps the default of 4228.
    EXPECT_EQ(tcp.Port(), 4228);
}

// The old "backlog" key enables the backlog and sets the queue from a number, so "2 mb" gives
// 2048, which is the default and is not written. "0" and "none" disable it with queue 0. An
// explicit backlog.queue wins in either order. Unprefixed flushon and keepopen are mapped as well.
// In the case shown, the prefixed backlog.flushon wins over FlushOn.
TEST(ProtocolStubsTest, LegacyKeys) {
    struct Case {
        const char* options;
        bool enabled;
        int32_t queue;
        TVlLevel flushOn;
        bool keepOpen;
        const char* written;
    };
    const std::vector<Case> cases = {
        {R"(backlog="4096")", true, 4096, lvError, false, R"(backlog.enabled="true", backlog.queue="4096")"},
        {R"(backlog="2 mb")", true, 2048, lvError, false, R"(backlog.enabled="true")"},
        {R"(backlog="0")", false, 0, lvError, false, R"(backlog.queue="0")"},
        {R"(backlog="none")", false, 0, lvError, false, R"(backlog.queue="0")"},
        {R"(backlog.queue="1", backlog="8")", true, 1, lvError, false,
         R"(backlog.enabled="true", backlog.queue="1")"},
        {R"(backlog="8", backlog.queue="1")", true, 1, lvError, false,
         R"(backlog.enabled="true", backlog.queue="1")"},
        {R"(flushon="warning", keepopen="true")", false, 2048, lvWarning, true,
         R"(backlog.flushon="warning", backlog.keepopen="true")"},
        {R"(backlog.flushon="fatal", FlushOn="debug")", false, 2048, lvFatal, false,
         R"(backlog.flushon="fatal")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TVlPipeProtocolStub stub;
        stub.SetOptions(c.options);
        EXPECT_EQ(stub.BacklogEnabled(), c.enabled);
        EXPECT_EQ(stub.BacklogQueue(), c.queue);
        EXPECT_EQ(stub.BacklogFlushOn(), c.flushOn);
        EXPECT_EQ(stub.BacklogKeepOpen(), c.keepOpen);
        EXPECT_EQ(Text(stub.Options()), c.written);
    }
}

// Unknown option names are reported in lowercase. A missing "=" and an unclosed quote have
// messages of their own.
TEST(ProtocolStubsTest, ErrorsKeepTheTypedFields) {
    struct Case {
        const char* protocol;
        const char* options;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"file", R"(foo="1")", R"(Option "foo" unknown for protocol "file".)"},
        {"tcp", R"(port="1", PipeName="x")", R"(Option "pipename" unknown for protocol "tcp".)"},
        {"mem", R"(encrypt="true")", R"(Option "encrypt" unknown for protocol "mem".)"},
        {"pipe", R"(level)", R"(Missing "=" at "pipe" protocol)"},
        {"text", R"(pattern="%title%)", R"(Quoted value not closed at protocol "text")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        auto stub = TVlConfigParser::CreateStub(c.protocol);
        // Sets a typed field first, so the test can show that the failing text does not reset it.
        stub->SetOptions(R"(level="fatal")");
        try {
            stub->SetOptions(c.options);
            ADD_FAILURE() << "no error";
        } catch (const EVarloError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(stub->Level(), lvFatal);
        // The items hold only the failing text's parse, which has no level.
        EXPECT_FALSE(stub->Items().Contains("level"));
    }
    TVlTcpProtocolStub tcp;
    // The items keep "port" as read before the unknown option, but the typed Port stays 4228.
    // Typed fields change only when the whole text parses.
    EXPECT_THROW(tcp.SetOptions(R"(port="1", foo="2")"), EVarloError);
    EXPECT_EQ(tcp.Items().GetStringValue("port", ""), "1");
    EXPECT_EQ(tcp.Port(), 4228);
}

// Every field away from its default survives writing and reading.
TEST(ProtocolStubsTest, NonDefaultStubsRoundTrip) {
    // A caption with a quote, a comma, parentheses and a non-ASCII letter, and a key with a quote
    // and a comma, must survive quoting and reading back.
    auto common = [](TVlProtocolStub& s) {
        s.SetLevel(lvVerbose);
        s.SetReconnect(true);
        s.SetCaption(QString::fromUtf8("Bü\"ro, (1)"));
        s.SetBacklogEnabled(true);
        s.SetBacklogQueue(10);
        s.SetBacklogKeepOpen(true);
        s.SetBacklogFlushOn(lvFatal);
        s.SetAsyncEnabled(true);
        s.SetAsyncThrottle(false);
        s.SetAsyncClearOnDisconnect(true);
        s.SetAsyncQueue(20);
        s.SetReconnectInterval(30);
    };
    std::vector<std::unique_ptr<TVlProtocolStub>> stubs;
    for (const TVlRegisteredProtocol& registered : RegisteredProtocols) {
        stubs.push_back(registered.ProtocolClass());
        common(*stubs.back());
    }
    // The indexes follow RegisteredProtocols: file, mem, pipe, tcp, text.
    auto& file = As<TVlFileProtocolStub>(*stubs[0]);
    file.SetAppend(true);
    file.SetFileName("/tmp/a=b.vlg");
    file.SetMaxParts(3);
    file.SetMaxSize(100);
    file.SetRotate(frMonthly);
    file.SetEncrypt(true);
    file.SetKey("k\"e,y");
    file.SetBuffer(4);
    auto& mem = As<TVlMemoryProtocolStub>(*stubs[1]);
    mem.SetMaxSize(1);
    mem.SetAsText(true);
    mem.SetPattern("%title%");
    mem.SetIndent(true);
    As<TVlPipeProtocolStub>(*stubs[2]).SetPipeName("other");
    auto& tcp = As<TVlTcpProtocolStub>(*stubs[3]);
    tcp.SetHostName("example.invalid");
    tcp.SetPort(1);
    tcp.SetTimeout(5);
    auto& text = As<TVlTextProtocolStub>(*stubs[4]);
    text.SetRotate(frHourly);
    text.SetPattern("%thread% %title%");
    text.SetIndent(true);

    for (const auto& stub : stubs) {
        auto copy = TVlConfigParser::CreateStub(std::string(stub->Name()));
        copy->SetOptions(stub->Options());
        EXPECT_EQ(Text(copy->Options()), Text(stub->Options())) << stub->Name();
        EXPECT_EQ(copy->Caption(), stub->Caption());
    }
}

// Add returns the new index. IndexOf gives -1 for a stub the list does not hold, and Put replaces
// the stub at an index.
TEST(ProtocolListTest, OwnsAndIndexesItsStubs) {
    TVlProtocolList list;
    list.Add(std::make_unique<TVlPipeProtocolStub>());
    const size_t at = list.Add(std::make_unique<TVlTcpProtocolStub>());
    EXPECT_EQ(at, 1u);
    EXPECT_EQ(list.IndexOf(&list.Get(1)), 1);
    TVlMemoryProtocolStub outside;
    EXPECT_EQ(list.IndexOf(&outside), -1);
    list.Put(0, std::make_unique<TVlFileProtocolStub>());
    EXPECT_EQ(Text(list.ToString()), "file(), tcp()");
    // Deleting an index past the end is ignored, so the count stays 2.
    list.Delete(5);
    EXPECT_EQ(list.Count(), 2u);
    list.Delete(0);
    EXPECT_EQ(Text(list.ToString()), "tcp()");
    // Get past the end throws EVarloError.
    EXPECT_THROW(list.Get(1), EVarloError);
    // No stub in the list has a key, so the list holds no secret.
    EXPECT_FALSE(list.HoldsSecret());
}

} // namespace
