/*
 * Captures the facts of one log row when Show is called and serves them as twelve labelled text
 * rows, with the timestamp and time-span formatters swappable through SetFormatters. Show fills
 * the fields and sets FShown; Value returns empty text until a Show has succeeded. CopyText joins
 * chosen rows into "name = value" lines for the clipboard.
 */
#include "console/DetailsFactsUnit.h"

#include <cmath>

#include "console/DateTimeFormatUnit.h"
#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("DetailsFacts");

namespace console {

namespace {

// The order must match the case numbers in Value: index 8 is "Timestamp" here and FTime there.
const char* const kNames[TDetailsFacts::kRowCount] = {
    "Title",     "Application", "Session",   "Hostname",        "Method",      "Process ID",
    "Thread ID", "Log Entry",   "Timestamp", "Time Difference", "Time Offset", "Time Span",
};

// The Timestamp formatter used at construction and whenever SetFormatters gets an empty function.
QString DefaultTime(varlo::TVlDateTime time) {
    return FormatTimestamp(QStringLiteral("hh:nn:ss.zzz"), time);
}

} // namespace

TDetailsFacts::TDetailsFacts() : FFormatTime(DefaultTime), FFormatSpan(&FormatTimeDiff) {
    VL_METHOD();
}

void TDetailsFacts::SetFormatters(TTimeFormatter time, TSpanFormatter span) {
    VL_METHOD();
    // An empty std::function would throw std::bad_function_call when Value calls it, so an empty
    // argument restores the default instead.
    FFormatTime = time ? std::move(time) : DefaultTime;
    FFormatSpan = span ? std::move(span) : TSpanFormatter(&FormatTimeDiff);
}

void TDetailsFacts::Show(const TViewRows& rows, TRowIndex row, TRowIndex first, TRowIndex last) {
    // Cleared first so an out-of-range row makes Value return empty text for every index, even
    // though the fields still hold the previous entry.
    FShown = false;
    if (row < 0 || row >= rows.Count())
        return;
    const TLogEntry& entry = *rows.Entry(row);
    FTitle = entry.Title();
    FApplication = entry.AppName();
    FSession = entry.Session();
    FHostname = entry.Hostname();
    const TRowIndex parent = rows.Parent(row);
    FMethod = parent == kNoRow ? QStringLiteral("<none>") : rows.Entry(parent)->Title().ToString();
    FProcessId = entry.ProcessId();
    FThreadId = entry.ThreadId();
    FType = entry.LogEntryType();
    FTime = entry.Time();
    // To the row above in sight; a hidden row has none.
    const TLineIndex line = rows.LineOf(row);
    FDifference = line > 0 ? FTime - rows.Entry(rows.LineRow(line - 1))->Time() : 0;
    // Offset counts from row 0 of the list, not from the first shown line, and row 0 itself gets
    // 0.
    FOffset = row > 0 ? FTime - rows.Entry(0)->Time() : 0;
    // A span needs two different selection ends; fabs makes their order irrelevant: first at 5.0
    // and last at 2.0 give 3.0.
    const bool span = first != kNoRow && last != kNoRow && first != last;
    FSpan = span ? std::fabs(rows.Entry(last)->Time() - rows.Entry(first)->Time()) : 0;
    FShown = true;
}

QString TDetailsFacts::Name(int index) {
    // Static, so labels are available without a Show; out-of-range indexes give empty text, as in
    // Value.
    return index >= 0 && index < kRowCount ? QString::fromLatin1(kNames[index]) : QString();
}

QString TDetailsFacts::Value(int index) const {
    if (!FShown)
        return {};
    QString text;
    switch (index) {
    case 0:
        text = FTitle;
        break;
    case 1:
        text = FApplication;
        break;
    case 2:
        text = FSession;
        break;
    case 3:
        text = FHostname;
        break;
    case 4:
        text = FMethod;
        break;
    case 5:
        text = QString::number(FProcessId);
        break;
    case 6:
        text = QString::number(FThreadId);
        break;
    case 7:
        text = TLogEntry::TypeToString(FType);
        break;
    case 8:
        text = FFormatTime(FTime);
        break;
    case 9:
        text = FFormatSpan(FDifference);
        break;
    case 10:
        text = FFormatSpan(FOffset);
        break;
    case 11:
        text = FFormatSpan(FSpan);
        break;
    default:
        return {};
    }
    // Every value, including formatted times and numbers, passes through StreamlineDisplayString.
    return TUtils::StreamlineDisplayString(text);
}

QString TDetailsFacts::CopyText(const std::vector<int>& indexes) const {
    VL_METHOD();
    QString text;
    for (int index : indexes)
        if (index >= 0 && index < Count())
            text += QStringLiteral("%1 = %2\r\n").arg(Name(index), Value(index));
    return text;
}

} // namespace console
