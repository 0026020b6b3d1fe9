// The export formats against files written by hand, their escaping rules, and the
// exporter's file handling (temporary file, cancelling, the HTML folder).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cerrno>

#include "FileSizeLimit.h"
#include "ViewTestSupport.h"
#include "console/CsvFormatUnit.h"
#include "console/ExporterUnit.h"
#include "console/HtmlFormatUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "console/WatchesUnit.h"
#include "console/XmlFormatUnit.h"
#include "platform/ErrnoText.h"

namespace {

using namespace console;
using namespace views_test;

// Reads a hand-written expected file from the test data export folder. A file that fails to open
// fails the test and yields an empty array, so the comparison fails too.
QByteArray Golden(const char* name) {
    QFile file(QStringLiteral(VARLO_TEST_DATA_DIR "/export/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Times are written as 12:00:<whole days of the value> so the files stay readable.
QString TestTime(varlo::TVlDateTime time) {
    // For example, a time of 2 gives 12:00:02, and 45000.5 gives 12:00:45000, since the fraction
    // is cut off and the width of 2 is only a minimum.
    return QStringLiteral("12:00:%1").arg(static_cast<int>(time), 2, 10, QLatin1Char('0'));
}

// Builds a log entry whose app and host are fixed. The viewer id, colour and session have defaults
// that callers change only where a case needs them.
std::unique_ptr<TPacket> Entry(TLogEntryType type, const QString& title, double time, uint32_t viewerId = 0xFFFFFFFFu,
                               uint32_t color = varlo::clDefaultColor, const QString& session = QStringLiteral("Main")) {
    TEntryFields fields;
    fields.Type = type;
    fields.Title = title;
    fields.Session = session;
    fields.App = QStringLiteral("App");
    fields.Host = QStringLiteral("host1");
    fields.Color = color;
    auto entry = MakeEntry(fields);
    entry->SetTime(time);
    entry->SetViewerId(viewerId);
    return entry;
}

// A zero time doubles as no time, because HasTime is set only for a non-zero time; the fixture's
// second watch relies on this.
std::unique_ptr<TPacket> Watch(const QString& name, const QString& value, TWatchType type, double time) {
    auto watch = std::make_unique<TWatch>();
    watch->SetName(name);
    watch->SetValue(value);
    watch->SetWatchType(type);
    watch->SetTimestamp(time);
    watch->SetHasTime(time != 0);
    return watch;
}

// Process flow entries carry host1, process 10 and thread 20, the values the expected CSV lines
// show for them.
std::unique_ptr<TPacket> Flow(TProcessFlowType type, const QString& title, double time) {
    auto flow = std::make_unique<TProcessFlowEntry>();
    flow->SetProcessFlowType(type);
    flow->SetTitle(title);
    flow->SetHostName(QStringLiteral("host1"));
    flow->SetProcessId(10);
    flow->SetThreadId(20);
    flow->SetTime(time);
    return flow;
}

// Every kind the formats treat apart: method nesting, a separator, a reset, a comment, own
// colours (dark and light), quotes and line breaks, markup, "]]>", non-ASCII text, a watch
// without a time, two watches of one name, and a process with a thread and a method.
std::vector<std::unique_ptr<TPacket>> Fixture() {
    std::vector<std::unique_ptr<TPacket>> packets;
    packets.push_back(Entry(ltEnterMethod, "Main", 1));
    // Viewer id 5, a colour of its own and a session holding a comma test the quoting of the
    // session column, alongside the title's CRLF and its quotes.
    packets.push_back(Entry(ltMessage, "Line1\r\nLine2 \"q\"", 2, 5, 0x000000FFu, "S,1"));
    packets.push_back(Watch("Count", "1", wtInteger, 3));
    packets.push_back(Entry(ltSeparator, "sep", 4));
    packets.push_back(Entry(ltComment, "<b>bold & \"x\"</b>", 5, 3));
    packets.push_back(Flow(pfEnterProcess, "app.exe", 6));
    packets.push_back(Entry(ltLeaveMethod, "Main", 7));
    // Time 0 makes this the watch without a time.
    packets.push_back(Watch("count", "<x>\nnext", wtString, 0));
    packets.push_back(Entry(ltResetCallstack, "reset", 9));
    packets.push_back(Flow(pfEnterThread, "Main Thread", 10));
    packets.push_back(Entry(ltWarning, QStringLiteral("a]]>b \u00e9\u20ac\u2192"), 11, 0xFFFFFFFFu, 0x0000FFFFu));
    packets.push_back(Flow(pfEnterMethod, "Run", 12));
    return packets;
}

// Drives a format through its header, every packet and its footer into memory. TestTime is set as
// the time formatter so the output can match the expected files byte for byte.
QByteArray Exported(TExportFormat& format, const std::vector<std::unique_ptr<TPacket>>& packets) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    format.SetTimeFormatter(&TestTime);
    format.WriteHeader(buffer);
    for (const auto& packet : packets)
        format.WritePacket(buffer, *packet);
    format.WriteFooter(buffer);
    return bytes;
}

TEST(ExportFormats, CsvMatchesTheHandWrittenFileInEachEncoding) {
    const auto packets = Fixture();
    // The same packets are exported once per encoding, and each result is compared with the file
    // written for that encoding.
    const std::pair<TCsvEncoding, const char*> cases[] = {
        {ceANSI, "log-ansi.csv"}, {ceUnicode, "log-unicode.csv"}, {ceUTF8, "log-utf8.csv"}};
    for (const auto& [encoding, file] : cases) {
        TCsvFormat csv;
        csv.SetEncoding(encoding);
        EXPECT_EQ(Exported(csv, packets), Golden(file)) << file;
    }
}

TEST(ExportFormats, XmlMatchesTheHandWrittenFile) {
    TXmlFormat xml;
    EXPECT_EQ(Exported(xml, Fixture()), Golden("log.xml"));
}

TEST(ExportFormats, HtmlMatchesTheHandWrittenPage) {
    THtmlFormat html;
    // The page carries a generated-at time; fixing it keeps the comparison independent of the
    // clock.
    html.SetGeneratedTime([] { return QStringLiteral("15.12.2026 10:00:00"); });
    EXPECT_EQ(Exported(html, Fixture()), Golden("index.html"));
}

TEST(ExportFormats, CsvEscapingTurnsEachLineBreakIntoOneBlank) {
    // CR, LF and the CRLF pair each become one blank, so LF followed by CR is two breaks and gives
    // two blanks. Double quotes are doubled, and commas are left as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"a\r\nb", "a b"}, {"a\nb", "a b"}, {"a\rb", "a b"}, {"a\r\n\r\nb", "a  b"},
        {"a\n\rb", "a  b"}, {"say \"hi\"", "say \"\"hi\"\""}, {"plain, text", "plain, text"}, {"\r", " "},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TCsvFormat::Escape(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(ExportFormats, XmlWritesWhatXmlCannotHoldAsTheReplacementCharacter) {
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00)); // U+1F600 as a pair
    // Control characters other than tab, LF and CR, the code points U+FFFE and U+FFFF, and any
    // surrogate without its partner each become U+FFFD. A complete pair stays, U+FFFD itself
    // passes unchanged, and the sequence ]]> comes out as ]]&gt.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("\x1b[31mred\x1b[0m"), QStringLiteral("\uFFFD[31mred\uFFFD[0m")},
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        {QString(QChar(char16_t(1))) + QChar(char16_t(0x1F)) + QChar(u' '), QStringLiteral("\uFFFD\uFFFD ")},
        {QString(high) + low + high + QStringLiteral("x") + low,
         QString(high) + low + QStringLiteral("\uFFFDx\uFFFD")},
        {QString(QChar(char16_t(0xFFFE))) + QChar(char16_t(0xFFFF)) + QChar(char16_t(0xFFFD)),
         QStringLiteral("\uFFFD\uFFFD\uFFFD")},
        {QStringLiteral("a\x1b]]>b"), QStringLiteral("a\uFFFD]]&gtb")},
        {QString(high), QStringLiteral("\uFFFD")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TXmlFormat::Escape(in), out) << in.toStdString();

    // Every XML reader takes the file, and reads the rest of each value as it was.
    std::vector<std::unique_ptr<TPacket>> packets;
    packets.push_back(Entry(ltMessage, QStringLiteral("\x1b[31mError\x1b[0m"), 1));
    // The watch name holds a bell character and its value a lone high surrogate.
    packets.push_back(Watch(QStringLiteral("w\x07"), QString(high), wtString, 2));
    packets.push_back(Flow(pfEnterProcess, QStringLiteral("p\x01"), 3));
    TXmlFormat xml;
    // The titles and names are looked for in CDATA sections. A reader error would show that a
    // character XML cannot hold was written unreplaced.
    QXmlStreamReader reader(Exported(xml, packets));
    QStringList texts;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::Characters && reader.isCDATA())
            texts << reader.text().toString();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("\uFFFD[31mError\uFFFD[0m")));
    EXPECT_TRUE(texts.contains(QStringLiteral("w\uFFFD")));
    EXPECT_TRUE(texts.contains(QStringLiteral("p\uFFFD")));
}

