#include "builderui/BuilderDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "BuilderTestApp.h"
#include "builder/ConfigParser.h"
#include "inhouse/OstrelCheckGroupBoxUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelHelpUnit.h"
#include "inhouse/OstrelShellDialogsUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"

using namespace builderui;
using namespace builder;
using inhouse::TScriptedDialogs;

namespace {

class DialogsTest : public ::testing::Test {
protected:
    DialogsTest() { BuilderTestApp(); }

    static void Type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }

    TScriptedDialogs FDialogs;
};

TEST_F(DialogsTest, ConnectionOptionsRefusesABadFileNameOnPageZero) {
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {{"/var/log/app.vlg", true}, {"logs/a*.vlg", false}, {"a|b.vlg", false}, {"", true}};
    for (const Case& c : cases) {
        TScriptedDialogs dialogs;
        TEditProtocolForm form(ptFile, nullptr);
        form.Pages()->setCurrentIndex(opGeneral);
        form.findChild<QLineEdit*>(QStringLiteral("FileName"))->setText(QString::fromLatin1(c.name));
        EXPECT_EQ(form.Accept(), c.accepted) << c.name;
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.name;
        if (!c.accepted) {
            ASSERT_EQ(dialogs.Calls.size(), 1u);
            EXPECT_EQ(dialogs.Calls[0].Message, InvalidLogFileNameMessage());
            EXPECT_EQ(form.Pages()->currentIndex(), opFileOptions);
        }
    }
}

TEST_F(DialogsTest, ConnectionOptionsShowsThePagesOfItsProtocol) {
    TEditProtocolForm memory(ptMemory, nullptr);
    EXPECT_EQ(memory.PageIndex(opMemoryOptions), opMemoryOptions);
    EXPECT_EQ(memory.PageIndex(opPatternString), -1);
    EXPECT_EQ(memory.PageIndex(opFileOptions), -1);
    EXPECT_EQ(memory.PageIndex(opAsynchronous), opAsynchronous);
    EXPECT_EQ(memory.Pages()->currentIndex(), opMemoryOptions);
    memory.findChild<QCheckBox*>(QStringLiteral("AsText"))->click();
    EXPECT_EQ(memory.PageIndex(opPatternString), opPatternString);

    TEditProtocolForm text(ptText, nullptr);
    EXPECT_EQ(text.Pages()->tabText(opFileOptions), QStringLiteral("Text Options"));
    EXPECT_EQ(text.findChild<QLineEdit*>(QStringLiteral("FileName"))->text(), QStringLiteral("log.txt"));
    EXPECT_EQ(text.findChild<QLineEdit*>(QStringLiteral("Caption"))->text(), QStringLiteral("text"));
    EXPECT_EQ(text.PageIndex(opEncryption), -1);
}

