/*
 * Drives each log entry viewer with TLogEntry objects built by Entry, using payloads written by
 * the varlo viewer contexts and copied out by Payload, then checks shown text, status lines,
 * clipboard text and saved files. The Viewers fixture builds a config in a temporary directory, an
 * appearance manager and the shared data module before each test. FDialogs answers save prompts in
 * queue order through AnswerSave and records each dialog call. Several tests call Done on one
 * viewer and Init on a fresh one to show that options outlive the instance. The last test checks
 * how the viewer manager maps viewer ids to viewer classes.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QVBoxLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>

#include <cstring>

#include <zlib.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/SourceHighlightUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/BinaryViewerUnit.h"
#include "ui/GraphicViewerUnit.h"
#include "ui/InspectorViewerUnit.h"
#include "ui/ListViewerUnit.h"
#include "ui/SharedUnit.h"
#include "ui/SourceViewerUnit.h"
#include "ui/TableViewerUnit.h"
#include "ui/TextViewerUnit.h"
#include "ui/ValueListViewerUnit.h"
#include "varlo/VlViewerContexts.h"

using namespace ui;

namespace {

// Builds an entry for a viewer to load. An empty data array leaves the entry without data, which
// the viewers treat as nothing to show: the text viewer reports zero lines and the graphic viewer
// shows no image.
std::unique_ptr<console::TLogEntry> Entry(uint32_t viewerId, const QByteArray& data, const QString& title = "title") {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetTitle(title);
    entry->SetViewerId(viewerId);
    if (!data.isEmpty())
        entry->AssignData(data.constData(), int32_t(data.size()));
    return entry;
}

// Copies the bytes a varlo viewer context has written into its memory stream, so a test can load
// them as entry data and compare saved files against them.
QByteArray Payload(varlo::TVlViewerContext& context) {
    varlo::TVlMemoryStream& stream = context.ViewerData();
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size()));
}

// Reads a saved file whole. A failed open is reported as a non-fatal failure naming the file, and
// readAll on the unopened file then yields an empty array.
QByteArray ReadFile(const QString& name) {
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The 2 x 2 bitmap of the example program.
QByteArray TinyBitmap() {
    // A 14-byte BMP file header and a 40-byte info header, then 16 bytes of pixels: each row holds
    // 2 pixels x 3 bytes = 6 bytes, padded to the 4-byte boundary of 8.
    QByteArray bmp(54 + 16, '\0');
    // Writes the low n bytes of v in little-endian order at offset at, as BMP stores its fields;
    // e.g. put(2, 70, 4) writes 70, 0, 0, 0.
    auto put = [&bmp](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, uint32_t(bmp.size()), 4);
    // The fields in order: offset of the pixels (54), info header size (40), width and height (2
    // each), one plane, 24 bits per pixel and pixel data size (16). A positive height means the
    // bottom row is stored first.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 2, 4);
    put(22, 2, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, 16, 4);
    // Each pixel is stored blue, green, red. The first stored row is the picture's bottom row,
    // which the graphic viewer test reads back at pixel (0, 1).
    const uint8_t pixels[2][6] = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 6; ++i)
            bmp[54 + row * 8 + i] = char(pixels[row][i]);
    return bmp;
}

// Encodes a solid red RGB32 image of the given size as PNG in memory, giving real PNG bytes
// without touching a file.
QByteArray Png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each test gets a fresh temporary directory, config, appearance manager and shared data module.
class Viewers : public ::testing::Test {
protected:
    // WidgetTestApp runs first so a Qt application exists before any widget is built. The shared
    // data module takes the appearance manager by reference, so it is built second.
    void SetUp() override {
        WidgetTestApp();
        FAppearance = std::make_unique<TAppearanceManager>(FConfig, [] { return false; });
        FShared = std::make_unique<TSharedDataModule>(FConfig, *FAppearance);
    }
    void TearDown() override {
        // Released in reverse order of creation, because the shared data module was built from the
        // appearance manager.
        FShared.reset();
        FAppearance.reset();
    }
    // Resolves a name inside the test's temporary directory, which is removed along with the
    // fixture.
    QString Path(const char* name) const { return FDir.filePath(QLatin1String(name)); }
    // The next save dialog answers with this file.
    void AnswerSave(const QString& file) { FDialogs.FileAnswers.push_back({file}); }
    // For review under Xvfb: the viewer in the light and the dark style.
    void Screenshot(QWidget& viewer, const char* name) {
        // Without VARLO_SCREENSHOT_DIR nothing happens, so normal runs skip showing the widget and
        // switching styles.
        const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        viewer.resize(640, 300);
        viewer.show();
        // With system style following turned off, the style name set below is the one LoadStyle
        // applies. PropagateChanges and the 100 ms wait come before each grab, so the picture
        // shows the new style.
        FConfig.SetFollowSystemStyle(false);
        for (const char* style : {"Light", "Dark"}) {
            FConfig.SetStyleName(style);
            FAppearance->LoadStyle();
            FAppearance->PropagateChanges();
            QTest::qWait(100);
            viewer.grab().save(QString::fromLocal8Bit(dir) + "/viewer-" + name + "-" + style + ".png");
        }
    }

    // Declared before FConfig, which takes its paths from it in its initializer. Members are
    // initialized in declaration order, so moving this below FConfig would read an unconstructed
    // directory.
    QTemporaryDir FDir;
    console::TConfigFile FConfig{FDir.filePath("Config.ini"), FDir.path()};
    std::unique_ptr<TAppearanceManager> FAppearance;
    std::unique_ptr<TSharedDataModule> FShared;
    inhouse::TScriptedDialogs FDialogs;
};

// Viewer id 0 shows the entry's title and never its data ('ignored'). Saving writes UTF-16
// little-endian with no byte order mark, so h followed by U+00E9 becomes the four bytes h, 0,
// 0xE9, 0.
TEST_F(Viewers, TitleIsShownAndSavedAsUtf16WithoutMark) {
    TTextViewer viewer;
    viewer.Init();
    auto entry = Entry(0, QByteArray("ignored"), QString::fromUtf16(u"h\u00E9"));
    viewer.LoadLogEntry(*entry);
    EXPECT_EQ(viewer.Text(), QString::fromUtf16(u"h\u00E9"));
    EXPECT_EQ(viewer.StatusText(), "Lines: 1");
    AnswerSave(Path("title.txt"));
    viewer.Action("acSave")->trigger();
    EXPECT_EQ(ReadFile(Path("title.txt")), QByteArray("h\0\xE9\0", 4));
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Caption, "Save Text File");
}

// Viewer id 1 decodes the entry's data. CRLF becomes LF, and a trailing line break counts as an
// empty last line, so 'a\r\nb\r\n' reports 3 lines. A UTF-16 mark (FF FE little-endian, FE FF
// big-endian) or a UTF-8 mark selects the decoding and is dropped from the shown text.
TEST_F(Viewers, DataDecodingLineCountsAndBadBytes) {
    TTextViewer viewer;
    viewer.Init();
    struct Case {
        QByteArray Data;
        QString Text;
        int Lines;
    } cases[] = {
        {"a\r\nb\nc", "a\nb\nc", 3},
        {"a\r\nb\r\n", "a\nb\n", 3},
        {QByteArray("\xFF\xFE" "a\0b\0", 6), "ab", 1},
        {QByteArray("\xFE\xFF\0a\0b", 6), "ab", 1},
        {"\xEF\xBB\xBFx", "x", 1},
    };
    for (const Case& c : cases) {
        auto entry = Entry(1, c.Data);
        viewer.LoadLogEntry(*entry);
        EXPECT_EQ(viewer.Text(), c.Text);
        EXPECT_EQ(viewer.StatusText(), QStringLiteral("Lines: %1").arg(c.Lines));
        EXPECT_EQ(viewer.OriginalData(), c.Data); // the mark stays in what Save writes
    }
    // 0xE9 followed by 'b' is not a valid UTF-8 sequence, so loading throws EEncodingError and the
    // viewer is left with no text.
    auto bad = Entry(1, QByteArray("a\xE9" "b"));
    try {
        viewer.LoadLogEntry(*bad);
        ADD_FAILURE() << "no encoding error";
    } catch (const console::EEncodingError& e) {
        EXPECT_STREQ(e.what(), "No mapping for the Unicode character exists in the target multi-byte code page");
    }
    EXPECT_TRUE(viewer.Text().isEmpty());
    // An entry with no data reports zero lines, whereas a title alone reports one.
    auto empty = Entry(1, {});
    viewer.LoadLogEntry(*empty);
    EXPECT_EQ(viewer.StatusText(), "Lines: 0");
}

// The title holds 10 Mi 'x' characters followed by 'y'. It is loaded while the viewer is shown, to
// check both the filling in pieces and that a copy is not cut short.
TEST_F(Viewers, TenMegabyteTitleOpensInPiecesAndCopiesWhole) {
    TTextViewer viewer;
    viewer.Init();
    const QString title = QString(10 * 1024 * 1024, u'x') + u'y';
    auto entry = Entry(0, {}, title);
    viewer.resize(400, 200);
    viewer.show();
    viewer.LoadLogEntry(*entry);
    TViewerTextEdit* editor = viewer.Editor();
    // The call returns with the first part shown; the rest follows between events.
    EXPECT_TRUE(editor->Filling());
    // The line and status counts are already final while the editor is still filling.
    EXPECT_EQ(viewer.LineCount(), 1);
    EXPECT_EQ(viewer.StatusText(), "Lines: 1");
    // Waits up to 120 seconds for the fill to finish. Events keep being processed while it waits,
    // so the remaining pieces get added.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->Filling(); }, 120000));
    EXPECT_GT(editor->blockCount(), 1000); // shown in pieces ...
    EXPECT_EQ(editor->LineNumberOfBlock(1), 0);
    editor->selectAll();
    EXPECT_EQ(editor->SelectedPlainText(), title); // ... copied as the one line it is
}

// Word wrap starts checked in both viewers. Turning it off in the text viewer and calling Done
// stores the option, and the fresh pair below shows it is kept per viewer kind, not shared.
TEST_F(Viewers, WordWrapIsKeptPerViewer) {
    {
        TTextViewer text;
        TSourceViewer source;
        text.Init();
        source.Init();
        EXPECT_TRUE(text.Action("acWordWrap")->isChecked());
        text.Action("acWordWrap")->trigger();
        EXPECT_EQ(text.Editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
        text.Done();
        source.Done();
    }
    TTextViewer text;
    TSourceViewer source;
    text.Init();
    source.Init();
    EXPECT_FALSE(text.Action("acWordWrap")->isChecked());
    EXPECT_TRUE(source.Action("acWordWrap")->isChecked());
    EXPECT_EQ(source.Editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

// Viewer id 305 selects INI highlighting with the matching save extension and filter. The filter
// string alternates description and pattern, separated by pipes. Id 304 selects SQL.
TEST_F(Viewers, SourceKindSaveAndExports) {
    TSourceViewer viewer;
    viewer.Init();
    const QByteArray sql = "SELECT id, name FROM users WHERE id = 1";
    auto ini = Entry(305, "[a]\r\nk=v");
    viewer.LoadLogEntry(*ini);
    EXPECT_EQ(viewer.Language(), console::slIni);
    EXPECT_EQ(viewer.SaveExtension(), ".ini");
    EXPECT_EQ(viewer.SaveFilter(), "INI Files (*.ini)|*.ini|All Files (*.*)|*.*");
    EXPECT_EQ(viewer.StatusText(), "Lines: 2");

    auto query = Entry(304, sql, "Query");
    viewer.LoadLogEntry(*query);
    // Three answers are queued for the three dialogs that follow and are consumed in order: Save,
    // Export to HTML, Export to RTF.
    AnswerSave(Path("q.sql"));
    AnswerSave(Path("q.html"));
    AnswerSave(Path("q.rtf"));
    viewer.Action("acSave")->trigger();
    viewer.Action("acExportToHtml")->trigger();
    viewer.Action("acExportToRtf")->trigger();
    EXPECT_EQ(ReadFile(Path("q.sql")), sql);
    // Each export must equal what the shared export functions produce for the same SQL line, with
    // 'Varlo - ' plus the entry title as the document title.
    EXPECT_EQ(ReadFile(Path("q.html")),
              console::ExportSourceToHtml(console::slSql, {QString::fromLatin1(sql)}, "Varlo - Query").toUtf8());
    EXPECT_EQ(ReadFile(Path("q.rtf")), console::ExportSourceToRtf(console::slSql, {QString::fromLatin1(sql)}, "Varlo - Query"));
    ASSERT_EQ(FDialogs.Calls.size(), 3u);
    EXPECT_EQ(FDialogs.Calls[1].Caption, "Export to HTML File");
    Screenshot(viewer, "sql");
}

// A path inside a folder that does not exist cannot be written. The save dialog is followed by a
// message dialog, and no file appears.
TEST_F(Viewers, SaveFailureShowsAnErrorAndWritesNothing) {
    TSourceViewer viewer;
    viewer.Init();
    auto query = Entry(304, "SELECT 1");
    viewer.LoadLogEntry(*query);
    AnswerSave(Path("missing/folder/q.sql"));
    viewer.Action("acSave")->trigger();
    ASSERT_EQ(FDialogs.Calls.size(), 2u);
    EXPECT_EQ(FDialogs.Calls[1].Kind, "message");
    EXPECT_FALSE(QFile::exists(Path("missing/folder/q.sql")));
}

// Loads 100,000 SQL lines into a 300-pixel-high viewer. Highlighting is applied only to blocks in
// sight, so once the first block is highlighted fewer than 200 blocks carry formats.
TEST_F(Viewers, LongSourceIsHighlightedOnlyWhereItIsSeen) {
    TSourceViewer viewer;
    viewer.Init();
    QByteArray sql;
    for (int i = 0; i < 100000; ++i)
        sql += "SELECT a FROM b /* x */\n";
    auto entry = Entry(304, sql);
    viewer.resize(500, 300);
    viewer.show();
    viewer.LoadLogEntry(*entry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.Editor()->HighlightedBlockCount() > 0; }, 10000));
    EXPECT_LT(viewer.Editor()->HighlightedBlockCount(), 200);
    const QTextBlock first = viewer.Editor()->document()->firstBlock();
    ASSERT_FALSE(first.layout()->formats().isEmpty());
    EXPECT_EQ(first.layout()->formats()[0].length, 6); // SELECT
    // The document ends with an empty block after the final line break, so previous() gives the
    // last SQL line, which lies far out of sight and has no formats.
    const QTextBlock last = viewer.Editor()->document()->lastBlock().previous();
    EXPECT_TRUE(last.layout()->formats().isEmpty());
}

