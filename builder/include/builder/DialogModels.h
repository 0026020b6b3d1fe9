// What the builder's dialogs decide, without widgets: the cleaning of number and colour
// fields, the unit pickers (Enter Size, Enter Interval), the connection options (which
// pages a protocol shows, the form's values from and onto a stub, the file-name check)
// and the session form (its checks in order, and the values onto a session info).
//
// The dialogs only show these values and call these functions, so every rule is tested
// without a display. Texts in quotes are the dialogs' own.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "builder/ConfigParser.h"
#include "builder/ProtocolStubs.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "varlo/VlConfiguration.h"

namespace builder {

using varlo::TVlSessionInfo;

// Help contexts of the builder's windows.
inline constexpr int kMainFormHelpContext = 169;
inline constexpr int kConnectionHelpContext = 173;
inline constexpr int kSessionHelpContext = 174;

class TVlUtils {
public:
    TVlUtils() = delete;
    // Backspace (character 8) is consumed: the key becomes 0 and the result is false.
    static bool CheckBackspace(int& key);
};

// A field's text after a change, and whether cleaning changed it (the field then beeps).
struct TVlCleanedText {
    QString Text;
    bool Changed = false;
};

// Only decimal digits, at most as many as the maximum has, and no number above it.
TVlCleanedText CleanNumberField(const QString& text, int64_t maximum);
// Only hexadecimal digits (either case), at most six.
TVlCleanedText CleanColorField(const QString& text);

// Number maxima of the connection options.
inline constexpr int64_t kMaxKilobytes = 2097152;
inline constexpr int64_t kMaxParts = 1024;
inline constexpr int64_t kMaxPort = 65535;
inline constexpr int64_t kMaxTimeout = 3600000;
inline constexpr int64_t kMaxReconnectInterval = 1209600;

// A number with a unit, as Enter Size (kilobytes) and Enter Interval (seconds) pick it.
class TVlUnitValueModel {
public:
    // "Kilobyte", "Megabyte", "Gigabyte".
    static TVlUnitValueModel Size();
    // "Seconds", "Minutes", "Hours", "Days".
    static TVlUnitValueModel Interval();

    const QStringList& UnitNames() const { return FUnitNames; }
    int UnitIndex() const { return FUnitIndex; }
    const QString& Text() const { return FText; }
    int64_t Maximum() const { return FMaxima[static_cast<size_t>(FUnitIndex)]; }

    // The value the dialog opens with, in the first unit.
    void SetValue(int32_t value);
    // A change of the field; true when it had to be cleaned (a beep).
    bool SetText(const QString& text);
    // Converts the field's number to the new unit: to a larger one divided and rounded
    // half to even, to a smaller one multiplied; then limited by the new unit.
    void SetUnitIndex(int index);
    // OK: the field's number in the first unit, or nothing when the field is empty.
    std::optional<int32_t> Result() const;

private:
    TVlUnitValueModel(QStringList unitNames, std::vector<int64_t> factors, std::vector<int64_t> maxima);

