/*
 * Tests for the stream classes, the little-endian byte helpers and the Unicode conversions. A
 * memory stream is written, repositioned and read back, and one memory stream is copied into
 * another. A file stream is created and then appended to. The tests also check the byte order of
 * packed integers and doubles, UTF-16 code unit counts and the Windows-1252 fallback for input
 * that is not UTF-8. No test shares objects or files with another.
 */
#include "varlo/VlStreams.h"
#include "varlo/VlUnicode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace varlo;

TEST(MemoryStream, WriteSeekReadRoundTrip) {
    TVlMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(2);
    char buf[8] = {};
    // Position 2 of 6 leaves 4 bytes, so a read asking for 8 returns 4, and the zeroed buffer
    // keeps "cdef" terminated. The second read starts at the end and returns 0.
    EXPECT_EQ(s.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(s.Read(buf, 8), 0u);
}

TEST(MemoryStream, CopyFromTakesTheRestOfTheSource) {
    TVlMemoryStream src, dst;
    src.WriteBuffer("0123456789", 10);
    src.SetPosition(3);
    // A count of 0 copies from the source's current position to its end: 10 - 3 = 7 bytes,
    // starting at '3'.
    EXPECT_EQ(dst.CopyFrom(src, 0), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.Memory()), 7), "3456789");
}

TEST(FileStream, AppendKeepsWhatWasThereAndMissingFileIsAnError) {
    // The process id in the directory name keeps concurrent test runs from sharing one file.
    auto dir = std::filesystem::temp_directory_path() / ("vlstreams-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "a.bin").string();
    {
        TVlFileStream f(name, TVlFileStream::fmCreate);
        f.WriteBuffer("abc", 3);
    }
    {
        TVlFileStream f(name, TVlFileStream::fmAppendOrCreate);
        f.WriteBuffer("de", 2);
        EXPECT_EQ(f.Size(), 5);
    }
    // Opening a file that does not exist for reading throws EVarloError rather than creating it.
    EXPECT_THROW(TVlFileStream((dir / "missing").string(), TVlFileStream::fmOpenRead), EVarloError);
    std::filesystem::remove_all(dir);
}

TEST(LittleEndian, NumbersAreWrittenByteByByte) {
    uint8_t b[8];
    // Little-endian means the low byte 0x05 comes first and the high byte 0xFF comes last.
    PutU32(b, 0xFF000005u);
    EXPECT_EQ(b[0], 0x05);
    EXPECT_EQ(b[3], 0xFF);
    // The IEEE 754 double 1.0 is 0x3FF0000000000000, so only the top two bytes, at indices 7 and
    // 6, are non-zero.
    PutF64(b, 1.0);
    EXPECT_EQ(b[7], 0x3F);
    EXPECT_EQ(b[6], 0xF0);
    EXPECT_EQ(GetF64(b), 1.0);
}

struct Utf16Case {
    const char* utf8;
    size_t units;
};

TEST(Unicode, Utf16LengthCountsCodeUnits) {
    // The last five: ASCII tails after whole words, after a multi-byte character, and a
    // character last (octal escapes: a hex one would take the letters after it in).
    const Utf16Case cases[] = {{"", 0},
                               {"abc", 3},
                               {"\xC3\xA4", 1},
                               {"\xE2\x82\xAC", 1},
                               {"\xF0\x9F\x98\x80", 2},
                               {"\xFF", 1},
                               {"abcdefghijk", 11},
                               {"\303\244abcdefghi", 10},
                               {"abcdefgh\303\244ab", 11},
                               {"abcdefghi\360\237\230\200", 11},
                               {"abcdefgh\377abc", 12}};
    // A two-byte character counts as one unit, so "\303\244abcdefghi" gives 1 + 9 = 10. A
    // four-byte character becomes a surrogate pair, which counts as 2. A stray 0xFF byte counts as
    // 1.
    for (const auto& c : cases)
        EXPECT_EQ(Utf16Length(c.utf8), c.units) << c.utf8;
}

TEST(Unicode, AnsiFallsBackToWindows1252) {
    EXPECT_EQ(AnsiToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // "caf\xE9" is not valid UTF-8, so it is read as Windows-1252, where 0xE9 is é. The line above
    // shows that valid UTF-8 passes through unchanged.
    EXPECT_EQ(AnsiToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");
    // A character outside the BMP, followed by ASCII, survives the trip through a surrogate pair
    // and back.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("\xF0\x9F\x98\x80x")), "\xF0\x9F\x98\x80x");
}
