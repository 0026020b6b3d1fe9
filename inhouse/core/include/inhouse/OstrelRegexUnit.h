// Regular expressions over UTF-16 text, compiled by PCRE2 (16-bit, UTF mode).
//
// Contract: an empty match never counts (a* does not match "b"). A failed compile keeps
// the previous pattern and gives PCRE2's message with the offset of the fault. Matching is
// an unanchored search bounded by a match limit, so a pathological pattern from a project
// file cannot freeze the caller: hitting the limit counts as no match. One wrapper owns one
// match-data block, so a wrapper is used by one thread at a time.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

namespace inhouse {

class EOstrelRegexException : public std::runtime_error {
public:
    explicit EOstrelRegexException(const QString& message);
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

class TOstrelRegex {
public:
    // The match limit of every wrapper (PCRE2's count of backtracking steps).
    static constexpr uint32_t kMatchLimit = 1'000'000;

    TOstrelRegex();
    ~TOstrelRegex();
    TOstrelRegex(const TOstrelRegex&) = delete;
    TOstrelRegex& operator=(const TOstrelRegex&) = delete;

    bool TryCompile(const QString& pattern, bool caseSensitive, QString& errorMessage);
    bool TryCompile(const QString& pattern, bool caseSensitive);
    // Throws EOstrelRegexException with the error message.
    void Compile(const QString& pattern, bool caseSensitive);
    // False before a successful compile.
    bool Matches(const QString& subject);

    bool Compiled() const;
    const QString& Pattern() const { return FPattern; }

    static bool IsValidPattern(const QString& pattern, QString& errorMessage);

private:
    struct TCompiled;
    std::unique_ptr<TCompiled> FCompiled;
    QString FPattern;
};

} // namespace inhouse