// A time no date can show leaves its column empty and the export goes on.
TEST(ExportFormats, ATimeNoDateCanShowIsExportedEmpty) {
    std::vector<std::unique_ptr<TPacket>> packets;
    // Times of 1e20 and -1e20 days lie outside any date, so their time column comes out empty
    // while the next entry still exports.
    packets.push_back(Entry(ltMessage, "far", 1e20));
    packets.push_back(Flow(pfEnterProcess, "p", -1e20));
    packets.push_back(Entry(ltMessage, "near", 0.5));
    TCsvFormat csv;
    csv.SetEncoding(ceUTF8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    csv.WriteHeader(buffer);
    for (const auto& packet : packets)
        csv.WritePacket(buffer, *packet);
    // Each line ends in CRLF, so after splitting on LF every line keeps its CR. The header, three
    // packets and the empty piece after the last break make five parts.
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[1].endsWith("\"far\",\"Main\",\"App\",\"host1\",\"10\",\"20\",\"\",,,,\r"))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], "ProcessFlow,,,\"p\",,,\"host1\",\"10\",\"20\",\"\",,,,\"Enter Process\"\r");
    // No time formatter is set here, so the default one writes the time; the fraction 0.5 is half
    // a day and shows as 12:00:00 with six digits of fractional seconds.
    EXPECT_TRUE(lines[3].contains("\"30.12.1899 12:00:00.000000\"")) << lines[3].toStdString();
}

