// The XML export: UTF-8 without a byte-order mark, an inline DTD, one element per packet
// with every value in a CDATA section.
#pragma once

#include "console/ExportFormatUnit.h"

namespace console {

class TXmlFormat final : public TExportFormat {
public:
    void WriteHeader(QIODevice& AStream) override;
    void WriteFooter(QIODevice& AStream) override;

    // "]]>" becomes "]]&gt" so a value never ends its CDATA section, and every character
    // XML 1.0 can't hold even there (control characters but tab, LF and CR; unpaired
    // surrogates; U+FFFE and U+FFFF) becomes U+FFFD, the replacement character, so the
    // file stays well-formed: an ANSI colour code "\x1b[31m" is written "\uFFFD[31m".
    static QString Escape(const QString& text);

protected:
    void WriteLogEntry(QIODevice& AStream, const TLogEntry& entry) override;
    void WriteWatch(QIODevice& AStream, const TWatch& watch) override;
    void WriteProcessFlow(QIODevice& AStream, const TProcessFlowEntry& entry) override;

private:
    QString FText;
};

} // namespace console
