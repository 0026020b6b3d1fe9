// The export, send and forward dialogs and their commands; the width of the history boxes.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "FileSizeLimit.h"
#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/ExporterUnit.h"
#include "console/HtmlFormatUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ProjectUnit.h"
#include "console/TransferDialogsUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"
#include "console/WatchesUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "platform/ErrnoText.h"
#include "platform/LockFile.h"
#include "ui/AppearanceManager.h"
#include "ui/ChoiceDialogUnit.h"
#include "ui/ExportDialogUnit.h"
#include "ui/FindUnit.h"
#include "ui/ToolsEditUnit.h"

namespace {

using namespace console;

class TransferDialogs : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and FDir comes before FConfig, so the
    // temporary folder already exists when the config file is placed inside it.
    TransferDialogs() : FConfig(FDir.filePath("Config.ini"), FDir.path()) {
        // Called before any form in a test is made.
        WidgetTestApp();
        // Every test starts with one active normal view named "Main" and two message entries
        // titled "one" and "two". The export and send forms work on these.
        FView = &FProject.ViewManager()->Add("Main", vtNormal);
        FProject.ViewManager()->SetActiveView(FView);
        // BeginUpdate and EndUpdate are a matched pair around the batch of NewPacket calls. Each
        // entry's ownership moves into the project.
        FProject.BeginUpdate();
        for (const char* title : {"one", "two"}) {
            auto entry = std::make_unique<TLogEntry>();
            entry->SetLogEntryTypeValue(ltMessage);
            entry->SetTitle(title);
            FProject.NewPacket(std::move(entry));
        }
        FProject.EndUpdate();
    }
    QTemporaryDir FDir;
    TConfigFile FConfig;
    TProject FProject;
    TView* FView = nullptr;
    // The forms' message boxes are recorded in FDialogs.Calls. The tests read Calls to see which
    // message was shown, and how many.
    inhouse::TScriptedDialogs FDialogs;
};

// ldSelected is asked for while selected entries are disabled, so the form checks All instead.
// Once log entries are unchecked no detail type is left, so All is disabled and Next stays on page
// 0 with one message. With Watches checked, Next moves to page 1, where the button reads Export
// and Back works.
TEST_F(TransferDialogs, NextNeedsADetailTypeAndSelectedNeedsAFocusedEntry) {
    ui::TExportForm form(&FConfig);
    form.SetSelectedLogEntriesEnabled(false);
    form.SetOptions({true, false, false, ldSelected});
    ui::TPacketListSelection& s = *form.Selection();
    EXPECT_FALSE(s.SelectedRadio()->isEnabled());
    EXPECT_TRUE(s.AllRadio()->isChecked());
    s.LogEntriesCheck()->setChecked(false);
    EXPECT_FALSE(s.AllRadio()->isEnabled());
    form.NextButton()->click();
    EXPECT_EQ(form.PageIndex(), 0);
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message,
              QStringLiteral("You need to select at least one detail type to export."));
    s.WatchesCheck()->setChecked(true);
    form.NextButton()->click();
    EXPECT_EQ(form.PageIndex(), 1);
    EXPECT_EQ(form.NextButton()->text(), QStringLiteral("Export"));
    EXPECT_TRUE(form.BackButton()->isEnabled());
    form.BackButton()->click();
    EXPECT_EQ(form.PageIndex(), 0);
    EXPECT_FALSE(form.BackButton()->isEnabled());
}

TEST_F(TransferDialogs, TheFormatDecidesWhichRowsShow) {
    ui::TExportForm form(&FConfig);
    // Each row states which of the directory, file and encoding rows a format shows. CSV shows
    // file and encoding, HTML only the directory, and XML only the file.
    struct TCase {
        int Format;
        bool Directory, File, Encoding;
    };
    for (const TCase& c : {TCase{ftCsv, false, true, true}, TCase{ftHtml, true, false, false},
                           TCase{ftXml, false, true, false}}) {
        form.SetFormat(c.Format);
        // isHidden is used rather than isVisible because the form is never shown, and isVisible
        // would be false for every row.
        EXPECT_EQ(!form.DirectoryRow()->isHidden(), c.Directory) << c.Format;
        EXPECT_EQ(!form.FileRow()->isHidden(), c.File) << c.Format;
        EXPECT_EQ(!form.EncodingRow()->isHidden(), c.Encoding) << c.Format;
    }
}