// Sends an empty line and a line containing CRLF.
TEST_F(Viewers, ListRowsIndexColumnAndCopy) {
    varlo::TVlListViewerContext list;
    list.AppendLine("alpha");
    list.AppendLine("");
    list.AppendLine("be\r\nta");
    {
        TListViewer viewer;
        viewer.Init();
        auto* table = viewer.findChild<QTableView*>();
        // The tester checks the model's consistency at every change made while loading and aborts
        // the test on the first violation.
        QAbstractItemModelTester tester(table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        auto entry = Entry(2, Payload(list));
        viewer.LoadLogEntry(*entry);
        EXPECT_EQ(viewer.StatusText(), "Items: 3");
        // The CRLF inside the third line is shown as a single space.
        EXPECT_EQ(table->model()->index(2, 1).data().toString(), "be ta");
        EXPECT_FALSE(viewer.IndexColumnShown());
        table->selectAll();
        // Copying ends each selected row with CRLF, the empty row included.
        EXPECT_EQ(viewer.SelectionText(), "alpha\r\n\r\nbe ta\r\n");
        viewer.Action("acShowItemIndex")->trigger();
        EXPECT_TRUE(viewer.IndexColumnShown());
        Screenshot(viewer, "list");
        // Done stores the shown index column, and the new viewer picks it up in Init.
        viewer.Done();
    }
    TListViewer again;
    again.Init();
    EXPECT_TRUE(again.IndexColumnShown());
}

TEST_F(Viewers, ValueListAsTheExampleSendsIt) {
    varlo::TVlValueListViewerContext values;
    values.AppendKeyValue("Host", "localhost");
    values.AppendKeyValue("Port", 4228);
    values.AppendKeyValue("a=b", "x\\y");
    TValueListViewer viewer;
    viewer.Init();
    auto* table = viewer.findChild<QTableView*>();
    QAbstractItemModelTester tester(table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto entry = Entry(3, Payload(values));
    viewer.LoadLogEntry(*entry);
    EXPECT_EQ(viewer.StatusText(), "Items: 3");
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "Name");
    table->selectRow(2);
    // '=' and backslash inside names and values are not escaped, so the third row copies as
    // name=value, ending with CRLF.
    EXPECT_EQ(viewer.SelectionText(), "a=b=x\\y\r\n");
    AnswerSave(Path("values.txt"));
    viewer.Action("acSave")->trigger();
    // Save writes the entry's raw payload, not the displayed rows.
    EXPECT_EQ(ReadFile(Path("values.txt")), Payload(values));
    Screenshot(viewer, "valuelist");
    // Unloading empties the model, so the status falls back to zero items.
    viewer.UnloadLogEntry();
    EXPECT_EQ(viewer.StatusText(), "Items: 0");
}

// Both groups arrive at the top level, Window holding two values and Font holding one, so a second
// StartGroup does not nest inside the first.
TEST_F(Viewers, InspectorGroupsAndCopy) {
    varlo::TVlInspectorViewerContext inspector;
    inspector.StartGroup("Window");
    inspector.AppendKeyValue("Width", 640);
    inspector.AppendKeyValue("Height", 480);
    inspector.StartGroup("Font");
    inspector.AppendKeyValue("Name", "Sans");
    TInspectorViewer viewer;
    viewer.Init();
    QAbstractItemModelTester tester(viewer.Tree()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto entry = Entry(4, Payload(inspector));
    viewer.LoadLogEntry(*entry);
    QAbstractItemModel* model = viewer.Tree()->model();
    ASSERT_EQ(model->rowCount(), 2);
    const QModelIndex window = model->index(0, 0);
    EXPECT_EQ(window.data().toString(), "Window");
    // A group row has no value, so its second column is empty.
    EXPECT_EQ(model->index(0, 1).data().toString(), "");
    EXPECT_TRUE(viewer.Tree()->isExpanded(window));
    EXPECT_TRUE(viewer.Tree()->isExpanded(model->index(1, 0)));
    ASSERT_EQ(model->rowCount(window), 2);
    // The current cell is Width's value, yet the copy is the whole pair as 'name = value'. For a
    // group row the copy is just the group name.
    viewer.Tree()->setCurrentIndex(model->index(0, 1, window));
    EXPECT_EQ(viewer.SelectionText(), "Width = 640");
    viewer.Tree()->setCurrentIndex(window);
    EXPECT_EQ(viewer.SelectionText(), "Window");
    Screenshot(viewer, "inspector");
}

// The header is one comma-separated string, split into columns with the spaces trimmed. The second
// row sends only one cell, so its Age cell is empty.
TEST_F(Viewers, TableAsTheExampleSendsIt) {
    varlo::TVlTableViewerContext table;
    table.AppendHeader("Name, Age");
    table.BeginRow();
    table.AddRowEntry("Ada Lovelace");
    table.AddRowEntry(36);
    table.EndRow();
    table.BeginRow();
    table.AddRowEntry("Alan");
    table.EndRow();
    TTableViewer viewer;
    viewer.Init();
    QAbstractItemModelTester tester(viewer.Table()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto entry = Entry(5, Payload(table));
    viewer.LoadLogEntry(*entry);
    QAbstractItemModel* model = viewer.Table()->model();
    EXPECT_EQ(viewer.StatusText(), "Rows: 2");
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Age");
    EXPECT_EQ(model->index(0, 0).data().toString(), "Ada Lovelace");
    EXPECT_EQ(model->index(1, 1).data().toString(), "");
    EXPECT_GE(viewer.Table()->columnWidth(0), 50);
    viewer.Table()->selectAll();
    // The selection copies as CSV rows ending in CRLF. 'Ada Lovelace' is quoted while 36 and Alan
    // are not, and the missing cell leaves an empty field after the comma.
    EXPECT_EQ(viewer.SelectionText(), "\"Ada Lovelace\",36\r\nAlan,\r\n");
    Screenshot(viewer, "table");
    viewer.UnloadLogEntry();
    // Unloading removes the columns as well as the rows.
    EXPECT_EQ(model->columnCount(), 0);
}

// Byte i holds the low 8 bits of i, so offsets 0x41 to 0x43 hold the ASCII codes of A, B and C.
TEST_F(Viewers, BinarySizeSelectionAndCopies) {
    QByteArray bytes(1234, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    TBinaryViewer viewer;
    viewer.Init();
    EXPECT_EQ(viewer.StatusText(), "Size: 0 Bytes");
    auto entry = Entry(200, bytes);
    viewer.LoadLogEntry(*entry);
    // The expected count is formatted with the same helper the viewer uses, so any grouping
    // separators match.
    EXPECT_EQ(viewer.StatusText(), "Size: " + console::TUtils::FormatDisplayNumber(1234) + " Bytes");
    // 1234 bytes at 16 per row need 78 rows: 77 full rows hold 1232 bytes and the last row holds
    // 2.
    EXPECT_EQ(viewer.HexEditor()->RowCount(), 78);
    viewer.HexEditor()->SetSelection(0x43, 0x41); // backwards works too
    // Both ends of the selection are included, so 0x43 back to 0x41 gives three bytes. CopyAsHex
    // copies them as spaced hex pairs and Copy as the raw characters.
    viewer.CopyAsHex();
    EXPECT_EQ(QApplication::clipboard()->text(), "41 42 43");
    viewer.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "ABC");
    viewer.HexEditor()->SetSelection(5000, 6000); // clamped to the data
    // Both ends clamp to the last offset, 1233, so exactly one byte is selected.
    EXPECT_EQ(viewer.HexEditor()->SelectedBytes(), bytes.right(1));
    AnswerSave(Path("data.dat"));
    viewer.Action("acSave")->trigger();
    EXPECT_EQ(ReadFile(Path("data.dat")), bytes);
    // A payload built by the binary viewer context loads under the same id. It is only shown, for
    // the screenshot.
    varlo::TVlBinaryViewerContext raw;
    raw.AppendBytes("raw bytes", 9);
    auto example = Entry(200, Payload(raw));
    viewer.LoadLogEntry(*example);
    Screenshot(viewer, "bytes");
}

// The picture format comes from the viewer id: 400 reads BMP and 404 reads PNG.
TEST_F(Viewers, PicturesByTheirIdNeverByTheirBytes) {
    TGraphicViewer viewer;
    viewer.Init();
    auto bitmap = Entry(400, TinyBitmap());
    viewer.LoadLogEntry(*bitmap);
    EXPECT_FALSE(viewer.ShowsError());
    EXPECT_EQ(viewer.StatusText(), "Size: 2 x 2");
    EXPECT_EQ(viewer.Picture().pixelColor(0, 1), QColor(255, 0, 0)); // bottom row first
    EXPECT_TRUE(viewer.Action("acCopy")->isEnabled());
    AnswerSave(Path("tiny.bmp"));
    viewer.Action("acSave")->trigger();
    // Save writes the entry's bytes unchanged rather than a re-encoded picture.
    EXPECT_EQ(ReadFile(Path("tiny.bmp")), TinyBitmap());
    EXPECT_EQ(viewer.SaveExtension(), ".bmp");
    Screenshot(viewer, "bitmap");

    auto png = Entry(404, Png(3, 4));
    viewer.LoadLogEntry(*png);
    EXPECT_EQ(viewer.StatusText(), "Size: 3 x 4");
    EXPECT_EQ(viewer.SaveExtension(), ".png");

    // Each refused case pairs bytes with an id that does not fit them: a PNG under 401, plain text
    // under 400 and a BMP under 403. Each must show the error label with an empty status and with
    // save and copy disabled.
    struct Case {
        uint32_t Id;
        QByteArray Data;
    } refused[] = {{401, Png(3, 4)}, {400, "not a picture"}, {403, TinyBitmap()}};
    for (const Case& c : refused) {
        auto entry = Entry(c.Id, c.Data);
        viewer.LoadLogEntry(*entry);
        EXPECT_TRUE(viewer.ShowsError()) << c.Id;
        EXPECT_EQ(viewer.findChild<QLabel*>("ErrorLabel")->text(), "Could not load image");
        EXPECT_EQ(viewer.StatusText(), "");
        EXPECT_FALSE(viewer.Action("acSave")->isEnabled());
        EXPECT_FALSE(viewer.Action("acCopy")->isEnabled());
    }
    // No data at all is not an error; the viewer shows its no-image state.
    auto none = Entry(400, {});
    viewer.LoadLogEntry(*none);
    EXPECT_TRUE(viewer.ShowsNoImage());
    EXPECT_FALSE(viewer.ShowsError());
}

// In a PNG, width and height sit big-endian at offsets 16 and 20, inside the IHDR chunk. The
// chunk's CRC at offset 29 covers its type and 13 data bytes, 17 bytes from offset 12. It is
// recomputed so that only the claimed size is out of bounds.
TEST_F(Viewers, HugePictureHeadersAreRefusedUndecoded) {
    // A 1 x 1 PNG whose header claims 20,000 x 20,000 pixels (400 megapixels).
    QByteArray png = Png(1, 1);
    auto put32 = [&png](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 20000);
    put32(20, 20000);
    put32(29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.constData()) + 12, 17)));
    QImage image;
    // The oversized header is refused and the image stays null. The normal 2 x 2 PNG that follows
    // still decodes, so the refusal depends on the size alone.
    EXPECT_FALSE(DecodePicture(png, "png", image));
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(DecodePicture(Png(2, 2), "png", image));
}

