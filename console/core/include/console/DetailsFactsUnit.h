// What the details toolbox shows about the selected log entry: twelve named facts, among
// them its place in the view's method nesting and three time differences.
//
// Contract: Show copies every fact it needs out of the entry and the view's rows, so
// nothing here refers to an entry or a view afterwards (either may be freed at any time);
// the time texts are formatted when asked, with the formatters of the moment. Every value
// passes through TUtils::StreamlineDisplayString. Main thread.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "console/LogEntryUnit.h"
#include "console/ViewRowsUnit.h"

namespace console {

class TDetailsFacts {
public:
    static constexpr int kRowCount = 12;
    using TTimeFormatter = std::function<QString(varlo::TVlDateTime)>;
    using TSpanFormatter = std::function<QString(double)>;

    TDetailsFacts();

    // The facts of the row's entry; first and last are the first and the last selected
    // rows in tree order (none without a selection).
    void Show(const TViewRows& rows, TRowIndex row, TRowIndex first, TRowIndex last);
    void Clear() { FShown = false; }
    // The number of rows: 12 while an entry is shown, else 0.
    int Count() const { return FShown ? kRowCount : 0; }

    static QString Name(int index);
    QString Value(int index) const;
    // "Name = Value" of each index in order, each line ending with CR LF.
    QString CopyText(const std::vector<int>& indexes) const;

    void SetFormatters(TTimeFormatter time, TSpanFormatter span);

private:
    bool FShown = false;
    QString FTitle, FApplication, FSession, FHostname, FMethod;
    uint32_t FProcessId = 0, FThreadId = 0;
    TLogEntryType FType = ltUnknown;
    varlo::TVlDateTime FTime = 0;
    double FDifference = 0, FOffset = 0, FSpan = 0;
    TTimeFormatter FFormatTime;
    TSpanFormatter FFormatSpan;
};

} // namespace console
