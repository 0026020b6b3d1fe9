/*
 * Tests the TUiUtils helpers and SetAreaFont: opening links and help, the support mail, digit-only
 * edits, selecting the row under a point, cutting text, listing fixed-pitch fonts, looking up
 * system colours and setting window icons. The fixture replaces the URL opener and the process
 * starter with lambdas that only record their input and report success. Tests therefore read
 * FOpened and FStarted, and nothing is actually launched; TearDown sets empty handlers back.
 * TPathScope narrows PATH to a temporary folder, so whether xdg-email is found depends only on
 * what a test puts there.
 */
#include "ui/UiUtilsUnit.h"

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace ui;

namespace {

class UiUtilsTest : public ::testing::Test {
protected:
    // WidgetTestApp runs before any widget is built. Both handlers return true, so the helpers see
    // success without anything being launched.
    void SetUp() override {
        WidgetTestApp();
        SetUrlOpener([this](const QUrl& url) {
            FOpened.push_back(url);
            return true;
        });
        SetProcessStarter([this](const QString& program, const QStringList& arguments) {
            FStarted.push_back(QStringList{program} + arguments);
            return true;
        });
    }
    void TearDown() override {
        // Both lambdas capture this, so they are replaced with empty functions before the fixture
        // goes away.
        SetUrlOpener({});
        SetProcessStarter({});
    }
    // Each URL handed to the opener, in call order.
    std::vector<QUrl> FOpened;
    // Each started command, stored as the program followed by its arguments, so index 0 is the
    // program path.
    std::vector<QStringList> FStarted;
};

// PATH holds only a folder of our own for the test's life.
class TPathScope {
public:
    // PATH is saved before it is replaced and restored by the destructor. Scopes must nest,
    // because an inner scope restores what the outer one set.
    explicit TPathScope(const QString& folder) : FOld(qgetenv("PATH")) {
        qputenv("PATH", folder.toLocal8Bit());
    }
    ~TPathScope() { qputenv("PATH", FOld); }

private:
    QByteArray FOld;
};

} // namespace

TEST_F(UiUtilsTest, OnlyWebAndMailLinksAreOpened) {
    // Each case pairs an input with whether OpenUrl accepts it. Here only http, https and mailto
    // links that have something after the scheme pass, and surrounding spaces are tolerated. File,
    // ftp, smb, javascript, a bare path and empty text are all refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://maltrey.example/varlo", true},
        {"http://localhost:8080/x", true},
        {"mailto:a@b.example", true},
        {"  https://maltrey.example/  ", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://host/file", false},
        {"https://", false},
        {"", false},
        {"mailto:", false},
        {"smb://server/share", false},
    };
    for (const auto& [text, opens] : cases) {
        // Cleared for each case, so the size check counts only this call. A refused link must not
        // reach the opener at all, not merely return false.
        FOpened.clear();
        EXPECT_EQ(TUiUtils::OpenUrl(nullptr, text), opens) << text;
        EXPECT_EQ(FOpened.size(), opens ? 1u : 0u) << text;
    }
}

TEST_F(UiUtilsTest, HelpOpensTheTopicOfItsContext) {
    // The context number must come back as the context query item of an https link, read through
    // QUrlQuery.
    EXPECT_TRUE(TUiUtils::ShowHelp(166));
    ASSERT_EQ(FOpened.size(), 1u);
    EXPECT_EQ(FOpened[0].scheme(), "https");
    EXPECT_EQ(QUrlQuery(FOpened[0]).queryItemValue("context"), "166");
}

