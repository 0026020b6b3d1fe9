// The Qt host program's window with the real plug-in loaded.
#include "WidgetTestApp.h"

#include "VlIdeHostWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <inhouse/OstrelDialogsUnit.h>

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

using namespace varlo::plugin;

namespace {

class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetTestApp();
        ASSERT_TRUE(FDir.isValid());
        qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
        FFile = FDir.filePath(QStringLiteral("Shapes.pas"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARLO_PLUGIN_DATA_DIR "/Shapes.pas"), FFile));
        QFile::setPermissions(FFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        FWindowPtr = std::make_unique<TVlIdeHostWindow>();
        ASSERT_TRUE(FWindow().OpenFile(FFile));
        ASSERT_EQ(FWindow().LoadPlugin(QStringLiteral(VARLO_PLUGIN_LIBRARY)), QString());
    }
    QAction* Action(const char* name) { return FWindow().findChild<QAction*>(QLatin1String(name)); }
    // A source file of these bytes in the test's folder, opened in the window.
    QString Open(const char* name, const QByteArray& bytes) {
        const QString path = FDir.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(FWindow().OpenFile(path));
        return path;
    }
    static QByteArray Read(const QString& path) {
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }

    QTemporaryDir FDir;
    QString FFile;
    std::unique_ptr<TVlIdeHostWindow> FWindowPtr;
    TVlIdeHostWindow& FWindow() { return *FWindowPtr; }
};

TEST_F(HostWindow, MenuGoesBeforeToolsAndACommandIsOneUndoStep) {
    QStringList captions;
    for (const QAction* a : FWindow().menuBar()->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"File", "Edit", "Varlo", "Tools", "Help"}));
    QPlainTextEdit* editor = FWindow().Editor();
    const QString original = editor->toPlainText();
    ASSERT_NE(Action("VL_InstrumentAllMethods"), nullptr);
    Action("VL_InstrumentAllMethods")->trigger();
    EXPECT_NE(editor->toPlainText(), original);
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral("VlMain.LeaveMethod('Twice');")));
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), original);
    FWindow().UnloadPlugin();
    EXPECT_EQ(Action("VL_InstrumentAllMethods"), nullptr);
}

// Under a real display (xvfb-run with QT_QPA_PLATFORM=xcb and VARLO_SCREENSHOT=file.png) saves
// a picture of the host with the Instrument Unit dialog open.
TEST_F(HostWindow, ScreenshotOfInstrumentUnit) {
    const QString target = qEnvironmentVariable("VARLO_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT is not set";
    FWindow().show();
    bool saved = false;
    std::function<void(int)> poll = [&](int tries) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            if (tries > 0)
                QTimer::singleShot(50, [&, tries] { poll(tries - 1); });
            return;
        }
        QCoreApplication::processEvents();
        saved = QGuiApplication::primaryScreen()->grabWindow(0).save(target);
        modal->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click();
    };
    // Polled from the dialog's own event loop until it is up, however slow the machine.
    QTimer::singleShot(0, [&] { poll(1200); });
    Action("VL_InstrumentUnit")->trigger();
    EXPECT_TRUE(saved);
}

// Bytes with NULs in them.
QByteArray Bytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TEST(SourceFile, DecodedAndStoredAgainAsItWas) {
    using namespace std::string_view_literals;
    struct Case {
        QByteArray Bytes;
        TVlSourceEncoding Encoding;
        const char* LineBreak;
        std::u16string_view Text; // as the editor holds it
    } cases[] = {
        {"unit A;\nend.\n", seUtf8, "\n", u"unit A;\nend.\n"},
        {"\xEF\xBB\xBFunit A;\r\n// \xC3\xA9\r\nend.", seUtf8, "\r\n", u"unit A;\n// \u00E9\nend."},
        {"unit A;\r{ caf\xE9 \x80 }\rend.\r", seWindows1252, "\r", u"unit A;\n{ caf\u00E9 \u20AC }\nend.\n"},
        {"{ \x81\x8D\xA0 }", seWindows1252, "\n", u"{ \u0081\u008D\u00A0 }"},
        {"", seUtf8, "\n", u""},
        // UTF-16 by its mark, with a character outside the BMP (a surrogate pair).
        {Bytes("\xFF\xFEu\0n\0i\0t\0 \0A\0;\0\r\0\n\0{\0\xE9\0\x3D\xD8\x00\xDE}\0\r\0\n\0"sv), seUtf16Le,
         "\r\n", u"unit A;\n{\u00E9\U0001F600}\n"},
        {Bytes("\xFE\xFF\0u\0n\0i\0t\0 \0B\0;\0\n\0{\x04\x16\xD8\x3D\xDE\x00\0}"sv), seUtf16Be, "\n",
         u"unit B;\n{\u0416\U0001F600}"},
        {Bytes("\xFF\xFE"sv), seUtf16Le, "\n", u""},
        // Half a code unit is no UTF-16: the bytes are kept as Windows-1252 keeps them.
        {Bytes("\xFF\xFEu\0n"sv), seWindows1252, "\n", u"\u00FF\u00FEu\u0000n"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes.toHex().toStdString());
        TVlSourceFormat format;
        const QString text = DecodeSourceFile(c.Bytes, format);
        EXPECT_EQ(text, QString::fromUtf16(c.Text.data(), static_cast<qsizetype>(c.Text.size())));
        EXPECT_EQ(format.Encoding, c.Encoding);
        EXPECT_EQ(format.LineBreak, QString::fromLatin1(c.LineBreak));
        EXPECT_EQ(EncodeSourceFile(text, format), std::optional<QByteArray>(c.Bytes));
    }
    TVlSourceFormat cp1252;
    cp1252.Encoding = seWindows1252;
    EXPECT_FALSE(EncodeSourceFile(QStringLiteral("\u0416"), cp1252)); // no Windows-1252 byte holds it
}

