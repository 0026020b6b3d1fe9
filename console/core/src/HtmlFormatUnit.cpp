/*
 * Writes a log as one HTML page through a fixed sequence of calls. WriteHeader opens the page and
 * an outer table cell, WriteLogEntry writes each entry at once, and WriteFooter closes what the
 * header opened. Watches and process-flow entries are only collected as they arrive and are
 * written in the footer, after all entries. FIndent and FHasLogEntries carry state between calls,
 * so one instance serves one page. All text goes out as UTF-8 with CR LF line ends.
 */
#include "console/HtmlFormatUnit.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>

#include "console/LogEntryUnit.h"
#include "console/ProcessFlowStoreUnit.h"
#include "console/UtilsUnit.h"
#include "console/WatchStoreUnit.h"
#include "console/WatchesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("HtmlFormat");

namespace console {

namespace {

const QLatin1String kLineEnd("\r\n");

// Prefixes the given number of spaces and ends the line with CR LF.
void Line(QString& out, int indent, QStringView text) {
    out += QString(indent, QLatin1Char(' '));
    out += text;
    out += kLineEnd;
}

// Red first, six lower-case digits.
QString Hex(varlo::TVlColor color) {
    // The color keeps red in its low byte, so the bytes are swapped to RRGGBB. Example: 0x0000FF
    // gives 0xFF0000, written as "ff0000".
    const uint32_t rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

} // namespace

THtmlFormat::THtmlFormat()
    : FProcessFlowManager(std::make_unique<TProcessFlowManager>()), FNow([] {
          const QLocale locale = QLocale::system();
          return locale.toString(QDateTime::currentDateTime(), locale.dateFormat(QLocale::ShortFormat) +
                                                                   QLatin1Char(' ') +
                                                                   locale.timeFormat(QLocale::LongFormat));
      }) {
    VL_METHOD();
}

THtmlFormat::~THtmlFormat() = default;

// Only the four characters that could break element text or a double-quoted attribute are
// replaced; all others pass through.
QString THtmlFormat::Escape(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': result += QLatin1String("&quot;"); break;
        case '&': result += QLatin1String("&amp;"); break;
        case '<': result += QLatin1String("&lt;"); break;
        case '>': result += QLatin1String("&gt;"); break;
        default: result += c; break;
        }
    }
    return result;
}

// Image file names are display names without spaces, so "A B" looks up "AB.png".
QString THtmlFormat::ImageName(const QString& displayName) {
    QString name = displayName;
    name.remove(QLatin1Char(' '));
    return name;
}

