/*
 * Tests the session's value calls: Log entries that render "name = value", watches that send the
 * bare value with a watch type, and counters. It also covers how levels, the thread's locale and
 * concurrent threads affect them. Each table row pairs a call with the text it must produce, and
 * the list is cleared before every row so exactly one record is expected. The concurrency test
 * replaces the recorder's watch handler with one that only tracks the highest value under a lock.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SessionRecorder.h"
#include "varlo/VlDateTimeFormat.h"

using namespace varlo;

namespace {

class SessionValuesTest : public varlo::test::SessionRecorder {};

// LogPoint renders this plain struct's X and Y fields as "(X: 1; Y: -2)".
struct PointLike {
    long X, Y;
};

TEST_F(SessionValuesTest, ValueEntriesRenderNameEqualsValue) {
    // An address above 32 bits checks that pointers print all 16 hex digits.
    const auto high = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x7FFD12345678ull));
    // The hex suffix width follows the type: Byte 2 digits, Smallint and Word 4, Integer and
    // Cardinal 8, Int64 and UInt64 16. Shortint -1 still shows $FFFFFFFF. Strings are wrapped in
    // single quotes without doubling inner quotes, a null PChar gives '', and wide text comes out
    // as UTF-8.
    const struct {
        std::function<void(TVlSession&)> call;
        std::string title;
    } cases[] = {
        {[](TVlSession& s) { s.LogInteger("X", -1, true); }, "X = -1 ($FFFFFFFF)"},
        {[](TVlSession& s) { s.LogInteger("X", -1); }, "X = -1"},
        {[](TVlSession& s) { s.LogShortint("X", -1, true); }, "X = -1 ($FFFFFFFF)"},
        {[](TVlSession& s) { s.LogSmallint("X", 300, true); }, "X = 300 ($012C)"},
        {[](TVlSession& s) { s.LogByte("X", 255, true); }, "X = 255 ($FF)"},
        {[](TVlSession& s) { s.LogWord("X", 10, true); }, "X = 10 ($000A)"},
        {[](TVlSession& s) { s.LogCardinal("X", 4294967295u, true); }, "X = 4294967295 ($FFFFFFFF)"},
        {[](TVlSession& s) { s.LogInt64("X", -2, true); }, "X = -2 ($FFFFFFFFFFFFFFFE)"},
        {[](TVlSession& s) { s.LogUInt64("X", std::numeric_limits<uint64_t>::max(), true); },
         "X = 18446744073709551615 ($FFFFFFFFFFFFFFFF)"},
        {[](TVlSession& s) { s.LogString("X", "O'Brien"); }, "X = 'O'Brien'"},
        {[](TVlSession& s) { s.LogPChar("X", nullptr); }, "X = ''"},
        {[](TVlSession& s) { s.LogPWideChar("X", u"w\u00e9"); }, "X = 'w\u00e9'"},
        {[](TVlSession& s) { s.LogWideString("X", u"\U0001F600"); }, "X = '\U0001F600'"},
        {[](TVlSession& s) { s.LogChar("X", U'\u20ac'); }, "X = '\u20ac'"},
        {[](TVlSession& s) { s.LogBoolean("X", false); }, "X = False"},
        {[](TVlSession& s) { s.LogDouble("X", 1.5); }, "X = 1.5"},
        {[](TVlSession& s) { s.LogSingle("X", 0.1f); }, "X = 0.100000001490116"},
        {[](TVlSession& s) { s.LogExtended("X", 1.0L / 3); }, "X = 0.333333333333333"},
        {[](TVlSession& s) { s.LogCurrency("X", 125000); }, "X = 12.5"},
        {[](TVlSession& s) { s.LogDateTime("X", EncodeDate(2024, 3, 5)); }, "X = 03/05/2024"},
        {[](TVlSession& s) { s.LogDateTime("X", EncodeDateTime(2024, 3, 5, 13, 45, 10, 0)); },
         "X = 03/05/2024 13:45:10"},
        {[](TVlSession& s) { s.LogPointer("X", reinterpret_cast<const void*>(0x1234)); },
         "X = $0000000000001234"},
        {[&](TVlSession& s) { s.LogPointer("X", high); }, "X = $00007FFD12345678"},
        {[](TVlSession& s) {
             s.LogPoint("P", PointLike{1, -2});
         },
         "P = (X: 1; Y: -2)"},
        {[](TVlSession& s) {
             // The rectangle is printed in Left, Top, Right, Bottom order.
             s.LogRect("R", TVlSessionCore::TVlRect{1, 2, 3, 4});
         },
         "R = (Left: 1; Top: 2; Right: 3; Bottom: 4)"},
        {[](TVlSession& s) { s.LogValue("X", true); }, "X = True"},
        {[](TVlSession& s) { s.LogValue("X", int8_t{-1}); }, "X = -1"},
        {[](TVlSession& s) { s.LogValue("X", uint64_t{7}); }, "X = 7"},
        {[](TVlSession& s) { s.LogValue("X", std::string("s")); }, "X = 's'"},
        {[](TVlSession& s) { s.LogValue("X", u"w"); }, "X = 'w'"},
        {[](TVlSession& s) { s.LogValue("X", 2.25); }, "X = 2.25"},
    };
    // Single is printed to 15 significant digits, so 0.1f shows its stored binary value. Currency
    // holds ten-thousandths, so 125000 is 12.5. A date with no time part omits the clock.
    for (const auto& c : cases) {
        Sent.clear();
        c.call(*Session);
        ASSERT_EQ(Sent.size(), 1u) << c.title;
        EXPECT_EQ(Sent[0].Title, c.title);
        EXPECT_EQ(Sent[0].Type, ltVariableValue);
        EXPECT_EQ(Sent[0].Viewer, viTitle);
        // No row gives a level, so the default lvMessage applies.
        EXPECT_EQ(Sent[0].Level, lvMessage);
        EXPECT_TRUE(Sent[0].Data.empty());
    }
}

TEST_F(SessionValuesTest, WatchesCarryTheRenderedValueAndTheirType) {
    // Watches send the name as the title and the value without quotes or "name =", with the same
    // hex suffix rules as the log calls. Currency -15000 gives -1.5, and a null pointer still
    // prints 16 zeros.
    const struct {
        std::function<void(TVlSession&)> call;
        TVlWatchType type;
        std::string value;
    } cases[] = {
        {[](TVlSession& s) { s.WatchBoolean("W", true); }, wtBoolean, "True"},
        {[](TVlSession& s) { s.Watch("W", false); }, wtBoolean, "False"},
        {[](TVlSession& s) { s.WatchChar("W", U'a'); }, wtChar, "a"},
        {[](TVlSession& s) { s.WatchString("W", "O'Brien"); }, wtString, "O'Brien"},
        {[](TVlSession& s) { s.WatchPChar("W", nullptr); }, wtString, ""},
        {[](TVlSession& s) { s.WatchInteger("W", -1, true); }, wtInteger, "-1 ($FFFFFFFF)"},
        {[](TVlSession& s) { s.WatchShortint("W", -1, true); }, wtInteger, "-1 ($FFFFFFFF)"},
        {[](TVlSession& s) { s.WatchWord("W", 65535, true); }, wtInteger, "65535 ($FFFF)"},
        {[](TVlSession& s) { s.WatchUInt64("W", 255, true); }, wtInteger, "255 ($00000000000000FF)"},
        {[](TVlSession& s) { s.Watch("W", int64_t{-5}); }, wtInteger, "-5"},
        {[](TVlSession& s) { s.WatchDouble("W", -0.5); }, wtFloat, "-0.5"},
        {[](TVlSession& s) { s.WatchCurrency("W", -15000); }, wtFloat, "-1.5"},
        {[](TVlSession& s) { s.WatchDateTime("W", EncodeDate(2000, 1, 2)); }, wtTimestamp, "01/02/2000"},
        {[](TVlSession& s) { s.WatchPointer("W", nullptr); }, wtAddress, "$0000000000000000"},
        {[](TVlSession& s) { s.SendCustomWatch("W", "{obj}", wtObject); }, wtObject, "{obj}"},
    };
    for (const auto& c : cases) {
        Sent.clear();
        c.call(*Session);
        ASSERT_EQ(Sent.size(), 1u) << c.value;
        EXPECT_EQ(Sent[0].Kind, ptWatch);
        EXPECT_EQ(Sent[0].Title, "W");
        EXPECT_EQ(Sent[0].Type, c.type) << c.value;
        EXPECT_EQ(Sent[0].Value, c.value);
    }
}

TEST_F(SessionValuesTest, FloatsFollowTheThreadsLocale) {
    // The locale is set only for this thread through uselocale, and the test is skipped when it is
    // not installed.
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (german == nullptr)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const locale_t previous = uselocale(german);
    Session->LogCurrency("C", 125000);
    Session->WatchDouble("D", 2.5);
    // The previous locale is restored before any ASSERT can return early, so later tests do not
    // run under the German locale.
    uselocale(previous);
    freelocale(german);
    ASSERT_EQ(Sent.size(), 2u);
    // The decimal separator follows the thread's locale for both log entries and watches.
    EXPECT_EQ(Sent[0].Title, "C = 12,5");
    EXPECT_EQ(Sent[1].Value, "2,5");
}

TEST_F(SessionValuesTest, LevelFormsAndTheGate) {
    Session->SetLevel(lvWarning);
    Session->LogInteger("X", 1);             // default level lvMessage: below
    Session->WatchInteger("X", 1);           // likewise
    Session->LogInteger(lvError, "X", 2);    // passes
    Session->Watch(lvWarning, "W", 3u);      // passes
    // A counter call below the gate does not step the counter, so the lvFatal call sends 1 rather
    // than 2.
    Session->IncCounter(lvDebug, "Skipped"); // below: not even counted
    Session->IncCounter(lvFatal, "Skipped");
    ASSERT_EQ(Sent.size(), 3u);
    EXPECT_EQ(Sent[0].Level, lvError);
    EXPECT_EQ(Sent[1].Level, lvWarning);
    EXPECT_EQ(Sent[1].Value, "3");
    EXPECT_EQ(Sent[2].Value, "1");
}

TEST_F(SessionValuesTest, CountersStepIgnoreCaseAndRestartAfterAReset) {
    // Six calls give four values. The counter starts at 0, so the decrement gives -1. Names ignore
    // case, so HITS and hits step the same counter to 0 and 1. Both resets send nothing, including
    // for the unknown name, and the increment after the reset gives 1.
    Session->DecCounter("Hits");
    Session->IncCounter("HITS");
    Session->IncCounter("hits");
    Session->ResetCounter("Hits");
    Session->ResetCounter("Missing");
    Session->IncCounter("Hits");
    std::vector<std::string> values;
    for (const auto& r : Sent) {
        EXPECT_EQ(r.Type, wtInteger);
        values.push_back(r.Value);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"-1", "0", "1", "1"}));
    // The watch title keeps the spelling passed to that call.
    EXPECT_EQ(Sent[1].Title, "HITS");
}

TEST_F(SessionValuesTest, ConcurrentIncrementsLoseNoStep) {
    std::mutex lock;
    int highest = 0;
    // The handler runs on the worker threads, so it takes a lock and keeps only the highest value
    // instead of appending to Sent.
    Core.SetOnWatch([&](TVarloCore&, const TVlWatch& w) {
        std::lock_guard guard(lock);
        highest = std::max(highest, std::stoi(w.Value()));
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                Session->IncCounter("Shared");
        });
    for (auto& thread : threads)
        thread.join();
    // Four threads of 500 increments each must reach 2000, and a lost step would leave the highest
    // value below that.
    EXPECT_EQ(highest, 2000);
}

} // namespace
