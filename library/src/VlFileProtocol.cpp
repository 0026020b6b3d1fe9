/*
 * A logging protocol that writes packets to a file, optionally split into parts by time period
 * (rotate) or by size (maxsize), pruned to the newest maxparts, and optionally AES-encrypted.
 * OpenLogFile takes an exclusive non-blocking flock, and it writes the magic unless appending to a
 * file with content. The stack it builds runs from the file, through an optional encrypting stream
 * and GetStream, to a buffered stream. Each packet goes through PrepareWrite, which checks the
 * size and rotates by period and then by size. The bytes then reach the buffer, and FinishWrite
 * flushes. Part names are stem, "-", a UTC stamp, optional "a"s and the extension, so the last
 * name in sorted order is the newest part.
 */
#include "varlo/VlFileProtocol.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/ErrnoText.h"
#include "varlo/VlConnections.h"
#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlUtils.h"

namespace varlo {

namespace {

// Buffer capacity used when the buffer option is 0. In that case every packet is flushed anyway.
constexpr int64_t kDefaultBuffer = 8192;
constexpr int64_t kBufferSlack = 16384;
constexpr size_t kDateLength = 19;     // yyyy-mm-dd-hh-nn-ss
constexpr size_t kMaxNameLength = 255; // NAME_MAX of Linux file systems

// "/" is the only separator on Linux.
struct TNameParts {
    std::string Folder; // with its trailing "/", or empty
    std::string File;   // without folder
    std::string Stem;   // file without extension
    std::string Extension;
};

TNameParts SplitName(std::string_view path) {
    return {ExtractFilePath(path), ExtractFileName(path), ExtractFileNameWithoutExt(path),
            ExtractFileExt(path)};
}

// lstat counts a dangling symlink as existing, so its name is not reused.
bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Seconds only, zero-padded, so for four-digit years the text sorts in time order.
std::string FormatUtc(TVlDateTime utc) {
    const TVlDateTimeParts t = DecodeDateTime(utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return text;
}

// Reads "yyyy-mm-dd-hh-nn-ss" followed by nothing or only "a"s (the suffixes the
// rotation adds within one second).
bool ParsePartDate(std::string_view text, TVlDateTime& date) {
    // The date alone takes 19 characters. Anything after it must be "a"s.
    if (text.size() < kDateLength)
        return false;
    for (size_t i = kDateLength; i < text.size(); ++i)
        if (text[i] != 'a')
            return false;
    int fields[6];
    size_t pos = 0;
    for (int f = 0; f < 6; ++f) {
        const size_t width = f == 0 ? 4 : 2;
        int value = 0;
        for (size_t i = 0; i < width; ++i, ++pos) {
            const char c = text[pos];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        fields[f] = value;
        // A '-' must follow each of the first five fields, at text positions 4, 7, 10, 13 and 16.
        if (f < 5 && text[pos++] != '-')
            return false;
    }
    const int year = fields[0], month = fields[1], day = fields[2];
    // The range checks reject a date such as month 13 or day 31 of a 30-day month. Seconds stop at
    // 59.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || fields[3] > 23 ||
        fields[4] > 59 || fields[5] > 59)
        return false;
    date = EncodeDateTime(year, month, day, fields[3], fields[4], fields[5], 0);
    return true;
}

} // namespace

TVlDateTime TVlFileProtocol::UtcNow() const {
    // An injected clock, when set, replaces the system clock.
    return FClock ? FClock() : VlNowUtc();
}

// --- rotation periods ---------------------------------------------------------------------

int32_t TVlFileRotater::PeriodOf(TVlFileRotate mode, TVlDateTime utc) {
    // The factor shows utc is counted in days. It is rounded to whole milliseconds first, so a
    // value a hair below an hour boundary lands on the boundary.
    const auto ms = static_cast<int64_t>(std::llround(utc * 86400000.0));
    // Floor division, so -1 ms falls in day -1, not day 0.
    const auto days = static_cast<int32_t>(ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000));
    switch (mode) {
    case frNone:
        return 0;
    case frHourly:
        // For example, day 2 at 5.5 hours gives 2 * 24 + 5 = 53.
        return days * 24 + static_cast<int32_t>((ms - static_cast<int64_t>(days) * 86400000) / 3600000);
    case frDaily:
        return days;
    case frWeekly: {
        // Day 0 (1899-12-30) was a Saturday; weeks run from Monday.
        const int32_t sinceMonday = ((days + 5) % 7 + 7) % 7;
        return days - sinceMonday;
    }
    case frMonthly: {
        const TVlDateTimeParts t = DecodeDateTime(utc);
        // Year * 12 + month is distinct for each month.
        return t.Year * 12 + t.Month;
    }
    }
    return 0;
}

bool TVlFileRotater::Update(TVlDateTime utc) {
    const int32_t value = PeriodOf(FMode, utc);
    // Returns true only when the period differs from the one stored.
    if (value == FTimeValue)
        return false;
    FTimeValue = value;
    return true;
}

// --- rotated file names ---------------------------------------------------------------------

std::string TVlFileHelper::EncodeRotatedFileName(std::string_view baseName, TVlDateTime utc) {
    const TNameParts parts = SplitName(baseName);
    const std::string stamped = parts.Folder + parts.Stem + "-" + FormatUtc(utc);
    // A part of the same second that maxparts deleted must not hand its name to a
    // newer part: the new name also sorts after every part of that second.
    const std::vector<std::string> existing = GetRotatedFiles(baseName);
    // GetRotatedFiles sorts its names and prefixes the folder, so the back is the newest part,
    // comparable with stamped.
    const std::string* newest = existing.empty() ? nullptr : &existing.back();
    const bool sameSecond = newest && newest->compare(0, stamped.size(), stamped) == 0;
    std::string name = stamped;
    // For example, if "x-S.log" and "x-Sa.log" exist, the name grows to "x-Saa", which is free and
    // sorts after "x-Sa.log" because 'a' sorts after '.'.
    while (PathExists(name + parts.Extension) || (sameSecond && name + parts.Extension <= *newest))
        name += 'a';
    // Each part of one second adds an "a": after some hundred there is no name left.
    if (name.size() - parts.Folder.size() + parts.Extension.size() > kMaxNameLength)
        return {};
    return name + parts.Extension;
}

// When appending, the newest existing part is reused whatever its date. Otherwise a new name is
// made, which may be empty.
std::string TVlFileHelper::GetFileName(std::string_view baseName, bool append, TVlDateTime utc) {
    if (append) {
        const std::vector<std::string> files = GetRotatedFiles(baseName);
        if (!files.empty())
            return files.back();
    }
    return EncodeRotatedFileName(baseName, utc);
}

// fileName must be a bare name. It matches only stem, "-", a valid date, optional "a"s and the
// base extension. An empty extension is allowed.
bool TVlFileHelper::IsRotatedFile(std::string_view baseName, std::string_view fileName, TVlDateTime* date) {
    const TNameParts base = SplitName(baseName);
    const std::string prefix = base.Stem + "-";
    if (fileName.size() < prefix.size() + base.Extension.size() ||
        fileName.substr(0, prefix.size()) != prefix)
        return false;
    if (fileName.substr(fileName.size() - base.Extension.size()) != base.Extension)
        return false;
    const std::string_view middle =
        fileName.substr(prefix.size(), fileName.size() - prefix.size() - base.Extension.size());
    TVlDateTime value = 0;
    if (!ParsePartDate(middle, value))
        return false;
    if (date)
        *date = value;
    return true;
}

std::vector<std::string> TVlFileHelper::GetRotatedFiles(std::string_view baseName) {
    const TNameParts base = SplitName(baseName);
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::path(base.Folder.empty() ? std::string(".") : base.Folder);
    // A listing error ends the loop quietly, returning what was found so far. A missing folder
    // yields no parts.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        // Directories, symlinks to non-files and entries whose type cannot be read are skipped.
        if (!it->is_regular_file(typeError))
            continue;
        const std::string name = it->path().filename().string();
        if (IsRotatedFile(baseName, name))
            names.push_back(name);
    }
    // Sorted before the folder is added. All names share one folder, so the order is unchanged.
    std::sort(names.begin(), names.end());
    for (auto& name : names)
        name = base.Folder + name;
    return names;
}

