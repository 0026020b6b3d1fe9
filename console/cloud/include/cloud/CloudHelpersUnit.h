// Small routines of the cloud browser: message patterns, time texts, durations in
// words, font-style texts and the paging status texts.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace cloud {

// Each "%s" (any case), first first, is replaced by the next value; without values the
// pattern comes back unchanged.
QString FormatWithValues(const QString& pattern, const QStringList& values = {});

// A UTC date-time as decimal Unix seconds.
QString DateTimeToUnixText(const QDateTime& value);
// Decimal Unix seconds to a UTC date-time; throws EConsoleError for text that is no number.
QDateTime UnixTextToDateTime(const QString& text);

// "1 year, 2 months and 5 days" from nowUtc up to untilUtc. Precision 3 stops at days,
// 2 at hours, 1 at minutes, anything else counts seconds too. Empty when nothing is left.
QString DurationToWords(int precision, const QDateTime& untilUtc, const QDateTime& nowUtc);
// The words for an expiry in Unix seconds, with the precision chosen by how far away it is.
QString ExpiryToWords(int64_t expiryUnixSeconds, const QDateTime& nowUtc);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;
QString FontStyleToText(TFontStyles styles);
TFontStyles TextToFontStyle(const QString& text);

// "%s file%s found" and "%s of %s" of the viewer's status bar.
QString FileCountText(int32_t itemCount);
QString PageOfPagesText(int32_t currentPage, int32_t pageCount);

} // namespace cloud
