// Printing a view's titles as an indented listing (console::PrintListing) on a QPrinter:
// a PDF file or a real printer, and the print preview. Main thread.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

#include "console/PrintLayoutUnit.h"

class QPrinter;

namespace console {
class TConfigFile;
}

namespace ui {

// The platform's default font, then the font area "General_Views".
QFont PrintFont(const console::TConfigFile& config);
// The page metrics of the printer's printable area in the font.
console::TPrintMetrics PrintMetricsFor(QPrinter& printer, const QFont& font);
// The time in the header: the system's short date and long time.
QString PrintTime();
// Prints the entries as one document; false (nothing printed) when the page holds no
// line or the printer cannot start.
bool PrintEntries(QPrinter& printer, const std::vector<console::TLogEntry*>& entries, const QFont& font);

} // namespace ui
