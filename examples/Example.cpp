// A tour of the library: it logs one short session per method family through the
// connections string given as its only argument (default: TCP to the local console),
// then disables the instance and exits. Each family has its own function below, so a
// piece can be copied as it stands.
//   varlo_example                                  # tcp() to a console on this machine
//   varlo_example 'file(filename="example.vlg")'  # a binary log file
//   varlo_example 'mem()'                          # kept in memory only
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "varlo/VlClock.h"
#include "varlo/VlContainers.h"
#include "varlo/VlSession.h"

using namespace varlo;

// Outside the anonymous namespace, so its name reads plainly in the console.
struct TWorker {
    void Run(TVlSession* session) {
        // The instance form prefixes the method with the class name: "TWorker.Run".
        session->EnterMethod(this, "Run");
        session->LogMessage("Working");
        session->LeaveMethod(this, "Run");
    }
};

namespace {

// Messages by level; a session drops what is below its own level.
void TourMessages(TVlSession* main, TVlSession* database, TVlSession* network, const char* connections) {
    main->LogSeparator();
    main->LogMessage("Example started with connections %s", connections);
    main->LogDebug("Debug entries show the details");
    main->LogVerbose("Verbose entries show a little less");
    database->LogMessage("Opened %d tables in %.1f ms", 12, 3.25);
    database->LogWarning("Table %s has no primary key", "orders");
    network->LogDebug("Not sent: the session's level is verbose");
    network->LogVerbose("Connected to %s:%d", "example.org", 443);
    network->LogError("Request failed after %d retries", 3);
    main->LogColored(0x000000FF, "A red entry");
    main->LogMessage("100% of this title is sent as it is"); // no arguments: no formatting
    main->LogFatal("A fatal entry, for the look of it");
}

// Control commands tidy the console's views; they pass whatever the levels.
void TourControlCommands(TVlSession* main) {
    main->ClearWatches();
    main->ClearProcessFlow();
    main->ClearAutoViews(); // ClearLog() and ClearAll() would wipe the entries above
}

void Parse(TVlSession* session, int depth) {
    // The tracker sends the leave when it goes out of scope, on every return path.
    auto tracker = session->TrackMethod("Parse(depth=%d)", depth);
    if (depth > 0)
        Parse(session, depth - 1);
}

// Method tracking and the process and thread flow.
void TourFlow(TVlSession* main) {
    main->EnterProcess(); // the core's AppName
    Parse(main, 2);
    TWorker worker;
    worker.Run(main);
    main->EnterMethod("Manual");
    main->LeaveMethod("Manual");

    std::thread thread([main] {
        main->EnterThread("Worker %d", 1);
        main->LogMessage("Logged from a second thread");
        main->LeaveThread("Worker %d", 1);
    });
    thread.join();
    main->LeaveProcess();
    main->ResetCallstack();
}

struct TPoint {
    int X, Y;
};
struct TRect {
    int Left, Top, Right, Bottom;
};

// Variable values: one method per type, or LogValue to pick it by the value's type.
void TourValues(TVlSession* main) {
    main->LogInteger("Count", 42, true); // with the hex form
    main->LogCardinal("Flags", 0xBEEFu, true);
    main->LogDouble("Ratio", 0.75);
    main->LogBoolean("Ready", true);
    main->LogChar("Initial", U'\u00E9');
    main->LogString("User", "ada");
    main->LogWideString("Greeting", u"gr\u00FC\u00DF dich");
    main->LogCurrency("Price", 123450); // four implied decimals: 12.345
    main->LogDateTime("Started", TVlClock::Now());
    int local = 7;
    main->LogPointer("Address of local", &local);
    main->LogValue("By type", uint16_t{65535});
    main->LogValue("By type", std::string("text"));
    main->LogPoint("Cursor", TPoint{10, 20});
    main->LogRect("Window", TRect{0, 0, 640, 480});
    main->LogAssigned("Worker", &local);
    main->LogAssigned("Nothing", nullptr);
}

// Watches show the last value of a name; counters are integer watches kept here.
void TourWatches(TVlSession* main) {
    for (int i = 0; i < 3; ++i) {
        main->WatchInteger("Iteration", i);
        main->Watch("Progress", i / 2.0); // by type, as WatchDouble
        main->IncCounter("Requests");
    }
    main->WatchString("State", "running");
    main->WatchBoolean("Connected", false);
    main->SendCustomWatch("Custom", "any text", wtString);
    main->DecCounter("Requests");
    main->ResetCounter("Requests");
}

// Checkpoints number themselves: "Checkpoint #1", "Load #1 (config read)", ...
void TourCheckpoints(TVlSession* main) {
    main->AddCheckpoint();
    main->AddCheckpoint();
    main->AddCheckpoint("Load", "config read");
    main->AddCheckpoint("Load");
    main->ResetCheckpoint("Load");
    main->ResetCheckpoint();
}

// Conditions and assertions send only when they hold (or, for an assertion, fail).
void TourConditions(TVlSession* main) {
    const int retries = 3;
    main->LogConditional(retries > 2, "More than two retries");
    main->LogConditional(retries > 5, "Not sent");
    main->LogConditional(retries > 2, "Retries: %d", retries);
    main->LogAssert(retries < 10, "Not sent: the assertion holds");
    main->LogAssert(retries == 0, "Expected no retries, got %d", retries);
}

// Exceptions: inside a catch, with or without the exception object; errno after a call.
void TourExceptions(TVlSession* main) {
    try {
        throw std::runtime_error("configuration file is damaged");
    } catch (const std::exception& e) {
        main->LogException(e, "Loading settings");
    }
    try {
        throw std::out_of_range("index 9 of 3");
    } catch (...) {
        main->LogException(); // the exception being handled
    }
    errno = ENOENT; // as a failed open leaves it
    main->LogLastError("Opening the settings");
}

// Text, source code, raw memory, streams and files.
void TourData(TVlSession* main) {
    main->LogText("Notes", "First line\nSecond line");
    main->LogHtml("Report", "<html><body><b>Bold</b> text</body></html>");
    main->LogSql("Query", "SELECT id, name FROM users WHERE id = 1");
    main->LogSource("Settings", "<settings><port>4228</port></settings>", siXml);
    const uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01, 0x02, 0x03};
    main->LogMemory("Buffer", bytes, sizeof bytes);