TEST_F(DialogsTest, CtrlTabWalksOnlyThePagesOfTheProtocol) {
    for (const TVlProtocolType type : {ptTcp, ptPipe, ptFile, ptMemory}) {
        TEditProtocolForm form(type, nullptr);
        const std::vector<TVlOptionsPage> shown = OptionsPages(type, false);
        std::vector<int> visited;
        for (size_t i = 0; i < shown.size(); ++i) {
            QTest::keyClick(form.Pages(), Qt::Key_Tab, Qt::ControlModifier);
            visited.push_back(form.Pages()->currentIndex());
        }
        // Once round, from the first page back to it.
        std::vector<int> expected;
        for (size_t i = 1; i <= shown.size(); ++i) {
            expected.push_back(shown[i % shown.size()]);
        }
        EXPECT_EQ(visited, expected) << type;
        QTest::keyClick(form.Pages(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(form.Pages()->currentIndex(), shown.back()) << type;
    }
    // The pattern page of a memory connection joins while "Create text" is checked.
    TEditProtocolForm memory(ptMemory, nullptr);
    memory.findChild<QCheckBox*>(QStringLiteral("AsText"))->click();
    QTest::keyClick(memory.Pages(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(memory.Pages()->currentIndex(), opPatternString);
}

// Keys go to the focused control, as a user's do: from every control of every page (the
// drop-downs included) Ctrl+Tab goes to the next page and Ctrl+Shift+Tab back.
TEST_F(DialogsTest, CtrlTabFromEveryFocusedControlChangesThePage) {
    for (const TVlProtocolType type : {ptFile, ptText, ptTcp, ptPipe, ptMemory}) {
        TEditProtocolForm form(type, nullptr);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The fields inside the check groups too.
        for (auto* group : form.findChildren<inhouse::TCheckGroupBox*>()) {
            group->SetChecked(true);
        }
        const std::vector<TVlOptionsPage> shown = OptionsPages(type, false);
        for (size_t i = 0; i < shown.size(); ++i) {
            const int page = shown[i];
            const int next = shown[(i + 1) % shown.size()];
            form.Pages()->setCurrentIndex(page);
            int controls = 0;
            for (QWidget* control : form.Pages()->widget(page)->findChildren<QWidget*>()) {
                if (!control->isVisible() || !control->isEnabled() ||
                    !(control->focusPolicy() & Qt::TabFocus)) {
                    continue;
                }
                SCOPED_TRACE(QString("protocol %1 page %2 control %3 %4")
                                 .arg(type)
                                 .arg(page)
                                 .arg(control->metaObject()->className(), control->objectName())
                                 .toStdString());
                ++controls;
                form.Pages()->setCurrentIndex(page);
                control->setFocus();
                ASSERT_EQ(QApplication::focusWidget(), control);
                QTest::keyClick(control, Qt::Key_Tab, Qt::ControlModifier);
                EXPECT_EQ(form.Pages()->currentIndex(), next);
                form.Pages()->setCurrentIndex(page);
                control->setFocus();
                QTest::keyClick(control, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                EXPECT_EQ(form.Pages()->currentIndex(), shown[(i + shown.size() - 1) % shown.size()]);
            }
            EXPECT_GT(controls, 0) << page;
        }
    }
}

TEST_F(DialogsTest, OkShowsThePageAndFieldOfAControlCharacterOrABadPipeName) {
    struct Case {
        TVlProtocolType type;
        const char* field;
        const char* typed;
        TVlOptionsPage page;
    } cases[] = {
        {ptTcp, "Caption", "Evil\nEnabled = False", opGeneral},
        {ptTcp, "HostName", "db\r\n", opTcpOptions},
        {ptFile, "FileName", "log\v.vlg", opFileOptions},
        {ptText, "Pattern", "%title%\n", opPatternString},
        {ptPipe, "PipeName", "my pipe/x", opPipeOptions},
    };
    for (const Case& c : cases) {
        TScriptedDialogs dialogs;
        TEditProtocolForm form(c.type, nullptr);
        form.show();
        form.Pages()->setCurrentIndex(opBacklog);
        auto* field = form.findChild<QLineEdit*>(QString::fromLatin1(c.field));
        field->setText(QString::fromLatin1(c.typed));
        EXPECT_FALSE(form.Accept()) << c.field;
        EXPECT_NE(form.result(), QDialog::Accepted) << c.field;
        ASSERT_EQ(dialogs.Calls.size(), 1u) << c.field;
        EXPECT_EQ(dialogs.Calls[0].Type, inhouse::mtError);
        EXPECT_EQ(form.Pages()->currentIndex(), c.page) << c.field;
        EXPECT_EQ(form.focusWidget(), field) << c.field;
    }
}

TEST_F(DialogsTest, BrowseChoosesAFileToWrite) {
    TScriptedDialogs dialogs;
    dialogs.FileAnswers.push_back({QStringLiteral("/tmp/not-there-yet/new.txt")});
    TEditProtocolForm form(ptText, nullptr);
    form.findChild<QToolButton*>(QStringLiteral("BrowseFileButton"))->click();
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.Calls[0].Caption, QStringLiteral("Select Log File"));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("FileName"))->text(),
              QStringLiteral("/tmp/not-there-yet/new.txt"));
}

TEST_F(DialogsTest, NumberFieldsCleanWhatIsTyped) {
    TEditProtocolForm form(ptTcp, nullptr);
    auto* port = form.findChild<QLineEdit*>(QStringLiteral("Port"));
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"70000", "65535"}, {"1a2", "12"}, {"4229", "4229"}};
    for (const Case& c : cases) {
        Type(port, QString::fromLatin1(c.typed));
        EXPECT_EQ(port->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(port->cursorPosition(), port->text().size());
    }
}

TEST_F(DialogsTest, EditingKeepsABlankPortAndAnEmptyKeyRemovesTheKey) {
    TVlTcpProtocolStub tcp;
    tcp.SetPort(4229);
    TEditProtocolForm tcpForm(ptTcp, nullptr);
    tcpForm.SetValues(ConnectionFormValuesOf(tcp));
    tcpForm.findChild<QLineEdit*>(QStringLiteral("Port"))->clear();
    ApplyConnectionFormValues(tcpForm.Values(), tcp);
    EXPECT_EQ(tcp.Port(), 4229);

    TVlFileProtocolStub file;
    file.SetKey(QStringLiteral("k"));
    TEditProtocolForm fileForm(ptFile, nullptr);
    fileForm.SetValues(ConnectionFormValuesOf(file));
    EXPECT_EQ(fileForm.findChild<QLineEdit*>(QStringLiteral("Key"))->text(), QStringLiteral("k"));
    fileForm.findChild<QLineEdit*>(QStringLiteral("Key"))->clear();
    ApplyConnectionFormValues(fileForm.Values(), file);
    EXPECT_TRUE(file.Options().isEmpty());
}

TEST_F(DialogsTest, CheckGroupsEnableTheirFields) {
    TEditProtocolForm form(ptPipe, nullptr);
    auto* backlog = form.findChild<inhouse::TCheckGroupBox*>(QStringLiteral("Backlog"));
    auto* queue = form.findChild<QLineEdit*>(QStringLiteral("BacklogQueue"));
    EXPECT_FALSE(backlog->Checked());
    EXPECT_FALSE(queue->isEnabled());
    backlog->CheckBox()->click();
    EXPECT_TRUE(queue->isEnabled());
    EXPECT_TRUE(form.Values().BacklogEnabled);
}

TEST_F(DialogsTest, PatternVariablesAppend) {
    TEditProtocolForm form(ptText, nullptr);
    auto* pattern = form.findChild<QLineEdit*>(QStringLiteral("Pattern"));
    pattern->setText(QStringLiteral("> "));
    form.findChild<QToolButton*>(QStringLiteral("Variable%thread%"))->click();
    EXPECT_EQ(pattern->text(), QStringLiteral("> %thread%"));
    EXPECT_EQ(pattern->cursorPosition(), pattern->text().size());
}

TEST_F(DialogsTest, SizeButtonOpensEnterSizeWithTheFieldsNumber) {
    TScriptedModals modals;
    modals.Steps.push_back([](QDialog& dialog) {
        auto& size = dynamic_cast<TEnterSizeForm&>(dialog);
        EXPECT_EQ(size.ValueEdit()->text(), QStringLiteral("2048"));
        size.UnitBox()->setCurrentIndex(1);
        EXPECT_EQ(size.ValueEdit()->text(), QStringLiteral("2"));
        size.ValueEdit()->setText(QStringLiteral("3"));
        size.Accept();
        return size.result();
    });
    TEditProtocolForm form(ptMemory, nullptr);
    auto* field = form.findChild<QLineEdit*>(QStringLiteral("MemoryMaxSize"));
    QList<QToolButton*> buttons = field->parentWidget()->findChildren<QToolButton*>();
    QToolButton* pick = nullptr;
    for (QToolButton* b : buttons) {
        if (b->text() == QStringLiteral("...")) {
            pick = b;
        }
    }
    ASSERT_NE(pick, nullptr);
    pick->click();
    EXPECT_EQ(modals.Shown, 1);
    EXPECT_EQ(field->text(), QStringLiteral("3072"));
}

TEST_F(DialogsTest, EnterIntervalConvertsAndReturnsSeconds) {
    TEnterIntervalForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Enter Interval"));
    form.SetValue(90);
    form.UnitBox()->setCurrentIndex(1);
    EXPECT_EQ(form.ValueEdit()->text(), QStringLiteral("2"));
    form.UnitBox()->setCurrentIndex(2);
    form.ValueEdit()->setText(QStringLiteral("2"));
    form.Accept();
    EXPECT_EQ(form.Value(), 7200);
    // Typing over the unit's maximum leaves the maximum.
    form.ValueEdit()->clear();
    QTest::keyClicks(form.ValueEdit(), QStringLiteral("999"));
    EXPECT_EQ(form.ValueEdit()->text(), QStringLiteral("336"));
}

TEST_F(DialogsTest, SelectProtocolDescribesTheChoiceAndIgnoresBackspace) {
    TAddProtocolForm form(nullptr);
    EXPECT_EQ(form.ProtocolBox()->count(), 5);
    form.SetProtocolType(ptTcp);
    EXPECT_EQ(form.Description(), ProtocolDescription(ptTcp));
    QTest::keyClick(form.ProtocolBox(), Qt::Key_Backspace);
    EXPECT_EQ(form.ProtocolType(), ptTcp);
}

TEST_F(DialogsTest, SessionFormChecksShowThePageOfTheField) {
    struct Case {
        const char* name;
        const char* color;
        bool accepted;
        int page;
    } cases[] = {
        {"Db", "", true, spName},          {"   ", "", false, spName},   {" main ", "", false, spName},
        {"Db", "123", false, spProperties}, {"a=b", "", false, spName},   {"Db", "00ff00", true, spName},
    };
    for (const Case& c : cases) {
        TScriptedDialogs dialogs;
        TAddSessionForm form(false, nullptr);
        form.SetOnValidate([](const QString& name) { return name.compare(QStringLiteral("Main"), Qt::CaseInsensitive) != 0; });
        form.Prepare();
        TVlSessionFormValues values;
        values.Name = QString::fromLatin1(c.name);
        values.Color = QString::fromLatin1(c.color);
        form.SetValues(values);
        form.Pages()->setCurrentIndex(c.page == spName ? spProperties : spName);
        EXPECT_EQ(form.Accept(), c.accepted) << c.name;
        if (!c.accepted) {
            ASSERT_EQ(dialogs.Calls.size(), 1u) << c.name;
            EXPECT_EQ(dialogs.Calls[0].Type, inhouse::mtError);
            EXPECT_EQ(form.Pages()->currentIndex(), c.page) << c.name;
        }
    }
}

TEST_F(DialogsTest, EditSessionAcceptsItsOwnNameInAnotherCase) {
    TAddSessionForm form(true, nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit Session"));
    form.SetOnValidate([](const QString&) { return false; }); // every name is taken
    form.SetValues({QStringLiteral("Main"), 0, 0, QString()});
    form.Prepare();
    form.SetValues({QStringLiteral("MAIN"), 2, 1, QString()});
    EXPECT_TRUE(form.Accept());
}

// The width a window manager's title bar needs for a shown title: bold, in the title font
// or the program's, beside an icon and three buttons.
int TitleBarNeeds(const QString& shown, const QFont& dialogFont) {
    int needed = 0;
    for (QFont font : {QFontDatabase::systemFont(QFontDatabase::TitleFont), dialogFont}) {
        font.setBold(true);
        needed = std::max(needed, QFontMetrics(font).horizontalAdvance(shown) + 4 * QFontMetrics(font).height());
    }
    return needed;
}

// The title bar shows the program's name after each caption; none of them may be cut.
TEST_F(DialogsTest, EveryDialogIsWideEnoughForItsWholeTitleBar) {
    const QString program = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Varlo Configuration Builder"));
    const QString suffix = QStringLiteral(" \u2014 Varlo Configuration Builder");
    struct TCase {
        QString Caption;
        std::function<std::unique_ptr<QDialog>()> Create;
    };
    const TCase cases[] = {
        {QStringLiteral("Enter Size"), [] { return std::make_unique<TEnterSizeForm>(nullptr); }},
        {QStringLiteral("Enter Interval"), [] { return std::make_unique<TEnterIntervalForm>(nullptr); }},
        {QStringLiteral("Select Protocol"), [] { return std::make_unique<TAddProtocolForm>(nullptr); }},
        {QStringLiteral("Connection Options"), [] { return std::make_unique<TEditProtocolForm>(ptFile, nullptr); }},
        {QStringLiteral("Add Session"), [] { return std::make_unique<TAddSessionForm>(false, nullptr); }},
        {QStringLiteral("Edit Session"), [] { return std::make_unique<TAddSessionForm>(true, nullptr); }},
        {QStringLiteral("Browse for Computer"),
         [] {
             return std::make_unique<inhouse::TOstrelComputerDialog>(
                 nullptr, QStringLiteral("Browse for Computer"), QStringLiteral("Select the hostname of a computer"),
                 inhouse::TOstrelHostHistory());
         }},
    };
    for (const TCase& c : cases) {
        const std::unique_ptr<QDialog> dialog = c.Create();
        EXPECT_EQ(dialog->windowTitle(), c.Caption);
        dialog->show();
        const int needed = TitleBarNeeds(c.Caption + suffix, dialog->font());
        EXPECT_GE(dialog->width(), needed) << c.Caption.toStdString();
        EXPECT_GE(dialog->minimumWidth(), needed) << c.Caption.toStdString();
        // Not below what its own controls need either.
        EXPECT_GE(dialog->minimumWidth(), dialog->minimumSizeHint().width()) << c.Caption.toStdString();
    }
    // A caption that changes while the dialog is shown widens it too.
    TAddProtocolForm form(nullptr);
    form.show();
    const QString longer = QStringLiteral("Select the Protocol of a New Connection");
    form.setWindowTitle(longer);
    EXPECT_GE(form.width(), TitleBarNeeds(longer + suffix, form.font()));
    QGuiApplication::setApplicationDisplayName(program);
}

TEST_F(DialogsTest, AboutShowsTheProductAndVersion) {
    TAboutForm about(nullptr);
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("TitleLabel"))->text(),
              QStringLiteral("Varlo Configuration Builder v4.0.0.236"));
    // The logo, drawn from the picture the plug-in's About box shares.
    auto* logo = about.findChild<QWidget*>(QStringLiteral("Logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->grab().toImage().pixelColor(8, 32), QColor(0x1f, 0x5f, 0xa8));
}

// The box is white in any palette: its title and link stay dark on it in the dark style too.
TEST_F(DialogsTest, AboutTextsAreReadableInLightAndDark) {
    const QPalette before = QApplication::palette();
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    for (const QString& style : {inhouse::kStyleLight, inhouse::kStyleDark}) {
        SCOPED_TRACE(style.toStdString());
        QApplication::setPalette(inhouse::TStyleManager::Palette(style));
        TAboutForm about(nullptr);
        const QImage picture = about.grab().toImage();
        for (const char* name : {"TitleLabel", "LinkLabel"}) {
            const auto* label = about.findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            const QRect area(label->mapTo(&about, QPoint()), label->size());
            const double background = luminance(picture.pixelColor(area.topLeft()));
            double contrast = 1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const double l = luminance(picture.pixelColor(x, y));
                    contrast = std::max(contrast, (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05));
                }
            }
            EXPECT_GE(contrast, 4.5) << name;
        }
    }
    QApplication::setPalette(before);
}