TVlDateTime TVlFileHelper::GetFileDate(std::string_view baseName, std::string_view path) {
    TVlDateTime date = 0;
    // Only the file-name part of path is checked. Throws when it is not a part name.
    if (!IsRotatedFile(baseName, SplitName(path).File, &date))
        throw EVarloError("Invalid filename");
    return date;
}

void TVlFileHelper::DeleteFiles(std::string_view baseName, int32_t maxParts) {
    if (maxParts <= 0)
        return;
    const std::vector<std::string> files = GetRotatedFiles(baseName);
    // Keeps the newest maxParts and removes the rest. For example, 5 parts with maxParts 2 remove
    // indices 0 to 2. unlink failures are ignored.
    for (size_t i = 0; i + static_cast<size_t>(maxParts) < files.size(); ++i)
        ::unlink(files[i].c_str());
}

// --- the protocol ---------------------------------------------------------------------------

TVlFileProtocol::TVlFileProtocol() {
    // The qualified call runs this class's LoadOptions, which also loads the base class's options.
    TVlFileProtocol::LoadOptions();
}

TVlFileProtocol::~TVlFileProtocol() {
    // Shutdown runs while this object is still fully formed.
    Shutdown();
}

bool TVlFileProtocol::IsValidOption(std::string_view key) const {
    static constexpr std::string_view kKeys[] = {"filename", "append",   "buffer",  "maxsize",
                                                 "rotate",   "maxparts", "encrypt", "key"};
    // Keys unknown here are passed on to the base protocol.
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys) ||
           TVlProtocol::IsValidOption(key);
}