TEST(ExportFormats, HtmlEscapesEachCharacterOnce) {
    // Escaping does not look for entities already present: the & of &amp; is escaped again, and <,
    // > and the double quote each become their entity.
    EXPECT_EQ(THtmlFormat::Escape(QStringLiteral("&amp; <a href=\"x\">")),
              QStringLiteral("&amp;amp; &lt;a href=&quot;x&quot;&gt;"));
}

TEST(ExportFormats, HtmlIndentsNestedMethodsAndResetsOnResetCallstack) {
    std::vector<std::unique_ptr<TPacket>> packets;
    for (auto [type, title] : std::initializer_list<std::pair<TLogEntryType, const char*>>{
             {ltEnterMethod, "A"}, {ltEnterMethod, "B"}, {ltLeaveMethod, "B"}, {ltLeaveMethod, "A"},
             {ltEnterMethod, "C"}, {ltEnterMethod, "D"}, {ltResetCallstack, ""}, {ltMessage, "E"}, {ltLeaveMethod, "F"}})
        packets.push_back(Entry(type, title, 1));
    THtmlFormat html;
    const QString page = QString::fromUtf8(Exported(html, packets));
    // The spacer width before each row, 0 for none.
    std::vector<int> widths;
    const QStringList lines = page.split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(QLatin1String("cellspacing")))
            continue;
        // The spacer image for a row, when there is one, is on the line just before that row's
        // table.
        const QString before = lines[i - 1];
        const qsizetype at = before.indexOf(QLatin1String("width=\""));
        // at + 7 skips the seven characters of width=" and section takes the digits up to the
        // closing quote. A line without Dummy.png counts as width 0.
        widths.push_back(before.contains(QLatin1String("Dummy.png")) ? before.mid(at + 7).section('"', 0, 0).toInt() : 0);
    }
    // Traced: A is 0, B is 16, B's leave is 16, A's leave is 0, C is 0 and D is 16. After the
    // reset, E is 0 and F's leave is 0, so a leave at depth zero stays at 0. The reset adds no
    // width of its own, so nine packets give eight widths.
    EXPECT_EQ(widths, (std::vector<int>{0, 16, 16, 0, 0, 16, 0, 0}));
}

