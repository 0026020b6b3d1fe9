// The options dialog: opened from the main window's commands, filled in by the tests
// through the dialog runner, and what OK applies to the window at once.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/PipeServerUnit.h"
#include "console/TcpListenerUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "platform/LocalSocket.h"
#include "ui/AppearanceManager.h"
#include "ui/MainUnit.h"
#include "ui/OptionsUnit.h"

namespace {

using Form = ui::TMainForm;

// Looks a child up by object name anywhere below the widget. A miss records a non-fatal failure
// that names the widget, and the null pointer is still handed back to the caller.
template <typename T> T* Find(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(widget) << name;
    return widget;
}

// Clicks OK the way a user would. Whether the dialog then closes is up to its own checks: in the
// failed-check test the result stays Rejected until every check passes.
void Ok(QDialog& dialog) {
    Find<QPushButton>(dialog, "OkButton")->click();
}

// Does nothing unless VARLO_SCREENSHOT_DIR is set. Otherwise it creates the folder and saves the
// widget as "<name>.png", so every test can call it without its own guard.
void Screenshot(QWidget& widget, const QString& name) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Each test gets a main window on a Config.ini in its own temporary folder, which is never loaded,
// so every setting starts at its default. The options dialogs are built over that window, and the
// scripted dialogs take every message.
class OptionsDialog : public ::testing::Test {
protected:
    OptionsDialog() {
        WidgetTestApp();
        // Set before anything can open a local socket, so a pipe server started by a test lives
        // under the temporary folder.
        platform::SetLocalSocketRuntimeDirectory(FDir.path().toStdString());
        FConfig = std::make_unique<console::TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        // The form is built before the options dialogs, which take it by reference, and the
        // destructor tears them down in the opposite order.
        FForm = std::make_unique<Form>(console::TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
        FAppearance = std::make_unique<ui::TAppearanceManager>(*FConfig, [] { return false; });
        FOptions = std::make_unique<ui::TOptionsDialogs>(*FForm, *FConfig, *FAppearance);
        // Autostart entries go to an "autostart" subfolder of the temporary folder. The OK test
        // expects VarloConsole.desktop there, and the Cancel test expects the folder never to
        // appear.
        FOptions->SetAutostart(console::TAutostartEntry(FDir.filePath("autostart"), "/usr/bin/VarloConsole"));
        // After this the TCP options command is enabled; the first test shows it disabled again
        // once FOptions is destroyed.
        FOptions->Install();
    }
    // The options dialogs go before the form they hold. Following the system style and reloading
    // it leaves the process in the light style for the next test, and the socket directory goes
    // back to the default.
    ~OptionsDialog() override {
        FOptions.reset();
        FForm.reset();
        // Back to the light style for the tests that follow.
        FConfig->SetFollowSystemStyle(true);
        FAppearance->LoadStyle();
        platform::SetLocalSocketRuntimeDirectory(std::nullopt);
    }
    // Opens the dialog on the page and lets fill answer it.
    bool Show(int page, std::function<void(QDialog&)> fill) {
        // The runner takes the place of running the dialog modally: fill works on the open dialog,
        // and the dialog's result is returned. ShowOptions reports whether the settings were
        // applied, so a fill that clicks Cancel makes Show return false.
        FOptions->SetRunner([fill](QDialog& dialog) {
            fill(dialog);
            return dialog.result();
        });
        return FOptions->ShowOptions(page);
    }
    // A fresh TConfigFile read from disk, so a test sees what was actually saved rather than
    // FConfig's in-memory values.
    std::unique_ptr<console::TConfigFile> Saved() {
        auto config = std::make_unique<console::TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        config->Load();
        return config;
    }

    QTemporaryDir FDir;
    // Each message a dialog was asked to show lands in Calls, which the tests read to check failed
    // validations.
    inhouse::TScriptedDialogs FDialogs;
    console::TPacketDispatcher FDispatcher;
    std::unique_ptr<console::TConfigFile> FConfig;
    std::unique_ptr<Form> FForm;
    std::unique_ptr<ui::TAppearanceManager> FAppearance;
    std::unique_ptr<ui::TOptionsDialogs> FOptions;
};

} // namespace

TEST_F(OptionsDialog, TheServerCommandsOpenTheirPagesFilledFromTheSettings) {
    // Both values are set in memory only; the dialog must fill its edits from FConfig, not from
    // the file.
    FConfig->SetTcpPort(4321);
    FConfig->SetPipeName("opts");
    EXPECT_TRUE(FForm->Action(Form::acTcpOptions)->isEnabled());
    std::vector<int> pages;
    QStringList texts;
    FOptions->SetRunner([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Options");
        pages.push_back(Find<QTabWidget>(dialog, "Pages")->currentIndex());
        texts << Find<QLineEdit>(dialog, "PortEdit")->text()
              << Find<QLineEdit>(dialog, "PipeNameEdit")->text();
        // Rejecting means neither opening writes anything, so both openings show the same values.
        return int(QDialog::Rejected);
    });
    FForm->Action(Form::acTcpOptions)->trigger();
    FForm->Action(Form::acPipeOptions)->trigger();
    // Index 4 is the TCP page and 5 the pipes page, matching the order of the names in
    // GrabsEveryPageOnRequest.
    EXPECT_EQ(pages, (std::vector<int>{4, 5}));
    EXPECT_EQ(texts, QStringList({"4321", "opts", "4321", "opts"}));
    FOptions.reset();
    EXPECT_FALSE(FForm->Action(Form::acTcpOptions)->isEnabled()); // the handler went with it
}

TEST_F(OptionsDialog, OkWritesTheControlsBackAndAppliesThemAtOnce) {
    const bool applied = Show(0, [](QDialog& d) {
        Find<QCheckBox>(d, "AutoStartCheckBox")->setChecked(true);
        Find<QCheckBox>(d, "AlwaysShowTrayIconCheckBox")->setChecked(true);
        Find<QRadioButton>(d, "NeverResetRadioButton")->setChecked(true);
        Find<QCheckBox>(d, "ClearWatchesCheckBox")->setChecked(false);
        // The blanks around the format are trimmed on save, so " hh:nn " is stored as "hh:nn".
        Find<QComboBox>(d, "FormatComboBox")->setEditText(" hh:nn ");
        Find<QCheckBox>(d, "PacketSizeLimitCheckBox")->setChecked(true);
        Find<QLineEdit>(d, "PacketSizeLimitEdit")->setText("4096");
        Find<QComboBox>(d, "FontSizeComboBox")->setEditText("13");
        Find<QCheckBox>(d, "MatchSystemThemeCheckBox")->setChecked(false);
        Find<QRadioButton>(d, "DarkThemeRadioButton")->setChecked(true);
        Ok(d);
    });
    ASSERT_TRUE(applied);
    // No scripted message means every check on OK passed.
    EXPECT_TRUE(FDialogs.Calls.empty());
    auto s = Saved();
    EXPECT_TRUE(s->TrayAlwaysShow());
    EXPECT_FALSE(s->GetBooleanOption("Dialogs", "OpenResetDialog", true));
    EXPECT_FALSE(s->GetBooleanOption("Dialogs", "ClearWatches", true));
    EXPECT_EQ(s->TimeFormatString(), "hh:nn");
    EXPECT_EQ(s->FixedFontSize(), 13);
    EXPECT_EQ(s->StyleName(), "Dark");
    EXPECT_TRUE(QFile::exists(FDir.filePath("autostart/VarloConsole.desktop")));
    // At once: the listener's limit and the tray icon; the style after the dialog has gone.
    EXPECT_TRUE(FForm->TcpListener().EnablePacketSizeLimit());
    EXPECT_EQ(FForm->TcpListener().PacketSizeLimit(), 4096u);
    EXPECT_TRUE(FForm->TrayIcon()->isVisible());
    // Until the event loop runs, the style is still light; the dark style lands only after
    // processEvents.
    EXPECT_FALSE(FAppearance->IsDarkStyle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(FAppearance->IsDarkStyle());
}

TEST_F(OptionsDialog, CancelChangesNothing) {
    const bool applied = Show(4, [](QDialog& d) {
        Find<QLineEdit>(d, "PortEdit")->setText("5555");
        Find<QCheckBox>(d, "AutoStartCheckBox")->setChecked(true);
        Find<QPushButton>(d, "CancelButton")->click();
    });
    EXPECT_FALSE(applied);
    // 4228 is the port FConfig holds by default, so the "5555" typed on the page never reached it.
    EXPECT_EQ(FConfig->TcpPort(), 4228);
    // Neither the constructor nor a cancelled dialog saves, so Config.ini must still be absent.
    EXPECT_FALSE(QFile::exists(FDir.filePath("Config.ini")));
    EXPECT_FALSE(QDir(FDir.filePath("autostart")).exists());
}

TEST_F(OptionsDialog, AFailedCheckShowsItsPageAndControlAndARenamedPipeServerRestarts) {
    // The process id keeps the pipe names of two test runs at once apart.
    const QString before = QStringLiteral("opt-a-%1").arg(QCoreApplication::applicationPid());
    const QString after = QStringLiteral("opt-b-%1").arg(QCoreApplication::applicationPid());
    FConfig->SetPipeName(before);
    FForm->SetPipeServerEnabled(true);
    ASSERT_TRUE(FForm->PipeServerEnabled());
    const bool applied = Show(5, [&](QDialog& d) {
        // Shown so that focus changes take effect and the focus checks below mean something.
        d.show();
        auto* pipe = Find<QLineEdit>(d, "PipeNameEdit");
        // The clear button empties the pipe name and puts focus in its edit.
        Find<QToolButton>(d, "ClearPipeNameButton")->click();
        EXPECT_TRUE(pipe->text().isEmpty());
        EXPECT_EQ(d.focusWidget(), pipe);
        // Moving to another page and taking focus away makes the failed check prove that it brings
        // back both the page and the control.
        Find<QTabWidget>(d, "Pages")->setCurrentIndex(0);
        d.setFocus();
        Ok(d);
        EXPECT_EQ(d.result(), QDialog::Rejected); // still open
        ASSERT_EQ(FDialogs.Calls.size(), 1u);
        EXPECT_EQ(FDialogs.Calls[0].Message, "The named pipe for the pipe server cannot be empty.");
        EXPECT_EQ(Find<QTabWidget>(d, "Pages")->currentIndex(), 5);
        EXPECT_EQ(d.focusWidget(), pipe);

        pipe->setText(after);
        // Selected interfaces with none checked must fail with the second message, and send the
        // dialog back to the TCP page and its list.
        Find<QRadioButton>(d, "SelectedInterfacesRadioButton")->setChecked(true);
        auto* interfaces = Find<QListWidget>(d, "InterfaceList");
        for (int i = 0; i < interfaces->count(); ++i)
            interfaces->item(i)->setCheckState(Qt::Unchecked);
        Ok(d);
        ASSERT_EQ(FDialogs.Calls.size(), 2u);
        EXPECT_EQ(FDialogs.Calls[1].Message, "You need to select at least one interface to listen on.");
        EXPECT_EQ(Find<QTabWidget>(d, "Pages")->currentIndex(), 4);
        EXPECT_EQ(d.focusWidget(), interfaces);
        interfaces->item(0)->setCheckState(Qt::Checked);
        Ok(d);
    });
    ASSERT_TRUE(applied);
    EXPECT_TRUE(FForm->PipeServerEnabled());
    EXPECT_EQ(FForm->PipeServer().PipeName(), after);
    EXPECT_EQ(Saved()->PipeName(), after);
    EXPECT_EQ(Saved()->TcpInterfaces(), QStringList({"127.0.0.1"}));
    // Switched off here so the pipe server is not left running when the fixture tears down.
    FForm->SetPipeServerEnabled(false);
}

TEST_F(OptionsDialog, DependentControlsFollowTheirBoxesAndThePreviewTheFormat) {
    Show(0, [](QDialog& d) {
        // Builds a setter that checks the named box when enable equals enabling. For the theme,
        // enabling is false, so clearing "match system theme" is what enables the two radio
        // buttons.
        const auto box = [&d](const char* name, bool enabling) {
            return [&d, name, enabling](bool enable) {
                Find<QCheckBox>(d, name)->setChecked(enable == enabling);
            };
        };
        // Builds a setter that picks the enabling radio button to enable the dependents, and the
        // other one to disable them.
        const auto choice = [&d](const char* enabling, const char* other) {
            return [&d, enabling, other](bool enable) {
                Find<QRadioButton>(d, enable ? enabling : other)->setChecked(true);
            };
        };
        struct TCase {
            const char* Name;
            std::function<void(bool enable)> Set;
            std::vector<QWidget*> Dependents;
        } cases[] = {
            {"autostart", box("AutoStartCheckBox", true), {Find<QCheckBox>(d, "AutoStartMinimizedCheckBox")}},
            {"minimize",
             box("MinimizeInsteadCloseCheckBox", true),
             {Find<QCheckBox>(d, "ResetOnMinimizeCheckBox")}},
            {"format",
             choice("CustomFormatRadioButton", "SystemDefaultsRadioButton"),
             {Find<QComboBox>(d, "FormatComboBox"), Find<QLabel>(d, "PreviewLabel"),
              Find<QLabel>(d, "PreviewCaptionLabel")}},
            {"limit", box("PacketSizeLimitCheckBox", true), {Find<QLineEdit>(d, "PacketSizeLimitEdit")}},
            {"interfaces",
             choice("SelectedInterfacesRadioButton", "AllInterfacesRadioButton"),
             {Find<QListWidget>(d, "InterfaceList")}},
            {"theme",
             box("MatchSystemThemeCheckBox", false),
             {Find<QRadioButton>(d, "LightThemeRadioButton"), Find<QRadioButton>(d, "DarkThemeRadioButton")}},
        };
        for (const TCase& c : cases) {
            // Each switch is driven both ways, and back again to check the first change was not
            // merely the initial state.
            for (bool enable : {true, false, true}) {
                c.Set(enable);
                for (QWidget* w : c.Dependents)
                    EXPECT_EQ(w->isEnabled(), enable) << c.Name << " " << w->objectName().toStdString();
            }
        }
        // "yyyy" previews as the current year's digits, proving the preview follows the edited
        // text.
        Find<QComboBox>(d, "FormatComboBox")->setEditText("yyyy");
        EXPECT_EQ(Find<QLabel>(d, "PreviewLabel")->text(), QString::number(QDate::currentDate().year()));
    });
}

// A time format pasted over two lines is taken as one, with a blank for the break: the field,
// its preview and the saved setting hold the same text.
TEST_F(OptionsDialog, APastedLineBreakStaysOutOfTheTimeFormat) {
    // Page 3 is the time page.
    const bool applied = Show(3, [](QDialog& d) {
        Find<QRadioButton>(d, "CustomFormatRadioButton")->setChecked(true);
        QLineEdit* format = Find<QComboBox>(d, "FormatComboBox")->lineEdit();
        format->clear();
        // A bare CR, a CRLF pair and a trailing LF: each inner break becomes one blank and the
        // trailing one leaves nothing, as the expected text shows.
        QGuiApplication::clipboard()->setText(QStringLiteral("dd.mm.yyyy\rhh:nn:ss.zzz\r\n[Walk]\n"));
        format->paste();
        EXPECT_EQ(format->text(), QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz [Walk]"));
        EXPECT_FALSE(Find<QLabel>(d, "PreviewLabel")->text().contains(u'\n'));
        Screenshot(d, QStringLiteral("options-time-format-pasted"));
        Ok(d);
    });
    ASSERT_TRUE(applied);
    EXPECT_EQ(Saved()->TimeFormatString(), "dd.mm.yyyy hh:nn:ss.zzz [Walk]");
    // Had a break reached Config.ini, "[Walk]" at the start of a line would read as a section
    // header; no such section may exist.
    EXPECT_FALSE(Saved()->Image().SectionExists("Walk"));
}

TEST_F(OptionsDialog, PortAndLimitEditsKeepDigitsWithinTheirMaximum) {
    Show(4, [](QDialog& d) {
        auto* port = Find<QLineEdit>(d, "PortEdit");
        auto* limit = Find<QLineEdit>(d, "PacketSizeLimitEdit");
        Find<QCheckBox>(d, "PacketSizeLimitCheckBox")->setChecked(true);
        port->clear();
        // The letter is refused, and 70000 is above the maximum, so the edit ends at 65535.
        QTest::keyClicks(port, "7a0000");
        EXPECT_EQ(port->text(), "65535");
        limit->clear();
        QTest::keyClicks(limit, "99999999999");
        // Eleven nines are capped at 2147483647, the largest 32-bit signed integer.
        EXPECT_EQ(limit->text(), "2147483647");
    });
}

TEST_F(OptionsDialog, AllAndNoneCheckEveryAreaButTheFixedOnes) {
    // Text Viewer is stored as off, which the None and All buttons must leave untouched.
    FConfig->SetFontAreaState("Viewer_Text", false);
    const bool applied = Show(6, [](QDialog& d) {
        auto* areas = Find<QListWidget>(d, "FontAreaList");
        ASSERT_EQ(areas->count(), 14);
        // Fixed areas are not user-checkable and keep their states: Source Viewer stays checked,
        // Text Viewer unchecked.
        Find<QPushButton>(d, "NoneButton")->click();
        for (int i = 0; i < areas->count(); ++i) {
            const QString text = areas->item(i)->text();
            const bool fixed = text == "Source Viewer" || text == "Text Viewer";
            EXPECT_EQ(bool(areas->item(i)->flags() & Qt::ItemIsUserCheckable), !fixed) << text.toStdString();
            EXPECT_EQ(areas->item(i)->checkState(), text == "Source Viewer" ? Qt::Checked : Qt::Unchecked)
                << text.toStdString();
        }
        Find<QPushButton>(d, "AllButton")->click();
        EXPECT_EQ(areas->item(5)->checkState(), Qt::Unchecked); // Text Viewer, as stored
        EXPECT_EQ(areas->item(6)->checkState(), Qt::Checked);
        Ok(d);
    });
    ASSERT_TRUE(applied);
    EXPECT_TRUE(Saved()->GetFontAreaState("General_Views"));
    EXPECT_FALSE(Saved()->GetFontAreaState("Viewer_Text"));
}

// Pictures of every page, and one in the dark style, when VARLO_SCREENSHOT_DIR is set.
TEST_F(OptionsDialog, GrabsEveryPageOnRequest) {
    if (qEnvironmentVariableIsEmpty("VARLO_SCREENSHOT_DIR"))
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    // One name per page, in tab order; the loop below indexes this array by the page index.
    const char* names[] = {"general", "logs", "dialogs", "time", "tcp", "pipes", "fonts", "theme"};
    Show(0, [&](QDialog& d) {
        d.show();
        auto* pages = Find<QTabWidget>(d, "Pages");
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            Screenshot(d, QStringLiteral("options_%1").arg(QLatin1String(names[i])));
        }
    });
    // The dark style is set straight in the settings and loaded, so the TCP page is grabbed once
    // more in dark.
    FConfig->SetFollowSystemStyle(false);
    FConfig->SetStyleName("Dark");
    FAppearance->LoadStyle();
    Show(4, [&](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        Screenshot(d, QStringLiteral("options_tcp_dark"));
    });
}