void TVlFileProtocol::LoadOptions() {
    TVlProtocol::LoadOptions();
    FFileName = GetStringOption("filename", GetDefaultFileName());
    FEncrypt = GetBooleanOption("encrypt", false);
    // Encryption turns append off.
    FAppend = GetBooleanOption("append", false) && !FEncrypt;
    FIOBuffer = GetSizeOption("buffer", 0);
    FMaxSize = GetSizeOption("maxsize", 0);
    FRotate = GetRotateOption("rotate", frNone);
    // Size limits alone default maxparts to 2, keeping the current part and one older part.
    // Otherwise the default of 0 means no pruning.
    FMaxParts = GetIntegerOption("maxparts", FMaxSize > 0 && FRotate == frNone ? 2 : 0);
    FRotater.SetMode(FRotate);
    TVlBytes key = GetBytesOption("key", kEncryptionKeySize);
    FKey.assign(key.begin(), key.end());
    // Only the temporary copy is wiped. FKey keeps the key.
    SecureWipe(key.data(), key.size());
    // OpenLogFile never appends to an encrypted file, so a reconnect would truncate it. Keeping
    // the file open avoids that.
    if (FEncrypt)
        ForceKeepOpen();
}

void TVlFileProtocol::BuildOptions(TVlConnectionsBuilder& builder) {
    TVlProtocol::BuildOptions(builder);
    builder.AddOption("append", FAppend);
    // Sizes are written divided by 1024. encrypt and key are not written back.
    builder.AddOption("buffer", static_cast<int64_t>(FIOBuffer / 1024));
    builder.AddOption("filename", std::string_view(FFileName));
    builder.AddOption("maxsize", static_cast<int64_t>(FMaxSize / 1024));
    builder.AddOption("maxparts", FMaxParts);
    builder.AddOption("rotate", FRotate);
}

TVlFormatter& TVlFileProtocol::GetFormatter() {
    // Created on first use as the binary formatter, unless one was set already.
    if (!FFormatter)
        FFormatter = std::make_unique<TVlBinaryFormatter>();
    return *FFormatter;
}

