// The builder's models of the five protocols' options and the list of connections.
//
// A stub holds one protocol's options typed, with the library's defaults. Options()
// writes only the values that differ from the defaults, through the library's
// connections builder, so the quoting is the library's; SetOptions() reads an option
// text through the library's options parser and typed getters. Sizes are kept in
// kilobytes, the reconnect interval in seconds and the timeout in milliseconds, which
// is what the library reads from numbers without a unit. Stubs never open a file or a
// connection. Old keys ("backlog", "flushon", "keepopen") are mapped to their
// "backlog." keys on reading and never written.
//
// Errors: SetOptions raises EVarloError for a malformed option text or an unknown key;
// the typed fields then keep their previous values.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/VlConnections.h"
#include "varlo/VlEnums.h"

namespace builder {

using varlo::TVlConnectionsBuilder;
using varlo::TVlFileRotate;
using varlo::TVlLevel;
using varlo::TVlLookupTable;

enum TVlProtocolType : uint8_t { ptFile, ptMemory, ptPipe, ptTcp, ptText, ptUnknown };

// How a secret (a file's encryption key) appears in an option text: as it is for the
// saved file, masked wherever it is shown.
enum TVlSecretForm : uint8_t { sfClear, sfMasked };
inline const QString VlSecretMask = QStringLiteral("********");

// The pattern of text output that the library uses when none is given.
inline const QString VlDefaultPattern = QStringLiteral("[%timestamp%] %level%: %title%");

class TVlProtocolStub {
public:
    virtual ~TVlProtocolStub() = default;
    TVlProtocolStub(const TVlProtocolStub&) = delete;
    TVlProtocolStub& operator=(const TVlProtocolStub&) = delete;

    virtual std::string_view Name() const = 0;
    // True when the lower-case key is an option of this protocol.
    virtual bool IsOptionKey(std::string_view key) const;
    virtual TVlProtocolType ProtocolType() const = 0;

    // The non-default options as `key="value"` pairs separated by ", ".
    QString Options(TVlSecretForm secrets = sfClear) const;
    void SetOptions(const QString& options);

    // Appends the non-default options to a protocol begun in the builder.
    virtual void WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const;

    // The raw option texts by lower-case key, as last read.
    const TVlLookupTable& Items() const { return FItems; }

    TVlLevel Level() const { return FLevel; }
    void SetLevel(TVlLevel value) { FLevel = value; }
    bool Reconnect() const { return FReconnect; }
    void SetReconnect(bool value) { FReconnect = value; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }
    bool BacklogEnabled() const { return FBacklogEnabled; }
    void SetBacklogEnabled(bool value) { FBacklogEnabled = value; }
    int32_t BacklogQueue() const { return FBacklogQueue; }
    void SetBacklogQueue(int32_t kilobytes) { FBacklogQueue = kilobytes; }
    bool BacklogKeepOpen() const { return FBacklogKeepOpen; }
    void SetBacklogKeepOpen(bool value) { FBacklogKeepOpen = value; }
    TVlLevel BacklogFlushOn() const { return FBacklogFlushOn; }
    void SetBacklogFlushOn(TVlLevel value) { FBacklogFlushOn = value; }
    bool AsyncEnabled() const { return FAsyncEnabled; }
    void SetAsyncEnabled(bool value) { FAsyncEnabled = value; }
    bool AsyncThrottle() const { return FAsyncThrottle; }
    void SetAsyncThrottle(bool value) { FAsyncThrottle = value; }
    bool AsyncClearOnDisconnect() const { return FAsyncClearOnDisconnect; }
    void SetAsyncClearOnDisconnect(bool value) { FAsyncClearOnDisconnect = value; }
    int32_t AsyncQueue() const { return FAsyncQueue; }
    void SetAsyncQueue(int32_t kilobytes) { FAsyncQueue = kilobytes; }
    uint32_t ReconnectInterval() const { return FReconnectInterval; }
    void SetReconnectInterval(uint32_t seconds) { FReconnectInterval = seconds; }

