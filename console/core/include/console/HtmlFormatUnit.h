// The HTML export: one page ("index.html") with the log entries as indented rows, the
// latest value of each watch and the process tree, referring to its images as
// "images/<name>.png" (the exporter copies them).
//
// The entry rows are written as they come (the "Log Entries" heading before the first
// one), so the page's memory does not grow with the number of entries; watches and
// process-flow entries are collected and written by WriteFooter. Titles, names and values
// are escaped in one pass, so text from clients never becomes markup.
#pragma once

#include <memory>
#include <vector>

#include "console/ExportFormatUnit.h"

namespace console {

class TProcessFlowManager;

class THtmlFormat final : public TExportFormat {
public:
    inline static const QString kProductUrl = QStringLiteral("https://maltrey.example/varlo/");

    THtmlFormat();
    ~THtmlFormat() override;

    void WriteHeader(QIODevice& AStream) override;
    void WriteFooter(QIODevice& AStream) override;

    // Quote, ampersand, less-than and greater-than as entities.
    static QString Escape(const QString& text);
    // The type's display name without blanks ("EnterMethod").
    static QString ImageName(const QString& displayName);
    // System colours of entries to their values (none: taken as they are).
    void SetSysColorLookup(std::function<varlo::TVlColor(varlo::TVlColor)> lookup) { FLookupSysColor = std::move(lookup); }
    // The "Generated ... on" time text (the local short date and long time by default).
    void SetGeneratedTime(std::function<QString()> now) { FNow = std::move(now); }

protected:
    void WriteLogEntry(QIODevice& AStream, const TLogEntry& entry) override;
    void WriteWatch(QIODevice& AStream, const TWatch& watch) override;
    void WriteProcessFlow(QIODevice& AStream, const TProcessFlowEntry& entry) override;

private:
    int32_t FIndent = 0;
    bool FHasLogEntries = false;
    std::vector<TWatch*> FWatches; // read only: a store of ours would re-link them
    std::unique_ptr<TProcessFlowManager> FProcessFlowManager;
    std::function<varlo::TVlColor(varlo::TVlColor)> FLookupSysColor;
    std::function<QString()> FNow;
};

} // namespace console