// Every page's browse button keeps the room its text needs, inside the window, also when its
// field needs more than the wizard's usual width (a large font, a long history entry) and
// the user narrows the window.
TEST_F(TransferDialogs, BrowseButtonsAreNeverSqueezed) {
    // The field is forced to 520 pixels, wider than usual, and the window is then asked for 100
    // pixels. The button must still reach its size hint, lie wholly inside the window and start to
    // the right of the field.
    const auto check = [](QDialog& form, QPushButton* next, QWidget* field, const char* buttonName) {
        field->setMinimumWidth(520);
        form.show();
        next->click();
        // Qt does not shrink a window below its layout's minimum size. The checks therefore see
        // the narrowest the window can get.
        form.resize(100, form.height());
        // Lets the layout run after show and resize, before any geometry is read.
        QCoreApplication::processEvents();
        auto* button = form.findChild<QPushButton*>(QString::fromLatin1(buttonName));
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible()) << buttonName;
        EXPECT_GE(button->width(), button->sizeHint().width()) << buttonName;
        const QRect buttonInForm(button->mapTo(&form, QPoint(0, 0)), button->size());
        const QRect fieldInForm(field->mapTo(&form, QPoint(0, 0)), field->size());
        EXPECT_TRUE(form.rect().contains(buttonInForm)) << buttonName;
        // QRect::right() is left + width - 1, so "less than" means the field ends before the
        // button starts, with no shared pixel.
        EXPECT_LT(fieldInForm.right(), buttonInForm.left()) << buttonName;
    };
    {
        ui::TExportForm form(&FConfig);
        form.SetFormat(ftCsv);
        check(form, form.NextButton(), form.FileNameComboBox(), "BrowseFileButton");
    }
    {
        ui::TExportForm form(&FConfig);
        form.SetFormat(ftHtml);
        check(form, form.NextButton(), form.DirectoryComboBox(), "BrowseDirectoryButton");
    }
    ui::TForwardForm forward(&FConfig);
    check(forward, forward.NextButton(), forward.HostNameComboBox(), "BrowseComputerButton");
}

