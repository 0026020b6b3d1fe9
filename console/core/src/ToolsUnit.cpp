/*
 * Keeps the list of external tools and stores it in a binary file. TToolManager owns the tools,
 * each tagged with a value for the file it came from; LoadToolFiles loads a global file as tag 0
 * and a user file as tag 1, and SaveToBytes writes only the tools of one tag, so the two files
 * round-trip separately. A file begins with VLT2 and an int32 version, or with VLTF for version 0,
 * followed by an int32 count and that many records; integers are little-endian and strings carry a
 * byte-length prefix. TTool::Arguments turns a tool's parameter line into an argument list with
 * the log and export paths filled in.
 */
#include "console/ToolsUnit.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>

#include "console/ByteReaders.h"
#include "console/SelfLogHookUnit.h"
#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Main");

namespace console {

namespace {

// Version written by SaveToBytes; version 1 records end with a CSV encoding byte and keep strings
// as UTF-8.
constexpr int32_t kCurrentVersion = 1;

// Little-endian, lowest byte first: 258 becomes 02 01 00 00.
void PutInt32(QByteArray& bytes, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((v >> shift) & 0xFF));
}

// The prefix counts UTF-8 bytes, not characters: é is written as length 2 followed by C3 A9.
void PutString(QByteArray& bytes, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    PutInt32(bytes, static_cast<int32_t>(utf8.size()));
    bytes.append(utf8);
}

// Four bytes in the order TakeOptions reads them; the detail level is stored as its raw value.
void PutOptions(QByteArray& bytes, const TBuildPacketListOptions& options) {
    bytes.append(static_cast<char>(options.LogEntries ? 1 : 0));
    bytes.append(static_cast<char>(options.Watches ? 1 : 0));
    bytes.append(static_cast<char>(options.ProcessFlow ? 1 : 0));
    bytes.append(static_cast<char>(options.LogEntryDetails));
}

// Reverses PutInt32, rebuilding the value from four little-endian bytes.
int32_t TakeInt32(TByteReader& reader) {
    const uint8_t* p = reader.Take(4);
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

uint8_t TakeByte(TByteReader& reader) {
    return *reader.Take(1);
}

TBuildPacketListOptions TakeOptions(TByteReader& reader) {
    const uint8_t* p = reader.Take(4);
    TBuildPacketListOptions options;
    options.LogEntries = p[0] != 0;
    options.Watches = p[1] != 0;
    options.ProcessFlow = p[2] != 0;
    // Detail levels above ldSelected are rejected as a corrupt file.
    if (p[3] > ldSelected)
        throw ETools(kInvalidToolsFile);
    options.LogEntryDetails = p[3];
    return options;
}

// Version 0 files hold strings in the Windows-1252 code page, later versions in UTF-8; both carry
// the length prefix, which -1 tells the reader to read.
QString TakeString(TByteReader& reader, int32_t version) {
    return version == 0 ? TUtils::ReadAnsiStringFromStreamAndCast(reader, -1)
                        : TUtils::ReadUtf8StringFromStream(reader, -1);
}

} // namespace

// Splits FParameters like a command line first, then replaces %l with the log file and %e with the
// export path, case-insensitively, inside each argument. Because substitution follows splitting, a
// path with spaces stays one argument: -i "%L" -o %e.csv gives -i, logFile, -o and exportPath plus
// .csv. Other % sequences and a trailing % are kept, and inserted paths are not scanned again.
QStringList TTool::Arguments(const QString& logFile, const QString& exportPath) const {
    VL_METHOD();
    QStringList arguments = QProcess::splitCommand(FParameters);
    for (QString& argument : arguments) {
        QString out;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            const QChar c = argument[i];
            if (c == QLatin1Char('%') && i + 1 < argument.size()) {
                const QChar next = argument[i + 1].toLower();
                if (next == QLatin1Char('l') || next == QLatin1Char('e')) {
                    out += next == QLatin1Char('l') ? logFile : exportPath;
                    ++i;
                    continue;
                }
            }
            out += c;
        }
        argument = out;
    }
    return arguments;
}

// An explicit export path wins; otherwise the temp folder is passed only when the log file is
// saved, else nothing.
QString ToolExportArgument(const QString& exportPath, bool savedLogFile, const QString& tempFolder) {
    VL_METHOD();
    if (!exportPath.isEmpty())
        return exportPath;
    return savedLogFile ? tempFolder : QString();
}

TTool& TToolManager::Add() {
    VL_METHOD();
    FTools.push_back(std::make_unique<TTool>());
    return *FTools.back();
}

// Indexes outside the list are ignored.
void TToolManager::Delete(int index) {
    VL_METHOD();
    if (index >= 0 && index < Count())
        FTools.erase(FTools.begin() + index);
}

void TToolManager::Clear() {
    VL_METHOD();
    FTools.clear();
}

// Matches by pointer identity; -1 when the tool is not in the list.
int TToolManager::IndexOf(const TTool* tool) const {
    VL_METHOD();
    for (int i = 0; i < Count(); ++i)
        if (FTools[static_cast<size_t>(i)].get() == tool)
            return i;
    return -1;
}

int TToolManager::GetCountForTag(int32_t tag) const {
    VL_METHOD();
    int count = 0;
    for (const auto& tool : FTools)
        count += tool->FTag == tag ? 1 : 0;
    return count;
}