    // True when the options hold a secret (a file's encryption key): such a
    // configuration is saved readable by its owner only.
    virtual bool HoldsSecret() const { return false; }

protected:
    // The caption starts as the protocol's name.
    explicit TVlProtocolStub(std::string_view name);
    // Sets every field from Items(); a subclass reads its own keys after the base's.
    virtual void ReadOptions();
    // Accepts one option of the text: maps old keys, refuses unknown ones.
    void OptionFound(const std::string& protocol, const std::string& key, const std::string& value);
    // True when the key is an old one and was handled.
    bool MapLegacyOption(const std::string& key, const std::string& value);

    // Typed reads of Items() in the builder's units.
    int32_t ReadKilobytes(std::string_view key, int32_t defaultKb) const;
    QString ReadText(std::string_view key, const QString& defaultValue) const;
    static void AddText(TVlConnectionsBuilder& builder, std::string_view key, const QString& value);

private:
    TVlLookupTable FItems;
    TVlLevel FLevel = varlo::lvDebug;
    bool FReconnect = false;
    QString FCaption; // the protocol name at first
    bool FBacklogEnabled = false;
    int32_t FBacklogQueue = 2048;
    bool FBacklogKeepOpen = false;
    TVlLevel FBacklogFlushOn = varlo::lvError;
    bool FAsyncEnabled = false;
    bool FAsyncThrottle = true;
    bool FAsyncClearOnDisconnect = false;
    int32_t FAsyncQueue = 2048;
    uint32_t FReconnectInterval = 0;
};

// What the file and text protocols share: a file with rotation and a buffer.
class TVlLogFileProtocolStub : public TVlProtocolStub {
public:
    bool IsOptionKey(std::string_view key) const override;

    bool Append() const { return FAppend; }
    void SetAppend(bool value) { FAppend = value; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    int32_t MaxParts() const { return FMaxParts; }
    void SetMaxParts(int32_t value) { FMaxParts = value; }
    int32_t MaxSize() const { return FMaxSize; }
    void SetMaxSize(int32_t kilobytes) { FMaxSize = kilobytes; }
    TVlFileRotate Rotate() const { return FRotate; }
    void SetRotate(TVlFileRotate value) { FRotate = value; }
    int32_t Buffer() const { return FBuffer; }
    void SetBuffer(int32_t kilobytes) { FBuffer = kilobytes; }

protected:
    TVlLogFileProtocolStub(std::string_view name, QString defaultFileName);
    // append, filename, maxparts, maxsize, rotate.
    void WriteFileOptions(TVlConnectionsBuilder& builder) const;
    void WriteBuffer(TVlConnectionsBuilder& builder) const;
    void ReadOptions() override;

private:
    QString FDefaultFileName;
    bool FAppend = false;
    QString FFileName;
    int32_t FMaxParts = 0;
    int32_t FMaxSize = 0;
    TVlFileRotate FRotate = varlo::frNone;
    int32_t FBuffer = 0;
};

// The options of text output that the text and memory protocols share.
class TVlPatternOptions {
public:
    QString Pattern() const { return FPattern; }
    void SetPattern(const QString& value) { FPattern = value; }
    bool Indent() const { return FIndent; }
    void SetIndent(bool value) { FIndent = value; }

protected:
    ~TVlPatternOptions() = default;
    // pattern, indent.
    void WritePatternOptions(TVlConnectionsBuilder& builder) const;
    void ReadPatternOptions(const TVlLookupTable& items);

private:
    QString FPattern = VlDefaultPattern;
    bool FIndent = false;
};

class TVlFileProtocolStub final : public TVlLogFileProtocolStub {
public:
    TVlFileProtocolStub();
    static std::unique_ptr<TVlProtocolStub> Create() { return std::make_unique<TVlFileProtocolStub>(); }

    std::string_view Name() const override { return "file"; }
    TVlProtocolType ProtocolType() const override { return ptFile; }
    bool IsOptionKey(std::string_view key) const override;
    void WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const override;
    bool HoldsSecret() const override { return !FKey.isEmpty(); }

