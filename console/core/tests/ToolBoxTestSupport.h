// A project with one active view "All", fed by log files the library writes, and helpers
// to find its rows; for the tests of what the toolboxes show.
#pragma once

#include <QTemporaryDir>
#include <functional>

#include "LibrarySessionLog.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"

namespace toolbox_test {

class TLibraryProject {
public:
    TLibraryProject() {
        FView = &FProject.ViewManager()->Add(QStringLiteral("All"), console::vtNormal);
        FProject.RootCategory()->AddView(FView);
        FProject.ViewManager()->SetActiveView(FView);
    }

    // Loads what the session logs, as a log file, into the project.
    void Load(const std::function<void(varlo::TVlSession&)>& log) {
        const QString file = FDir.filePath(QStringLiteral("log%1.vlg").arg(++FFiles));
        test_support::WriteSessionLog(file, log);
        console::TNoProgress progress;
        console::TLogFiles files(FProject, progress);
        files.LoadLogFile(file, false);
    }

    console::TProject& Project() { return FProject; }
    console::TView& View() { return *FView; }
    const console::TViewRows& Rows() const { return FView->Rows(); }
    // The first row with that title; -1 when none.
    console::TRowIndex RowOf(const QString& title) const {
        for (console::TRowIndex r = 0; r < Rows().Count(); ++r)
            if (Rows().Entry(r)->Title() == title)
                return r;
        return console::kNoRow;
    }
    double TimeOf(console::TRowIndex row) const { return Rows().Entry(row)->Time(); }

private:
    QTemporaryDir FDir;
    int FFiles = 0;
    console::TProject FProject;
    console::TView* FView;
};

// top, then three methods deep with a message at each of the outer and inner levels.
inline void LogNestedMethods(varlo::TVlSession& s) {
    s.LogMessage("top");
    s.EnterMethod("Outer");
    s.LogMessage("in outer");
    s.EnterMethod("Middle");
    s.EnterMethod("Inner");
    s.LogMessage("deep");
    s.LeaveMethod("Inner");
    s.LeaveMethod("Middle");
    s.LeaveMethod("Outer");
    s.LogMessage("after");
}

} // namespace toolbox_test