// InitViewers registers eight viewers. Viewers takes a registration position, since position 3
// holds a text viewer. FindViewer takes an entry's viewer id, maps several ids to one class and
// returns null for ids without a viewer.
TEST_F(Viewers, RegisteredInOrderAndFoundById) {
    QWidget base;
    auto* layout = new QVBoxLayout(&base);
    (void)layout;
    TLogEntryViewerManager manager(&base);
    manager.InitViewers();
    ASSERT_EQ(manager.Count(), 8);
    EXPECT_EQ(manager.Viewers(3)->objectName(), "Viewer3");
    EXPECT_NE(dynamic_cast<TTextViewer*>(manager.Viewers(3)), nullptr);
    const std::pair<uint32_t, const char*> ids[] = {{0, "ui::TTextViewer"},   {1, "ui::TTextViewer"},
                                                    {2, "ui::TListViewer"},   {3, "ui::TValueListViewer"},
                                                    {4, "ui::TInspectorViewer"}, {5, "ui::TTableViewer"},
                                                    {200, "ui::TBinaryViewer"}, {300, "ui::TSourceViewer"},
                                                    {307, "ui::TSourceViewer"}, {400, "ui::TGraphicViewer"},
                                                    {404, "ui::TGraphicViewer"}};
    for (const auto& [id, name] : ids) {
        TLogEntryViewer* viewer = manager.FindViewer(id);
        ASSERT_NE(viewer, nullptr) << id;
        EXPECT_STREQ(viewer->metaObject()->className(), name) << id;
    }
    EXPECT_EQ(manager.FindViewer(6), nullptr);
    EXPECT_EQ(manager.FindViewer(100), nullptr); // the web viewer is the program's
}

} // namespace
