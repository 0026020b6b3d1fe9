// The CSV export: fourteen fixed columns, one line per packet, CR LF line ends, in the
// chosen encoding (ANSI: Windows-1252 with "?" for what it can't hold; UTF-16 LE with
// FF FE; UTF-8 with EF BB BF).
#pragma once

#include "console/ExportFormatUnit.h"

namespace console {

class TCsvFormat final : public TExportFormat {
public:
    TCsvEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TCsvEncoding value) { FEncoding = value; }

    void WriteHeader(QIODevice& AStream) override;
    void WriteFooter(QIODevice&) override {}

    // A field's text: CR, LF and CR LF each become one blank, quotes are doubled.
    static QString Escape(const QString& text);
    // Windows-1252 bytes; characters it lacks become "?".
    static QByteArray ToAnsi(const QString& text);

protected:
    void WriteLogEntry(QIODevice& AStream, const TLogEntry& entry) override;
    void WriteWatch(QIODevice& AStream, const TWatch& watch) override;
    void WriteProcessFlow(QIODevice& AStream, const TProcessFlowEntry& entry) override;

private:
    void WriteLine(QIODevice& AStream, QString& line);

    TCsvEncoding FEncoding = ceUnicode;
    QString FLine;
    QByteArray FBytes;
};

} // namespace console