    QStringList FUnitNames;
    std::vector<int64_t> FFactors; // of each unit, in the first unit
    std::vector<int64_t> FMaxima;
    int FUnitIndex = 0;
    QString FText;
};

// "Select Protocol": the entries by protocol type (file, mem, pipe, tcp, text).
QStringList ProtocolEntries();
QString ProtocolDescription(TVlProtocolType type);

// The pages of "Connection Options", in order.
enum TVlOptionsPage : uint8_t {
    opFileOptions,
    opLogRotate,
    opEncryption,
    opTcpOptions,
    opMemoryOptions,
    opPatternString,
    opPipeOptions,
    opGeneral,
    opBacklog,
    opAsynchronous
};
inline constexpr int kOptionsPageCount = 10;

QString OptionsPageCaption(TVlOptionsPage page, TVlProtocolType type);
QString OptionsPageHelp(TVlOptionsPage page);
// The pages shown for a protocol; memory shows the pattern page only while asText.
std::vector<TVlOptionsPage> OptionsPages(TVlProtocolType type, bool asText);

// The fields of "Connection Options" as the form holds them: numbers as their text,
// pick lists as their index (a level's or rotation's ordinal).
struct TVlConnectionFormValues {
    QString FileName;
    QString Buffer;
    bool Append = false;
    QString MaxSize;
    QString MaxParts;
    int Rotate = 0;
    bool Encrypt = false;
    QString Key;
    QString HostName;
    QString Port;
    QString Timeout;
    QString MemoryMaxSize;
    bool AsText = false;
    QString Pattern;
    bool Indent = false;
    QString PipeName;
    int Level = 0;
    QString Caption;
    bool Reconnect = false;
    QString ReconnectInterval;
    bool BacklogEnabled = false;
    QString BacklogQueue;
    int BacklogFlushOn = 0;
    bool BacklogKeepOpen = false;
    bool AsyncEnabled = false;
    QString AsyncQueue;
    bool AsyncThrottle = true;
    bool AsyncClearOnDisconnect = false;
};

// Add: the form defaults, the caption the protocol's name, the file name its default.
TVlConnectionFormValues NewConnectionFormValues(TVlProtocolType type);
// Edit: every field from the stub.
TVlConnectionFormValues ConnectionFormValuesOf(const TVlProtocolStub& stub);
// OK: a text or number field that is blank keeps the stub's value; the secret key is
// taken as typed (empty removes it); check boxes and pick lists always count.
void ApplyConnectionFormValues(const TVlConnectionFormValues& values, TVlProtocolStub& stub);

// The file-name check of OK. "/" separates folders, so only the last path component is
// checked for the characters a file name must not hold.
bool IsValidLogFileName(const QString& fileName);
QString InvalidLogFileNameMessage();

// The file holds every value on one line, and a control character (a line break, a vertical
// tab, ...) would make the loader refuse it (HoldsConfigurationControlChar): the message of a
// field holding one; `what` is the field as the message names it ("The caption").
QString ControlCharacterMessage(const QString& what);
// The library's check of a pipe name, its length in a socket path included: its message
// when the library refuses the name.
std::optional<QString> PipeNameError(const QString& pipeName);

// The text fields of "Connection Options" that OK checks.
enum TVlConnectionField : uint8_t { cfFileName, cfKey, cfHostName, cfPattern, cfPipeName, cfCaption };

struct TVlConnectionFormError {
    TVlOptionsPage Page = opGeneral;
    TVlConnectionField Field = cfCaption;
    QString Message;
};

// The checks of OK, page by page, over the fields the protocol uses; a blank field is not
// checked, since it keeps the stub's value (the secret key, taken as typed, always is).
std::optional<TVlConnectionFormError> ValidateConnectionForm(const TVlConnectionFormValues& values,
                                                             TVlProtocolType type);

// Browse for a log file: a file to write, so it need not exist yet; text files are not .vlg.
inhouse::TFileDialogRequest LogFileDialogRequest(TVlProtocolType type, const QString& fileName,
                                                 QWidget* parent);

// "Add Session" / "Edit Session". Active: 0 "<default>", 1 "False", 2 "True"; Level:
// 0 "<default>", then the level's ordinal + 1.
struct TVlSessionFormValues {
    QString Name;
    int Active = 0;
    int Level = 0;
    QString Color;
};

enum TVlSessionPage : uint8_t { spName, spProperties };

struct TVlFormError {
    int Page = 0;
    QString Message;
};

TVlSessionFormValues SessionFormValuesOf(const TVlSessionInfo& info);
// The checks of OK in order; validate answers whether a changed name may be used.
std::optional<TVlFormError> ValidateSessionForm(const TVlSessionFormValues& values, const QString& openingName,
                                                const std::function<bool(const QString&)>& validate);
// The name without leading and trailing blanks; Has flags from "<default>" and the
// colour (six digits, red first) stored red-lowest.
void ApplySessionFormValues(const TVlSessionFormValues& values, TVlSessionInfo& info);

} // namespace builder
