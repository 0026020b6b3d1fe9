/*
 * Compiles patterns with PCRE2 in its 16-bit form, so QString UTF-16 units reach the library
 * without conversion, and answers whether a subject contains a match. Each compiled pattern owns
 * its match data, a match context carrying match and depth limits, and a JIT stack when JIT
 * compilation succeeds. A failed compile leaves the previous pattern in place.
 */
#include "inhouse/OstrelRegexUnit.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Regex");

namespace inhouse {

namespace {

// The JIT stack starts at 32 KiB and may grow to 512 KiB.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 512 * 1024;

PCRE2_SPTR16 Units(const QString& s) {
    return reinterpret_cast<PCRE2_SPTR16>(s.utf16());
}

QString ErrorText(int code) {
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    // Falls back to "error N" when the library has no message for the code.
    if (length < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

bool IsUtfError(int rc) {
    // The UTF-16 error codes form a contiguous range of negative values, with ERR1 the highest.
    return rc <= PCRE2_ERROR_UTF16_ERR1 && rc >= PCRE2_ERROR_UTF16_ERR3;
}

// Lone surrogates are not valid UTF-16; they stand for U+FFFD, as a decoder would show them.
QString WithoutLoneSurrogates(const QString& s) {
    QString result = s;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        if (c.isHighSurrogate() && i + 1 < result.size() && result[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

} // namespace

struct TOstrelRegex::TCompiled {
    pcre2_code_16* Code = nullptr;
    pcre2_match_data_16* MatchData = nullptr;
    pcre2_match_context_16* MatchContext = nullptr;
    pcre2_jit_stack_16* JitStack = nullptr;

    TCompiled() = default;
    TCompiled(const TCompiled&) = delete;
    TCompiled& operator=(const TCompiled&) = delete;
    // Freed in the reverse order of creation; any part never created is still null here.
    ~TCompiled() {
        pcre2_jit_stack_free_16(JitStack);
        pcre2_match_context_free_16(MatchContext);
        pcre2_match_data_free_16(MatchData);
        pcre2_code_free_16(Code);
    }
};

EOstrelRegexException::EOstrelRegexException(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message) {
}

TOstrelRegex::TOstrelRegex() = default;
TOstrelRegex::~TOstrelRegex() = default;

bool TOstrelRegex::TryCompile(const QString& pattern, bool caseSensitive, QString& errorMessage) {
    VL_METHOD();
    uint32_t options = PCRE2_UTF;
    if (!caseSensitive)
        options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Everything is built in a local object, so a failure leaves FCompiled and FPattern untouched,
    // and the unique_ptr frees the partial object on any early exit.
    auto compiled = std::make_unique<TCompiled>();
    compiled->Code = pcre2_compile_16(Units(pattern), static_cast<PCRE2_SIZE>(pattern.size()), options,
                                      &errorCode, &errorOffset, nullptr);
    if (!compiled->Code) {
        // errorOffset counts UTF-16 units into the pattern.
        errorMessage = QStringLiteral("%1 at offset %2").arg(ErrorText(errorCode)).arg(errorOffset);
        return false;
    }
    compiled->MatchData = pcre2_match_data_create_from_pattern_16(compiled->Code, nullptr);
    compiled->MatchContext = pcre2_match_context_create_16(nullptr);
    if (!compiled->MatchData || !compiled->MatchContext)
        throw std::bad_alloc();
    pcre2_set_match_limit_16(compiled->MatchContext, kMatchLimit);
    // The depth limit is a tenth of the match limit.
    pcre2_set_depth_limit_16(compiled->MatchContext, kMatchLimit / 10);
    // JIT where the build has it; the interpreter is the fallback, with the same limits.
    if (pcre2_jit_compile_16(compiled->Code, PCRE2_JIT_COMPLETE) == 0) {
        compiled->JitStack = pcre2_jit_stack_create_16(kJitStackStart, kJitStackMax, nullptr);
        if (compiled->JitStack)
            pcre2_jit_stack_assign_16(compiled->MatchContext, nullptr, compiled->JitStack);
    }
    FCompiled = std::move(compiled);
    FPattern = pattern;
    errorMessage.clear();
    return true;
}

bool TOstrelRegex::TryCompile(const QString& pattern, bool caseSensitive) {
    VL_METHOD();
    QString ignored;
    return TryCompile(pattern, caseSensitive, ignored);
}

void TOstrelRegex::Compile(const QString& pattern, bool caseSensitive) {
    VL_METHOD();
    QString message;
    if (!TryCompile(pattern, caseSensitive, message))
        throw EOstrelRegexException(message);
}

bool TOstrelRegex::Compiled() const {
    return FCompiled != nullptr;
}

bool TOstrelRegex::Matches(const QString& subject) {
    if (!FCompiled)
        return false;
    // Every call writes into this object's single match data block, so one object serves one match
    // at a time.
    auto match = [this](const QString& s) {
        // PCRE2_NOTEMPTY rejects empty matches, so "a*" does not match "bbb".
        return pcre2_match_16(FCompiled->Code, Units(s), static_cast<PCRE2_SIZE>(s.size()), 0, PCRE2_NOTEMPTY,
                              FCompiled->MatchData, FCompiled->MatchContext);
    };
    int rc = match(subject);
    // A subject that is invalid UTF-16 is retried once with its lone surrogates replaced, instead
    // of failing outright.
    if (IsUtfError(rc))
        rc = match(WithoutLoneSurrogates(subject));
    // No match, the match or depth limit, the JIT stack limit: all count as no match.
    return rc >= 0;
}

bool TOstrelRegex::IsValidPattern(const QString& pattern, QString& errorMessage) {
    VL_METHOD();
    TOstrelRegex regex;
    // Compiled case-insensitively into a throwaway object, so no existing TOstrelRegex changes.
    return regex.TryCompile(pattern, false, errorMessage);
}

} // namespace inhouse