TEST_F(UiUtilsTest, ExceptionMailCarriesTheWholeReport) {
    // The report mixes CRLF breaks, & and =, +, a literal %20, # and ?, and a non-ASCII letter.
    // Left unencoded, each of these would split or change a mailto query; the checks require the
    // report back unchanged.
    const QString report = QStringLiteral("Hello,\r\nx=1&body=evil+plus %20 #frag ?q\r\nü");
    const QUrl url = TUiUtils::ExceptionMailUrl(report);
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), kSupportAddress);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Varlo Error Report");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), report);
    // Exactly one body item shows that the embedded &body= did not start a second one.
    EXPECT_EQ(query.allQueryItemValues("body").size(), 1);
    // For xdg-email the subject and body are separate arguments after --utf8, and the address
    // comes last, so the report needs no URL encoding there.
    EXPECT_EQ(TUiUtils::ExceptionMailArguments(report),
              (QStringList{"--utf8", "--subject", "Varlo Error Report", "--body", report, kSupportAddress}));
}

TEST_F(UiUtilsTest, ExceptionMailGoesThroughXdgEmailWhenInstalled) {
    // The folder starts empty, so the first call cannot find xdg-email and must fall back to a
    // mailto link through the opener.
    QTemporaryDir bin;
    {
        TPathScope path(bin.path());
        EXPECT_TRUE(TUiUtils::SendExceptionMail("Boom", "at main"));
        EXPECT_TRUE(FStarted.empty());
        ASSERT_EQ(FOpened.size(), 1u);
        EXPECT_EQ(FOpened[0].scheme(), "mailto");
        EXPECT_TRUE(QUrlQuery(FOpened[0]).queryItemValue("body", QUrl::FullyDecoded).contains("Boom"));
    }
    // A minimal shell script named xdg-email is written and given owner execute permission, so a
    // PATH lookup can find it as a program.
    QFile tool(bin.filePath("xdg-email"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A new scope opened after the file exists. From here the helper must start the tool by its
    // full path instead of opening a link.
    TPathScope path(bin.path());
    EXPECT_TRUE(TUiUtils::SendExceptionMail("Boom", "at main"));
    ASSERT_EQ(FStarted.size(), 1u);
    // The command is [program, --utf8, --subject, subject, --body, body, address]. Index 2 is the
    // subject flag, index 5 the body and the last item the address.
    EXPECT_EQ(FStarted[0].value(0), bin.filePath("xdg-email"));
    EXPECT_EQ(FStarted[0].value(2), "--subject");
    EXPECT_TRUE(FStarted[0].value(5).contains("Boom"));
    EXPECT_EQ(FStarted[0].last(), kSupportAddress);
}

TEST_F(UiUtilsTest, DigitEditsKeepANumberUpToTheMaximum) {
    // IntegerEditFixText drops non-digits, so "12a3" becomes "123", and the caret ends after the
    // kept text.
    QLineEdit edit;
    edit.setText("12a3");
    TUiUtils::IntegerEditFixText(&edit, 65535);
    EXPECT_EQ(edit.text(), "123");
    EXPECT_EQ(edit.cursorPosition(), 3);
    // The Tnt variant clamps a value above the maximum: 70000 becomes 65535.
    edit.setText("70000");
    TUiUtils::IntegerTntEditFixText(&edit, 65535);
    EXPECT_EQ(edit.text(), "65535");
    edit.setText("42");
    edit.setCursorPosition(0);
    TUiUtils::IntegerEditFixText(&edit, 65535);
    EXPECT_EQ(edit.cursorPosition(), 0); // unchanged text: the caret stays

    // The combo's edit text is filtered the same way. "4x2x2x8" keeps the digits 4228, which is
    // below 65535, and the caret moves to 4.
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText("4x2x2x8");
    TUiUtils::IntegerComboFixText(&combo, 65535);
    EXPECT_EQ(combo.currentText(), "4228");
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 4);
}

TEST_F(UiUtilsTest, SelectNodeLeavesOnlyTheRowUnderThePoint) {
    // Three rows with rows 0 and 2 selected in extended mode. The view is sized and shown so that
    // visualRect gives real row coordinates.
    QStandardItemModel model;
    for (const char* text : {"a", "b", "c"})
        model.appendRow(new QStandardItem(text));
    QListView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(200, 200);
    view.show();
    view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select);
    view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
    const QRect row = view.visualRect(model.index(1, 0));
    // A point in the middle of row 1 must clear the earlier selection and make row 1 both the only
    // selected row and the current row.
    TUiUtils::SelectNode(&view, row.center().x(), row.center().y());
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(1, 0)});
    EXPECT_EQ(view.currentIndex(), model.index(1, 0));
    // A point with no row under it leaves the selection as it was rather than clearing it.
    TUiUtils::SelectNode(&view, 5, 190); // below the rows
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(1, 0)});
}

