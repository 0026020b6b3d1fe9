// A title search over a view's rows that runs in slices: each Step tests a bounded number
// of rows and returns, so the main thread stays responsive on views of millions of rows
// and the user can cancel between slices. The search walks all rows, expanded or not, in
// tree order, forwards or backwards from its start row.
//
// A regular expression that does not compile leaves the search finished with its error
// text and nothing found. The rows are read, never changed; the caller keeps them alive
// and unchanged between slices (the main window holds the project for an action).
#pragma once

#include <QString>
#include <memory>

#include "console/ConfigUnit.h"
#include "console/ViewRowsUnit.h"

namespace inhouse {
class TOstrelRegex;
}

namespace console {

class TViewSearch {
public:
    enum TState : uint8_t { ssRunning, ssFound, ssNotFound, ssInvalidPattern };

    TViewSearch(const TViewRows& rows, const TFindRec& rec, TRowIndex start);
    ~TViewSearch();
    TViewSearch(const TViewSearch&) = delete;
    TViewSearch& operator=(const TViewSearch&) = delete;

    // The first row a search tests: Origin for a first search, otherwise (and for
    // foSelected) the row after or before the active one, the first row without one.
    static TRowIndex StartRow(const TViewRows& rows, const TFindRec& rec, bool alwaysFromSelected,
                              TRowIndex active);

    // Tests up to maxRows rows; the state afterwards.
    TState Step(int32_t maxRows);
    TState RunToEnd();

    TState State() const { return FState; }
    TRowIndex FoundRow() const { return FFound; }
    const QString& ErrorText() const { return FError; }
    // Rows tested so far and the most that can be tested.
    int64_t Tested() const { return FTested; }
    int64_t Total() const;

private:
    bool Matches(TEntryText title);

    const TViewRows& FRows;
    TFindRec FRec;
    QString FLowered;
    QString FScratch; // a title copied for the matchers that take a QString
    std::unique_ptr<inhouse::TOstrelRegex> FRegex;
    TRowIndex FNext;
    TRowIndex FStart;
    TRowIndex FFound = kNoRow;
    int64_t FTested = 0;
    TState FState = ssRunning;
    QString FError;
};

} // namespace console
