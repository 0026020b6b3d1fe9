// Pascal source tokenizer: splits a UTF-16 text into tokens that keep every character
// (whitespace and comments included), each with its 1-based position, column and line.
//
// Contract: the tokens' texts put together give back the text exactly; the last token of the
// text is returned too, and an empty text gives no tokens. An unterminated comment or string
// ends at the end of the text without an error. A character that starts no token raises
// EVlUnknownToken ("Unknown token: " and the character). Positions count UTF-16 code units.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace varlo::plugin {

// Base of the plug-in core's errors; what() is the message a command shows.
class EVlPluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading ran past the end of the tokens ("End reached"); the parser stops quietly on it.
class EEndReached : public EVlPluginError {
public:
    explicit EEndReached(const char* message = "End reached") : EVlPluginError(message) {}
};

// A character that starts no token; what() is "Unknown token: " and the character, Line() and
// Column() (1-based) say where it stands.
class EVlUnknownToken : public EVlPluginError {
public:
    EVlUnknownToken(const std::string& message, int32_t line, int32_t column)
        : EVlPluginError(message), FLine(line), FColumn(column) {}
    int32_t Line() const { return FLine; }
    int32_t Column() const { return FColumn; }

private:
    int32_t FLine;
    int32_t FColumn;
};

// ttUnknown and ttComment are never produced.
enum TVlTokenType : uint8_t {
    ttUnknown,
    ttIdentifier,
    ttKeyword,
    ttWhitespace,
    ttComment,
    ttInlineComment,
    ttBraceComment,
    ttBracketComment,
    ttNumber,
    ttString,
    ttAssignment,
    ttSemicolon,
    ttEqualSign,
    ttComma,
    ttOpenParenthese,
    ttCloseParenthese,
    ttOpenBracket,
    ttCloseBracket,
    ttGreaterThan,
    ttLesserThan,
    ttUnequal,
    ttColon,
    ttPeriod,
    ttMinusDash,
    ttAsterisk,
    ttAt,
    ttPointerOperator,
    ttPlus,
    ttSlash,
    ttChar,
    ttAssemblerString
};

// ktNone, then the keywords in alphabetical order.
enum TVlKeywordType : uint8_t {
    ktNone,
    ktAbstract,
    ktAnd,
    ktArray,
    ktAs,
    ktAsm,
    ktAssembler,
    ktAssembly,
    ktAt,
    ktBegin,
    ktCase,
    ktCdecl,
    ktClass,
    ktConst,
    ktConstructor,
    ktContains,
    ktDefault,
    ktDeprecated,
    ktDestructor,
    ktDispid,
    ktDispinterface,
    ktDiv,
    ktDo,
    ktDownto,
    ktDynamic,
    ktElse,
    ktEnd,
    ktExcept,
    ktExperimental,
    ktExport,
    ktExports,
    ktExternal,
    ktFar,
    ktField,
    ktFile,
    ktFinal,
    ktFinalization,
    ktFinally,
    ktFor,
    ktForward,
    ktFunction,
    ktGoto,
    ktHelper,
    ktIf,
    ktIlcode,
    ktImplementation,
    ktImplements,
    ktIn,
    ktIndex,
    ktInherited,
    ktInitialization,
    ktInline,
    ktInterface,
    ktIs,
    ktLabel,
    ktLibrary,
    ktLocal,
    ktMessage,
    ktMethod,
    ktMod,
    ktModule,
    ktName,
    ktNear,
    ktNil,
    ktNodefault,
    ktNot,
    ktObject,
    ktOf,
    ktOn,
    ktOr,
    ktOut,
    ktOverload,
    ktOverride,
    ktPackage,
    ktPacked,
    ktParam,
    ktPascal,
    ktPlatform,
    ktPrivate,
    ktProcedure,
    ktProgram,
    ktProperty,
    ktProtected,
    ktPublic,
    ktPublished,
    ktRaise,
    ktRead,
    ktReadonly,
    ktRecord,
    ktRegister,
    ktReintroduce,
    ktRepeat,
    ktRequires,
    ktResident,
    ktResourcestring,
    ktReturn,
    ktSafecall,
    ktSealed,
    ktSet,
    ktShl,
    ktShr,
    ktStatic,
    ktStdcall,
    ktStored,
    ktString,
    ktThen,
    ktThreadvar,
    ktTo,
    ktTry,
    ktType,
    ktUnit,
    ktUntil,
    ktUses,
    ktVar,
    ktVarargs,
    ktVirtual,
    ktWhile,
    ktWinapi,
    ktWith,
    ktWrite,
    ktWriteonly,
    ktXor,
};

inline constexpr int kVlKeywordCount = 121;
static_assert(ktXor == kVlKeywordCount, "one enumerator per keyword");

// The keyword's text in lower case ("" for ktNone).
QString VlKeywordText(TVlKeywordType keyword);
// The keyword the word is, without regard to case; ktNone when it is none.
TVlKeywordType VlKeywordOf(const QString& word);

struct TVlTokenObject {
    int32_t FP = 0; // 1-based position of the first character
    QString FText;
    TVlKeywordType FKeywordType = ktNone;
    TVlTokenType FTokenType = ttUnknown;
    int32_t FX = 0; // 1-based column
    int32_t FY = 0; // 1-based line (lines advance at line feeds)
};

class TVlTokenizer {
public:
    void Initialize(const QString& text);
    // Reads one token into Token(); false when the text has no more.
    bool GetNextToken();
    const TVlTokenObject& Token() const { return FToken; }

private:
    void NextChar();
    void AppendChar();
    bool CurrentIs(char16_t c) const { return !FAtEnd && FChar == c; }
    bool NextIs(char16_t c) const;
    void ReadWhile(bool (*accept)(char16_t));

    QString FText;
    int32_t FLength = 0;
    int32_t FPosition = 0; // position of FChar
    char16_t FChar = 0;
    bool FAtEnd = true;
    int32_t FLine = 1;
    int32_t FColumn = 0;
    bool FLastWasLineFeed = false;
    TVlTokenObject FToken;
};

// Every token of the text, in order.
std::vector<TVlTokenObject> VlTokenize(const QString& text);

} // namespace varlo::plugin