TEST(ExportFormats, HtmlWithOnlyWatchesListsEachNameOnceWithItsLatestValue) {
    std::vector<std::unique_ptr<TPacket>> packets;
    packets.push_back(Entry(ltMessage, "not exported", 1));
    packets.push_back(Watch("Count", "1", wtInteger, 2));
    packets.push_back(Watch("Count", "2", wtInteger, 3));
    THtmlFormat html;
    // With only efWatch set, log entries are dropped and watches are listed once per name, the
    // later value replacing the earlier.
    html.SetFlags(efWatch);
    const QString page = QString::fromUtf8(Exported(html, packets));
    EXPECT_FALSE(page.contains(QLatin1String("Log Entries")));
    EXPECT_FALSE(page.contains(QLatin1String("not exported")));
    // One icon for the two Count watches shows they were merged into a single row.
    EXPECT_EQ(page.count(QLatin1String("WatchInteger.png")), 1);
    EXPECT_TRUE(page.contains(QLatin1String("<td>Count = 2</td>")));
}

TEST(ExportFormats, WritersSkipKindsOutsideTheirFlags) {
    std::vector<std::unique_ptr<TPacket>> packets;
    packets.push_back(Entry(ltMessage, "entry", 1));
    packets.push_back(Watch("w", "v", wtInteger, 2));
    TCsvFormat csv;
    csv.SetEncoding(ceUTF8);
    // These flags leave out efWatch, so the watch produces no line at all.
    csv.SetFlags(efLogEntry | efProcessFlow);
    const QString text = QString::fromUtf8(Exported(csv, packets));
    EXPECT_TRUE(text.contains(QLatin1String("\"entry\"")));
    EXPECT_FALSE(text.contains(QLatin1String("Watch,")));
}

TEST(ExportFormats, FactoryMakesTheThreeFormatsAndRefusesOthers) {
    EXPECT_NE(dynamic_cast<THtmlFormat*>(TExporterFactory::GetExportFormat(ftHtml).get()), nullptr);
    EXPECT_NE(dynamic_cast<TXmlFormat*>(TExporterFactory::GetExportFormat(ftXml).get()), nullptr);
    EXPECT_NE(dynamic_cast<TCsvFormat*>(TExporterFactory::GetExportFormat(ftCsv).get()), nullptr);
    try {
        // Format number 3 is none of the three types, so the factory throws rather than returning
        // a format.
        TExporterFactory::GetExportFormat(3);
        FAIL() << "no error";
    } catch (const EExportFormatError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Format 3 not available"));
    }
}