    bool Encrypt() const { return FEncrypt; }
    void SetEncrypt(bool value) { FEncrypt = value; }
    QString Key() const { return FKey; }
    void SetKey(const QString& value) { FKey = value; }

protected:
    void ReadOptions() override;

private:
    bool FEncrypt = false;
    QString FKey;
};

class TVlTextProtocolStub final : public TVlLogFileProtocolStub, public TVlPatternOptions {
public:
    TVlTextProtocolStub();
    static std::unique_ptr<TVlProtocolStub> Create() { return std::make_unique<TVlTextProtocolStub>(); }

    std::string_view Name() const override { return "text"; }
    TVlProtocolType ProtocolType() const override { return ptText; }
    bool IsOptionKey(std::string_view key) const override;
    void WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const override;

protected:
    void ReadOptions() override;
};

class TVlMemoryProtocolStub final : public TVlProtocolStub, public TVlPatternOptions {
public:
    TVlMemoryProtocolStub();
    static std::unique_ptr<TVlProtocolStub> Create() { return std::make_unique<TVlMemoryProtocolStub>(); }

    std::string_view Name() const override { return "mem"; }
    TVlProtocolType ProtocolType() const override { return ptMemory; }
    bool IsOptionKey(std::string_view key) const override;
    void WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const override;

    int32_t MaxSize() const { return FMaxSize; }
    void SetMaxSize(int32_t kilobytes) { FMaxSize = kilobytes; }
    bool AsText() const { return FAsText; }
    void SetAsText(bool value) { FAsText = value; }

protected:
    void ReadOptions() override;

private:
    int32_t FMaxSize = 2048;
    bool FAsText = false;
};

class TVlTcpProtocolStub final : public TVlProtocolStub {
public:
    TVlTcpProtocolStub();
    static std::unique_ptr<TVlProtocolStub> Create() { return std::make_unique<TVlTcpProtocolStub>(); }

    std::string_view Name() const override { return "tcp"; }
    TVlProtocolType ProtocolType() const override { return ptTcp; }
    bool IsOptionKey(std::string_view key) const override;
    void WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const override;

    QString HostName() const { return FHostName; }
    void SetHostName(const QString& value) { FHostName = value; }
    int32_t Port() const { return FPort; }
    void SetPort(int32_t value) { FPort = value; }
    int32_t Timeout() const { return FTimeout; }
    void SetTimeout(int32_t milliseconds) { FTimeout = milliseconds; }

protected:
    void ReadOptions() override;

private:
    QString FHostName = QStringLiteral("127.0.0.1");
    int32_t FPort = 4228;
    int32_t FTimeout = 30000;
};

class TVlPipeProtocolStub final : public TVlProtocolStub {
public:
    TVlPipeProtocolStub();
    static std::unique_ptr<TVlProtocolStub> Create() { return std::make_unique<TVlPipeProtocolStub>(); }

    std::string_view Name() const override { return "pipe"; }
    TVlProtocolType ProtocolType() const override { return ptPipe; }
    bool IsOptionKey(std::string_view key) const override;
    void WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const override;

    QString PipeName() const { return FPipeName; }
    void SetPipeName(const QString& value) { FPipeName = value; }

protected:
    void ReadOptions() override;

private:
    QString FPipeName = QStringLiteral("varlo");
};

// The connections in order; owns its stubs.
class TVlProtocolList {
public:
    size_t Count() const { return FItems.size(); }
    // Appends and returns the index.
    size_t Add(std::unique_ptr<TVlProtocolStub> stub);
    // EVarloError "Index out of bounds" outside 0..Count()-1.
    TVlProtocolStub& Get(size_t index) const;
    // Replaces (and frees) the stub at an index.
    void Put(size_t index, std::unique_ptr<TVlProtocolStub> stub);
    // -1 when the stub is not in the list.
    int IndexOf(const TVlProtocolStub* stub) const;
    // Frees the stub at an index; an index at or beyond Count() is ignored.
    void Delete(size_t index);
    // Frees every stub, last first.
    void Clear();
    ~TVlProtocolList() { Clear(); }

    // The connections string: name(options) for each stub, joined by ", ".
    QString ToString(TVlSecretForm secrets = sfClear) const;
    bool HoldsSecret() const;

private:
    std::vector<std::unique_ptr<TVlProtocolStub>> FItems;
};

} // namespace builder