// An editor of the file, instrumenting it (no "Unknown token" from misread bytes) and saving it
// in its own encoding, for both byte orders.
TEST_F(HostWindow, AUtf16FileIsInstrumentedAndSavedInUtf16) {
    const QString source = QStringLiteral("unit W;\r\ninterface\r\nimplementation\r\n{ \u0416 caf\u00E9 }\r\n"
                                          "procedure P;\r\nbegin\r\n  X;\r\nend;\r\nend.\r\n");
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (const QChar c : source) {
            const char high = static_cast<char>(c.unicode() >> 8);
            const char low = static_cast<char>(c.unicode() & 0xFF);
            bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
        }
        const QString path = FDir.filePath(bigEndian ? QStringLiteral("be.pas") : QStringLiteral("le.pas"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(FWindow().OpenFile(path));
        EXPECT_TRUE(FWindow().Editor()->toPlainText().contains(QStringLiteral("{ \u0416 caf\u00E9 }")));
        inhouse::TScriptedDialogs dialogs;
        Action("VL_InstrumentAllMethods")->trigger();
        EXPECT_TRUE(dialogs.Calls.empty()) << dialogs.Calls[0].Message.toStdString();
        ASSERT_TRUE(FWindow().SaveFile());
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray saved = in.readAll();
        ASSERT_TRUE(saved.startsWith(bytes.left(2)));
        TVlSourceFormat format;
        const QString text = DecodeSourceFile(saved, format);
        EXPECT_EQ(format.Encoding, bigEndian ? seUtf16Be : seUtf16Le);
        EXPECT_EQ(format.LineBreak, QStringLiteral("\r\n"));
        EXPECT_TRUE(text.contains(
            QStringLiteral("begin\n  VlMain.EnterMethod('P');\n  X;\n  VlMain.LeaveMethod('P');")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("{ \u0416 caf\u00E9 }")));
    }
}

// Lone surrogates have no UTF-8 form, yet instrumenting and uninstrumenting give every one back,
// on lines the plug-in changes too, also where the text holds the characters that stand in first.
TEST_F(HostWindow, LoneSurrogatesComeBackFromInstrumenting) {
    const auto utf16 = [](const QString& text) {
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : text)
            bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
        return bytes;
    };
    const QString lone = QString(QChar(char16_t(0xD800))) + QChar(char16_t(0xDFFF)) + QChar(char16_t(0xDC00));
    for (const QString& before : {QString(), QStringLiteral("{ \U000F0000 \U000F07FF }")}) {
        SCOPED_TRACE(before.size());
        const QString source =
            QStringLiteral("unit W;\r\ninterface\r\nuses A; {%1}\r\nimplementation\r\n%2"
                           "{ %1 }\r\nprocedure P;\r\nbegin\r\n  X; {%1}\r\nend;\r\nend.\r\n")
                .arg(lone, before);
        const QString path = Open("lone.pas", utf16(source));
        Action("VL_InstrumentAllMethods")->trigger();
        ASSERT_TRUE(FWindow().SaveFile());
        EXPECT_EQ(Read(path).toHex().toStdString(),
                  utf16(QString(source)
                            .replace(QStringLiteral("uses A;"),
                                     QStringLiteral("uses A, Varlo.VCL.VlAuto, Varlo.VCL;"))
                            .replace(QStringLiteral("begin\r\n"),
                                     QStringLiteral("begin\r\n  VlMain.EnterMethod('P');\r\n"))
                            .replace(QStringLiteral("end;\r\nend."),
                                     QStringLiteral("  VlMain.LeaveMethod('P');\r\nend;\r\nend.")))
                      .toHex()
                      .toStdString());
        Action("VL_UninstrumentAllMethods")->trigger();
        ASSERT_TRUE(FWindow().SaveFile());
        EXPECT_EQ(Read(path).toHex().toStdString(),
                  utf16(QString(source).replace(QStringLiteral("uses A;"),
                                                QStringLiteral("uses A, Varlo.VCL.VlAuto, Varlo.VCL;")))
                      .toHex()
                      .toStdString());
    }
}