int64_t TVlFileProtocol::WriteHeader(TVlStream& stream, int64_t size) {
    // A non-zero size means appending to a file with content, which already has its magic. The
    // magic is counted in the returned size.
    if (size != 0)
        return size;
    stream.WriteBuffer("VLGF", 4);
    return 4;
}

void TVlFileProtocol::InternalConnect() {
    // A file this protocol wrote before in this run is continued, never truncated.
    OpenLogFile(FAppend || !FCurrentFileName.empty());
}

void TVlFileProtocol::OpenLogFile(bool append, std::string path) {
    TVlSecureBytes key;
    if (FEncrypt) {
        // The key is checked before any file is opened, so a missing or bad key fails without
        // touching the disk.
        key = CheckEncryptionKey(FKey);
        append = false;
    }
    if (path.empty())
        path = IsRotating() ? TVlFileHelper::GetFileName(FFileName, append, UtcNow()) : FFileName;
    if (path.empty()) {
        // No new part name is left in this second: go on with the newest part.
        const std::vector<std::string> files = TVlFileHelper::GetRotatedFiles(FFileName);
        // An encrypted file cannot be continued, so the only way out is to throw.
        if (files.empty() || FEncrypt)
            throw EVarloError("No name is left for a new part of \"" + FFileName + "\"");
        path = files.back();
        append = true;
    }

    // Open without truncating: the lock must be ours before anything is cut.
    auto file = std::make_unique<TVlFileStream>(path, TVlFileStream::fmAppendOrCreate);
    // The lock is non-blocking. If another holder has it, the open fails at once with "in use".
    if (::flock(file->Handle(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw EVarloError("File \"" + path + "\" is in use by another writer");
        throw EVarloError("Cannot lock \"" + path + "\": " + platform::ErrnoText(errno));
    }
    struct stat info {};
    // Only regular files are truncated, so a FIFO or device can be a target.
    if (!append && ::fstat(file->Handle(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::ftruncate(file->Handle(), 0) != 0)
        throw EVarloError("Cannot truncate \"" + path + "\": " + platform::ErrnoText(errno));
    // When appending, size becomes the existing length, which counts towards maxsize.
    int64_t size = append ? file->Seek(0, soEnd) : 0;
    file->Seek(0, soEnd);

    std::unique_ptr<TVlAesCipher> cipher;
    std::unique_ptr<TEncryptStream> cipherStream;
    TVlStream* target = file.get();
    if (FEncrypt) {
        cipher = BeginEncryptedFile(*file, key);
        cipherStream = std::make_unique<TEncryptStream>(*file, *cipher);
        target = cipherStream.get();
        // Size counts only what goes through the encrypting stream. The plain header before it is
        // not included.
        size = 0;
    }
    TVlStream& stream = GetStream(*target);
    size = WriteHeader(stream, size);
    // Room beyond the flush limit: the packet that crosses it joins the held bytes, so
    // the flush after it is one write instead of two (the held bytes, then the packet).
    // What reaches the file after each packet is the same either way.
    const int64_t capacity =
        FIOBuffer > 0 ? FIOBuffer + std::min<int64_t>(FIOBuffer, kBufferSlack) : kDefaultBuffer;
    auto buffer = std::make_unique<TVlBufferedStream>(stream, static_cast<size_t>(capacity));

    // The rotater starts from the date in the part's own name. An appended older part therefore
    // rotates at its first packet once its period has passed.
    if (FRotate != frNone)
        FRotater.Initialize(TVlFileHelper::GetFileDate(FFileName, path));

    // Fields change only after every step succeeded. Moving the unique_ptrs keeps the objects in
    // place, so the cipher stream's references stay valid.
    FFileStream = std::move(file);
    FCipher = std::move(cipher);
    FCipherStream = std::move(cipherStream);
    FStream = &stream;
    FBuffer = std::move(buffer);
    FIOBufferCounter = 0;
    FFileSize = size;
    FCurrentFileName = path;

    // Runs after opening, so the new part counts among the maxParts kept.
    if (IsRotating() && FMaxParts != 0)
        TVlFileHelper::DeleteFiles(FFileName, FMaxParts);
}

// The order matters. The footer and flush go through the encrypting stream, whose Done then pads
// the last block. The cipher stream is released before the cipher and file it refers to.
void TVlFileProtocol::InternalDisconnect() {
    // Everything is freed even when a step fails (a full disk); the first error passes on.
    std::exception_ptr error;
    const auto step = [&error](auto&& action) {
        try {
            action();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    };
    if (FBuffer) {
        step([&] { WriteFooter(*FBuffer); });
        step([&] { FBuffer->Flush(); });
        FBuffer.reset();
    }
    FStream = nullptr;
    if (FCipherStream) {
        step([&] { FCipherStream->Done(); });
        FCipherStream.reset();
    }
    FCipher.reset();
    FFileStream.reset();
    if (error)
        std::rethrow_exception(error);
}

void TVlFileProtocol::RotateFile() {
    const TVlDateTime now = UtcNow();
    const std::string second = FormatUtc(now);
    // FUnnamedSecond stops a directory scan on every packet for the rest of a second with no free
    // name.
    if (second == FUnnamedSecond)
        return;
    std::string path = TVlFileHelper::EncodeRotatedFileName(FFileName, now);
    if (path.empty()) {
        // Every part name of this second is taken: the current part goes on until the
        // clock gives a new name, so nothing is lost.
        FUnnamedSecond = second;
        return;
    }
    // The old part is closed with its footer before the new part is opened and truncated.
    InternalDisconnect();
    OpenLogFile(false, std::move(path));
}

bool TVlFileProtocol::AcceptsWire() const {
    // The binary formatter writes exactly the image; another formatter needs the packet.
    if (FWireFormat < 0)
        FWireFormat =
            dynamic_cast<TVlBinaryFormatter*>(&const_cast<TVlFileProtocol*>(this)->GetFormatter()) ? 1 : 0;
    return FWireFormat == 1;
}

void TVlFileProtocol::InternalWritePacket(TVlPacket& packet) {
    TVlFormatter& formatter = GetFormatter();
    // Compiling first gives the size, so rotation happens before any byte of this packet is
    // written.
    const int64_t size = formatter.Compile(packet);
    PrepareWrite(size);
    formatter.Write(*FBuffer);
    FinishWrite(size);
}

void TVlFileProtocol::InternalWriteWire(const TVlPacketItem& item) {
    // The packet's ready-made bytes are copied unchanged.
    const auto size = static_cast<int64_t>(item.WireSize());
    PrepareWrite(size);
    FBuffer->WriteBuffer(item.Wire(), item.WireSize());
    FinishWrite(size);
}

void TVlFileProtocol::PrepareWrite(int64_t size) {
    // Never written, and no reason to rotate: a new part would hold nothing.
    if (FMaxSize > 0 && size > FMaxSize)
        throw EVlPacketRejectedError("The packet (" + std::to_string(size) +
                                     " bytes) is larger than maxsize (" + std::to_string(FMaxSize) +
                                     " bytes)");
    // Period rotation comes first. Its new part then gets its own size check below.
    if (FRotate != frNone && FRotater.Update(UtcNow()))
        RotateFile();
    // The packet is counted once: a part holds what fits, the magic included.
    if (FMaxSize > 0 && FFileSize + size > FMaxSize)
        RotateFile();
    // When RotateFile found no name, the size still grows past maxsize.
    FFileSize += size;
}

void TVlFileProtocol::FinishWrite(int64_t size) {
    if (FIOBuffer > 0) {
        FIOBufferCounter += size;
        // For example, with a buffer of 4096 and 1000-byte packets, the fifth packet brings the
        // counter to 5000 and flushes.
        if (FIOBufferCounter > FIOBuffer) {
            FIOBufferCounter = 0;
            FBuffer->Flush();
        }
    } else {
        // A buffer of 0 flushes after every packet.
        FBuffer->Flush();
    }
}

} // namespace varlo
