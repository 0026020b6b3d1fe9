// External tools and their file (".vlt"): the programs of the Tools menu, each optionally
// fed with the current log saved as a log file and exported, and the list of them kept
// in two files (the global tools, tag 0, and the user's, tag 1).
//
// File form (little-endian): "VLT2", int32 version (1), int32 count, then per tool the
// title, program, working folder and parameters (int32 byte length + bytes: UTF-8, or
// Windows-1252 in the first form "VLTF" that has no version), export log and save log
// (one byte each), save and export options (4 bytes each), export format and, from
// version 1 on, the CSV encoding (one byte each).
//
// A file that is not of this form, or ends inside a record, raises ETools with "The
// specified file is not a valid tools configuration file!" and adds nothing. Saving goes
// through a save file, so a failed write leaves the old file as it was.
//
// A tool's parameters are split into arguments first (quotes group, as a command line
// does) and the placeholders "%l" (the saved log file) and "%e" (the export) are then
// replaced inside each argument, in one pass, so a path never becomes two arguments and a
// path that holds "%e" itself is never replaced again.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "console/ConfigUnit.h"
#include "console/ConsoleError.h"

namespace console {

class ETools : public EConsoleError {
public:
    using EConsoleError::EConsoleError;
};

inline const QString kInvalidToolsFile =
    QStringLiteral("The specified file is not a valid tools configuration file!");

class TTool {
public:
    TCsvEncoding FCsvEncoding = ceUTF8;
    TFormatType FExportFormat = ftHtml;
    bool FExportLog = false;
    bool FSaveLogFile = false;
    TBuildPacketListOptions FSaveLogFileOptions;
    TBuildPacketListOptions FExportLogOptions;
    int32_t FTag = 0;
    QString FTitle;
    QString FProgramPath;
    QString FParameters;
    QString FWorkingDirectory;

    // The arguments for the program: the parameters split, then "%l" and "%e" (either
    // case) replaced by the two paths.
    QStringList Arguments(const QString& logFile, const QString& exportPath) const;
    bool operator==(const TTool&) const = default;
};

// What a run's "%e" becomes: the export's path, else the temporary folder when a log
// file was saved, else nothing.
QString ToolExportArgument(const QString& exportPath, bool savedLogFile, const QString& tempFolder);

class TToolManager {
public:
    int Count() const { return static_cast<int>(FTools.size()); }
    TTool& Tools(int index) const { return *FTools.at(static_cast<size_t>(index)); }
    TTool& Add();
    void Delete(int index);
    void Clear();
    int IndexOf(const TTool* tool) const;
    int GetCountForTag(int32_t tag) const;

    // Appends the file's tools with the tag; ETools for a damaged file (nothing added).
    void LoadFromFile(const QString& fileName, int32_t tag);
    void LoadFromBytes(const QByteArray& bytes, int32_t tag);
    // The tools of the tag in list order, in the current form; EConsoleError when not written
    // (an existing file is then kept).
    void SaveToFile(const QString& fileName, int32_t tag) const;
    QByteArray SaveToBytes(int32_t tag) const;

    void SetOnChange(std::function<void(TToolManager&)> handler) { FOnChange = std::move(handler); }
    void Changed() {
        if (FOnChange)
            FOnChange(*this);
    }

private:
    std::vector<std::unique_ptr<TTool>> FTools;
    std::function<void(TToolManager&)> FOnChange;
};

// Start-up: the global file (tag 0) when it exists; the user file, made from the
// example when missing (never overwriting), with tag 1. A damaged file is skipped and
// its error text returned, one per file; the other file still loads.
QStringList LoadToolFiles(TToolManager& tools, const QString& globalFile, const QString& userFile,
                          const QString& exampleFile);

} // namespace console
