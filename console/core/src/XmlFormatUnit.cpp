/*
 * Writes log entries, watches and process-flow entries as a UTF-8 XML document. A header with an
 * inline DTD and the opening log tag comes first, then one element per record with its fields in
 * CDATA sections, then the closing tag from WriteFooter. Callers write the header before any
 * record and the footer last. Free text goes through Escape so the output stays well-formed XML
 * 1.0.
 */
#include "console/XmlFormatUnit.h"

#include <QIODevice>

#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("XmlFormat");

namespace console {

namespace {

// Writes one field, indented four spaces and ended with CRLF; CDATA keeps the value verbatim, so
// free text must already be escaped.
void Element(QString& out, const char* name, const QString& value) {
    out += QLatin1String("    <");
    out += QLatin1String(name);
    out += QLatin1String("><![CDATA[");
    out += value;
    out += QLatin1String("]]></");
    out += QLatin1String(name);
    out += QLatin1String(">\r\n");
}

} // namespace

namespace {

// The code units of the character at i (1 or 2), or 0 when XML 1.0 can't hold it.
int XmlCharWidth(const char16_t* units, qsizetype i, qsizetype size) {
    // Allowed are tab, LF, CR, units from 0x20 up to the surrogates, a correctly paired surrogate
    // and other units except 0xFFFE and 0xFFFF. For example, a high surrogate as the last unit
    // gives 0.
    const char16_t c = units[i];
    if (c >= 0x20 && c < 0xD800)
        return 1;
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r' ? 1 : 0;
    if (QChar::isHighSurrogate(c))
        return i + 1 < size && QChar::isLowSurrogate(units[i + 1]) ? 2 : 0;
    return QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF ? 0 : 1;
}

} // namespace

QString TXmlFormat::Escape(const QString& text) {
    QString result = text; // shares text's buffer until a character is replaced
    // Units are read from text, not result, so replacing characters in result, which gives it its
    // own buffer, does not disturb the scan.
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const int width = XmlCharWidth(units, i, size);
        if (width == 0)
            result[i] = QChar::ReplacementCharacter;
        // A rejected unit is replaced on its own and the scan moves on by one, so a lone surrogate
        // costs exactly one replacement character.
        i += width == 0 ? 1 : width;
    }
    // A literal "]]>" in a value would end the CDATA section early; breaking the sequence keeps
    // the element intact.
    if (result.contains(QLatin1String("]]>")))
        result.replace(QLatin1String("]]>"), QLatin1String("]]&gt"));
    return result;
}

void TXmlFormat::WriteHeader(QIODevice& AStream) {
    VL_METHOD();
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                 "<!DOCTYPE log [\r\n"
                                 "  <!ELEMENT log ((logentry|watch|processflow)*)>\r\n"
                                 "  <!ELEMENT logentry (logentrytype,viewerid,title,sessionname,appname,hostname,"
                                 "processid,threadid,timestamp)>\r\n"
                                 "  <!ELEMENT watch (watchtype,name,value,timestamp?)>\r\n"
                                 "  <!ELEMENT processflow (processflowtype,title,hostname,processid,threadid,"
                                 "timestamp)>\r\n");
    // Each leaf element gets a #PCDATA declaration, its name padded to 16 columns.
    for (const char* name : {"logentrytype", "viewerid", "title", "sessionname", "appname", "hostname", "processid",
                             "threadid", "timestamp", "watchtype", "name", "value", "processflowtype"}) {
        out += QLatin1String("  <!ELEMENT ");
        out += QString::fromLatin1(name).leftJustified(16);
        out += QLatin1String("(#PCDATA)>\r\n");
    }
    out += QLatin1String("]>\r\n\r\n<log>\r\n");
    Write(AStream, out.toUtf8());
}

void TXmlFormat::WriteFooter(QIODevice& AStream) {
    VL_METHOD();
    Write(AStream, QByteArrayLiteral("</log>\r\n"));
}

void TXmlFormat::WriteLogEntry(QIODevice& AStream, const TLogEntry& entry) {
    QString& out = FText; // its buffer is kept from entry to entry
    // resize(0) empties the text but keeps its allocation for the next entry.
    out.resize(0);
    out += QLatin1String("  <logentry>\r\n");
    Element(out, "logentrytype", TypeName(entry.LogEntryType()));
    Element(out, "viewerid", QString::number(static_cast<int32_t>(entry.ViewerId())));
    Element(out, "title", Escape(ExportTitle(entry)));
    Element(out, "sessionname", Escape(entry.Session()));
    Element(out, "appname", Escape(entry.AppName()));
    Element(out, "hostname", Escape(entry.Hostname()));
    Element(out, "processid", QString::number(entry.ProcessId()));
    Element(out, "threadid", QString::number(entry.ThreadId()));
    Element(out, "timestamp", Escape(FormatTime(entry.Time())));
    out += QLatin1String("  </logentry>\r\n");
    Write(AStream, out.toUtf8());
}

void TXmlFormat::WriteWatch(QIODevice& AStream, const TWatch& watch) {
    QString out = QStringLiteral("  <watch>\r\n");
    Element(out, "watchtype", TWatch::TypeToString(watch.WatchType()));
    Element(out, "name", Escape(watch.Name()));
    Element(out, "value", Escape(watch.Value()));
    // A zero timestamp is left out, which the DTD allows because timestamp is optional in watch.
    if (watch.Timestamp() != 0)
        Element(out, "timestamp", Escape(FormatTime(watch.Timestamp())));
    out += QLatin1String("  </watch>\r\n");
    Write(AStream, out.toUtf8());
}

void TXmlFormat::WriteProcessFlow(QIODevice& AStream, const TProcessFlowEntry& entry) {
    QString out = QStringLiteral("  <processflow>\r\n");
    Element(out, "processflowtype", TProcessFlowEntry::TypeToString(entry.ProcessFlowType()));
    Element(out, "title", Escape(entry.Title()));
    Element(out, "hostname", Escape(entry.HostName()));
    Element(out, "processid", QString::number(entry.ProcessId()));
    Element(out, "threadid", QString::number(entry.ThreadId()));
    Element(out, "timestamp", Escape(FormatTime(entry.Time())));
    out += QLatin1String("  </processflow>\r\n");
    Write(AStream, out.toUtf8());
}

} // namespace console
