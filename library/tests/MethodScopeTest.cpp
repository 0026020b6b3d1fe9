/*
 * Tests method scopes in two ways. First, the reduction of compiler function signatures to
 * "Class.Method" names, checked both at compile time through static_assert and at run time.
 * Second, TVlMethodScope objects recorded through the SessionRecorder fixture: the scope sends an
 * enter pair (ltEnterMethod, pfEnterMethod) when it is built and a matching leave pair when it is
 * destroyed, and only if the enter was sent. The last test uses the VL_METHOD macro against the
 * global instance, which logs into the session this file registers.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "SessionRecorder.h"
#include "varlo/VlMethodScope.h"

// Registers the file's unit session. The last test expects the macro's entries to carry this name
// and the instance's session of that name to be this one.
VL_UNIT_SESSION("ScopeTest");

using namespace varlo;
using varlo::test::TRecorded;

namespace {

// Compilers' names of functions (both spellings of the anonymous namespace) and what a
// scope calls them.
struct TNameCase {
    std::string_view Function;
    std::string_view Name;
};
// Shows how a name is reduced. Return types, parameters, namespaces and template arguments are
// dropped. Of nested classes only the innermost is kept. Constructors read as Create and
// destructors as Destroy, and operators keep their symbol.
constexpr TNameCase kNameCases[] = {
    {"void console::TProject::AddPacket(TPacket*) const", "TProject.AddPacket"},
    {"void console::SelfLog(std::string_view, console::TSelfLogKind, const QString&)", "SelfLog"},
    {"int main(int, char**)", "main"},
    {"console::TProject::TProject(QObject*)", "TProject.Create"},
    {"console::TProject::~TProject()", "TProject.Destroy"},
    {"console::TBox<T>::TBox() [with T = int]", "TBox.Create"},
    {"std::size_t console::TBox<T>::Get(int (*)(int)) && [with T = int; std::size_t = long unsigned int]",
     "TBox.Get"},
    {"std::size_t console::TBox<int>::Get(int (*)(int)) && [T = int]", "TBox.Get"},
    {"void console::TBox<std::pair<int, int> >::Put(const std::pair<int, int>&)", "TBox.Put"},
    {"std::vector<std::pair<int, int> > ui::TView::Rows() const", "TView.Rows"},
    {"std::function<void(int)> ui::TForm::Callback()", "TForm.Callback"},
    {"QString ui::TMainForm::TCommands::Caption(int) const", "TCommands.Caption"},
    {"void console::{anonymous}::TReader::Skip(int)", "TReader.Skip"},
    {"void console::(anonymous namespace)::TReader::Skip(int)", "TReader.Skip"},
    {"void {anonymous}::Flush(std::FILE*)", "Flush"},
    {"void ui::detail::Helper()", "Helper"},
    {"bool console::{anonymous}::TFoo::operator()(int)", "TFoo.operator()"},
    {"console::{anonymous}::TFoo::operator bool() const", "TFoo.operator bool"},
    {"bool inhouse::TRect::operator<(const inhouse::TRect&) const", "TRect.operator<"},
    {"inhouse::TRect& inhouse::TRect::operator=(const inhouse::TRect&)", "TRect.operator="},
};

// WriteMethodName returns the number of characters it wrote, so the view covers just that prefix
// of the 128-byte buffer.
constexpr std::string_view NameOf(std::string_view function, char (&buffer)[128]) {
    return {buffer, detail::WriteMethodName(function, buffer, sizeof buffer)};
}

// Declared constexpr so that the static_assert below checks every case during compilation; this
// also proves that WriteMethodName can run in constant evaluation.
constexpr bool AllNamesRead() {
    for (const TNameCase& c : kNameCases) {
        // The buffer is zero-initialised because constant evaluation rejects reading uninitialised
        // storage.
        char buffer[128]{};
        if (NameOf(c.Function, buffer) != c.Name)
            return false;
    }
    return true;
}
static_assert(AllNamesRead());

TEST(MethodScopeNameTest, FunctionNamesReadAsClassAndMethod) {
    for (const TNameCase& c : kNameCases) {
        char buffer[128]{};
        EXPECT_EQ(NameOf(c.Function, buffer), c.Name) << c.Function;
    }
}

class MethodScopeTest : public varlo::test::SessionRecorder {
protected:
    // The scope is built before the message, so the message lies between the enter and the leave.
    // When fail is true, the leave comes from the scope's destructor during unwinding.
    void Run(bool fail) {
        const TVlMethodScope scope(*Session, "TJob.Run");
        Session->LogMessage("working");
        if (fail)
            throw std::runtime_error("failed");
    }
};

// Five packets: the enter pair, the message, and the leave pair. Both the enter and the leave take
// the core's default level, set here to warning.
TEST_F(MethodScopeTest, EntersAndLeavesAroundTheBody) {
    Core.SetDefaultLevel(lvWarning);
    Run(false);
    ASSERT_EQ(Sent.size(), 5u);
    EXPECT_EQ(Titles(),
              (std::vector<std::string>{"TJob.Run", "TJob.Run", "working", "TJob.Run", "TJob.Run"}));
    EXPECT_EQ(Sent[0].Type, ltEnterMethod);
    EXPECT_EQ(Sent[1].Type, pfEnterMethod);
    EXPECT_EQ(Sent[3].Type, ltLeaveMethod);
    EXPECT_EQ(Sent[4].Type, pfLeaveMethod);
    EXPECT_EQ(Sent[0].Level, lvWarning);
    EXPECT_EQ(Sent[3].Level, lvWarning);
}

// Unwinding through the scope still sends the leave pair as the fourth and fifth packets.
TEST_F(MethodScopeTest, AnExceptionLeavingTheScopeStillLeaves) {
    EXPECT_THROW(Run(true), std::runtime_error);
    ASSERT_EQ(Sent.size(), 5u);
    EXPECT_EQ(Sent[3].Type, ltLeaveMethod);
    EXPECT_EQ(Sent[4].Type, pfLeaveMethod);
}

// The first block enters with logging switched off; the second enters below the session's level.
// In both cases switching logging on inside the scope sends no leave.
TEST_F(MethodScopeTest, AScopeOpenedWhileOffSendsNoLeaveWhenSwitchedOnInside) {
    // Enter and leave come in pairs: what was not entered is not left.
    {
        Core.SetEnabled(false);
        const TVlMethodScope scope(*Session, "TJob.Run");
        Core.SetEnabled(true);
    }
    {
        Session->SetLevel(lvError); // below the session's level: no enter
        const TVlMethodScope scope(*Session, "TJob.Run");
        Session->SetLevel(lvDebug);
    }
    EXPECT_TRUE(Sent.empty());
}

// Four packets, because there is no message. The default level changes inside the scope, yet the
// leave keeps the level that the enter had.
TEST_F(MethodScopeTest, TheLeaveKeepsTheLevelOfTheEnter) {
    {
        const TVlMethodScope scope(*Session, "TJob.Run");
        Core.SetDefaultLevel(lvError);
    }
    ASSERT_EQ(Sent.size(), 4u);
    EXPECT_EQ(Sent[3].Level, Sent[0].Level);
}

// The constructor's scope is named Create, and the const member's scope is named Run.
struct TScopeProbe {
    void Run() const {
        VL_METHOD();
        VlInstance().Sessions();
    }
    TScopeProbe() { VL_METHOD(); }
};

// Saves the global instance's connections and clears its callback and enabled flag afterwards, so
// later tests are unaffected. Each scope gives two log entries, its enter and its leave, so each
// name appears twice.
TEST(MethodScopeUnitTest, TheMacroEntersTheFunctionInTheFilesStoredSession) {
    TVarlo& instance = VlInstance();
    std::vector<std::string> entries;
    instance.SetOnLogEntry(
        [&](TVarloCore&, const TVlLogEntry& e) { entries.push_back(e.SessionName() + ": " + e.Title()); });
    const std::string connections = instance.Connections();
    instance.SetConnections("mem()");
    instance.SetEnabled(true);
    TScopeProbe probe;
    probe.Run();
    instance.SetEnabled(false);
    instance.SetOnLogEntry(nullptr);
    instance.SetConnections(connections);
    EXPECT_EQ(entries,
              (std::vector<std::string>{"ScopeTest: TScopeProbe.Create", "ScopeTest: TScopeProbe.Create",
                                        "ScopeTest: TScopeProbe.Run", "ScopeTest: TScopeProbe.Run"}));
    EXPECT_EQ(instance.GetSession("ScopeTest"), &VlUnitSession("ScopeTest"));
}

} // namespace