    TVlMemoryStream stream;
    stream.Write(bytes, sizeof bytes);
    main->LogBinaryStream("Buffer as a stream", &stream); // sent from its start

    TVlMemoryStream text;
    const std::string_view body = "Text read from a stream";
    text.Write(body.data(), body.size());
    main->LogTextStream("Stream text", &text);

    // Files are read when the gate passes; a missing one is an internal error entry.
    char path[] = "/tmp/varlo_example_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        main->LogLastError("Creating a temporary file");
        return;
    }
    const std::string_view content = "A text file\nwith two lines\n";
    const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    if (written) {
        main->LogTextFile("A text file", path);
        main->LogBinaryFile("The same file as bytes", path);
    }
    unlink(path);
}

// Structured payloads for the console's viewers, built with viewer contexts.
void TourViewers(TVlSession* main) {
    TVlListViewerContext list;
    list.AppendLine("alpha");
    list.AppendLine("beta");
    main->LogCustomContext("A list", ltText, &list);

    TVlValueListViewerContext values;
    values.AppendKeyValue("Host", "localhost");
    values.AppendKeyValue("Port", 4228);
    values.AppendKeyValue("Secure", false);
    values.AppendKeyValue("Load", 0.25);
    values.AppendKeyValue("Since", TVlDateTimeValue{TVlClock::Now()});
    main->LogCustomContext("Key and value pairs", ltText, &values);

    TVlInspectorViewerContext inspector;
    inspector.StartGroup("Window");
    inspector.AppendKeyValue("Width", 640);
    inspector.AppendKeyValue("Height", 480);
    inspector.StartGroup("Font");
    inspector.AppendKeyValue("Name", "Sans");
    main->LogCustomContext("Grouped properties", ltText, &inspector);

    TVlTableViewerContext table;
    table.AppendHeader("Name, Age");
    const std::pair<const char*, int> rows[] = {{"Ada", 36}, {"Alan", 41}};
    for (const auto& [name, age] : rows) {
        table.BeginRow();
        table.AddRowEntry(name);
        table.AddRowEntry(age);
        table.EndRow();
    }
    main->LogCustomContext("A table", ltText, &table);

    TVlBinaryViewerContext binary;
    const char raw[] = "raw bytes";
    binary.AppendBytes(raw, sizeof raw - 1);
    main->LogCustomContext("Bytes", ltBinary, &binary);
}

// An object opts in to LogObject by listing its published properties.
class TConnectionForm : public IVlPublished {
public:
    std::vector<TVlPublishedProperty> PublishedProperties() const override {
        std::vector<TVlPublishedProperty> properties(5);
        properties[0].Name = "Port";
        properties[0].Kind = pkInteger;
        properties[0].Integer = FPort;
        properties[1].Name = "Host";
        properties[1].Kind = pkString;
        properties[1].Text = FHost;
        properties[2].Name = "Visible";
        properties[2].Kind = pkEnumeration;
        properties[2].Text = "True";
        properties[3].Name = "Anchors";
        properties[3].Kind = pkSet;
        properties[3].SetMembers = {"akLeft", "akTop"};
        properties[4].Name = "OnClose";
        properties[4].Kind = pkMethod; // no code: an unassigned event
        return properties;
    }

private:
    int FPort = 4228;
    std::string FHost = "localhost";
};