// A long entry in a history box (the dialog once grew to 1,068 pixels) leaves its dialog as
// wide as without it; the box shows the whole entry as its tooltip.
TEST_F(TransferDialogs, ALongHistoryEntryNeverWidensItsDialog) {
    // This path is longer than any of the dialogs' usual field width allows.
    const QString path = QStringLiteral("/home/user/Documents/Projects/Customer Orders/2026/"
                                        "Quarterly reports of the northern region/Exports/"
                                        "Orders of the second half of the year.csv");
    using TMade = std::pair<std::unique_ptr<QDialog>, QComboBox*>;
    struct TCase {
        const char* Name;
        std::function<void()> Remember; // puts the path into the box's history
        std::function<TMade()> Make;    // the dialog on the box's page
    };
    // Builds a maker that picks the format and clicks Next, so the page holding the box is
    // current. The directory flag chooses the directory box (used with HTML) or the file-name box.
    const auto exportForm = [this](int format, bool directory) {
        return [this, format, directory] {
            auto form = std::make_unique<ui::TExportForm>(&FConfig);
            form->SetFormat(format);
            form->NextButton()->click();
            QComboBox* box = directory ? form->DirectoryComboBox() : form->FileNameComboBox();
            return TMade{std::move(form), box};
        };
    };
    // Builds a step that adds one entry to the TRecentList stored under the section. The bool is
    // passed through unchanged: true for the export lists, false for the forward hosts.
    const auto recent = [this](const char* section, bool hex, const QString& entry) {
        return [this, section, hex, entry] {
            TRecentList(&FConfig, QString::fromLatin1(section), hex).Accept(entry);
        };
    };
    // Builds a step that writes the path as the whole saved list of the section. The path is
    // captured by reference; it outlives the cases array and the loop.
    const auto saved = [this, &path](const char* section) {
        return [this, section, &path] { FConfig.SaveUtf8Strings(QString::fromLatin1(section), {path}); };
    };
    // Five cases, one per history box. The forward host uses 120 'h' characters in place of the
    // path.
    const TCase cases[] = {
        {"export file", recent("ExportFileNames", true, path), exportForm(ftCsv, false)},
        {"export directory", recent("ExportDirectories", true, path), exportForm(ftHtml, true)},
        {"forward host", recent("ForwardHostnames", false, QString(120, u'h')),
         [this] {
             auto form = std::make_unique<ui::TForwardForm>(&FConfig);
             form->NextButton()->click();
             QComboBox* box = form->HostNameComboBox();
             return TMade{std::move(form), box};
         }},
        {"tool program", saved("ToolPrograms"),
         [this] {
             auto form = std::make_unique<ui::TToolsEditForm>(FConfig);
             QComboBox* box = form->ProgramEdit();
             return TMade{std::move(form), box};
         }},
        {"find title", saved("FindHistory"),
         [this] {
             auto form = std::make_unique<ui::TFindForm>(FConfig);
             QComboBox* box = form->TitleEdit();
             return TMade{std::move(form), box};
         }},
    };
    // Each dialog is made twice: once before its history holds the long entry, to learn its usual
    // width, and once after.
    for (const TCase& c : cases) {
        QComboBox* box = nullptr;
        // Builds the dialog, selects item 0, shows it and runs pending events, then hands back the
        // dialog. box is set as a side effect and is reassigned by each call before it is read.
        const auto shown = [&] {
            TMade made = c.Make();
            box = made.second;
            box->setCurrentIndex(0);
            made.first->show();
            QCoreApplication::processEvents();
            return std::move(made.first);
        };
        // The first dialog is a temporary and is destroyed at the end of this statement. Only its
        // width is kept.
        const int usual = shown()->width();
        c.Remember();
        const std::unique_ptr<QDialog> dialog = shown();
        // Makes sure the long entry really sits in the field, so the width compared below is the
        // width with it shown.
        ASSERT_EQ(box->itemText(0), box->currentText()) << c.Name;
        EXPECT_EQ(dialog->width(), usual) << c.Name;
        // The full entry is expected both as the box's tooltip and as its first item's tooltip.
        EXPECT_EQ(box->toolTip(), box->itemText(0)) << c.Name;
        EXPECT_EQ(box->itemData(0, Qt::ToolTipRole).toString(), box->itemText(0)) << c.Name;
        // With VARLO_SCREENSHOT_DIR set, each case's dialog is saved as "history-" plus the case
        // name.
        const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
        if (!dir.isEmpty())
            dialog->grab().save(QStringLiteral("%1/history-%2.png").arg(dir, QString::fromLatin1(c.Name)));
    }
}