void TToolManager::LoadFromFile(const QString& fileName, int32_t tag) {
    VL_METHOD();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETools(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    LoadFromBytes(file.readAll(), tag);
}

// Parses the whole input into a local list and appends it to FTools only when every record is
// valid, so a failed load leaves the list unchanged. Loading appends rather than replaces, so
// loading one file twice duplicates its tools. Every failure surfaces as ETools.
void TToolManager::LoadFromBytes(const QByteArray& bytes, int32_t tag) {
    VL_METHOD();
    // Shorter input cannot even hold the magic.
    if (bytes.size() < 4)
        throw ETools(kInvalidToolsFile);
    std::vector<std::unique_ptr<TTool>> loaded;
    try {
        TMemoryReader reader(bytes.constData(), static_cast<size_t>(bytes.size()));
        const QByteArray magic(reinterpret_cast<const char*>(reader.Take(4)), 4);
        int32_t version = 0;
        // VLT2 is followed by an explicit version; VLTF files carry none and are read as version
        // 0.
        if (magic == "VLT2")
            version = TakeInt32(reader);
        else if (magic != "VLTF")
            throw ETools(kInvalidToolsFile);
        const int32_t count = TakeInt32(reader);
        // A negative count or version marks a corrupt file rather than an empty one.
        if (count < 0 || version < 0)
            throw ETools(kInvalidToolsFile);
        for (int32_t i = 0; i < count; ++i) {
            auto tool = std::make_unique<TTool>();
            tool->FTag = tag;
            tool->FTitle = TakeString(reader, version);
            tool->FProgramPath = TakeString(reader, version);
            tool->FWorkingDirectory = TakeString(reader, version);
            tool->FParameters = TakeString(reader, version);
            tool->FExportLog = TakeByte(reader) != 0;
            tool->FSaveLogFile = TakeByte(reader) != 0;
            tool->FSaveLogFileOptions = TakeOptions(reader);
            tool->FExportLogOptions = TakeOptions(reader);
            const uint8_t format = TakeByte(reader);
            // Formats beyond ftCsv and encodings beyond ceUTF8 are rejected instead of being cast
            // into out-of-range enum values.
            if (format > ftCsv)
                throw ETools(kInvalidToolsFile);
            tool->FExportFormat = static_cast<TFormatType>(format);
            // Version 0 records have no encoding byte, so those tools keep TTool's default CSV
            // encoding.
            if (version >= 1) {
                const uint8_t encoding = TakeByte(reader);
                if (encoding > ceUTF8)
                    throw ETools(kInvalidToolsFile);
                tool->FCsvEncoding = static_cast<TCsvEncoding>(encoding);
            }
            loaded.push_back(std::move(tool));
        }
    } catch (const ETools&) {
        throw;
    } catch (const std::exception&) {
        // The file ends inside a record (or a string is not valid UTF-8).
        throw ETools(kInvalidToolsFile);
    }
    for (auto& tool : loaded)
        FTools.push_back(std::move(tool));
}

// Always writes the current format. The count comes from GetCountForTag before the loop, which
// skips the same tools, so the header matches the number of records.
QByteArray TToolManager::SaveToBytes(int32_t tag) const {
    VL_METHOD();
    QByteArray bytes("VLT2");
    PutInt32(bytes, kCurrentVersion);
    PutInt32(bytes, GetCountForTag(tag));
    for (const auto& tool : FTools) {
        if (tool->FTag != tag)
            continue;
        PutString(bytes, tool->FTitle);
        PutString(bytes, tool->FProgramPath);
        PutString(bytes, tool->FWorkingDirectory);
        PutString(bytes, tool->FParameters);
        bytes.append(static_cast<char>(tool->FExportLog ? 1 : 0));
        bytes.append(static_cast<char>(tool->FSaveLogFile ? 1 : 0));
        PutOptions(bytes, tool->FSaveLogFileOptions);
        PutOptions(bytes, tool->FExportLogOptions);
        bytes.append(static_cast<char>(tool->FExportFormat));
        bytes.append(static_cast<char>(tool->FCsvEncoding));
    }
    return bytes;
}

void TToolManager::SaveToFile(const QString& fileName, int32_t tag) const {
    VL_METHOD();
    const QByteArray bytes = SaveToBytes(tag);
    // The write callback reports success only when every byte was written.
    TUtils::SaveFileAtomically(fileName, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

// Loads the global file as tag 0 and the user file as tag 1, skipping files that don't exist and
// collecting each load error as message (file) instead of throwing. A missing user file is first
// seeded from the example file; if that copy fails, the user file stays absent and its load is
// skipped.
QStringList LoadToolFiles(TToolManager& tools, const QString& globalFile, const QString& userFile,
                          const QString& exampleFile) {
    VL_METHOD();
    QStringList errors;
    const auto load = [&](const QString& file, int32_t tag) {
        if (!QFile::exists(file))
            return;
        try {
            tools.LoadFromFile(file, tag);
        } catch (const std::exception& e) {
            errors << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(e.what()), file);
        }
    };
    load(globalFile, 0);
    if (!userFile.isEmpty() && !QFile::exists(userFile) && QFile::exists(exampleFile)) {
        try {
            TUtils::CopyFile(exampleFile, userFile); // never replaces a file
        } catch (const EConsoleError& e) {
            SelfLog("Main", skWarning, e.Message()); // the user simply starts without example tools
        }
    }
    load(userFile, 1);
    return errors;
}

} // namespace console