// The licence ships beside the program and in the documents folder of an installation.
TEST_F(DialogsTest, LicenseButtonOpensTheShippedLicense) {
    InitBuilderPaths();
    const QString document = BuilderPaths().LicenseDocument;
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << document.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Varlo License Agreement")));
    EXPECT_TRUE(text.contains(QStringLiteral("Maltrey")));

    std::vector<QUrl> opened;
    inhouse::SetHelpOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    TAboutForm about(nullptr);
    about.findChild<QPushButton*>(QStringLiteral("LicenseButton"))->click();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(document)});
    EXPECT_TRUE(FDialogs.Calls.empty());
    // A desktop that can't open it: said, not silent.
    inhouse::SetHelpOpener([](const QUrl&) { return false; });
    about.findChild<QPushButton*>(QStringLiteral("LicenseButton"))->click();
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message,
              QStringLiteral("The license document \"%1\" could not be opened.").arg(document));
    inhouse::SetHelpOpener({});
}

TEST_F(DialogsTest, TheLicenseIsFoundBesideTheProgramOrInTheInstalledDocuments) {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin/"));
    const QString docs = root.filePath(QStringLiteral("share/doc/varlo/"));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(docs));
    const auto touch = [](const QString& name) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(LicenseDocumentOf(bin), bin + QStringLiteral("License.txt")) << "neither: the first place";
    touch(docs + QStringLiteral("License.txt"));
    EXPECT_EQ(LicenseDocumentOf(bin), docs + QStringLiteral("License.txt"));
    touch(bin + QStringLiteral("License.txt"));
    EXPECT_EQ(LicenseDocumentOf(bin), bin + QStringLiteral("License.txt"));
}

} // namespace