TEST_F(UiUtilsTest, CutStringFitsOnOneLine) {
    // The text has a line break and is wider than 60 pixels in the default font. The result must
    // fit 60 pixels, end in U+2026 and contain no newline. Text that already fits comes back
    // unchanged.
    const QFontMetrics metrics(QApplication::font());
    const QString cut = TUiUtils::GetCuttedString("A long title\nwith a second line", 60, metrics);
    EXPECT_LE(metrics.horizontalAdvance(cut), 60);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_FALSE(cut.contains('\n'));
    EXPECT_EQ(TUiUtils::GetCuttedString("ok", 200, metrics), "ok");
}

TEST_F(UiUtilsTest, FixedFontsAreFixedPitchAndListedOnce) {
    // Calling twice on a prefilled list checks that the existing name stays first and nothing is
    // added twice. removeDuplicates returning 0 means no name repeats.
    QStringList list{"Existing"};
    TUiUtils::GetFixedFonts(list);
    TUiUtils::GetFixedFonts(list);
    EXPECT_EQ(list.first(), "Existing");
    EXPECT_EQ(list.removeDuplicates(), 0);
    // Every name added after the prefilled one must be fixed pitch in the font database.
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_TRUE(QFontDatabase::isFixedPitch(list[i])) << list[i].toStdString();
}

TEST_F(UiUtilsTest, SystemColoursResolveAgainstThePalette) {
    // clBtnFace resolves to the palette's Button colour, packed with red in the low byte, green in
    // the next byte and blue in the third.
    const QColor button = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(TUiUtils::LookupSysColor(inhouse::clBtnFace),
              varlo::TVlColor(button.red() | (button.green() << 8) | (button.blue() << 16)));
    EXPECT_EQ(TUiUtils::LookupSysColor(0x00123456), 0x00123456u);
}

TEST_F(UiUtilsTest, AreaFontsFollowTheSettings) {
    // The config file lives in a temporary folder, and the fixed font name and size are set before
    // any lookup.
    QTemporaryDir dir;
    console::TConfigFile config(dir.filePath("Config.ini"), dir.path());
    config.SetFixedFontName("DejaVu Sans Mono");
    config.SetFixedFontSize(11);
    QFont font;
    SetAreaFont(config, "Viewer_Binary", font); // fixed by default
    EXPECT_EQ(font.family(), "DejaVu Sans Mono");
    EXPECT_EQ(font.pointSize(), 11);
    // General_Views is not fixed by default, so it gets the interface font at size 9. Once its
    // area state is switched on, it follows the fixed font.
    SetAreaFont(config, "General_Views", font);
    EXPECT_EQ(font.family(), "Segoe UI"); // the interface font, drawn with a substitute
    EXPECT_EQ(font.pointSize(), 9);
    config.SetFontAreaState("General_Views", true);
    SetAreaFont(config, "General_Views", font);
    EXPECT_EQ(font.family(), "DejaVu Sans Mono");
}

TEST_F(UiUtilsTest, FormIconsFromTheProgramsImages) {
    QWidget window;
    // The program's own icon names give true and a non-null window icon. Unknown names give false
    // and leave the widget on the application's icon, compared by cache key.
    EXPECT_TRUE(TUiUtils::SetFormIcons(&window, "VarloConsole", "VarloConsole"));
    EXPECT_FALSE(window.windowIcon().isNull());
    QWidget other;
    EXPECT_FALSE(TUiUtils::SetFormIcons(&other, "NoSuchIcon", "NoSuchIconEither"));
    EXPECT_EQ(other.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}
