/*
 * Backs the builder's dialogs with plain functions and one model. The field cleaners cut typed
 * text down to what a number or colour field accepts. TVlUnitValueModel keeps a number in one of
 * several units and converts it when the unit changes. A connection form is a
 * TVlConnectionFormValues record: it is filled from defaults or from a stub, checked by
 * ValidateConnectionForm and written back by ApplyConnectionFormValues. The session form follows
 * the same steps with TVlSessionFormValues, and the page lists, captions and help texts decide
 * which options pages each protocol shows.
 */
#include "builder/DialogModels.h"

#include <algorithm>
#include <array>

#include "builder/ConfigParser.h"
#include "builder/Utf8.h"
#include "varlo/VlPipeProtocol.h"

namespace builder {

bool TVlUtils::CheckBackspace(int& key) {
    // A key of 8 is cleared to 0 and the result is false; any other key passes unchanged and the
    // result is true.
    if (key == 8) {
        key = 0;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------
// Fields

TVlCleanedText CleanNumberField(const QString& text, int64_t maximum) {
    // The number of digits allowed is the number in the maximum, so a maximum of 2048 allows four.
    const qsizetype maxDigits = QString::number(maximum).size();
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    // With maximum 2048, "12a345" keeps "12345" and is cut to "1234", which stands. "9999" is
    // above the maximum and becomes "2048".
    digits.truncate(maxDigits);
    // Text with no digits stays empty; it is not turned into 0.
    if (!digits.isEmpty()) {
        bool ok = false;
        const qlonglong number = digits.toLongLong(&ok);
        if (!ok || number > maximum) {
            digits = QString::number(maximum);
        }
    }
    // Changed is true whenever the result differs from the input, which tells the caller to
    // replace the typed text.
    return {digits, digits != text};
}

TVlCleanedText CleanColorField(const QString& text) {
    QString hex;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')) {
            hex += c;
        }
    }
    // Every character that isn't a hex digit is dropped and the rest is cut to six, so "#FF00ff7"
    // gives "FF00ff" with Changed true.
    hex.truncate(6);
    return {hex, hex != text};
}

// ---------------------------------------------------------------------------------
// TVlUnitValueModel

TVlUnitValueModel::TVlUnitValueModel(QStringList unitNames, std::vector<int64_t> factors,
                                     std::vector<int64_t> maxima)
    : FUnitNames(std::move(unitNames)), FFactors(std::move(factors)), FMaxima(std::move(maxima)) {}

TVlUnitValueModel TVlUnitValueModel::Size() {
    // Each factor converts its unit to kilobytes, and each maximum times its factor comes to the
    // same 2097152 kilobytes.
    return TVlUnitValueModel({QStringLiteral("Kilobyte"), QStringLiteral("Megabyte"), QStringLiteral("Gigabyte")},
                             {1, 1024, 1048576}, {2097152, 2048, 2});
}

TVlUnitValueModel TVlUnitValueModel::Interval() {
    // Each factor converts its unit to seconds, and each maximum times its factor comes to the
    // same 1209600 seconds.
    return TVlUnitValueModel(
        {QStringLiteral("Seconds"), QStringLiteral("Minutes"), QStringLiteral("Hours"), QStringLiteral("Days")},
        {1, 60, 3600, 86400}, {1209600, 20160, 336, 14});
}

void TVlUnitValueModel::SetValue(int32_t value) {
    // The value is always taken in the first unit, whatever unit was shown before, and then
    // cleaned against Maximum().
    FUnitIndex = 0;
    FText = CleanNumberField(QString::number(value), Maximum()).Text;
}

bool TVlUnitValueModel::SetText(const QString& text) {
    const TVlCleanedText cleaned = CleanNumberField(text, Maximum());
    FText = cleaned.Text;
    return cleaned.Changed;
}

void TVlUnitValueModel::SetUnitIndex(int index) {
    // An index outside the list, or the current unit, changes nothing, so the text is not rounded
    // again.
    if (index < 0 || index >= FUnitNames.size() || index == FUnitIndex) {
        return;
    }
    // An empty field converts as 0.
    const int64_t number = FText.isEmpty() ? 0 : FText.toLongLong();
    const int64_t from = FFactors[static_cast<size_t>(FUnitIndex)];
    const int64_t to = FFactors[static_cast<size_t>(index)];
    int64_t converted = 0;
    if (to > from) {
        // Rounded to the nearest, a half to the even neighbour.
        const int64_t divisor = to / from;
        converted = number / divisor;
        const int64_t twice = (number % divisor) * 2;
        // Going from kilobytes to megabytes, the divisor is 1024. "1536" gives 1 with remainder
        // 512; twice the remainder equals the divisor and 1 is odd, so the result is 2. "2560"
        // gives 2 with the same tie and stays 2. "1600" gives 1, and twice its remainder, 1152, is
        // above 1024, so the result is 2.
        if (twice > divisor || (twice == divisor && converted % 2 != 0)) {
            ++converted;
        }
    } else {
        // Going to a smaller unit multiplies exactly, so 3 megabytes become 3072 kilobytes.
        converted = number * (from / to);
    }
    // The unit changes before the clean, so Maximum() is called with the new unit already
    // selected.
    FUnitIndex = index;
    FText = CleanNumberField(QString::number(converted), Maximum()).Text;
}

std::optional<int32_t> TVlUnitValueModel::Result() const {
    // An empty field gives no value rather than zero.
    if (FText.isEmpty()) {
        return std::nullopt;
    }
    // Example: "2" in gigabytes gives 2 * 1048576 = 2097152, and the product is cast to int32_t.
    return static_cast<int32_t>(FText.toLongLong() * FFactors[static_cast<size_t>(FUnitIndex)]);
}

// ---------------------------------------------------------------------------------
// Select Protocol and the pages of Connection Options

QStringList ProtocolEntries() {
    return {QStringLiteral("File"), QStringLiteral("Memory"), QStringLiteral("Pipe"), QStringLiteral("Tcp"),
            QStringLiteral("Text")};
}

QString ProtocolDescription(TVlProtocolType type) {
    // ptUnknown, or any value the cases don't list, gives an empty text.
    switch (type) {
    case ptFile:
        return QStringLiteral("The file protocol is used for creating standard binary log files which can be "
                              "viewed and analyzed in the Varlo Console.");
    case ptMemory:
        return QStringLiteral("The memory protocol is used for writing the log data to memory. On request it "
                              "can save the data to a stream.");
    case ptPipe:
        return QStringLiteral("The pipe protocol is used for sending log data via a local named pipe directly "
                              "to the Varlo Console.");
    case ptTcp:
        return QStringLiteral("The tcp protocol is used for sending log data over a tcp connection directly to "
                              "the Varlo Console.");
    case ptText:
        return QStringLiteral("The text protocol is used for creating text log files. These files are best "
                              "suited for end-user notification purposes.");
    case ptUnknown:
        break;
    }
    return {};
}

QString OptionsPageCaption(TVlOptionsPage page, TVlProtocolType type) {
    // The array is indexed by page, so its entries follow the order of TVlOptionsPage and
    // kOptionsPageCount fixes their number.
    static const std::array<const char*, kOptionsPageCount> kCaptions{
        "File Options",   "Log Rotate",   "Encryption", "Tcp Options", "Memory Options",
        "Pattern String", "Pipe Options", "General",    "Backlog",     "Asynchronous"};
    // The text protocol shares the file options page but shows it under its own caption.
    if (page == opFileOptions && type == ptText) {
        return QStringLiteral("Text Options");
    }
    return QString::fromLatin1(kCaptions[page]);
}

QString OptionsPageHelp(TVlOptionsPage page) {
    // Paragraphs are separated by a line feed and a carriage return.
    static const std::array<QStringList, kOptionsPageCount> kHelp{
        QStringList{QStringLiteral("Specify the basic properties of your file connection on this page. You can "
                                   "configure the file name, the append setting as well as an I/O related buffer "
                                   "option. Leave the buffer to 0 to use no I/O buffering.")},
        QStringList{QStringLiteral("Here you can configure the log rotate behavior of your file connection. "
                                   "Available options are the maximum size of an individual log file, the rotate "
                                   "mode by date and the maximum amount of created log files."),
                    QStringLiteral("Please see the Varlo manual for detailed information on log rotating and "
                                   "maximum log sizes.")},
        QStringList{QStringLiteral("Enable or disable log file encryption."),
                    QStringLiteral("If encryption is enabled, you need to specify the secret key which protects "
                                   "your log file.  Please note that the log data cannot be recovered if this key "
                                   "is lost."),
                    QStringLiteral("Please see the Varlo manual for more information.")},
        QStringList{QStringLiteral("Specify the hostname and port of the destination Varlo Console."),
                    QStringLiteral("The timeout option specifies the send, receive and connect timeout of the tcp "
                                   "connection. A value of 0 disables this feature.")},
        QStringList{QStringLiteral("Specify the maximum size of the packet queue of the memory connection."),
                    QStringLiteral("Additionally select the log output format.  You can choose between textual and "
                                   "binary logging. If you choose text output, you can specify the textual "
                                   "representation of packets on the next tab.")},
        QStringList{QStringLiteral("Here you can specify the pattern string of the connection."),
                    QStringLiteral("The pattern influences the textual representation of a log packet. It consists "
                                   "of a list of variable and literal tokens.")},
        QStringList{QStringLiteral("Specify the named pipe to transfer log data to a local Varlo Console."),
                    QStringLiteral("Please note that the pipe protocol only supports logging via local named pipes. "
                                   "For connections to remote computers, please refer to the tcp protocol.")},
        QStringList{QStringLiteral("You can specify the log level of the connection to exclude messages which do "
                                   "not have a certain minimum log level."),
                    QStringLiteral("You can also customize the reconnect options to reconnect after a connection "
                                   "failure."),
                    QStringLiteral("Additionally set the caption which is used as identifier in the Dispatch "
                                   "method of the Varlo class.")},
        QStringList{QStringLiteral("Enable or disable the backlog functionality of the connection."),
                    QStringLiteral("You can customize the maximum size of the backlog queue, the trigger log level "
                                   "to flush the backlog queue and whether the connection should be kept open "
                                   "between two flushes."),
                    QStringLiteral("Please see the Varlo manual for more information.")},
        QStringList{QStringLiteral("Enable or disable asynchronous logging for the connection."),
                    QStringLiteral("You can customize the maximum size of the asynchronous queue as well as the "
                                   "throttle mode and the clear on disconnect option."),
                    QStringLiteral("Please see the Varlo manual for more information.")}};
    // Like the captions, the list is indexed by page, and all of a page's paragraphs are joined
    // into one text.
    return kHelp[page].join(QStringLiteral("\n\r"));
}

std::vector<TVlOptionsPage> OptionsPages(TVlProtocolType type, bool asText) {
    std::vector<TVlOptionsPage> pages;
    switch (type) {
    case ptFile:
        // A protocol's own pages come first and the three shared pages are appended after them.
        // Memory with asText gives opMemoryOptions, opPatternString, opGeneral, opBacklog and
        // opAsynchronous; ptUnknown gets only the shared three.
        pages = {opFileOptions, opLogRotate, opEncryption};
        break;
    case ptText:
        pages = {opFileOptions, opLogRotate, opPatternString};
        break;
    case ptMemory:
        pages = {opMemoryOptions};
        // The pattern page appears only when the memory connection logs as text.
        if (asText) {
            pages.push_back(opPatternString);
        }
        break;
    case ptTcp:
        pages = {opTcpOptions};
        break;
    case ptPipe:
        pages = {opPipeOptions};
        break;
    case ptUnknown:
        break;
    }
    pages.insert(pages.end(), {opGeneral, opBacklog, opAsynchronous});
    return pages;
}

// ---------------------------------------------------------------------------------
// Connection Options values

namespace {

TVlConnectionFormValues FormDefaults() {
    // Every form starts from these values, so the fields a protocol lacks still hold sensible text
    // whatever the stub's type.
    TVlConnectionFormValues v;
    v.FileName = QStringLiteral("log.vlg");
    v.Buffer = QStringLiteral("0");
    v.MaxSize = QStringLiteral("0");
    v.MaxParts = QStringLiteral("0");
    v.HostName = QStringLiteral("127.0.0.1");
    v.Port = QStringLiteral("4228");
    v.Timeout = QStringLiteral("30000");
    v.MemoryMaxSize = QStringLiteral("2048");
    v.Pattern = VlDefaultPattern;
    v.PipeName = QStringLiteral("varlo");
    v.ReconnectInterval = QStringLiteral("0");
    v.BacklogQueue = QStringLiteral("2048");
    v.BacklogFlushOn = varlo::lvError;
    v.AsyncQueue = QStringLiteral("2048");
    return v;
}

// A field's number, limited to its maximum; nothing for a blank or unreadable field.
std::optional<int64_t> FieldNumber(const QString& text, int64_t maximum) {
    bool ok = false;
    // Blanks around the number are ignored. With maximum 2048, " 5000 " gives 2048, while "-1", ""
    // and "12x" give nothing.
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (!ok || number < 0) {
        return std::nullopt;
    }
    return std::min<int64_t>(number, maximum);
}

template <class Setter> void TakeNumber(const QString& text, int64_t maximum, Setter set) {
    // A blank or unreadable field leaves the stub's current value untouched.
    if (const auto number = FieldNumber(text, maximum)) {
        set(*number);
    }
}

template <class Setter> void TakeText(const QString& text, Setter set) {
    // Blank text leaves the stub's value in place; any other text is set untrimmed.
    if (!text.trimmed().isEmpty()) {
        set(text);
    }
}

TVlLevel LevelOf(int index) {
    // An index outside lvDebug..lvFatal becomes lvDebug.
    return index >= varlo::lvDebug && index <= varlo::lvFatal ? static_cast<TVlLevel>(index) : varlo::lvDebug;
}

} // namespace

TVlConnectionFormValues NewConnectionFormValues(TVlProtocolType type) {
    TVlConnectionFormValues v = FormDefaults();
    // RegisteredProtocols is indexed by type, and the temporary stub only supplies its name as the
    // default caption.
    const std::unique_ptr<TVlProtocolStub> stub = RegisteredProtocols[type].ProtocolClass();
    v.Caption = FromUtf8(stub->Name());
    if (type == ptText) {
        // A text connection gets its own default file name.
        v.FileName = QStringLiteral("log.txt");
    }
    return v;
}

TVlConnectionFormValues ConnectionFormValuesOf(const TVlProtocolStub& stub) {
    TVlConnectionFormValues v = FormDefaults();
    // The casts are separate checks, not alternatives. A stub matching several of these types
    // fills each matching group, and the groups it doesn't match keep FormDefaults.
    if (const auto* file = dynamic_cast<const TVlLogFileProtocolStub*>(&stub)) {
        v.FileName = file->FileName();
        v.Buffer = QString::number(file->Buffer());
        v.Append = file->Append();
        v.MaxSize = QString::number(file->MaxSize());
        v.MaxParts = QString::number(file->MaxParts());
        v.Rotate = file->Rotate();
    }
    if (const auto* file = dynamic_cast<const TVlFileProtocolStub*>(&stub)) {
        v.Encrypt = file->Encrypt();
        v.Key = file->Key();
    }
    if (const auto* memory = dynamic_cast<const TVlMemoryProtocolStub*>(&stub)) {
        v.MemoryMaxSize = QString::number(memory->MaxSize());
        v.AsText = memory->AsText();
    }
    if (const auto* pattern = dynamic_cast<const TVlPatternOptions*>(&stub)) {
        v.Pattern = pattern->Pattern();
        v.Indent = pattern->Indent();
    }
    if (const auto* tcp = dynamic_cast<const TVlTcpProtocolStub*>(&stub)) {
        v.HostName = tcp->HostName();
        v.Port = QString::number(tcp->Port());
        v.Timeout = QString::number(tcp->Timeout());
    }
    if (const auto* pipe = dynamic_cast<const TVlPipeProtocolStub*>(&stub)) {
        v.PipeName = pipe->PipeName();
    }
    // Every stub has these settings, so they are copied whatever its type.
    v.Level = stub.Level();
    v.Caption = stub.Caption();
    v.Reconnect = stub.Reconnect();
    v.ReconnectInterval = QString::number(stub.ReconnectInterval());
    v.BacklogEnabled = stub.BacklogEnabled();
    v.BacklogQueue = QString::number(stub.BacklogQueue());
    v.BacklogFlushOn = stub.BacklogFlushOn();
    v.BacklogKeepOpen = stub.BacklogKeepOpen();
    v.AsyncEnabled = stub.AsyncEnabled();
    v.AsyncQueue = QString::number(stub.AsyncQueue());
    v.AsyncThrottle = stub.AsyncThrottle();
    v.AsyncClearOnDisconnect = stub.AsyncClearOnDisconnect();
    return v;
}

void ApplyConnectionFormValues(const TVlConnectionFormValues& v, TVlProtocolStub& stub) {
    // The casts come in the same order as in ConnectionFormValuesOf, so each field goes back where
    // it was read from.
    if (auto* file = dynamic_cast<TVlLogFileProtocolStub*>(&stub)) {
        TakeText(v.FileName, [&](const QString& s) { file->SetFileName(s); });
        TakeNumber(v.Buffer, kMaxKilobytes, [&](int64_t n) { file->SetBuffer(static_cast<int32_t>(n)); });
        file->SetAppend(v.Append);
        TakeNumber(v.MaxSize, kMaxKilobytes, [&](int64_t n) { file->SetMaxSize(static_cast<int32_t>(n)); });
        TakeNumber(v.MaxParts, kMaxParts, [&](int64_t n) { file->SetMaxParts(static_cast<int32_t>(n)); });
        // A rotate index outside frNone..frMonthly leaves the stub's rotate setting unchanged.
        if (v.Rotate >= varlo::frNone && v.Rotate <= varlo::frMonthly) {
            file->SetRotate(static_cast<TVlFileRotate>(v.Rotate));
        }
    }
    if (auto* file = dynamic_cast<TVlFileProtocolStub*>(&stub)) {
        file->SetEncrypt(v.Encrypt);
        // The key is set as given, even when blank, unlike the text fields that go through
        // TakeText.
        file->SetKey(v.Key);
    }
    if (auto* memory = dynamic_cast<TVlMemoryProtocolStub*>(&stub)) {
        TakeNumber(v.MemoryMaxSize, kMaxKilobytes,
                   [&](int64_t n) { memory->SetMaxSize(static_cast<int32_t>(n)); });
        memory->SetAsText(v.AsText);
    }
    if (auto* pattern = dynamic_cast<TVlPatternOptions*>(&stub)) {
        TakeText(v.Pattern, [&](const QString& s) { pattern->SetPattern(s); });
        pattern->SetIndent(v.Indent);
    }
    if (auto* tcp = dynamic_cast<TVlTcpProtocolStub*>(&stub)) {
        TakeText(v.HostName, [&](const QString& s) { tcp->SetHostName(s); });
        TakeNumber(v.Port, kMaxPort, [&](int64_t n) { tcp->SetPort(static_cast<int32_t>(n)); });
        TakeNumber(v.Timeout, kMaxTimeout, [&](int64_t n) { tcp->SetTimeout(static_cast<int32_t>(n)); });
    }
    if (auto* pipe = dynamic_cast<TVlPipeProtocolStub*>(&stub)) {
        TakeText(v.PipeName, [&](const QString& s) { pipe->SetPipeName(s); });
    }
    // The level is always set, and an index out of range becomes lvDebug.
    stub.SetLevel(LevelOf(v.Level));
    TakeText(v.Caption, [&](const QString& s) { stub.SetCaption(s); });
    // Check-box settings are applied directly, with nothing to validate.
    stub.SetReconnect(v.Reconnect);
    TakeNumber(v.ReconnectInterval, kMaxReconnectInterval,
               [&](int64_t n) { stub.SetReconnectInterval(static_cast<uint32_t>(n)); });
    stub.SetBacklogEnabled(v.BacklogEnabled);
    TakeNumber(v.BacklogQueue, kMaxKilobytes, [&](int64_t n) { stub.SetBacklogQueue(static_cast<int32_t>(n)); });
    stub.SetBacklogFlushOn(LevelOf(v.BacklogFlushOn));
    stub.SetBacklogKeepOpen(v.BacklogKeepOpen);
    stub.SetAsyncEnabled(v.AsyncEnabled);
    TakeNumber(v.AsyncQueue, kMaxKilobytes, [&](int64_t n) { stub.SetAsyncQueue(static_cast<int32_t>(n)); });
    stub.SetAsyncThrottle(v.AsyncThrottle);
    stub.SetAsyncClearOnDisconnect(v.AsyncClearOnDisconnect);
}

bool IsValidLogFileName(const QString& fileName) {
    // Without a '/', lastIndexOf gives -1, so the check starts at 0 and covers the whole name;
    // with one, only the part after the last '/' is checked.
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    for (const QChar c : name) {
        if (c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') {
            return false;
        }
    }
    return true;
}

QString InvalidLogFileNameMessage() {
    // "/" separates folders and is allowed.
    return QStringLiteral("The specified name for the log file contains one or more invalid characters. The "
                          "following characters are not allowed in a file name: '*', '?', '\"', '<', '>' "
                          "and '|'.");
}

QString ControlCharacterMessage(const QString& what) {
    // %1 takes the field's description, giving for example "The host name cannot contain ...".
    return QStringLiteral(
               "%1 cannot contain line breaks or other control characters, because the configuration "
               "file could not hold it.")
        .arg(what);
}

std::optional<QString> PipeNameError(const QString& pipeName) {
    // The library loads the option and makes the socket path as a connection would, without
    // connecting: a name too long for a socket address fails here, not in the application.
    TVlPipeProtocolStub stub;
    // The name is set on a stub so that Options() gives the text a configuration would hold, and
    // the check parses exactly that text.
    stub.SetPipeName(pipeName);
    try {
        varlo::TVlPipeProtocol protocol;
        protocol.Initialize(ToUtf8(stub.Options()));
        protocol.SocketPath();
    } catch (const varlo::EVarloError& error) {
        // Only EVarloError is caught, and its message becomes the pipe name's error; any other
        // exception reaches the caller.
        return FromUtf8(error.what());
    }
    return std::nullopt;
}

std::optional<TVlConnectionFormError> ValidateConnectionForm(const TVlConnectionFormValues& v,
                                                             TVlProtocolType type) {
    // The file and text protocols both have a file name to check.
    const bool logFile = type == ptFile || type == ptText;
    const auto controlChar = [](const QString& text, TVlOptionsPage page, TVlConnectionField field,
                                const char* what) -> std::optional<TVlConnectionFormError> {
        // The lambda reports the given page and field when the text holds a control character, and
        // nothing otherwise.
        if (HoldsConfigurationControlChar(text)) {
            return TVlConnectionFormError{page, field, ControlCharacterMessage(QString::fromLatin1(what))};
        }
        return std::nullopt;
    };
    // The checks run in a fixed order and each runs only while no error has been found, so the
    // first problem is the one reported.
    std::optional<TVlConnectionFormError> error;
    // Blank fields aren't checked, because ApplyConnectionFormValues keeps the stub's value for
    // them.
    if (logFile && !v.FileName.trimmed().isEmpty()) {
        // The control-character check comes first; the name's other characters are checked only
        // when it passes.
        if (!(error = controlChar(v.FileName, opFileOptions, cfFileName, "The file name")) &&
            !IsValidLogFileName(v.FileName)) {
            error = TVlConnectionFormError{opFileOptions, cfFileName, InvalidLogFileNameMessage()};
        }
    }
    if (!error && type == ptFile) {
        // The key is checked even when blank, because it is applied even then.
        error = controlChar(v.Key, opEncryption, cfKey, "The secret key");
    }
    if (!error && type == ptTcp && !v.HostName.trimmed().isEmpty()) {
        error = controlChar(v.HostName, opTcpOptions, cfHostName, "The host name");
    }
    // Only the text and memory protocols have a pattern page.
    if (!error && (type == ptText || type == ptMemory) && !v.Pattern.trimmed().isEmpty()) {
        error = controlChar(v.Pattern, opPatternString, cfPattern, "The pattern string");
    }
    if (!error && type == ptPipe && !v.PipeName.trimmed().isEmpty()) {
        // The library sees the pipe name only after it has passed the control-character check.
        if (!(error = controlChar(v.PipeName, opPipeOptions, cfPipeName, "The pipe name"))) {
            if (const std::optional<QString> refused = PipeNameError(v.PipeName)) {
                error = TVlConnectionFormError{opPipeOptions, cfPipeName, *refused};
            }
        }
    }
    // Every protocol has a caption, so this check applies to every type.
    if (!error && !v.Caption.trimmed().isEmpty()) {
        error = controlChar(v.Caption, opGeneral, cfCaption, "The caption");
    }
    return error;
}

inhouse::TFileDialogRequest LogFileDialogRequest(TVlProtocolType type, const QString& fileName,
                                                 QWidget* parent) {
    inhouse::TFileDialogRequest request;
    request.Parent = parent;
    request.Caption = QStringLiteral("Select Log File");
    request.FileName = fileName;
    request.ConfirmOverwrite = false; // the connection writes or appends to it later
    // Text connections use their own filter and suffix; all other types use the log file ones.
    if (type == ptText) {
        request.Filter = QStringLiteral("Text Log File (*.txt);;All Files (*)");
        request.DefaultSuffix = QStringLiteral("txt");
    } else {
        request.Filter = QStringLiteral("Varlo Log File (*.vlg);;All Files (*)");
        request.DefaultSuffix = QStringLiteral("vlg");
    }
    return request;
}

// ---------------------------------------------------------------------------------
// Add Session / Edit Session

TVlSessionFormValues SessionFormValuesOf(const TVlSessionInfo& info) {
    TVlSessionFormValues v;
    v.Name = FromUtf8(info.Name());
    // Active is 0 when not given, 1 for false and 2 for true. Level is 0 when not given and
    // otherwise the level plus one. Color is empty when not given.
    v.Active = info.HasActive() ? (info.Active() ? 2 : 1) : 0;
    v.Level = info.HasLevel() ? info.Level() + 1 : 0;
    v.Color = info.HasColor() ? ColorToRgbText(info.Color()) : QString();
    return v;
}

std::optional<TVlFormError> ValidateSessionForm(const TVlSessionFormValues& values, const QString& openingName,
                                                const std::function<bool(const QString&)>& validate) {
    const QString name = values.Name.trimmed();
    // The trimmed name is used for every check, and ApplySessionFormValues also stores it trimmed.
    if (name.isEmpty()) {
        return TVlFormError{spName, QStringLiteral("Sorry, but an empty session name makes no sense.")};
    }
    // A line of the file is "key = value": a name can hold neither "=" nor a control character.
    if (name.contains(u'=') || HoldsConfigurationControlChar(name)) {
        return TVlFormError{spName,
                            QStringLiteral("A session name cannot contain \"=\", line breaks or other "
                                           "control characters, because the configuration file could "
                                           "not hold it.")};
    }
    // Keeping the name the session was opened with, in any letter case, skips the uniqueness
    // check, so "main" can become "Main". An empty validate function skips the check as well.
    if (name.compare(openingName, Qt::CaseInsensitive) != 0 && validate && !validate(name)) {
        return TVlFormError{spName, QStringLiteral("A session with the same name exists already.")};
    }
    // An empty colour means none is given. Otherwise it must be exactly six hex digits, so "ffff0"
    // and "ffgg00" are refused.
    if (!values.Color.isEmpty() && (values.Color.size() != 6 || CleanColorField(values.Color).Changed)) {
        return TVlFormError{spProperties,
                            QStringLiteral("A color value must be given in hexadecimal format and represent a "
                                           "valid RGB value (for example, ffff00 for yellow).")};
    }
    return std::nullopt;
}

void ApplySessionFormValues(const TVlSessionFormValues& values, TVlSessionInfo& info) {
    info.SetName(ToUtf8(values.Name.trimmed()));
    // The mapping is the reverse of SessionFormValuesOf's, so a form read from an info and applied
    // unchanged gives back the same flags.
    info.SetHasActive(values.Active != 0);
    info.SetActive(values.Active == 2);
    info.SetHasLevel(values.Level != 0);
    // Level 0, or anything above lvFatal + 1, stores lvDebug; for 0, HasLevel is also false.
    info.SetLevel(values.Level > 0 && values.Level <= varlo::lvFatal + 1 ? static_cast<TVlLevel>(values.Level - 1)
                                                                          : varlo::lvDebug);
    info.SetHasColor(!values.Color.isEmpty());
    if (info.HasColor()) {
        info.SetColor(RgbTextToColor(values.Color));
    } else {
        // With no colour given, the stored colour is reset, so an earlier one does not remain
        // behind the cleared flag.
        info.SetColor(varlo::clDefaultColor);
    }
}

} // namespace builder
