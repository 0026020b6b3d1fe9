// The binary log-file protocol ("file"): packets in the wire format after the magic
// "VLGF", optionally AES-encrypted ("VLGE", vector, ciphertext), appended or created
// anew, buffered, and rotated by time (UTC periods) and size into parts named
// <name>-yyyy-mm-dd-hh-nn-ss[a...]<ext>, of which maxparts are kept.
//
// On Linux:
// - Paths use "/" only. Sharing modes and file attributes don't exist: a writer holds an
//   advisory exclusive lock (flock) on its file for as long as it is open, so a second
//   writer of the same file fails to open it (and never truncates it), while readers
//   can always read. Files are created with mode 0644 less the umask.
// - Within one run the protocol truncates a file only when it first opens it; later
//   opens of the same file (a backlog flush without keep-open) append. An encrypted
//   file can't be appended to, so an encrypting protocol keeps its file open.
// - maxparts only deletes files whose names the rotation itself produces.
// - Time comes from a clock the tests replace (SetClock: the current UTC date-time).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/VlBufferedStream.h"
#include "varlo/VlEncryption.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlProtocols.h"
#include "varlo/VlStreams.h"
#include "varlo/VlWire.h"

namespace varlo {

// The current UTC date-time.
using TVlUtcClock = std::function<TVlDateTime()>;

// Remembers the rotation period a file belongs to.
class TVlFileRotater {
public:
    explicit TVlFileRotater(TVlFileRotate mode = frNone) : FMode(mode) {}
    TVlFileRotate Mode() const noexcept { return FMode; }
    void SetMode(TVlFileRotate mode) noexcept { FMode = mode; }
    void Initialize(TVlDateTime utc) { FTimeValue = PeriodOf(FMode, utc); }
    // True when the period changed (and is now remembered).
    bool Update(TVlDateTime utc);
    // hourly: days*24 + hour; daily: days; weekly: days of that week's Monday;
    // monthly: year*12 + month; none: 0.
    static int32_t PeriodOf(TVlFileRotate mode, TVlDateTime utc);

private:
    TVlFileRotate FMode;
    int32_t FTimeValue = 0;
};

// Names and parts of rotated files.
class TVlFileHelper {
public:
    // name-without-extension + "-" + the UTC time + extension; "a" is inserted before
    // the extension while a file of that name exists. Empty when the name would grow
    // longer than a file name can be.
    static std::string EncodeRotatedFileName(std::string_view baseName, TVlDateTime utc);
    // With append, the newest existing part; else a new name.
    static std::string GetFileName(std::string_view baseName, bool append, TVlDateTime utc);
    // The parts of baseName in its folder, oldest first.
    static std::vector<std::string> GetRotatedFiles(std::string_view baseName);
    // True when fileName (without folder) is a part of baseName, with its UTC date.
    static bool IsRotatedFile(std::string_view baseName, std::string_view fileName,
                              TVlDateTime* date = nullptr);
    // The part's date; EVlProtocolError-worthy EVarloError "Invalid filename" otherwise.
    static TVlDateTime GetFileDate(std::string_view baseName, std::string_view path);
    // Deletes the oldest parts until maxParts remain; failures are ignored.
    static void DeleteFiles(std::string_view baseName, int32_t maxParts);
};

class TVlFileProtocol : public TVlProtocol {
public:
    TVlFileProtocol();
    ~TVlFileProtocol() override;

    const std::string& FileName() const noexcept { return FFileName; }
    // The file being written while connected (a part's name when rotating).
    const std::string& CurrentFileName() const noexcept { return FCurrentFileName; }
    bool Append() const noexcept { return FAppend; }
    int64_t IOBuffer() const noexcept { return FIOBuffer; }
    int64_t MaxSize() const noexcept { return FMaxSize; }
    int32_t MaxParts() const noexcept { return FMaxParts; }
    TVlFileRotate Rotate() const noexcept { return FRotate; }
    bool Encrypt() const noexcept { return FEncrypt; }

    void SetClock(TVlUtcClock clock) { FClock = std::move(clock); }

protected:
    std::string GetName() const override { return "file"; }
    void BuildOptions(TVlConnectionsBuilder& builder) override;
    void LoadOptions() override;
    bool IsValidOption(std::string_view key) const override;
    void InternalConnect() override;
    void InternalDisconnect() override;
    void InternalWritePacket(TVlPacket& packet) override;
    // Images are taken while the formatter is the binary one.
    bool AcceptsWire() const override;
    void InternalWriteWire(const TVlPacketItem& item) override;

    virtual TVlFormatter& GetFormatter();
    virtual std::string GetDefaultFileName() const { return "log.vlg"; }
    // The stream packets are written to; the given one here.
    virtual TVlStream& GetStream(TVlStream& stream) { return stream; }
    // Writes the magic into an empty file; returns the new size.
    virtual int64_t WriteHeader(TVlStream& stream, int64_t size);
    virtual void WriteFooter(TVlStream&) {}

    TVlDateTime UtcNow() const;

private:
    // Opens path, or the name the options give when it is empty.
    void OpenLogFile(bool append, std::string path = {});
    bool IsRotating() const noexcept { return FRotate != frNone || FMaxSize > 0; }
    // Closes the part and opens a new one; keeps the current part when no new name is
    // left in this second.
    void RotateFile();
    // Around writing size bytes to the buffer: the size limit and rotation, then the
    // buffer's flush rule.
    void PrepareWrite(int64_t size);
    void FinishWrite(int64_t size);

    std::unique_ptr<TVlAesCipher> FCipher;
    std::unique_ptr<TEncryptStream> FCipherStream;
    TVlFileRotate FRotate = frNone;
    TVlFileRotater FRotater;
    std::unique_ptr<TVlFormatter> FFormatter;
    mutable int8_t FWireFormat = -1; // whether FFormatter is binary, -1 until looked at
    TVlStream* FStream = nullptr;
    std::unique_ptr<TVlFileStream> FFileStream;
    std::unique_ptr<TVlBufferedStream> FBuffer;
    int64_t FIOBuffer = 0;
    int64_t FIOBufferCounter = 0;
    int64_t FFileSize = 0;
    int64_t FMaxSize = 0;
    int32_t FMaxParts = 0;
    bool FAppend = false;
    std::string FFileName = "log.vlg";
    TVlSecureBytes FKey;
    bool FEncrypt = false;
    std::string FCurrentFileName;
    // The UTC second ("yyyy-mm-dd-hh-nn-ss") in which no new part name was left.
    std::string FUnnamedSecond;
    // Files this protocol opened already: reopening them appends.
    std::vector<std::string> FOpenedFiles;
    TVlUtcClock FClock;
};

} // namespace varlo