// The callback drives the dialog and returns its result for UserExportLog to act on. The chosen
// folder is three levels deep and does not exist yet; the export is expected to create it and to
// store the format, the detail options and the directory history.
TEST_F(TransferDialogs, ExportHtmlIntoANewDirectoryAndRememberTheChoices) {
    const QString folder = FDir.filePath("not/there/yet");
    const bool exported = ui::UserExportLog(nullptr, FProject, FConfig, [&](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TExportForm&>(dialog);
        form.Selection()->WatchesCheck()->setChecked(false);
        form.NextButton()->click();
        // The format list's row number is used directly as the format value.
        form.FormatList()->setCurrentRow(ftHtml);
        // With the directory field empty, Next shows the message checked below and stays on the
        // page.
        form.NextButton()->click(); // no directory yet
        EXPECT_EQ(FDialogs.Calls.back().Message,
                  QStringLiteral("You need to enter a directory for the resulting HTML file and images."));
        form.DirectoryComboBox()->setEditText(folder);
        form.NextButton()->click();
        return form.result();
    });
    ASSERT_TRUE(exported);
    QFile page(folder + "/index.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("<h2>Log Entries</h2>"));
    EXPECT_TRUE(QFile::exists(folder + "/images/Message.png"));
    EXPECT_EQ(FConfig.LastExportFormat(), ftHtml);
    // Options are read back from the export form's own config section. Watches was unchecked on
    // page 0, so it must be stored as false.
    TBuildPacketListOptions stored;
    FConfig.LoadBuildPacketListOptions(ui::TExportForm::kSection, stored);
    EXPECT_FALSE(stored.Watches);
    QStringList directories;
    FConfig.LoadUtf8Strings("ExportDirectories", directories);
    // The directory history holds exactly one entry, the folder just used.
    EXPECT_EQ(directories, QStringList{folder});
}

// The pictures the console draws for HTML pages when it has no images folder of its own:
// each shows something (but the spacer), and the private folder goes when the console ends.
TEST_F(TransferDialogs, HtmlPicturesAreDrawnIntoAPrivateFolderThatGoesAtTheEnd) {
    // When the default images folder exists, the pictures come from it instead of being drawn, so
    // this test has nothing to check.
    if (QDir(TLogExporter::DefaultImagesFolder()).exists())
        GTEST_SKIP() << "the program has an images folder of its own";
    const QString folder = ui::HtmlImagesFolder();
    // The drawn folder sits in the temp path, and its name begins with "html-images-".
    EXPECT_TRUE(folder.startsWith(TUtils::GetTempPath() + QStringLiteral("html-images-")))
        << folder.toStdString();
    const QStringList pictures = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    // One Watch picture per watch type, from 0 through wtObject.
    EXPECT_EQ(pictures.filter(QRegularExpression(QStringLiteral("^Watch"))).size(), int(wtObject) + 1);
    for (const char* name : {"Process.png", "Thread.png", "Dummy.png", "WatchInteger.png"})
        EXPECT_TRUE(pictures.contains(QLatin1String(name))) << name;
    // Each log entry type needs the picture named by THtmlFormat::ImageName for that type's
    // string.
    for (int t = 0; t < kLogEntryTypeCount; ++t) {
        const QString name = THtmlFormat::ImageName(TLogEntry::TypeToString(TLogEntryType(t))) + ".png";
        EXPECT_TRUE(pictures.contains(name)) << name.toStdString();
    }
    // Each picture must load. The scan stops at the first pixel with non-zero alpha; only
    // Dummy.png must have none.
    for (const QString& name : pictures) {
        const QImage image(folder + name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_EQ(drawn, name != QLatin1String("Dummy.png")) << name.toStdString();
    }
    ui::RemoveHtmlImagesFolder();
    EXPECT_FALSE(QDir(folder).exists());
}

// The drawn pictures in a private temporary folder of the test's own.
class HtmlPictures : public TransferDialogs {
protected:
    // TMPDIR points at FTemp for the test's lifetime. The destructor removes the drawn folder
    // first and restores TMPDIR after, and FTemp itself is deleted only after the destructor body
    // has run.
    HtmlPictures() : FOldTemp(qgetenv("TMPDIR")) { qputenv("TMPDIR", FTemp.path().toLocal8Bit()); }
    ~HtmlPictures() override {
        ui::RemoveHtmlImagesFolder();
        qputenv("TMPDIR", FOldTemp);
    }
    // A skip in SetUp skips the test body. Removing the images folder first means no test starts
    // from a folder that an earlier test in the same process made.
    void SetUp() override {
        if (QDir(TLogExporter::DefaultImagesFolder()).exists())
            GTEST_SKIP() << "the program has an images folder of its own";
        ui::RemoveHtmlImagesFolder();
    }
    // The names a complete set holds: the three fixed names, one per entry type and one per watch
    // type. A name produced twice is kept once, and the list is sorted so it can be compared with
    // Pictures' by-name listing.
    static QStringList EveryPicture() {
        QStringList names{"Process.png", "Thread.png", "Dummy.png"};
        for (int t = 0; t < kLogEntryTypeCount; ++t)
            names << THtmlFormat::ImageName(TLogEntry::TypeToString(TLogEntryType(t))) + ".png";
        for (int w = 0; w <= wtObject; ++w)
            names << "Watch" + TWatch::TypeToString(TWatchType(w)) + ".png";
        names.removeDuplicates();
        names.sort();
        return names;
    }
    static QStringList Pictures(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }
    // Lists everything in the temp path, hidden files included, leaving out "." and "..".
    QStringList TempEntries() const {
        return QDir(TUtils::GetTempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir FTemp;
    QByteArray FOldTemp;
};

// A drawing that fails leaves no half set behind: the next export, a tool's too, gets every
// picture its page names, and so does one after a picture went missing from the set.
TEST_F(HtmlPictures, AFailedDrawingIsDoneAgainInFullByTheNextExport) {
    // While limit is alive, writing a picture fails; the caught message must name the file being
    // written and end with the EFBIG text. If nothing throws, ADD_FAILURE marks the test as
    // failed.
    try {
        const FileSizeLimit limit(64);
        ui::HtmlImagesFolder();
        ADD_FAILURE() << "no error";
    } catch (const EConsoleError& e) {
        const QString tooLarge = QString::fromStdString(platform::ErrnoText(EFBIG));
        EXPECT_TRUE(e.Message().startsWith("Cannot write " + TUtils::GetTempPath() + "html-images-"))
            << e.what();
        EXPECT_TRUE(e.Message().endsWith(".png: " + tooLarge)) << e.what();
    }
    // A failed drawing must leave the temp folder empty.
    EXPECT_EQ(TempEntries(), QStringList());

    // Exporting to a target ending in "/" puts the page's pictures in its "images" subfolder. The
    // whole set is expected there.
    const QString target = FDir.filePath("page") + '/';
    ASSERT_TRUE(ui::ExportLog(nullptr, FProject, FConfig, TBuildPacketListOptions{}, ftHtml, ceUTF8, target));
    EXPECT_EQ(Pictures(target + "images"), EveryPicture());

    const QString drawn = ui::HtmlImagesFolder();
    // With one picture deleted from the drawn set, the next HtmlImagesFolder call must again
    // return a folder holding every picture. Afterwards the temp path is expected to contain two
    // entries whose names include "html-images-".
    ASSERT_TRUE(QFile::remove(drawn + "Process.png"));
    const QString redrawn = ui::HtmlImagesFolder();
    EXPECT_EQ(Pictures(redrawn), EveryPicture());
    EXPECT_EQ(TempEntries().filter("html-images-").size(), 2) << TempEntries().join(' ').toStdString();
}

// At start the folders of consoles that ended without cleaning up go; those whose console
// runs (it holds the folder's lock) stay, and so does anything not of the console's own.
TEST_F(HtmlPictures, AtStartTheFoldersOfCrashedConsolesGo) {
    // This console's own folder is made first, so the stale-folder removal runs while it exists
    // and must leave it complete.
    const QString mine = ui::HtmlImagesFolder();
    const QString temp = TUtils::GetTempPath();
    // Each folder gets an empty Thread.png. That file is what the checks below look for.
    const auto makeFolder = [](const QString& folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + "/Thread.png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // Cases: no lock file; a lock file nobody holds; a lock this process holds; a name without the
    // hyphen; a folder outside the temp path; and an "html-images-" link pointing to that outside
    // folder.
    const QString crashed = temp + "html-images-1111";
    const QString crashedWithLock = temp + "html-images-2222";
    const QString live = temp + "html-images-3333";
    const QString other = temp + "htmlimages-4444";
    const QString outside = FDir.filePath("outside");
    for (const QString& folder : {crashed, crashedWithLock, live, other, outside})
        makeFolder(folder);
    ASSERT_TRUE(QFile::link(outside, temp + "html-images-5555"));
    // The QFile is a temporary, so the lock file is created and closed at once. It exists, but
    // nobody holds it.
    QFile(crashedWithLock + ".lock").open(QIODevice::WriteOnly);
    platform::TLockFile liveLock;
    // TryLock takes the lock file's path as an encoded std::string. The lock is held until
    // liveLock is destroyed at the end of the test.
    ASSERT_TRUE(liveLock.TryLock(QFile::encodeName(live + ".lock").toStdString()));

    ui::RemoveStaleHtmlImagesFolders();

    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_FALSE(QFileInfo::exists(crashedWithLock));
    EXPECT_FALSE(QFileInfo::exists(crashedWithLock + ".lock"));
    EXPECT_TRUE(QFileInfo::exists(live + "/Thread.png"));
    EXPECT_TRUE(QFileInfo::exists(other + "/Thread.png"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/Thread.png"));
    // The link stays a link, and the outside folder it points to keeps its file.
    EXPECT_TRUE(QFileInfo(temp + "html-images-5555").isSymLink());
    EXPECT_EQ(Pictures(mine), EveryPicture());
}

// A tool's page is made in the private folder itself, its pictures in "images" beside it.
// An export killed before the page was written left the pictures alone: they go at start,
// but not while an export holds them, nor beside a page, nor through a link.
TEST_F(HtmlPictures, AtStartThePicturesOfAKilledToolExportGo) {
    // Here "images" and "index.html" sit directly in the temp path, as a tool's export leaves
    // them.
    const QString temp = TUtils::GetTempPath();
    const QString images = temp + "images";
    const QString outside = FDir.filePath("outside");
    const auto write = [](const QString& file) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    };
    // Page puts an index.html beside the pictures, Held holds images.lock, and Link makes "images"
    // a link to a folder outside. Gone is whether the folder is expected to go; only the killed
    // case expects that.
    const struct {
        const char* Name;
        bool Page;
        bool Held;
        bool Link;
        bool Gone;
    } cases[] = {
        {"killed", false, false, false, true},
        {"exporting", false, true, false, false},
        {"complete", true, false, false, false},
        {"a link", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears what the previous case left. removeRecursively handles a real folder, and
        // QFile::remove handles a link.
        QDir(images).removeRecursively();
        QFile::remove(images);
        QFile::remove(temp + "index.html");
        ASSERT_TRUE(QDir().mkpath(c.Link ? outside : images));
        if (c.Link) {
            ASSERT_TRUE(QFile::link(outside, images));
        }
        write(images + "/Thread.png");
        // A hidden leftover file is added inside the folder. In the killed case it must go along
        // with the folder.
        write(images + "/.vl-AbCdEf.tmp");
        if (c.Page)
            write(temp + "index.html");
        // Declared inside the loop, so a lock taken for one case is released before the next case
        // begins.
        platform::TLockFile exporting;
        if (c.Held) {
            ASSERT_TRUE(exporting.TryLock(QFile::encodeName(images + ".lock").toStdString()));
        }

        ui::RemoveStaleHtmlImagesFolders();

        EXPECT_EQ(QFileInfo::exists(images), !c.Gone);
        EXPECT_EQ(QFileInfo::exists(images + "/Thread.png"), !c.Gone);
        // index.html is left as it was in every case.
        EXPECT_EQ(QFileInfo::exists(temp + "index.html"), c.Page);
    }
    // Removal did not reach through the link.
    EXPECT_TRUE(QFileInfo::exists(outside + "/Thread.png"));
    QFile::remove(images);

    // A tool's export leaves its page with its pictures and their lock free; one whose
    // pictures another export holds is made all the same.
    platform::TLockFile other;
    // A held lock on "images.lock" must not stop the export. Once the lock is free, the pictures
    // stay while the page sits beside them and go once the page is removed.
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        if (held) {
            ASSERT_TRUE(other.TryLock(QFile::encodeName(images + ".lock").toStdString()));
        }
        ASSERT_TRUE(
            ui::ExportLog(nullptr, FProject, FConfig, TBuildPacketListOptions{}, ftHtml, ceUTF8, temp));
        ASSERT_TRUE(QFile::exists(temp + "index.html"));
        // Releasing the lock means the removal that follows is judged by the page alone.
        other.Unlock();
        ui::RemoveStaleHtmlImagesFolders();
        EXPECT_EQ(Pictures(images), EveryPicture());
        ASSERT_TRUE(QFile::remove(temp + "index.html"));
        ui::RemoveStaleHtmlImagesFolders();
        EXPECT_FALSE(QFileInfo::exists(images));
    }
}

// Two spaces in the file name count as no name, and the message below is shown. The file written
// must begin with the UTF-8 byte order mark followed by the quoted "Type" field, and the encoding
// must be stored as the last CSV encoding.
TEST_F(TransferDialogs, ExportFileNeedsANameAndTheCsvEncodingIsRemembered) {
    const QString file = FDir.filePath("log.txt");
    ASSERT_TRUE(ui::UserExportLog(nullptr, FProject, FConfig, [&](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TExportForm&>(dialog);
        form.NextButton()->click();
        form.SetFormat(ftCsv);
        form.EncodingComboBox()->setCurrentIndex(ceUTF8);
        form.FileNameComboBox()->setEditText("  ");
        form.NextButton()->click();
        EXPECT_EQ(FDialogs.Calls.back().Message, QStringLiteral("You need to enter a filename."));
        form.FileNameComboBox()->setEditText(file);
        form.NextButton()->click();
        return form.result();
    }));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("\xEF\xBB\xBF\"Type\""));
    EXPECT_EQ(FConfig.LastCsvEncoding(), ceUTF8);
}

// A blank host, an empty port and port 0 each show one message and leave the form unaccepted. Port
// 65535, the top of the range, is accepted silently.
TEST_F(TransferDialogs, ForwardChecksHostAndPort) {
    struct TCase {
        const char* Host;
        const char* Port;
        const char* Message;
    };
    const TCase cases[] = {
        {" ", "4228", "You need to enter the hostname of the receiving Console."},
        {"h", "", "You need to enter the TCP port of the receiving Console."},
        {"h", "0", "The TCP port must be in range 1-65535."},
        {"h", "65535", ""},
    };
    for (const TCase& c : cases) {
        // Calls is cleared and a new form is made for each case, so only this case's messages are
        // counted.
        FDialogs.Calls.clear();
        ui::TForwardForm form(&FConfig);
        // 4228 is the port the form offers before the user types anything.
        EXPECT_EQ(form.PortComboBox()->currentText(), QStringLiteral("4228"));
        form.NextButton()->click();
        form.HostNameComboBox()->setEditText(c.Host);
        form.PortComboBox()->setEditText(c.Port);
        form.NextButton()->click();
        // A case with no message text must be accepted without any dialog shown.
        if (*c.Message) {
            ASSERT_EQ(FDialogs.Calls.size(), 1u) << c.Port;
            EXPECT_EQ(FDialogs.Calls[0].Message, QString::fromLatin1(c.Message));
            EXPECT_NE(form.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(FDialogs.Calls.empty());
            EXPECT_EQ(form.result(), QDialog::Accepted);
        }
    }
}

// "Alpha" matches "alpha" without regard to case. It replaces that entry with its own spelling and
// goes to the top, which leaves two entries: "Alpha", then "beta".
TEST_F(TransferDialogs, AHostUsedAgainMovesToTheTopOfItsHistory) {
    for (const char* host : {"alpha", "beta", "Alpha"}) {
        ui::TForwardForm form(&FConfig);
        form.NextButton()->click();
        form.HostNameComboBox()->setEditText(host);
        form.NextButton()->click();
        ASSERT_EQ(form.result(), QDialog::Accepted);
    }
    ui::TForwardForm again(&FConfig);
    ASSERT_EQ(again.HostNameComboBox()->count(), 2);
    EXPECT_EQ(again.HostNameComboBox()->itemText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(again.HostNameComboBox()->itemText(1), QStringLiteral("beta"));
}

// A host name pasted with a line break (copied from a terminal, say) is taken without it, in
// the field and in the history; the port field takes digits only.
TEST_F(TransferDialogs, APastedLineBreakStaysOutOfTheHostAndPort) {
    ui::TForwardForm form(&FConfig);
    form.NextButton()->click();
    QLineEdit* host = form.HostNameComboBox()->lineEdit();
    // The CR LF pair in the middle becomes a single space, the trailing line break is dropped, and
    // the cursor ends after the last character.
    QGuiApplication::clipboard()->setText(QStringLiteral("log\r\nserver\n"));
    host->paste();
    EXPECT_EQ(host->text(), QStringLiteral("log server"));
    EXPECT_EQ(host->cursorPosition(), host->text().size());
    host->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("logs.example\n"));
    host->paste();
    EXPECT_EQ(host->text(), QStringLiteral("logs.example"));
    form.PortComboBox()->lineEdit()->clear();
    // The trailing CR LF is left out, so only the digits reach the port field.
    QGuiApplication::clipboard()->setText(QStringLiteral("4229\r\n"));
    form.PortComboBox()->lineEdit()->paste();
    EXPECT_EQ(form.PortComboBox()->currentText(), QStringLiteral("4229"));
    form.NextButton()->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    // The host is accepted and remembered in its cleaned form, as the single history entry.
    EXPECT_EQ(form.HostName(), QStringLiteral("logs.example"));
    EXPECT_EQ(TRecentList(&FConfig, QStringLiteral("ForwardHostnames"), false).Items(),
              QStringList{"logs.example"});
}

// With none of the three detail flags set, accept() leaves the form unaccepted and shows the
// message below.
TEST_F(TransferDialogs, SendNeedsADetailType) {
    ui::TSendLogForm form;
    form.SetOptions({false, false, false, ldAll});
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(FDialogs.Calls.back().Message, QStringLiteral("You need to select at least one detail type."));
}

// Pictures of the export wizard's two pages, light and dark, when VARLO_SCREENSHOT_DIR is set.
TEST_F(TransferDialogs, GrabsPicturesOnRequest) {
    // Without the variable, the test is skipped.
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    // System style is switched off so that the style name set for each pass takes effect when
    // LoadStyle runs.
    FConfig.SetFollowSystemStyle(false);
    ui::TAppearanceManager appearance(FConfig, [] { return false; });
    // A long name in the history, which must not widen the dialog.
    TRecentList(&FConfig, QStringLiteral("ExportFileNames"), true)
        .Accept(QStringLiteral("/home/user/Documents/Projects/Customer Orders/2026/Quarterly reports of "
                               "the northern region/Exports/Orders of the second half of the year.csv"));
    // For each style, three pictures are saved: page 0, then page 1 set up for CSV, then page 1
    // set up for HTML.
    for (const char* style : {"Dark", "Light"}) {
        FConfig.SetStyleName(style);
        appearance.LoadStyle();
        ui::TExportForm form(&FConfig);
        form.SetOptions({true, true, false, ldCurrentView});
        form.show();
        QCoreApplication::processEvents();
        // grab renders the shown form, and save returns false if the file cannot be written.
        EXPECT_TRUE(form.grab().save(QStringLiteral("%1/export-0-%2.png").arg(dir, style)));
        form.NextButton()->click();
        form.SetFormat(ftCsv);
        form.FileNameComboBox()->setEditText("/home/user/log.txt");
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.grab().save(QStringLiteral("%1/export-1-%2.png").arg(dir, style)));
        form.SetFormat(ftHtml);
        form.DirectoryComboBox()->setEditText("/home/user/export");
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.grab().save(QStringLiteral("%1/export-2-%2.png").arg(dir, style)));
    }
}

} // namespace
