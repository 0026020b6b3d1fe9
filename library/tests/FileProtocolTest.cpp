/*
 * Tests the "file" protocol against the bytes it leaves on disk. DecodePlain and Decrypt read a
 * log back independently of the library, and the fixture lets each test set the time the protocol
 * sees. The tests cover appending, size and period rotation, part naming and deletion, buffering,
 * encryption, the backlog, and errors reaching the core's error event. A fixed clock makes part
 * names predictable. A fresh temporary folder per test keeps the directory listings exact.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeProtocol.h"
#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlFileProtocol.h"
#include "varlo/VlSession.h"

using namespace varlo;
using namespace varlo::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Returns the whole file; a file that cannot be opened gives an empty vector.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Little-endian. The last byte is widened before its shift because a promoted int shifted into bit
// 31 would overflow.
uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Reads a plain log file as the format describes it: "VLGF", then packets of a
// 6-byte header (u16 type, i32 body size) and a body. Returns the titles of the log
// entries (type 4: fixed part of 48 bytes with the four string lengths at 8..20, then
// application, session, title, host); any other packet gives "#<type>".
Lines DecodePlain(const Bytes& file) {
    EXPECT_GE(file.size(), 4u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VLGF");
    Lines titles;
    size_t at = 4;
    while (at < file.size()) {
        EXPECT_LE(at + 6, file.size());
        const uint16_t type = file[at] | (file[at + 1] << 8);
        const uint32_t size = U32(file, at + 2);
        const size_t body = at + 6;
        EXPECT_LE(body + size, file.size());
        if (type == 4) {
            // Skips the fixed part and the application and session strings, whose lengths are at
            // body+8 and body+12. For example, with lengths 3 and 4 the title starts at body+55,
            // and its length is at body+16.
            const size_t title = body + 48 + U32(file, body + 8) + U32(file, body + 12);
            titles.emplace_back(file.begin() + title, file.begin() + title + U32(file, body + 16));
        } else {
            titles.push_back("#" + std::to_string(type));
        }
        // The declared body size, not the parsed fields, moves to the next packet, so unknown
        // packet types are stepped over.
        at = body + size;
    }
    return titles;
}

// "VLGE", the vector, then AES-128-CBC with PKCS#7 padding of a plain file.
Bytes Decrypt(const Bytes& file, const std::string& key) {
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VLGE");
    unsigned char keyBytes[16] = {};
    // Keys longer than 16 bytes are cut, and shorter ones are padded with zero bytes.
    std::copy_n(key.begin(), std::min<size_t>(16, key.size()), keyBytes);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The 16-byte vector sits at offsets 4..19, after the magic; the ciphertext starts at 20.
    EXPECT_EQ(EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, keyBytes, file.data() + 4), 1);
    // The output can never exceed the ciphertext, which is file.size()-20 bytes, so this size
    // leaves room; the resize below trims it to the real length.
    Bytes plain(file.size());
    int length = 0, last = 0;
    EXPECT_EQ(EVP_DecryptUpdate(context, plain.data(), &length, file.data() + 20, int(file.size() - 20)), 1);
    EXPECT_EQ(EVP_DecryptFinal_ex(context, plain.data() + length, &last), 1);
    EVP_CIPHER_CTX_free(context);
    plain.resize(length + last);
    return plain;
}

class FileProtocolTest : public ::testing::Test {
protected:
    FileProtocolTest() {
        char pattern[] = "/tmp/varlo-file-XXXXXX";
        // mkdtemp fills the XXXXXX in place and creates a folder no other test run shares.
        Dir = mkdtemp(pattern);
        // 2024-03-10 12:30:05 appears in every expected part name below.
        Clock = EncodeDateTime(2024, 3, 10, 12, 30, 5, 0);
    }
    ~FileProtocolTest() override { fs::remove_all(Dir); }

    std::unique_ptr<TVlFileProtocol> Make(const std::string& options) {
        // The file name is quoted inside the option string; extra options follow after a comma.
        auto protocol = TVlProtocolFactory::GetProtocol("file", "filename=\"" + Log() + "\", " + options);
        // Assumes the factory returns a TVlFileProtocol for "file"; ownership passes from one
        // unique_ptr to the other.
        auto* file = static_cast<TVlFileProtocol*>(protocol.release());
        // The lambda reads the fixture's Clock on each call, so a test that changes Clock moves
        // the protocol's time as well.
        file->SetClock([this] { return Clock; });
        return std::unique_ptr<TVlFileProtocol>(file);
    }
    std::string Log() const { return (Dir / "log.vlg").string(); }
    // Log entries without names take 54 bytes plus the title on the wire.
    static void Write(TVlProtocol& protocol, const std::string& title, TVlLevel level = lvMessage) {
        auto entry = MakeEntry(level, title);
        protocol.WritePacket(*entry);
    }
    // Builds a title that makes the whole entry exactly wireSize bytes; Sized(300, c) is 246
    // characters.
    static std::string Sized(size_t wireSize, char c) { return std::string(wireSize - 54, c); }
    std::vector<std::string> Parts() const {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(Dir))
            names.push_back(entry.path().filename().string());
        // Sorted, because directory_iterator gives no order.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path Dir;
    TVlDateTime Clock;
};

TEST_F(FileProtocolTest, NewFileStartsWithTheMagicAndAppendAddsPacketsOnly) {
    {
        // Each protocol lives in its own block so that its destructor closes the file before the
        // bytes are read back.
        auto protocol = Make("");
        protocol->Connect();
        Write(*protocol, "one");
        Write(*protocol, "two");
    }
    EXPECT_EQ(DecodePlain(ReadFile(Log())), Lines({"one", "two"}));
    {
        auto protocol = Make("append=true");
        protocol->Connect();
        Write(*protocol, "three");
    }
    EXPECT_EQ(DecodePlain(ReadFile(Log())), Lines({"one", "two", "three"}));
    {
        // Without append=true an existing file is truncated and restarted with the magic.
        auto protocol = Make("");
        protocol->Connect();
        Write(*protocol, "fresh");
    }
    EXPECT_EQ(DecodePlain(ReadFile(Log())), Lines({"fresh"}));
}

TEST_F(FileProtocolTest, MaxSizePartsHoldWhatFitsAndRotationsInOneSecondGetSuffixes) {
    // maxsize is in KiB (1024 bytes). The 4-byte magic plus three 300-byte entries is 904 bytes; a
    // fourth would give 1204, so each part holds three entries.
    auto protocol = Make("maxsize=1, maxparts=10");
    protocol->Connect();
    for (char c = 'a'; c < 'h'; ++c)
        Write(*protocol, Sized(300, c));
    protocol->Disconnect();
    // All rotations happen within 12:30:05, so the later parts take "a", then "aa".
    const Lines expectedNames = {"log-2024-03-10-12-30-05.vlg", "log-2024-03-10-12-30-05a.vlg",
                                 "log-2024-03-10-12-30-05aa.vlg"};
    ASSERT_EQ(Parts(), expectedNames);
    const std::vector<Lines> expected = {{Sized(300, 'a'), Sized(300, 'b'), Sized(300, 'c')},
                                         {Sized(300, 'd'), Sized(300, 'e'), Sized(300, 'f')},
                                         {Sized(300, 'g')}};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(DecodePlain(ReadFile(Dir / expectedNames[i])), expected[i]) << expectedNames[i];
}

TEST_F(FileProtocolTest, WhenNoPartNameIsLeftInASecondTheCurrentPartGoesOn) {
    // Each part of one second adds an "a"; "log-...-05" + 228 of them + ".vlg" is the
    // longest name a file system takes. The rest of that second goes into that part.
    auto protocol = Make("maxsize=1, maxparts=0");
    protocol->Connect();
    constexpr int kPackets = 400;
    for (int i = 0; i < kPackets; ++i)
        ASSERT_NO_THROW(Write(*protocol, Sized(600, 'x'))) << i;
    // TVlDateTime counts days, so 1/86400 is one second.
    Clock += 1.0 / 86400;
    Write(*protocol, "next second");
    protocol->Disconnect();
    const Lines parts = Parts();
    // 229 parts for second 05 (suffixes of 0 to 228 "a"s) plus one for second 06. The last part of
    // 05 takes the remaining 400-228 entries.
    ASSERT_EQ(parts.size(), 230u);
    // Sorting puts the bare name first ('.' sorts before 'a'), then the longer suffixes, then
    // second 06.
    EXPECT_EQ(parts[228], "log-2024-03-10-12-30-05" + std::string(228, 'a') + ".vlg");
    EXPECT_EQ(parts[229], "log-2024-03-10-12-30-06.vlg");
    size_t entries = 0;
    for (const std::string& part : parts)
        entries += DecodePlain(ReadFile(Dir / part)).size();
    EXPECT_EQ(entries, kPackets + 1u);
    EXPECT_EQ(DecodePlain(ReadFile(Dir / parts[229])), Lines({"next second"}));
}

TEST_F(FileProtocolTest, APacketLargerThanMaxSizeIsReportedAndDroppedWithoutRotating) {
    // With the default two parts, rotating for each would delete the good entries.
    auto protocol = Make("maxsize=1");
    protocol->Connect();
    Write(*protocol, "before");
    for (int i = 0; i < 3; ++i) {
        try {
            // 1100 bytes exceed the 1024 allowed; each attempt must throw.
            Write(*protocol, Sized(1100, 'x'));
            ADD_FAILURE() << "not reported";
        } catch (const EVlProtocolError& e) {
            EXPECT_STREQ(e.what(), "The packet (1100 bytes) is larger than maxsize (1024 bytes)");
        }
    }
    Write(*protocol, "after");
    protocol->Disconnect();
    // A single part shows that none of the three drops rotated.
    ASSERT_EQ(Parts(), Lines({"log-2024-03-10-12-30-05.vlg"}));
    EXPECT_EQ(DecodePlain(ReadFile(Dir / Parts()[0])), Lines({"before", "after"}));
}

TEST_F(FileProtocolTest, AnOversizePacketOfABacklogFlushIsReportedAfterTheRestIsWritten) {
    // Runs the same checks with the writer thread off and on.
    for (const std::string async : {"false", "true"}) {
        SCOPED_TRACE("async " + async);
        fs::remove_all(Dir);
        fs::create_directory(Dir);
        TVarlo core("App");
        Lines errors;
        core.SetOnError([&](TVarloCore&, const std::exception& e) { errors.push_back(e.what()); });
        core.SetConnections("file(filename=\"" + Log() + "\", maxsize=1, async.enabled=" + async +
                            ", backlog.enabled=true, backlog.keepopen=true)");
        core.SetEnabled(true);
        TVlSession* session = core.AddSession("Main");
        session->LogMessage("held");
        // Held in the backlog with "held" until the error below triggers the flush.
        session->LogMessage(Sized(1100, 'x'));
        session->LogError("flush");
        // Disabling is expected to have finished the flush, so the error and the file can be
        // checked here.
        core.SetEnabled(false);
        ASSERT_EQ(errors.size(), 1u); // the names make it longer than 1100 bytes
        EXPECT_NE(errors[0].find("bytes) is larger than maxsize (1024 bytes)"), std::string::npos)
            << errors[0];
        ASSERT_EQ(Parts().size(), 1u);
        // The oversized entry is dropped from the flush while the entries on either side of it are
        // still written.
        EXPECT_EQ(DecodePlain(ReadFile(Dir / Parts()[0])), Lines({"held", "flush"}));
    }
}

TEST_F(FileProtocolTest, MaxSizeAloneKeepsTwoParts) {
    auto protocol = Make("maxsize=1");
    // Setting maxsize alone gives two parts.
    EXPECT_EQ(protocol->MaxParts(), 2);
    protocol->Connect();
    for (int i = 0; i < 12; ++i) {
        // Two 500-byte entries fit in a part (4+1000 ≤ 1024), so a rotation follows every second
        // write.
        Write(*protocol, Sized(500, 'x'));
        EXPECT_LE(Parts().size(), 2u);
        EXPECT_TRUE(fs::exists(protocol->CurrentFileName())); // never the part just opened
    }
}

TEST_F(FileProtocolTest, MaxPartsDeletesOnlyTheRotationsOwnFiles) {
    // None of these names matches "log-" plus a valid date and time, optional "a"s and ".vlg": a
    // space, another extension, no date, month 13, the base name itself, another base name.
    const Lines foreign = {"log-2020-01-01-00-00-00 copy.vlg",
                           "log-2020-01-01-00-00-00.txt",
                           "log-notes.vlg",
                           "log-2020-13-01-00-00-00.vlg",
                           "log.vlg",
                           "other-2020-01-01-00-00-00.vlg"};
    for (const auto& name : foreign)
        std::ofstream(Dir / name) << "keep";
    std::ofstream(Dir / "log-2020-01-01-00-00-00.vlg") << "old part";
    std::ofstream(Dir / "log-2020-01-01-00-00-00a.vlg") << "old part";
    // maxparts=1 leaves only the part this run opens, so both old parts must go while the foreign
    // files stay.
    auto protocol = Make("maxsize=1, maxparts=1");
    protocol->Connect();
    protocol->Disconnect();
    Lines expected = foreign;
    expected.push_back("log-2024-03-10-12-30-05.vlg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Parts(), expected);
}

TEST_F(FileProtocolTest, DailyRotationAppendsWithinTheDayAndStartsAPartAfterMidnight) {
    Clock = EncodeDateTime(2024, 3, 10, 23, 59, 0, 0);
    {
        // Daily rotation with append reuses the part of the current day when the protocol starts
        // again.
        auto protocol = Make("rotate=daily, append=true");
        protocol->Connect();
        Write(*protocol, "before restart");
    }
    Clock = EncodeDateTime(2024, 3, 10, 23, 59, 30, 0);
    auto protocol = Make("rotate=daily, append=true");
    protocol->Connect();
    Write(*protocol, "after restart");
    Clock = EncodeDateTime(2024, 3, 11, 0, 0, 1, 0);
    Write(*protocol, "next day");
    protocol->Disconnect();
    // The first part keeps the name from its first creation at 23:59:00, even though the restart
    // came at 23:59:30.
    ASSERT_EQ(Parts(), Lines({"log-2024-03-10-23-59-00.vlg", "log-2024-03-11-00-00-01.vlg"}));
    EXPECT_EQ(DecodePlain(ReadFile(Dir / Parts()[0])), Lines({"before restart", "after restart"}));
    EXPECT_EQ(DecodePlain(ReadFile(Dir / Parts()[1])), Lines({"next day"}));
}

TEST_F(FileProtocolTest, BufferedPacketsReachTheFileWhenTheBufferIsFull) {
    // buffer is in KiB: 65 entries of 1000 bytes are 65000 ≤ 65536, so nothing beyond the magic is
    // written yet.
    auto protocol = Make("buffer=64");
    protocol->Connect();
    for (int i = 0; i < 65; ++i)
        Write(*protocol, Sized(1000, 'x'));
    EXPECT_EQ(fs::file_size(Log()), 4u); // only the magic so far
    Write(*protocol, Sized(1000, 'y'));
    // The 66th entry overflows the buffer and is written together with everything buffered before
    // it.
    EXPECT_EQ(fs::file_size(Log()), 4u + 66000u);
    Write(*protocol, "tail");
    protocol->Disconnect();
    EXPECT_EQ(DecodePlain(ReadFile(Log())).back(), "tail");
}

// Counts the writes that reach the file (each one a system call).
class TWriteCountingFileProtocol : public TVlFileProtocol {
public:
    // Wraps the real stream and counts each Write call, passing every call through unchanged.
    struct TCounter final : TVlStream {
        explicit TCounter(TVlStream& target) : Target(target) {}
        size_t Read(void* buffer, size_t count) override { return Target.Read(buffer, count); }
        size_t Write(const void* buffer, size_t count) override {
            ++Writes;
            return Target.Write(buffer, count);
        }
        int64_t Seek(int64_t offset, TVlSeekOrigin origin) override { return Target.Seek(offset, origin); }
        TVlStream& Target;
        int Writes = 0;
    };
    // The member FCounter is destroyed before the base destructor runs. Calling Shutdown here
    // keeps the counting stream alive for any write it makes.
    ~TWriteCountingFileProtocol() override { Shutdown(); }
    int Writes() const { return FCounter ? FCounter->Writes : 0; }

protected:
    // Hook through which the protocol lets a subclass wrap the stream it writes to; a new counter
    // is made each time.
    TVlStream& GetStream(TVlStream& stream) override {
        FCounter = std::make_unique<TCounter>(stream);
        return *FCounter;
    }

private:
    std::unique_ptr<TCounter> FCounter;
};

TEST_F(FileProtocolTest, APacketThatFillsTheBufferReachesTheFileWithItInOneWrite) {
    for (const int size : {1000, 9000}) {
        SCOPED_TRACE(size);
        TWriteCountingFileProtocol protocol;
        // buffer=8 is 8192 bytes.
        protocol.Initialize("filename=\"" + Log() + "\", buffer=8");
        protocol.Connect();
        // The magic's own write is taken out of the count.
        const int afterMagic = protocol.Writes();
        int packets = 0;
        while (fs::file_size(Log()) == 4u) {
            Write(protocol, Sized(static_cast<size_t>(size), 'x'));
            ++packets;
        }
        // Eight 1000-byte entries fit (8000 ≤ 8192) and the ninth flushes all 9000 bytes. A
        // 9000-byte entry is larger than the buffer on its own and goes out at once.
        EXPECT_EQ(packets, size == 1000 ? 9 : 1);
        EXPECT_EQ(fs::file_size(Log()), 4u + static_cast<size_t>(packets * size));
        // Exactly one write, whether the buffer and the entry go out together or the entry goes
        // out by itself.
        EXPECT_EQ(protocol.Writes() - afterMagic, 1);
        protocol.Disconnect();
    }
}

TEST_F(FileProtocolTest, EncryptedFilesDecryptToAPlainLogAndIgnoreAppend) {
    const std::string options = "encrypt=true, key=\"secret key\", append=true";
    {
        auto protocol = Make(options);
        protocol->Connect();
    }
    const Bytes empty = ReadFile(Log());
    // "VLGE", the 16-byte vector, and one cipher block holding the 4-byte plain magic.
    ASSERT_EQ(empty.size(), 4u + 16u + 16u);
    // The padding (twelve bytes of 12) is checked and removed by the decryption.
    EXPECT_EQ(Decrypt(empty, "secret key"), Bytes({'V', 'L', 'G', 'F'}));
    for (int run = 0; run < 2; ++run) {
        // Each run rewrites the encrypted file in spite of append=true, so only the second run's
        // entries remain.
        auto protocol = Make(options);
        protocol->Connect();
        Write(*protocol, "run " + std::to_string(run));
        Write(*protocol, Sized(1500, 's'));
    }
    const Bytes file = ReadFile(Log());
    EXPECT_EQ(DecodePlain(Decrypt(file, "secret key")), Lines({"run 1", Sized(1500, 's')}));
    // The plain title must not appear anywhere in the file's bytes.
    EXPECT_EQ(std::string(file.begin(), file.end()).find("run 1"), std::string::npos);
}

TEST_F(FileProtocolTest, KeyProblemsFailTheOpen) {
    auto protocol = Make("encrypt=true");
    try {
        protocol->Connect();
        FAIL();
    } catch (const EVlProtocolError& e) {
        EXPECT_STREQ(e.what(), "No encryption key");
        // The options carried by the error must not contain the key option.
        EXPECT_EQ(e.ProtocolOptions().find("key"), std::string::npos);
    }
}

TEST_F(FileProtocolTest, BacklogFlushesAppendToWhatThisRunWrote) {
    // Runs once without rotation and once with it; both must give one part.
    for (const char* options : {"backlog.enabled=true", "backlog.enabled=true, maxsize=100"}) {
        SCOPED_TRACE(options);
        fs::remove_all(Dir);
        fs::create_directory(Dir);
        auto protocol = Make(options);
        protocol->Connect();
        Write(*protocol, "m1");
        // Each error flushes the backlog held so far; the flushes must add to the file, not
        // restart it.
        Write(*protocol, "e1", lvError);
        Write(*protocol, "m2");
        Write(*protocol, "e2", lvError);
        const auto parts = Parts();
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(DecodePlain(ReadFile(Dir / parts[0])), Lines({"m1", "e1", "m2", "e2"}));
    }
}

TEST_F(FileProtocolTest, ASecondWriterIsRefusedAndTruncatesNothing) {
    auto first = Make("");
    first->Connect();
    Write(*first, "kept");
    auto second = Make("");
    // The second opener must fail without touching the file the first one holds open.
    EXPECT_THROW(second->Connect(), EVlProtocolError);
    Write(*first, "still");
    first->Disconnect();
    EXPECT_EQ(DecodePlain(ReadFile(Log())), Lines({"kept", "still"}));
}

TEST_F(FileProtocolTest, OpenAndWriteFailuresReachTheErrorEventAndLoggingGoesOn) {
    std::ofstream(Dir / "plain") << "a file, not a folder";
    // A parent that is a plain file makes opening fail.
    const std::string blocked = (Dir / "plain" / "log.vlg").string();
    struct Case {
        std::string connections;
        bool skip;
    };
    const Case cases[] = {
        {"file(filename=\"" + blocked + "\")", false},
        {"file(filename=/dev/full)", !fs::exists("/dev/full")},
        {"file(filename=/dev/full, reconnect=true)", !fs::exists("/dev/full")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connections);
        if (c.skip)
            continue;
        TVarlo core("App");
        std::vector<std::string> errors;
        core.SetOnError([&](TVarloCore&, const std::exception& e) { errors.push_back(e.what()); });
        core.SetConnections(c.connections);
        core.SetEnabled(true);
        TVlSession* session = core.AddSession("Main");
        for (int i = 0; i < 3; ++i)
            EXPECT_NO_THROW(session->LogMessage("message"));
        EXPECT_FALSE(errors.empty());
    }
}

TEST_F(FileProtocolTest, AFolderThatCantBeWrittenReachesTheErrorEvent) {
    // A read-only folder; root ignores folder permissions, so it also gets a "folder"
    // that is a plain file, which no one can create files in.
    std::vector<fs::path> folders;
    { std::ofstream(Dir / "plainfile") << "x"; }
    folders.push_back(Dir / "plainfile");
    // For the root user the read-only folder would not fail, so it is only tested as another user.
    if (geteuid() != 0) {
        fs::create_directory(Dir / "ro");
        ::chmod((Dir / "ro").c_str(), 0555);
        folders.push_back(Dir / "ro");
    }
    for (const fs::path& folder : folders) {
        TVarlo core("App");
        int errors = 0;
        core.SetOnError([&](TVarloCore&, const std::exception&) { ++errors; });
        core.SetConnections("file(filename=\"" + (folder / "log.vlg").string() + "\")");
        core.SetEnabled(true);
        EXPECT_NO_THROW(core.AddSession("Main")->LogError("lost")) << folder;
        // Exactly one report for the one lost entry.
        EXPECT_EQ(errors, 1) << folder;
    }
}

TEST(FileHelper, RotatedFileNames) {
    struct Case {
        const char* file;
        bool part;
    };
    // Only "a"s may follow the time. The date must exist (no 30 February, no hour 24), the seconds
    // must be present, the extension must be the same, and the base name must match its case.
    const Case cases[] = {
        {"app-2024-03-10-12-30-05.vlg", true},   {"app-2024-03-10-12-30-05aaa.vlg", true},
        {"app-2024-03-10-12-30-05b.vlg", false}, {"app-2024-03-10-12-30-05-old.vlg", false},
        {"app-2024-02-30-12-30-05.vlg", false},  {"app-2024-03-10-24-00-00.vlg", false},
        {"app-2024-03-10-12-30.vlg", false},     {"app-2024-03-10-12-30-05.txt", false},
        {"App-2024-03-10-12-30-05.vlg", false},  {"app.vlg", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVlFileHelper::IsRotatedFile("logs/app.vlg", c.file), c.part) << c.file;
    EXPECT_EQ(TVlFileHelper::GetFileDate("logs/app.vlg", "logs/app-2024-03-10-12-30-05.vlg"),
              EncodeDateTime(2024, 3, 10, 12, 30, 5, 0));
    // A name without a date has none to return and throws.
    EXPECT_THROW(TVlFileHelper::GetFileDate("logs/app.vlg", "logs/app.vlg"), EVarloError);
}

TEST(FileRotater, Periods) {
    // 2024-03-10 is a Sunday; its week started on Monday 2024-03-04.
    const TVlDateTime sunday = EncodeDateTime(2024, 3, 10, 13, 45, 0, 0);
    const auto days = static_cast<int32_t>(EncodeDate(2024, 3, 10));
    // Without rotation every time is period 0.
    EXPECT_EQ(TVlFileRotater::PeriodOf(frNone, sunday), 0);
    EXPECT_EQ(TVlFileRotater::PeriodOf(frHourly, sunday), days * 24 + 13);
    EXPECT_EQ(TVlFileRotater::PeriodOf(frDaily, sunday), days);
    EXPECT_EQ(TVlFileRotater::PeriodOf(frWeekly, sunday), static_cast<int32_t>(EncodeDate(2024, 3, 4)));
    // 2024-03-11 is a Monday, so its week starts on itself, one day after the Sunday.
    EXPECT_EQ(TVlFileRotater::PeriodOf(frWeekly, EncodeDate(2024, 3, 11)), days + 1);
    EXPECT_EQ(TVlFileRotater::PeriodOf(frMonthly, sunday), 2024 * 12 + 3);
    TVlFileRotater rotater(frHourly);
    rotater.Initialize(sunday);
    // 0.01 day is 14.4 minutes: 13:59:24 is still hour 13.
    EXPECT_FALSE(rotater.Update(sunday + 0.01));
    // 1/24 day moves to 14:45, a new hour, so a rotation is due.
    EXPECT_TRUE(rotater.Update(sunday + 1.0 / 24));
}

} // namespace