TEST_F(HostWindow, SaveWritesTheFilesEncodingAndLineBreaksBack) {
    // Windows-1252 with CR LF, and a no-break space an editor could turn into a blank.
    const QByteArray original = "unit W;\r\ninterface\r\nimplementation\r\n{ caf\xE9 \xA0 \x80 }\r\n"
                                "procedure P;\r\nbegin\r\n  X\r\nend;\r\nend.\r\n";
    const QString path = FDir.filePath(QStringLiteral("w.pp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(original);
    file.close();
    ASSERT_TRUE(FWindow().OpenFile(path));
    ASSERT_TRUE(FWindow().SaveFile());
    const auto read = [&] {
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    };
    EXPECT_EQ(read(), original);

    Action("VL_InstrumentAllMethods")->trigger();
    ASSERT_TRUE(FWindow().SaveFile());
    QByteArray instrumented = read();
    EXPECT_TRUE(instrumented.contains(
        "begin\r\n  VlMain.EnterMethod('P');\r\n  X\r\n; VlMain.LeaveMethod('P');\r\nend;"))
        << instrumented.toStdString();
    EXPECT_TRUE(instrumented.contains("{ caf\xE9 \xA0 \x80 }"));
    EXPECT_FALSE(instrumented.replace("\r\n", "").contains('\n'));

    Action("VL_UninstrumentAllMethods")->trigger();
    ASSERT_TRUE(FWindow().SaveFile());
    QByteArray back = original;
    back.replace("interface\r\n", "interface\r\n\r\nuses\r\n  Varlo.VCL.VlAuto, Varlo.VCL;\r\n");
    EXPECT_EQ(read(), back);

    // A character Windows-1252 can't store: the file stays, and the user is told.
    inhouse::TScriptedDialogs dialogs;
    FWindow().Editor()->appendPlainText(QStringLiteral("// \u0416"));
    EXPECT_FALSE(FWindow().SaveFile());
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_TRUE(dialogs.Calls[0].Message.contains(QStringLiteral("Windows-1252")));
    EXPECT_EQ(read(), back);
}

// Open and save without an edit: every byte comes back, whatever the editor makes of the lines
// (a lone surrogate, line breaks of both kinds, a paragraph separator it takes as a break).
TEST_F(HostWindow, APlainSaveWritesBackTheBytesItRead) {
    using namespace std::string_view_literals;
    const QByteArray cases[] = {
        // UTF-16 with a lone high surrogate in a comment, CR LF.
        Bytes("\xFF\xFEu\0n\0i\0t\0 \0A\0;\0\r\0\n\0{\0\x3D\xD8}\0\r\0\n\0e\0n\0d\0.\0\r\0\n\0"sv),
        Bytes("\xFE\xFF\0u\0n\0i\0t\0 \0B\0;\0\r\0\n\0{\xDE\x00\0}\0\r\0\n\0e\0n\0d\0."sv),
        // Mixed CR LF and LF, the first being CR LF, and a lone CR.
        "unit M;\r\ninterface\nimplementation\r\n// a\rend.\n",
        // A paragraph separator inside a comment, and a line separator.
        "unit P;\n{ one\xE2\x80\xA9two \xE2\x80\xA8 }\nend.\n",
        "\xEF\xBB\xBFunit U;\n// \xC3\xA9\r\nend.",
        // Windows-1252 with mixed breaks.
        "unit W;\n{ caf\xE9 \x80 }\r\nend.\r\n",
    };
    for (const QByteArray& original : cases) {
        SCOPED_TRACE(original.toHex().toStdString());
        const QString path = Open("same.pas", original);
        ASSERT_TRUE(FWindow().SaveFile());
        EXPECT_EQ(Read(path).toHex().toStdString(), original.toHex().toStdString());
    }
}

// An edit changes the bytes of its own line only (its break stays); inserted lines get the
// file's first break.
TEST_F(HostWindow, AnEditChangesOnlyTheBytesOfItsLine) {
    const QByteArray original = "unit M;\r\ninterface\nimplementation\r\n{ a\xE2\x80\xA9"
                                "b }\nend.\n";
    const QString path = Open("edit.pas", original);
    const auto replaceLine = [&](int block, const QString& text) {
        QTextCursor cursor(FWindow().Editor()->document()->findBlockByNumber(block));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    };
    replaceLine(1, QStringLiteral("interface // x"));
    ASSERT_TRUE(FWindow().SaveFile());
    const auto read = [&] { return Read(path); };
    EXPECT_EQ(read(), QByteArray("unit M;\r\ninterface // x\nimplementation\r\n{ a\xE2\x80\xA9"
                                 "b }\nend.\n"));
    // A line put in before the comment; the next save compares with what was saved.
    replaceLine(2, QStringLiteral("implementation\nuses A;"));
    replaceLine(0, QStringLiteral("unit N;"));
    ASSERT_TRUE(FWindow().SaveFile());
    EXPECT_EQ(read(), QByteArray("unit N;\r\ninterface // x\nimplementation\r\nuses A;\r\n{ a\xE2\x80\xA9"
                                 "b }\nend.\n"));
    // Calls put in all over and taken out again: the lines between keep their own breaks.
    const QByteArray mixed =
        "unit M;\r\ninterface\nuses A;\r\nimplementation\nprocedure P;\r\nbegin\n  X;\r\nend;\n\n"
        "procedure Q;\nbegin\r\n  Y;\nend;\r\nend.\n";
    Open("edit.pas", mixed);
    Action("VL_InstrumentAllMethods")->trigger();
    ASSERT_TRUE(FWindow().SaveFile());
    EXPECT_TRUE(
        read().contains("begin\n  VlMain.EnterMethod('P');\r\n  X;\r\n  VlMain.LeaveMethod('P');\r\nend;\n"))
        << read().toStdString();
    Action("VL_UninstrumentAllMethods")->trigger();
    ASSERT_TRUE(FWindow().SaveFile());
    EXPECT_EQ(read(), QByteArray(mixed).replace("uses A;", "uses A, Varlo.VCL.VlAuto, Varlo.VCL;"));
}

// Quit, like closing the window, asks before unsaved edits go: Cancel keeps the window, Yes
// saves, No drops them.
TEST_F(HostWindow, QuitAsksBeforeUnsavedEditsGo) {
    QAction* quit = Action("actQuit");
    ASSERT_NE(quit, nullptr);
    const auto read = [&] { return Read(FFile); };
    const QByteArray original = read();
    {
        inhouse::TScriptedDialogs dialogs;
        FWindow().show();
        quit->trigger(); // nothing to lose: no question
        EXPECT_TRUE(dialogs.Calls.empty());
        EXPECT_FALSE(FWindow().isVisible());
    }
    FWindow().show();
    FWindow().Editor()->appendPlainText(QStringLiteral("// edited"));
    {
        inhouse::TScriptedDialogs dialogs;
        dialogs.Answers = {inhouse::mrCancel};
        quit->trigger();
        ASSERT_EQ(dialogs.Calls.size(), 1u);
        EXPECT_EQ(dialogs.Calls[0].Kind, QStringLiteral("askYesNoCancel"));
        EXPECT_TRUE(dialogs.Calls[0].Message.contains(FFile)) << dialogs.Calls[0].Message.toStdString();
        EXPECT_TRUE(FWindow().isVisible());
        EXPECT_EQ(read(), original);
    }
    {
        inhouse::TScriptedDialogs dialogs;
        dialogs.Answers = {inhouse::mrNo};
        FWindow().close(); // the window's own close button goes the same way
        EXPECT_EQ(dialogs.Calls.size(), 1u);
        EXPECT_FALSE(FWindow().isVisible());
        EXPECT_EQ(read(), original);
    }
    FWindow().show();
    {
        inhouse::TScriptedDialogs dialogs;
        dialogs.Answers = {inhouse::mrYes};
        quit->trigger();
        EXPECT_EQ(dialogs.Calls.size(), 1u);
        EXPECT_FALSE(FWindow().isVisible());
        EXPECT_TRUE(read().contains("// edited"));
    }
}

} // namespace