void TourObjects(TVlSession* main) {
    TConnectionForm form;
    main->LogObject("Connection form", &form);
    TPoint plain{1, 2};
    main->LogObject("A plain struct", &plain); // refused: an internal error entry
}

void TourStringLists(TVlSession* main) {
    TVlStringList names;
    names.Add("Charlie");
    names.Add("alpha");
    names.Add("Bravo");
    names.Sort();
    main->LogStringList("Names", &names);
}

void TourSystem(TVlSession* main) {
    main->LogSystem();
    main->LogMemoryStatistic();
}

// A data set over a small vector: the fields, a cursor and the values as text.
class TPeopleDataSet : public IVlDataSet {
public:
    int32_t FieldDefCount() const override { return 2; }
    TVlFieldDef FieldDef(int32_t index) const override {
        return index == 0 ? TVlFieldDef{"Name", 1, 20, false} : TVlFieldDef{"Age", 3, 4, false};
    }
    bool IsEmpty() const override { return FRows.empty(); }
    void First() override { FIndex = 0; }
    void Next() override {
        if (FIndex < FRows.size())
            ++FIndex;
    }
    bool Eof() const override { return FIndex >= FRows.size(); }
    int32_t RecNo() const override { return Eof() ? -1 : static_cast<int32_t>(FIndex) + 1; }
    void SetRecNo(int32_t value) override { FIndex = value > 0 ? static_cast<size_t>(value) - 1 : 0; }
    bool FieldIsNull(std::string_view field) const override { return field == "Age" && Row().Age < 0; }
    bool FieldIsBlob(std::string_view) const override { return false; }
    std::string FieldText(std::string_view field) const override {
        if (Eof())
            throw std::out_of_range("no current record");
        return field == "Name" ? Row().Name : std::to_string(Row().Age);
    }

private:
    struct TRow {
        std::string Name;
        int Age; // -1: unknown
    };
    const TRow& Row() const { return FRows.at(FIndex); }

    std::vector<TRow> FRows{{"Ada", 36}, {"Alan", 41}, {"Grace", -1}};
    size_t FIndex = 0;
};

void TourDataSets(TVlSession* database) {
    TPeopleDataSet people;
    people.SetRecNo(2);
    database->LogDataSetSchema("People: fields", &people);
    database->LogDataSet("People", &people, true); // back on record 2 afterwards
}

// A 2x2 24-bit bitmap built in memory; any picture bytes go out the same way.
void WriteTinyBitmap(TVlStream& stream) {
    constexpr uint32_t kRowSize = 8; // 2 pixels of 3 bytes, padded to 4
    constexpr uint32_t kHeader = 14 + 40;
    std::vector<uint8_t> bmp(kHeader + 2 * kRowSize, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(&bmp[2], static_cast<uint32_t>(bmp.size()));
    PutU32(&bmp[10], kHeader);
    PutU32(&bmp[14], 40); // the information header's size
    PutI32(&bmp[18], 2);  // width
    PutI32(&bmp[22], 2);  // height, bottom row first
    PutU16(&bmp[26], 1);  // planes
    PutU16(&bmp[28], 24); // bits per pixel
    PutU32(&bmp[34], 2 * kRowSize);
    const uint8_t pixels[2][6] = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}; // B, G, R per pixel
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 6; ++i)
            bmp[kHeader + row * kRowSize + i] = pixels[row][i];
    stream.Write(bmp.data(), bmp.size());
}

void TourPictures(TVlSession* main) {
    TVlMemoryStream bitmap;
    WriteTinyBitmap(bitmap);
    main->LogBitmapStream("A tiny bitmap", &bitmap);
}

} // namespace

int main(int argc, char** argv) {
    const char* connections = argc > 1 ? argv[1] : "tcp()";
    TVarlo logger("varlo_example");
    logger.SetOnError(
        [](TVarloCore&, const std::exception& e) { std::fprintf(stderr, "varlo_example: %s\n", e.what()); });
    try {
        logger.SetConnections(connections);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varlo_example: invalid connections \"%s\": %s\n", connections, e.what());
        return 2;
    }
    logger.SetEnabled(true);

    TVlSession* main = logger.AddSession("Main", true);
    TVlSession* database = logger.AddSession("Database", true);
    TVlSession* network = logger.AddSession("Network", true);
    database->SetColor(0x00E0FFE0); // light green rows in the console
    network->SetLevel(lvVerbose);

    TourMessages(main, database, network, connections);
    TourControlCommands(main);
    TourFlow(main);
    TourValues(main);
    TourWatches(main);
    TourCheckpoints(main);
    TourConditions(main);
    TourExceptions(main);
    TourData(main);
    TourViewers(main);
    TourObjects(main);
    TourStringLists(main);
    TourSystem(main);
    TourDataSets(database);
    TourPictures(main);
    main->ResetCallstack();

    logger.SetEnabled(false);
    std::printf("varlo_example: logged through %s\n", connections);
    return 0;
}
