/*
 * Finds the next view row whose title matches a find request, working in steps so a caller can
 * spread a long search over several calls. The constructor prepares the matcher once, as a
 * compiled regex or as lowered text. Step then walks from the start row in the chosen direction
 * and counts the rows it tests, stopping when a row matches, the index leaves the row range or its
 * budget runs out. RunToEnd repeats Step until the state is no longer running.
 */
#include "console/ViewSearchUnit.h"

#include "console/UtilsUnit.h"
#include "console/ViewRulesUnit.h"
#include "inhouse/OstrelRegexUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewSearch");

namespace console {

TViewSearch::TViewSearch(const TViewRows& rows, const TFindRec& rec, TRowIndex start)
    : FRows(rows), FRec(rec), FNext(start), FStart(start) {
    VL_METHOD();
    if (FRec.RegularExpression) {
        FRegex = std::make_unique<inhouse::TOstrelRegex>();
        // A pattern that fails to compile leaves the search in ssInvalidPattern with its error
        // text, and Step then returns at once.
        if (!FRegex->TryCompile(FRec.Title, FRec.CaseSensitive, FError))
            FState = ssInvalidPattern;
    } else if (!FRec.CaseSensitive) {
        FLowered = LowerAscii(FRec.Title);
    }
}

TViewSearch::~TViewSearch() = default;

TRowIndex TViewSearch::StartRow(const TViewRows& rows, const TFindRec& rec, bool alwaysFromSelected,
                                TRowIndex active) {
    const TFindOrigin origin = alwaysFromSelected ? foSelected : rec.Origin;
    if (origin == foStart)
        return 0;
    if (origin == foEnd)
        return rows.Count() - 1;
    // From the selected row the search begins one row past it in the search direction, or at 0
    // with no active row. A start of -1 or Count() just ends the search as not found.
    return active == kNoRow ? 0 : active + (rec.DirectionForward ? 1 : -1);
}

int64_t TViewSearch::Total() const {
    const int64_t count = FRows.Count();
    if (FStart < 0 || FStart >= count)
        return 0;
    // Rows the search can visit: from row 3 of 10, forward gives 7 and backward gives 4.
    return FRec.DirectionForward ? count - FStart : FStart + 1;
}

bool TViewSearch::Matches(TEntryText title) {
    if (FRegex || FRec.WholeWordOnly) {
        // A reused buffer: after the first rows it never allocates.
        const QString& text = title.CopyTo(FScratch);
        // Whole-word search uses FindWord, and any result above 0 counts as found.
        return FRegex ? FRegex->Matches(text) : TUtils::FindWord(FRec.Title, text, 1, FRec.CaseSensitive) > 0;
    }
    if (FRec.CaseSensitive)
        return ContainsText(title, FRec.Title);
    return ContainsLowerAscii(title, FLowered);
}

TViewSearch::TState TViewSearch::Step(int32_t maxRows) {
    if (FState != ssRunning)
        return FState;
    const int step = FRec.DirectionForward ? 1 : -1;
    for (int32_t n = 0; n < maxRows; ++n) {
        // Rows only grow at the end while a search runs; a shrunk view ends it.
        if (FNext < 0 || FNext >= FRows.Count()) {
            FState = ssNotFound;
            return FState;
        }
        ++FTested;
        if (Matches(FRows.Entry(FNext)->Title())) {
            FFound = FNext;
            FState = ssFound;
            return FState;
        }
        FNext += step;
    }
    return FState;
}

TViewSearch::TState TViewSearch::RunToEnd() {
    VL_METHOD();
    // Each pass tests at most 1 << 20, that is 1048576, rows.
    while (Step(1 << 20) == ssRunning) {
    }
    return FState;
}

} // namespace console
