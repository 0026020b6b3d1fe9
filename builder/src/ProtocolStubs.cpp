/*
 * Keeps, for each log connection protocol, an editable set of option fields, and converts between
 * those fields and the options text of a connections string. SetOptions parses the text into the
 * FItems lookup table, lowercasing keys, mapping legacy keys and rejecting unknown ones.
 * ReadOptions then turns the table into fields, each with a default. WriteOptions writes back only
 * the fields that differ from those defaults. Subclasses extend IsOptionKey, ReadOptions and
 * WriteOptions with their own keys and call the base versions. TVlProtocolList owns the stubs and
 * joins their output into one connections string.
 */
#include "builder/ProtocolStubs.h"

#include <array>
#include <limits>

#include "builder/Utf8.h"
#include "varlo/VlTypes.h"
#include "varlo/VlUnicode.h"

namespace builder {

using varlo::EVarloError;
using varlo::TVlOptionsParser;

namespace {

// Linear search over a small fixed key set; the comparison is exact, so callers pass keys that are
// already lowercased.
template <size_t N> bool OneOf(std::string_view key, const std::array<std::string_view, N>& keys) {
    for (const std::string_view k : keys) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------
// TVlProtocolStub

TVlProtocolStub::TVlProtocolStub(std::string_view name) : FCaption(FromUtf8(name)) {}

// Keys accepted by every protocol. Subclasses test their own keys first and then fall back to this
// set.
bool TVlProtocolStub::IsOptionKey(std::string_view key) const {
    static constexpr std::array<std::string_view, 12> kCommon{
        "level",           "reconnect",     "reconnect.interval", "caption",
        "backlog.enabled", "backlog.queue", "backlog.flushon",    "backlog.keepopen",
        "async.enabled",   "async.queue",   "async.throttle",     "async.clearondisconnect"};
    return OneOf(key, kCommon);
}

// Returns only this stub's option list, without the protocol name around it, e.g. encrypt="true",
// key="********" for an encrypted file stub.
QString TVlProtocolStub::Options(TVlSecretForm secrets) const {
    TVlConnectionsBuilder builder;
    WriteOptions(builder, secrets);
    return FromUtf8(builder.Connections());
}

// Clearing first means a key left out of the new text falls back to its default in ReadOptions
// instead of keeping an earlier value.
void TVlProtocolStub::SetOptions(const QString& options) {
    FItems.Clear();
    TVlOptionsParser parser;
    // The parser reports each key/value pair through this callback, so checking and storing happen
    // in OptionFound, in text order.
    parser.Parse(Name(), ToUtf8(options),
                 [this](TVlOptionsParser&, const std::string& protocol, const std::string& key,
                        const std::string& value) { OptionFound(protocol, key, value); });
    // Runs only after the whole text is in FItems, so each field sees the final value of its key,
    // including values filled in from legacy keys.
    ReadOptions();
}

// Lowercasing makes option keys case-insensitive. Legacy keys are mapped before the unknown-key
// check, so old texts are still accepted.
void TVlProtocolStub::OptionFound(const std::string& protocol, const std::string& key,
                                  const std::string& value) {
    const std::string lower = varlo::AsciiLower(key);
    if (MapLegacyOption(lower, value)) {
        return;
    }
    if (!IsOptionKey(lower)) {
        // An unknown key raises EVarloError naming both the key and the protocol.
        throw EVarloError("Option \"" + lower + "\" unknown for protocol \"" + protocol + "\".");
    }
    FItems.Put(lower, value);
}

bool TVlProtocolStub::MapLegacyOption(const std::string& key, const std::string& value) {
    // An old key fills its new keys only where they are not given yet: a new key
    // earlier in the text wins, a later one replaces.
    if (key == "backlog") {
        // The legacy key is also kept under its own name, so it stays in the table next to the
        // keys derived from it.
        FItems.Put(key, value);
        // A positive size turns the backlog on with that queue size. Zero, or a value that
        // SizeToLong resolves to 0, gives backlog=0 → enabled false, queue 0.
        if (TVlLookupTable::SizeToLong(value, 0) > 0) {
            FItems.Add("backlog.enabled", "true");
            FItems.Add("backlog.queue", value);
        } else {
            FItems.Add("backlog.enabled", "false");
            FItems.Add("backlog.queue", "0");
        }
        return true;
    }
    if (key == "flushon" || key == "keepopen") {
        FItems.Put(key, value);
        // Example: flushon=error also supplies backlog.flushon=error, unless that key was given
        // earlier.
        FItems.Add("backlog." + key, value);
        return true;
    }
    return false;
}

// GetSizeValue is divided by 1024 to give kilobytes, e.g. a size of 3072 gives 3.
int32_t TVlProtocolStub::ReadKilobytes(std::string_view key, int32_t defaultKb) const {
    const int64_t kilobytes = FItems.GetSizeValue(key, defaultKb) / 1024;
    // 2147483647gb is a size the library reads, but no kilobyte count of ours.
    return kilobytes > std::numeric_limits<int32_t>::max() ? defaultKb : static_cast<int32_t>(kilobytes);
}

// Reads the string value through UTF-8, so a stored value round-trips through QString.
QString TVlProtocolStub::ReadText(std::string_view key, const QString& defaultValue) const {
    return FromUtf8(FItems.GetStringValue(key, ToUtf8(defaultValue)));
}

void TVlProtocolStub::AddText(TVlConnectionsBuilder& builder, std::string_view key, const QString& value) {
    builder.AddOption(key, std::string_view(ToUtf8(value)));
}

// Every default here must match the comparison in WriteOptions. Otherwise a default value would be
// written out, or a real value would be dropped.
void TVlProtocolStub::ReadOptions() {
    FBacklogEnabled = FItems.GetBooleanValue("backlog.enabled", false);
    FBacklogFlushOn = FItems.GetLevelValue("backlog.flushon", varlo::lvError);
    FBacklogQueue = ReadKilobytes("backlog.queue", 2048);
    FBacklogKeepOpen = FItems.GetBooleanValue("backlog.keepopen", false);
    FLevel = FItems.GetLevelValue("level", varlo::lvDebug);
    FCaption = ReadText("caption", FromUtf8(Name()));
    FReconnect = FItems.GetBooleanValue("reconnect", false);
    // The value from GetTimespanValue is divided by 1000 before it is stored.
    FReconnectInterval = FItems.GetTimespanValue("reconnect.interval", 0) / 1000;
    FAsyncEnabled = FItems.GetBooleanValue("async.enabled", false);
    FAsyncQueue = ReadKilobytes("async.queue", 2048);
    FAsyncThrottle = FItems.GetBooleanValue("async.throttle", true);
    FAsyncClearOnDisconnect = FItems.GetBooleanValue("async.clearondisconnect", false);
}

// Writes only the values that differ from the defaults in ReadOptions. Subclasses call this last,
// so the common keys follow the protocol-specific ones in the text.
void TVlProtocolStub::WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm /*secrets*/) const {
    if (FCaption != FromUtf8(Name())) {
        AddText(builder, "caption", FCaption);
    }
    if (FLevel != varlo::lvDebug) {
        builder.AddOption("level", FLevel);
    }
    if (FReconnect) {
        builder.AddOption("reconnect", true);
    }
    if (FReconnectInterval != 0) {
        builder.AddOption("reconnect.interval", FReconnectInterval);
    }
    if (FBacklogEnabled) {
        builder.AddOption("backlog.enabled", true);
    }
    if (FBacklogQueue != 2048) {
        builder.AddOption("backlog.queue", FBacklogQueue);
    }
    if (FBacklogFlushOn != varlo::lvError) {
        builder.AddOption("backlog.flushon", FBacklogFlushOn);
    }
    if (FBacklogKeepOpen) {
        builder.AddOption("backlog.keepopen", true);
    }
    if (FAsyncEnabled) {
        builder.AddOption("async.enabled", true);
    }
    if (FAsyncQueue != 2048) {
        builder.AddOption("async.queue", FAsyncQueue);
    }
    if (!FAsyncThrottle) {
        builder.AddOption("async.throttle", false);
    }
    if (FAsyncClearOnDisconnect) {
        builder.AddOption("async.clearondisconnect", true);
    }
}

// ---------------------------------------------------------------------------------
// File and text

TVlLogFileProtocolStub::TVlLogFileProtocolStub(std::string_view name, QString defaultFileName)
    : TVlProtocolStub(name), FDefaultFileName(std::move(defaultFileName)), FFileName(FDefaultFileName) {}

// Shared by the file and text stubs. Each adds its own keys on top of these and the common ones.
bool TVlLogFileProtocolStub::IsOptionKey(std::string_view key) const {
    static constexpr std::array<std::string_view, 6> kKeys{"append",  "filename", "maxparts",
                                                           "maxsize", "rotate",   "buffer"};
    return OneOf(key, kKeys) || TVlProtocolStub::IsOptionKey(key);
}

// Writes file keys in a fixed order. Callers place the buffer and common keys after them.
void TVlLogFileProtocolStub::WriteFileOptions(TVlConnectionsBuilder& builder) const {
    if (FAppend) {
        builder.AddOption("append", true);
    }
    if (FFileName != FDefaultFileName) {
        AddText(builder, "filename", FFileName);
    }
    if (FMaxParts != 0) {
        builder.AddOption("maxparts", FMaxParts);
    }
    if (FMaxSize != 0) {
        builder.AddOption("maxsize", FMaxSize);
    }
    if (FRotate != varlo::frNone) {
        builder.AddOption("rotate", FRotate);
    }
}

void TVlLogFileProtocolStub::WriteBuffer(TVlConnectionsBuilder& builder) const {
    if (FBuffer != 0) {
        builder.AddOption("buffer", FBuffer);
    }
}

// The base ReadOptions runs first, and FMaxSize and FRotate are read before FMaxParts because its
// default depends on both.
void TVlLogFileProtocolStub::ReadOptions() {
    TVlProtocolStub::ReadOptions();
    FAppend = Items().GetBooleanValue("append", false);
    // The default file name is given per subclass, e.g. log.vlg for the file stub and log.txt for
    // the text stub.
    FFileName = ReadText("filename", FDefaultFileName);
    FBuffer = ReadKilobytes("buffer", 0);
    FMaxSize = ReadKilobytes("maxsize", 0);
    FRotate = Items().GetRotateValue("rotate", varlo::frNone);
    // The library keeps two parts of a size-limited file that does not rotate by date.
    FMaxParts = Items().GetIntegerValue("maxparts", FMaxSize > 0 && FRotate == varlo::frNone ? 2 : 0);
}

// Adds encryption to the file options. The key is the only secret among the shown stubs.
TVlFileProtocolStub::TVlFileProtocolStub() : TVlLogFileProtocolStub("file", QStringLiteral("log.vlg")) {}

bool TVlFileProtocolStub::IsOptionKey(std::string_view key) const {
    return key == "encrypt" || key == "key" || TVlLogFileProtocolStub::IsOptionKey(key);
}

void TVlFileProtocolStub::WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const {
    WriteFileOptions(builder);
    if (FEncrypt) {
        builder.AddOption("encrypt", true);
    }
    if (!FKey.isEmpty()) {
        // In masked form the real key is replaced by VlSecretMask, so previews never show it,
        // while the unmasked form writes the key itself to the saved file.
        AddText(builder, "key", secrets == sfMasked ? VlSecretMask : FKey);
    }
    WriteBuffer(builder);
    TVlProtocolStub::WriteOptions(builder, secrets);
}

void TVlFileProtocolStub::ReadOptions() {
    TVlLogFileProtocolStub::ReadOptions();
    FEncrypt = Items().GetBooleanValue("encrypt", false);
    // The current key serves as the default, so options text without a key keeps the key already
    // set on the stub.
    FKey = ReadText("key", FKey);
}

TVlTextProtocolStub::TVlTextProtocolStub() : TVlLogFileProtocolStub("text", QStringLiteral("log.txt")) {}

bool TVlTextProtocolStub::IsOptionKey(std::string_view key) const {
    return key == "pattern" || key == "indent" || TVlLogFileProtocolStub::IsOptionKey(key);
}

// The order of calls fixes the key order in the text: file keys, pattern keys, buffer, then common
// keys.
void TVlTextProtocolStub::WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const {
    WriteFileOptions(builder);
    WritePatternOptions(builder);
    WriteBuffer(builder);
    TVlProtocolStub::WriteOptions(builder, secrets);
}

void TVlTextProtocolStub::ReadOptions() {
    TVlLogFileProtocolStub::ReadOptions();
    ReadPatternOptions(Items());
}

// ---------------------------------------------------------------------------------
// Memory, TCP, pipe

void TVlPatternOptions::WritePatternOptions(TVlConnectionsBuilder& builder) const {
    // Shared by the text and memory stubs. The pattern is written only when it differs from
    // VlDefaultPattern, matching the default in ReadPatternOptions.
    if (FPattern != VlDefaultPattern) {
        builder.AddOption("pattern", std::string_view(ToUtf8(FPattern)));
    }
    if (FIndent) {
        builder.AddOption("indent", true);
    }
}

void TVlPatternOptions::ReadPatternOptions(const TVlLookupTable& items) {
    FPattern = FromUtf8(items.GetStringValue("pattern", ToUtf8(VlDefaultPattern)));
    FIndent = items.GetBooleanValue("indent", false);
}

TVlMemoryProtocolStub::TVlMemoryProtocolStub() : TVlProtocolStub("mem") {}

bool TVlMemoryProtocolStub::IsOptionKey(std::string_view key) const {
    static constexpr std::array<std::string_view, 4> kKeys{"maxsize", "astext", "pattern", "indent"};
    return OneOf(key, kKeys) || TVlProtocolStub::IsOptionKey(key);
}

void TVlMemoryProtocolStub::WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const {
    // 2048 is the kilobyte default that ReadOptions uses for maxsize.
    if (FMaxSize != 2048) {
        builder.AddOption("maxsize", FMaxSize);
    }
    if (FAsText) {
        builder.AddOption("astext", true);
    }
    WritePatternOptions(builder);
    TVlProtocolStub::WriteOptions(builder, secrets);
}

void TVlMemoryProtocolStub::ReadOptions() {
    TVlProtocolStub::ReadOptions();
    FMaxSize = ReadKilobytes("maxsize", 2048);
    FAsText = Items().GetBooleanValue("astext", false);
    ReadPatternOptions(Items());
}

TVlTcpProtocolStub::TVlTcpProtocolStub() : TVlProtocolStub("tcp") {}

bool TVlTcpProtocolStub::IsOptionKey(std::string_view key) const {
    static constexpr std::array<std::string_view, 3> kKeys{"host", "port", "timeout"};
    return OneOf(key, kKeys) || TVlProtocolStub::IsOptionKey(key);
}

void TVlTcpProtocolStub::WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const {
    if (FHostName != QLatin1String("127.0.0.1")) {
        AddText(builder, "host", FHostName);
    }
    if (FPort != 4228) {
        builder.AddOption("port", FPort);
    }
    if (FTimeout != 30000) {
        builder.AddOption("timeout", FTimeout);
    }
    TVlProtocolStub::WriteOptions(builder, secrets);
}

void TVlTcpProtocolStub::ReadOptions() {
    TVlProtocolStub::ReadOptions();
    FHostName = ReadText("host", QStringLiteral("127.0.0.1"));
    FPort = Items().GetIntegerValue("port", 4228);
    FTimeout = Items().GetIntegerValue("timeout", 30000);
}

TVlPipeProtocolStub::TVlPipeProtocolStub() : TVlProtocolStub("pipe") {}

bool TVlPipeProtocolStub::IsOptionKey(std::string_view key) const {
    return key == "pipename" || TVlProtocolStub::IsOptionKey(key);
}

void TVlPipeProtocolStub::WriteOptions(TVlConnectionsBuilder& builder, TVlSecretForm secrets) const {
    // The pipe name is written only when it differs from the default "varlo" used in ReadOptions.
    if (FPipeName != QLatin1String("varlo")) {
        AddText(builder, "pipename", FPipeName);
    }
    TVlProtocolStub::WriteOptions(builder, secrets);
}

void TVlPipeProtocolStub::ReadOptions() {
    TVlProtocolStub::ReadOptions();
    FPipeName = ReadText("pipename", QStringLiteral("varlo"));
}

// ---------------------------------------------------------------------------------
// TVlProtocolList

size_t TVlProtocolList::Add(std::unique_ptr<TVlProtocolStub> stub) {
    // The list takes ownership of the stub. The returned index stays valid until an earlier entry
    // is deleted.
    FItems.push_back(std::move(stub));
    return FItems.size() - 1;
}

// Rejects an out-of-range index with EVarloError instead of reading past the end.
TVlProtocolStub& TVlProtocolList::Get(size_t index) const {
    if (index >= FItems.size()) {
        throw EVarloError("Index out of bounds");
    }
    return *FItems[index];
}

// Replacing an entry destroys the stub that was there before.
void TVlProtocolList::Put(size_t index, std::unique_ptr<TVlProtocolStub> stub) {
    if (index >= FItems.size()) {
        throw EVarloError("Index out of bounds");
    }
    FItems[index] = std::move(stub);
}

// Matches by pointer identity rather than by options. Returns -1 when the stub is absent or null.
int TVlProtocolList::IndexOf(const TVlProtocolStub* stub) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == stub) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// An out-of-range index is ignored, and later entries move down by one.
void TVlProtocolList::Delete(size_t index) {
    if (index < FItems.size()) {
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void TVlProtocolList::Clear() {
    // Stubs are destroyed from the last one to the first.
    while (!FItems.empty()) {
        FItems.pop_back();
    }
}

QString TVlProtocolList::ToString(TVlSecretForm secrets) const {
    TVlConnectionsBuilder builder;
    for (const auto& stub : FItems) {
        // Each stub's options are wrapped in its protocol name, e.g. file(encrypt="true",
        // key="********").
        builder.BeginProtocol(stub->Name());
        stub->WriteOptions(builder, secrets);
        builder.EndProtocol();
    }
    return FromUtf8(builder.Connections());
}

// True as soon as one stub reports a secret. An empty list gives false.
bool TVlProtocolList::HoldsSecret() const {
    for (const auto& stub : FItems) {
        if (stub->HoldsSecret()) {
            return true;
        }
    }
    return false;
}

} // namespace builder
