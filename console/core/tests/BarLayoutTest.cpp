// The tool bar's row of commands: editing it, and keeping it in Config.ini across starts.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "console/BarLayoutUnit.h"
#include "console/ConfigUnit.h"

using namespace console;

namespace {

const QStringList kBuiltIn = {"OpenAction",   "SaveAction", "-",         "CopyAction",
                              "DeleteAction", "-",          "FindAction"};
const QString kSection = QStringLiteral("MainToolBar");

class BarLayoutTest : public ::testing::Test {
protected:
    QString Path() const { return FDir.filePath("Config.ini"); }
    // Saved into Config.ini and read by a new settings object, as at the next start.
    void SaveToFile(const TBarLayout& bar) {
        TConfigFile config(Path(), FDir.path());
        config.Load();
        bar.Save(config);
        config.SaveToFile();
    }
    void WriteFile(const QByteArray& text) {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray ReadFile() {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    TBarLayout Restarted(const std::function<bool(const QString&)>& known, bool* read = nullptr) {
        TConfigFile config(Path(), FDir.path());
        config.Load();
        TBarLayout bar(kSection, kBuiltIn);
        const bool loaded = bar.Load(config, known);
        if (read)
            *read = loaded;
        return bar;
    }
    static bool AllKnown(const QString&) { return true; }
    QTemporaryDir FDir;
};

TEST_F(BarLayoutTest, CommandsAreAddedOnceMovedAndRemovedAndResetBringsTheBuiltInRowBack) {
    TBarLayout bar(kSection, kBuiltIn);
    EXPECT_TRUE(bar.IsBuiltIn());
    EXPECT_FALSE(bar.Insert(0, "CopyAction")); // on the bar already
    EXPECT_FALSE(bar.Insert(0, ""));
    EXPECT_TRUE(bar.Insert(1, "PrintAction"));
    EXPECT_TRUE(bar.Insert(99, "-")); // separators as often as wanted, past the end: appended
    EXPECT_TRUE(bar.Insert(-5, "HelpAction"));
    EXPECT_EQ(bar.Items(), (QStringList{"HelpAction", "OpenAction", "PrintAction", "SaveAction", "-",
                                        "CopyAction", "DeleteAction", "-", "FindAction", "-"}));
    EXPECT_TRUE(bar.Contains("PrintAction"));
    EXPECT_FALSE(bar.Contains("-"));
    EXPECT_FALSE(bar.IsBuiltIn());

    EXPECT_TRUE(bar.Move(0, 8));
    EXPECT_TRUE(bar.Remove(9));
    EXPECT_FALSE(bar.Remove(9));
    EXPECT_FALSE(bar.Move(0, 9));
    EXPECT_FALSE(bar.Move(-1, 0));
    EXPECT_EQ(bar.Items(), (QStringList{"OpenAction", "PrintAction", "SaveAction", "-", "CopyAction",
                                        "DeleteAction", "-", "FindAction", "HelpAction"}));
    bar.Reset();
    EXPECT_EQ(bar.Items(), kBuiltIn);
    EXPECT_TRUE(bar.IsBuiltIn());

    // A row handed back by the dialog keeps each command once.
    bar.SetItems({"FindAction", "-", "FindAction", "", "-"});
    EXPECT_EQ(bar.Items(), (QStringList{"FindAction", "-", "-"}));
}

TEST_F(BarLayoutTest, AChangedRowSurvivesARestart) {
    TBarLayout bar(kSection, kBuiltIn);
    bar.Remove(bar.Items().indexOf("CopyAction"));
    bar.Insert(0, "ClearViewRulesAction");
    bar.Move(bar.Items().indexOf("FindAction"), 1);
    SaveToFile(bar);
    bool read = false;
    const TBarLayout restarted = Restarted(AllKnown, &read);
    EXPECT_TRUE(read);
    EXPECT_EQ(restarted.Items(), bar.Items());
    EXPECT_EQ(restarted.Items(), (QStringList{"ClearViewRulesAction", "FindAction", "OpenAction",
                                              "SaveAction", "-", "DeleteAction", "-"}));
}

TEST_F(BarLayoutTest, AnEmptiedBarStaysEmptyAndTheBuiltInRowIsStoredAsNoSection) {
    TBarLayout bar(kSection, kBuiltIn);
    while (bar.Count() > 0)
        bar.Remove(0);
    SaveToFile(bar);
    EXPECT_TRUE(Restarted(AllKnown).Items().isEmpty());

    // Back to the built-in row: nothing stored, so a later version's row applies.
    bar.Reset();
    SaveToFile(bar);
    EXPECT_FALSE(ReadFile().contains("[MainToolBar]"));
    bool read = true;
    EXPECT_EQ(Restarted(AllKnown, &read).Items(), kBuiltIn);
    EXPECT_FALSE(read);
}

struct TSkipCase {
    const char* Saved; // the stored row, comma-separated
    const char* Loaded;
};

TEST_F(BarLayoutTest, NamesTheWindowNoLongerHasAreSkippedWithTheirSeparators) {
    // "Gone" is a command of an older version; each command is read once.
    const TSkipCase cases[] = {
        {"OpenAction,Gone,SaveAction", "OpenAction,SaveAction"},
        {"OpenAction,-,Gone,-,SaveAction", "OpenAction,-,SaveAction"},
        {"Gone,-,SaveAction", "SaveAction"},
        {"OpenAction,-,Gone", "OpenAction"},
        {"Gone", ""},
        {"-,OpenAction,-,-,SaveAction", "-,OpenAction,-,-,SaveAction"}, // the user's own separators stay
        {"OpenAction,OpenAction,-,SaveAction", "OpenAction,-,SaveAction"},
        {"OpenAction, SaveAction ,", "OpenAction,SaveAction"},
    };
    for (const TSkipCase& c : cases) {
        SCOPED_TRACE(c.Saved);
        const QStringList saved = QString::fromLatin1(c.Saved).split(',');
        QByteArray text = "[MainToolBar]\nCount=" + QByteArray::number(saved.size()) + "\n";
        for (qsizetype i = 0; i < saved.size(); ++i)
            text += QByteArray::number(i) + "=" + saved[i].toLatin1() + "\n";
        WriteFile(text);
        const TBarLayout bar = Restarted([](const QString& name) { return name != "Gone"; });
        EXPECT_EQ(bar.Items().join(','), QString::fromLatin1(c.Loaded));
    }
}

TEST_F(BarLayoutTest, ARowEndsAtItsFirstMissingKey) {
    WriteFile("[MainToolBar]\nCount=2000000000\n0=SaveAction\n1=OpenAction\n3=FindAction\n");
    EXPECT_EQ(Restarted(AllKnown).Items(), (QStringList{"SaveAction", "OpenAction"}));
    // A section without its count is no saved row.
    WriteFile("[MainToolBar]\n0=SaveAction\n");
    EXPECT_EQ(Restarted(AllKnown).Items(), kBuiltIn);
}

} // namespace
