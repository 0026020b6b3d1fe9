// Mailing stored packets: the attachment's folder and life time, the error when no mail
// program starts, and the argument list the desktop's mail program gets.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ViewTestSupport.h"
#include "console/LogFileUnit.h"
#include "console/MailLogUnit.h"
#include "console/ProjectUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "platform/Mail.h"

namespace {

using namespace console;
using namespace views_test;

// The fixture holds a project with two messages and points the mailer's temporary folder at a
// QTemporaryDir, so the tests can check what is left in it.
class MailLog : public ::testing::Test {
protected:
    MailLog() {
        FProject.NewPacket(MakeEntry(ltMessage, "one"));
        FProject.NewPacket(MakeEntry(ltMessage, "two"));
        FMailer.SetTempFolder(FTemp.path());
    }
    QTemporaryDir FTemp;
    TProject FProject;
    TNoProgress FProgress;
    // FMailer is declared after FProject and FProgress, so both are constructed before it receives
    // them.
    TLogMailer FMailer{FProject, FProgress};
    // The scripted dialogs record each message shown, with its suffix, in Calls.
    inhouse::TScriptedDialogs FDialogs;
};

TEST_F(MailLog, TheMailProgramGetsLogVlgInABracedGuidFolderKeptUntilTheProjectEnds) {
    QString mailed;
    // The sender only records the attachment path and reports success, so no mail program runs.
    FMailer.SetMailSender([&](const QString& file, QString&) {
        mailed = file;
        return true;
    });
    EXPECT_TRUE(FMailer.SendLog(TBuildPacketListOptions{}));
    const QFileInfo info(mailed);
    EXPECT_EQ(info.fileName(), QStringLiteral("Log.vlg"));
    EXPECT_TRUE(info.exists());
    EXPECT_GT(info.size(), 4);
    // The folder name must be braces around 36 upper-case hex digits and dashes, the usual braced
    // GUID form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(info.dir().dirName()).hasMatch())
        << info.dir().dirName().toStdString();
    // The attachment is handed to the project for deletion, so it outlives SendLog and is removed
    // only when the project ends.
    EXPECT_EQ(FProject.FilesToDelete(), QStringList{mailed});
    EXPECT_TRUE(FDialogs.Calls.empty());
}

TEST_F(MailLog, AFailingMailProgramSaysSoAndLeavesNoFile) {
    QString mailed;
    FMailer.SetMailSender([&](const QString& file, QString& error) {
        mailed = file;
        error = QStringLiteral("No mail program was found.");
        return false;
    });
    EXPECT_FALSE(FMailer.SendLog(TBuildPacketListOptions{}));
    EXPECT_FALSE(QFile::exists(mailed));
    // On failure both the attachment and its GUID folder are removed, leaving the temporary folder
    // empty.
    EXPECT_TRUE(QDir(FTemp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    // The failure dialog shows kMailFailed with the sender's error text as its suffix.
    EXPECT_EQ(FDialogs.Calls[0].Message, TLogMailer::kMailFailed);
    EXPECT_EQ(FDialogs.Calls[0].Suffix, QStringLiteral("No mail program was found."));
    EXPECT_TRUE(FProject.FilesToDelete().isEmpty());
}

TEST(PlatformMail, TheProgramGetsAnArgumentListThatNoShellSees) {
    QTemporaryDir temp;
    const QString record = temp.filePath(QStringLiteral("args"));
    const QString program = temp.filePath(QStringLiteral("fake-mail"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes each argument it receives on a line of its own into the record file.
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                         .arg(record)
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    platform::TMailRequest request;
    request.Subject = "Varlo Log File";
    request.Body = "See attached";
    // The name holds a space, a semicolon and a command substitution; a shell would split it or
    // create "pwned" in the working directory.
    request.Attachment = temp.filePath(QStringLiteral("a b;$(touch pwned).vlg")).toStdString();
    std::string error;
    ASSERT_TRUE(platform::SendMail(request, error, program.toStdString())) << error;
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // The arguments must arrive as exactly six separate items, with the attachment path unchanged.
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"--subject", "Varlo Log File", "--body", "See attached", "--attach",
                           QString::fromStdString(request.Attachment)}));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST(PlatformMail, NoMailProgramIsAClearError) {
    platform::TMailRequest request;
    std::string error;
    // A program that cannot be started makes SendMail return false and fill in the error text.
    EXPECT_FALSE(platform::SendMail(request, error, "no-such-mail-program-here"));
    EXPECT_NE(error.find("No mail program was found"), std::string::npos) << error;
}

} // namespace