void THtmlFormat::WriteHeader(QIODevice& AStream) {
    VL_METHOD();
    QString out;
    Line(out, 0, u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    Line(out, 0, u"<html>");
    Line(out, 0, u"<head>");
    Line(out, 0, u"<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">  <title>Varlo Log</title>");
    Line(out, 2, u"<style type=\"text/css\">");
    Line(out, 4, u"<!--");
    Line(out, 6, u"body,td {");
    Line(out, 8, u"font-family: Arial, sans-serif; font-size: 12px;");
    Line(out, 8, u"margin: 0px;");
    Line(out, 6, u"}");
    Line(out, 6, u"#title {");
    Line(out, 8, u"background: #4373b4; color: White; font-size: 24px;");
    Line(out, 8, u"padding: 20px; border-bottom-color: Black; border-bottom-width:2px;");
    Line(out, 8, u"border-bottom-style: solid;");
    Line(out, 6, u"}");
    Line(out, 6, u"h2 {");
    Line(out, 8, u"font-size: 18px;");
    Line(out, 6, u"}");
    Line(out, 4, u"-->");
    Line(out, 2, u"</style>");
    Line(out, 0, u"</head>");
    Line(out, 0, u"<body>");
    Line(out, 2, u"<h1 id=\"title\">Varlo Log</h1>");
    // The cell opened here stays open until WriteFooter closes it.
    Line(out, 2, u"<table cellpadding=\"10\" width=\"100%\"><tr>");
    Line(out, 4, u"<td>");
    Write(AStream, out.toUtf8());
}

void THtmlFormat::WriteLogEntry(QIODevice& AStream, const TLogEntry& entry) {
    QString out;
    if (!FHasLogEntries) {
        // The section exists only with entries; its heading leads the first one.
        FHasLogEntries = true;
        Line(out, 6, u"<h2>Log Entries</h2>");
    }
    const TLogEntryType type = entry.LogEntryType();
    // A leave is outdented before it is written, so it lines up with its enter; the counter never
    // goes below zero.
    if (type == ltLeaveMethod && FIndent > 0)
        --FIndent;
    if (type == ltSeparator) {
        Line(out, 6, u"<hr>");
    } else if (type == ltResetCallstack) {
        // A reset closes all open methods, so indentation starts again at the left.
        Line(out, 6, u"<hr style=\"border: thin gray dashed;\">");
        FIndent = 0;
    } else {
        if (FIndent > 0)
            Line(out, 6, QStringLiteral("<img src=\"images/Dummy.png\" alt=\"\" height=\"1\" width=\"%1\" align=\"left\">")
                             .arg(16 * FIndent));
        QString background = QStringLiteral("ffffff");
        QString color = QStringLiteral("000000");
        // Entries with the default color stay black on white. Other entries use their own color as
        // background, with a system color first resolved through FLookupSysColor when one is set.
        // The text color comes from TUtils::GetForegroundColor for that background.
        if (entry.Color() != varlo::clDefaultColor) {
            varlo::TVlColor own = entry.Color();
            if (TUtils::IsSysColor(own) && FLookupSysColor)
                own = FLookupSysColor(own);
            background = Hex(own);
            color = Hex(TUtils::GetForegroundColor(own, 0x000000u));
        }
        QString style = QStringLiteral("background: #") + background + QStringLiteral("; color: #") + color +
                        QLatin1Char(';');
        if (type == ltComment)
            style += QLatin1String("font-weight: bold;");
        const QString image = ImageName(TypeName(type));
        QString row = QStringLiteral("<table border=\"0\" cellpadding=\"2\" cellspacing=\"0\" width=\"100%\"><tr><td>"
                                     "<img src=\"images/");
        row += image;
        row += QLatin1String(".png\" alt=\"");
        row += image;
        row += QLatin1String("\"></td><td style=\"");
        row += style;
        row += QLatin1String("\" width=\"100%\">");
        row += Escape(entry.Title());
        row += QLatin1String("</td></tr></table>");
        Line(out, 6, row);
        // Indentation grows only after the enter line is written, so only its contents are
        // indented.
        if (type == ltEnterMethod)
            ++FIndent;
    }
    out += kLineEnd; // each entry's block ends with an empty line
    Write(AStream, out.toUtf8());
}

void THtmlFormat::WriteWatch(QIODevice&, const TWatch& watch) {
    // Only a pointer is kept, so the watch must stay alive until WriteFooter has run.
    FWatches.push_back(const_cast<TWatch*>(&watch));
}

void THtmlFormat::WriteProcessFlow(QIODevice&, const TProcessFlowEntry& entry) {
    // The store only reads the entry to build its processes and threads.
    FProcessFlowManager->Add(const_cast<TProcessFlowEntry*>(&entry));
}

void THtmlFormat::WriteFooter(QIODevice& AStream) {
    VL_METHOD();
    QString out;
    if (FHasLogEntries)
        Line(out, 6, u"<br>");
    if (!FWatches.empty()) {
        Line(out, 6, u"<h2>Watches</h2>");
        std::vector<TWatch*> latest;
        // Only the list built from the collected watches is written. Each row shows an icon named
        // after the watch type and the escaped name = value.
        TWatchManager::BuildLatestWatchesList(FWatches, latest);
        for (const TWatch* watch : latest) {
            const QString type = TWatch::TypeToString(watch->WatchType());
            Line(out, 6,
                 QStringLiteral("<table><tr><td><img src=\"images/Watch%1.png\"alt=\"%2\"></td><td>%3 = %4</td></tr></table>")
                     .arg(ImageName(type), type, Escape(watch->Name()), Escape(watch->Value())));
        }
        Line(out, 6, u"<br>");
    }
    TPfProcessList& processes = FProcessFlowManager->Processes();
    if (FProcessFlowManager->Count() > 0) {
        Line(out, 6, u"<h2>Process Flow</h2>");
        for (int32_t p = 0; p < processes.Count(); ++p) {
            TPfProcess* process = processes[p];
            Line(out, 6,
                 QStringLiteral("<table><tr><td><img src=\"images/Process.png\"alt=\"Process\"></td><td>%1</td></tr></table>")
                     .arg(Escape(process->Title())));
            TPfThreadList& threads = process->Threads();
            // Each thread row follows its process, with a 16-pixel spacer to indent it.
            for (int32_t t = 0; t < threads.Count(); ++t)
                Line(out, 6,
                     QStringLiteral("<img src=\"images/Dummy.png\" alt=\"\" height=\"1\" width=\"16\" align=\"left\">"
                                    "<table><tr><td><img src=\"images/Thread.png\"alt=\"Thread\"></td><td>%1</td></tr></table>")
                         .arg(Escape(threads[t]->Title())));
        }
        Line(out, 6, u"<br>");
    }
    // The generation time comes from FNow, called at the moment the footer is written.
    Line(out, 6,
         QStringLiteral("<hr><i>Generated by <a href=\"%1\">Varlo</a> on %2</i>").arg(kProductUrl, Escape(FNow())));
    Line(out, 4, u"</td>");
    Line(out, 2, u"</tr></table>");
    Line(out, 0, u"</body>");
    // The page ends without a final CR LF.
    out += QLatin1String("</html>");
    Write(AStream, out.toUtf8());
}

} // namespace console