// Counts the progress calls of an export and can request a cancel. CancelAfterPolls n makes the
// n-th and every later CancelClicked call answer true.
class TCountingProgress final : public IProgress {
public:
    int CancelAfterPolls = 0; // 0: never
    // This field is mutable because CancelClicked is const yet still counts its calls.
    mutable int Polls = 0;
    int Begins = 0, Ends = 0;
    QStringList Messages;
    void BeginProgress(const QString& title, const QString& message, int64_t) override {
        ++Begins;
        Messages << title << message;
    }
    void UpdateProgress(int64_t, int64_t) override {}
    void UpdateSubMessage(const QString&) override {}
    void UpdateMessage(const QString& message) override { Messages << message; }
    // With n = 3, the first two polls return false and the third returns true. Polls is only
    // counted while a cancel is set up.
    bool CancelClicked() const override { return CancelAfterPolls > 0 && ++Polls >= CancelAfterPolls; }
    void ProcessMessages() override {}
    void EndProgress() override { ++Ends; }
};

class Exporter : public ::testing::Test {
protected:
    // Fills the project with the twelve fixture packets inside one update, installs a fake clock
    // and a fixed generated time, and prepares an images folder holding two images and a text
    // file. FLocks records each lock and release the project reports.
    Exporter() {
        FProject.SetOnLockForAction([this](bool locked) { FLocks << locked; });
        FProject.BeginUpdate();
        for (auto& packet : Fixture())
            FProject.NewPacket(std::move(packet));
        FProject.EndUpdate();
        FExporter.SetTimeFormatter(&TestTime);
        FExporter.SetGeneratedTime([] { return QStringLiteral("15.12.2026 10:00:00"); });
        // Every tick is 100 ms later, so each packet polls Cancel.
        FExporter.SetTicks([this] { return FTick += 100; });
        FImages = FTemp.filePath(QStringLiteral("program-images"));
        QDir().mkpath(FImages);
        // readme.txt is a file that is not an image; later checks expect only the two png files to
        // be copied.
        for (const char* name : {"Message.png", "Dummy.png", "readme.txt"}) {
            QFile file(FImages + QLatin1Char('/') + QLatin1String(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        FExporter.SetImagesFolder(FImages);
    }

    QTemporaryDir FTemp;
    QString FImages;
    TProject FProject;
    TCountingProgress FProgress;
    // This member is declared after FProject and FProgress, so both already exist when the
    // exporter is built from them, since members are initialised in declaration order.
    TLogExporter FExporter{FProject, FProgress};
    QList<bool> FLocks;
    int64_t FTick = 0;
};

TEST_F(Exporter, WritesTheChosenPacketsAndHoldsTheProjectMeanwhile) {
    const QString file = FTemp.filePath(QStringLiteral("out.csv"));
    // Default options export every kind of packet. ceUnicode must give the same bytes as the
    // unicode expected file.
    ASSERT_TRUE(FExporter.ExportLog(TBuildPacketListOptions{}, ftCsv, ceUnicode, file));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), Golden("log-unicode.csv"));
    // The project is locked once for the export and released once at the end.
    EXPECT_EQ(FLocks, (QList<bool>{true, false}));
    EXPECT_EQ(FProgress.Begins, 1);
    EXPECT_EQ(FProgress.Ends, 1);
    EXPECT_EQ(FProgress.Messages, (QStringList{"Exporting ...", "Preparing export. Please wait ...",
                                               "Exporting log file. Please wait ...", "Finishing export ..."}));
}

TEST_F(Exporter, HtmlGoesIntoANewFolderWithTheProgramsImages) {
    const QString folder = FTemp.filePath(QStringLiteral("new/deeper"));
    // A path ending in a slash names a folder. Its missing parent folders are created and the page
    // is written inside it as index.html.
    ASSERT_TRUE(FExporter.ExportLog(TBuildPacketListOptions{}, ftHtml, ceUnicode, folder + QLatin1Char('/')));
    QFile page(folder + QStringLiteral("/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), Golden("index.html"));
    // Only the two images are copied into the images subfolder; readme.txt is not.
    EXPECT_EQ(QDir(folder + QStringLiteral("/images")).entryList(QDir::Files),
              (QStringList{"Dummy.png", "Message.png"}));
}

TEST_F(Exporter, CancellingKeepsTheOldFileAndLeavesNoTemporary) {
    const QString file = FTemp.filePath(QStringLiteral("out.xml"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The third poll cancels, partway through the fixture's twelve packets.
    FProgress.CancelAfterPolls = 3;
    EXPECT_FALSE(FExporter.ExportLog(TBuildPacketListOptions{}, ftXml, ceUnicode, file));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // Only the old file remains, with no temporary file left beside it.
    EXPECT_EQ(QDir(FTemp.path()).entryList(QDir::Files), QStringList{"out.xml"});
    EXPECT_EQ(FLocks, (QList<bool>{true, false}));
    EXPECT_EQ(FProgress.Ends, 1);
}

TEST_F(Exporter, AnUnwritableTargetRaisesAndReleasesTheProject) {
    const QString file = FTemp.filePath(QStringLiteral("missing-folder/out.csv"));
    // The missing folder is not created for a CSV target, so the export throws. The lock is still
    // released and the progress ended.
    EXPECT_THROW(FExporter.ExportLog(TBuildPacketListOptions{}, ftCsv, ceUTF8, file), EConsoleError);
    EXPECT_EQ(FLocks, (QList<bool>{true, false}));
    EXPECT_EQ(FProgress.Ends, 1);
}

// A full disk (a file-size limit stands in): a small export, which ends in a buffer, and a
// large one both raise with the file and the reason, and the earlier file stays.
TEST_F(Exporter, AnExportThatDoesNotFitRaisesWithItsReasonAndKeepsTheOldFile) {
    const QString file = FTemp.filePath(QStringLiteral("out.csv"));
    // The expected reason is the platform text for EFBIG, the error that a write past the size
    // limit reports.
    const QString reason = QString::fromLocal8Bit(platform::ErrnoText(EFBIG).c_str());
    // With 3000 extra entries the output grows far past the 64-byte limit while the export is
    // still running. Both sizes must fail in the same way.
    for (int extra : {0, 3000}) {
        SCOPED_TRACE(extra);
        // The extra entries stay in the project, so both formats in the inner loop export them.
        FProject.BeginUpdate();
        for (int i = 0; i < extra; ++i)
            FProject.NewPacket(Entry(ltMessage, QStringLiteral("entry %1").arg(i), 1));
        FProject.EndUpdate();
        for (TFormatType format : {ftCsv, ftXml}) {
            {
                QFile old(file);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("old");
            }
            // Cleared before each format so that each export's lock and release are checked on
            // their own.
            FLocks.clear();
            try {
                // The limit ends with the try block, before the next pass writes the old file
                // again.
                const FileSizeLimit limit(64);
                FExporter.ExportLog(TBuildPacketListOptions{}, format, ceUTF8, file);
                ADD_FAILURE() << "no error";
            } catch (const EConsoleError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Cannot write %1: %2").arg(file, reason));
            }
            QFile kept(file);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("old"));
            // Hidden files are listed too, so a hidden temporary file left behind would show.
            EXPECT_EQ(QDir(FTemp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
            EXPECT_EQ(FLocks, (QList<bool>{true, false}));
        }
    }
}

TEST_F(Exporter, OnlyWatchesWhateverTheLogEntryDetailsSay) {
    const QString file = FTemp.filePath(QStringLiteral("watches.csv"));
    // With these options only the fixture's two watches are written, whatever ldSelected would
    // pick among log entries.
    TBuildPacketListOptions options{false, true, false, ldSelected};
    ASSERT_TRUE(FExporter.ExportLog(options, ftCsv, ceUTF8, file));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4); // header, two watches, the empty rest
    EXPECT_TRUE(lines[1].startsWith("Watch,"));
    EXPECT_TRUE(lines[2].startsWith("Watch,"));
}

} // namespace
