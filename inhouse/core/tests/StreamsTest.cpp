/*
 * Tests the decrypting stream and the bounded buffered input stream over a scripted source.
 * TTrickleStream stands in for a file: it caps each read, counts reads and can grow between reads.
 * ReadSizes drains a stream and records every count it returns, and tests compare those counts to
 * expected sequences. Decrypted output is checked against a known-answer vector and against round
 * trips through the library's encrypting stream. The last test chains a file stream, the buffered
 * stream and the decrypting stream, as a reader of an encrypted file would.
 */
#include "inhouse/OstrelStreamsUnit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace inhouse;
using namespace varlo;

namespace {

// Turns hex text into bytes two digits at a time; a lone trailing digit is dropped because the
// loop needs both hex[0] and hex[1].
std::vector<uint8_t> Hex(const char* hex) {
    std::vector<uint8_t> bytes;
    for (; hex[0] && hex[1]; hex += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex, 2), nullptr, 16)));
    return bytes;
}

// SP 800-38A, F.2.1/F.2.2: AES-128-CBC, four blocks.
const std::vector<uint8_t> kKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const std::vector<uint8_t> kIV = Hex("000102030405060708090a0b0c0d0e0f");
const std::vector<uint8_t> kPlain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::vector<uint8_t> kCipher = Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");

// A source over a byte vector that gives at most Step bytes per read, counts its reads and
// may be extended later, as a file that is still being written.
class TTrickleStream final : public TVlStream {
public:
    // A step of SIZE_MAX means each read is bounded only by the request and the data left; a
    // smaller step forces short reads.
    explicit TTrickleStream(std::vector<uint8_t> data, size_t step = SIZE_MAX)
        : Data(std::move(data)), Step(step) {}
    size_t Read(void* buffer, size_t count) override {
        ++Reads;
        LargestRequest = std::max(LargestRequest, count);
        // Short reads come from this three-way minimum: a request of 16 with Step 5 and 20 bytes
        // left gives 5. Data is only ever replaced by longer contents, as in the test that extends
        // it, so Position stays within Data.size() and the subtraction does not wrap.
        const size_t n = std::min({count, Step, Data.size() - Position});
        std::copy_n(Data.begin() + static_cast<ptrdiff_t>(Position), n, static_cast<uint8_t*>(buffer));
        Position += n;
        return n;
    }
    // Write refuses everything and Seek only reports the position, so the streams under test can
    // use this source only by reading it.
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t, TVlSeekOrigin) override { return static_cast<int64_t>(Position); }

    std::vector<uint8_t> Data;
    size_t Step;
    size_t Position = 0;
    // Reads and LargestRequest let tests check how often, and how much at once, the stream under
    // test asks of its source.
    int Reads = 0;
    size_t LargestRequest = 0;
};

// Builds a cipher with the test key and IV. Encryption and decryption each take a fresh one, so
// both start CBC chaining from the same IV.
std::unique_ptr<TVlAesCipher> MakeCipher() {
    auto cipher = std::make_unique<TVlAesCipher>(kKey, cmCBC);
    cipher->SetIV(kIV);
    return cipher;
}

// Reads until a read returns 0, appending the bytes to all and recording every count, including
// the final 0. The cap of 100000 reads stops a stream that never ends. For example, 64 bytes read
// in requests of 10 give 10 six times, then 4, then 0.
std::vector<size_t> ReadSizes(TVlStream& stream, size_t request, std::vector<uint8_t>& all) {
    std::vector<size_t> sizes;
    std::vector<uint8_t> buffer(request);
    for (;;) {
        const size_t n = stream.Read(buffer.data(), request);
        sizes.push_back(n);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
        if (n == 0 || sizes.size() > 100000)
            return sizes;
    }
}

// Ciphertext of plain + PKCS#7 padding, made by the library's encrypting stream.
std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain) {
    // Done flushes the last block with its padding, so the result is always longer than the
    // plaintext by a padding of 1 to 16 bytes: 40 bytes become 48, and 32 become 48.
    TVlMemoryStream out;
    auto cipher = MakeCipher();
    TEncryptStream encrypt(out, *cipher);
    encrypt.WriteBuffer(plain.data(), plain.size());
    encrypt.Done();
    return out.Bytes();
}

// Each byte is i*7+3 cut to a byte, so the sequence repeats every 256 bytes, and any shifted or
// dropped byte shows up in a comparison.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

} // namespace

// All 64 ciphertext bytes come back as kPlain, so the stream strips no padding. Requests of 10
// give six full reads, then the 4 left, then 0.
TEST(TDecryptStream, KnownAnswerInRequestsOfTen) {
    TTrickleStream source(kCipher);
    auto cipher = MakeCipher();
    TDecryptStream stream(&source, cipher.get());
    std::vector<uint8_t> all;
    EXPECT_EQ(ReadSizes(stream, 10, all), (std::vector<size_t>{10, 10, 10, 10, 10, 10, 4, 0}));
    EXPECT_EQ(all, kPlain);
}

// After the first 16-byte request the source is already at 32: the stream decrypted one block
// beyond the request and kept it, so the second request needs no further source read.
TEST(TDecryptStream, OneBlockRequestKeepsTheNextBlockDecryptedNotPartial) {
    TTrickleStream source(kCipher);
    auto cipher = MakeCipher();
    TDecryptStream stream(&source, cipher.get());
    uint8_t block[16];
    ASSERT_EQ(stream.Read(block, 16), 16u);
    EXPECT_TRUE(std::equal(block, block + 16, kPlain.begin()));
    EXPECT_EQ(source.Position, 32u) << "one block read ahead";
    ASSERT_EQ(stream.Read(block, 16), 16u);
    EXPECT_TRUE(std::equal(block, block + 16, kPlain.begin() + 16));
    EXPECT_EQ(source.Position, 32u) << "served from the block read ahead";
}

// Of 20 source bytes, only the first whole block is decrypted and returned. The 4 extra bytes are
// held back rather than delivered as a partial block, and the next read returns 0.
TEST(TDecryptStream, TrailingPartialBlockIsNeverDelivered) {
    TTrickleStream source(std::vector<uint8_t>(kCipher.begin(), kCipher.begin() + 20));
    auto cipher = MakeCipher();
    TDecryptStream stream(&source, cipher.get());
    std::vector<uint8_t> all;
    EXPECT_EQ(ReadSizes(stream, 100, all), (std::vector<size_t>{16, 0}));
    EXPECT_TRUE(std::equal(all.begin(), all.end(), kPlain.begin()));
}

// For each plaintext length, request size and source step, the stream returns as many bytes as the
// ciphertext has: the plaintext, then padding bytes each equal to the padding count. Requests such
// as 3 and 17 straddle block edges, and a step of 5 splits the blocks across source reads.
TEST(TDecryptStream, RoundTripWithTheEncryptingStreamForEveryRequestSize) {
    for (size_t length : {0, 1, 15, 16, 17, 100, 1023, 1025}) {
        const std::vector<uint8_t> plain = Pattern(length);
        const std::vector<uint8_t> encrypted = Encrypt(plain);
        for (size_t request : {1, 3, 15, 16, 17, 33, 4096}) {
            for (size_t step : {SIZE_MAX, size_t{5}}) {
                TTrickleStream source(encrypted, step);
                auto cipher = MakeCipher();
                TDecryptStream stream(&source, cipher.get());
                std::vector<uint8_t> all;
                ReadSizes(stream, request, all);
                ASSERT_EQ(all.size(), encrypted.size()) << length << "/" << request << "/" << step;
                ASSERT_TRUE(std::equal(plain.begin(), plain.end(), all.begin())) << length << "/" << request;
                // For example, length 17 encrypts to 32 bytes, leaving 15 bytes of value 15, and
                // length 0 gives one whole block of 16s.
                const size_t padding = encrypted.size() - length;
                for (size_t i = length; i < all.size(); ++i)
                    ASSERT_EQ(all[i], padding);
            }
        }
    }
}

// Done returns the padding length given by the final byte, and OK is true only when the bytes
// still unread are exactly that padding. Reading 40 of 48 bytes leaves 8 bytes of 8, and reading
// 32 of 48 leaves a block of 16.
TEST(TDecryptStream, DoneChecksThePendingPadding) {
    const std::vector<uint8_t> plain = Pattern(40);
    {
        TTrickleStream source(Encrypt(plain));
        auto cipher = MakeCipher();
        TDecryptStream stream(&source, cipher.get());
        std::vector<uint8_t> taken(40);
        stream.ReadBuffer(taken.data(), 40);
        EXPECT_EQ(taken, plain);
        EXPECT_EQ(stream.Done(), 8);
        EXPECT_TRUE(stream.OK());
    }
    {
        // 32 bytes of data, then a whole padding block.
        TTrickleStream source(Encrypt(Pattern(32)));
        auto cipher = MakeCipher();
        TDecryptStream stream(&source, cipher.get());
        std::vector<uint8_t> taken(32);
        stream.ReadBuffer(taken.data(), 32); // the padding block is read ahead with it
        EXPECT_EQ(taken, Pattern(32));
        EXPECT_EQ(stream.Done(), 16);
        EXPECT_TRUE(stream.OK());
    }
    {
        // A raw block ending in 03 03 02, three bytes pending.
        std::vector<uint8_t> block = Pattern(16);
        // The final byte claims 2 bytes of padding, yet reading 13 of the 16 bytes leaves 3
        // pending, so Done gives 2 and OK is false.
        block[13] = 3;
        block[14] = 3;
        block[15] = 2;
        auto encryptor = MakeCipher();
        // Encrypted in place with its own cipher, so the decrypting stream reads this block as
        // ciphertext.
        encryptor->Encrypt(block.data(), block.size());
        TTrickleStream source(block);
        auto cipher = MakeCipher();
        TDecryptStream stream(&source, cipher.get());
        uint8_t first[13];
        ASSERT_EQ(stream.Read(first, 13), 13u);
        EXPECT_EQ(stream.Done(), 2);
        EXPECT_FALSE(stream.OK());
    }
}

// The first 24 source bytes give one block, with 8 bytes held back. Once Data grows to all 64, the
// source continues from position 24, and the held bytes join the next 8 to form the second block,
// so the whole plaintext results.
TEST(TDecryptStream, BlockSplitByTheEndOfTheDataGoesOnWhenMoreArrives) {
    TTrickleStream source(std::vector<uint8_t>(kCipher.begin(), kCipher.begin() + 24));
    auto cipher = MakeCipher();
    TDecryptStream stream(&source, cipher.get());
    std::vector<uint8_t> all;
    ReadSizes(stream, 30, all);
    ASSERT_EQ(all.size(), 16u);
    source.Data = kCipher; // the rest of the file arrives
    ReadSizes(stream, 30, all);
    EXPECT_EQ(all, kPlain) << "the held partial block comes before the new bytes";
}

// Without a cipher, source bytes pass through unchanged. Without a source, Read gives 0 and Seek
// reports 0. Write returns 0 in either case.
TEST(TDecryptStream, WithoutCipherOrSource) {
    TTrickleStream source(kCipher);
    TDecryptStream plain(&source, nullptr);
    uint8_t buffer[64];
    EXPECT_EQ(plain.Read(buffer, 64), 64u);
    EXPECT_TRUE(std::equal(buffer, buffer + 64, kCipher.begin()));
    EXPECT_EQ(plain.Write(buffer, 4), 0u);

    TDecryptStream none(nullptr, nullptr);
    EXPECT_EQ(none.Read(buffer, 64), 0u);
    EXPECT_EQ(none.Seek(10, soBeginning), 0);
}

// With capacity 64 and maximum 100, the stream refills in chunks of at most 64 and stops at 100
// even though 1000 bytes exist. Seek(0, soCurrent) reports the bytes delivered so far.
TEST(TOstrelBufferedInputStream, StopsAtTheMaximumAndNeverReadsPastIt) {
    TTrickleStream source(Pattern(1000));
    TOstrelBufferedInputStream stream(source, 64, 100);
    std::vector<uint8_t> all;
    ReadSizes(stream, 7, all);
    EXPECT_EQ(all, Pattern(100));
    EXPECT_EQ(source.Position, 100u);
    EXPECT_EQ(source.Reads, 2) << "64 + 36 bytes";
    EXPECT_EQ(stream.Seek(0, soCurrent), 100);
}

// Requests smaller, equal to and larger than the buffer, mixed, over a source that gives
// short reads: the bytes come in order, the source is never asked for more than a chunk,
// and nothing past the maximum is read.
TEST(TOstrelBufferedInputStream, LargeAndSmallRequestsDeliverTheBytesInOrder) {
    for (size_t step : {size_t{5}, size_t{64}, SIZE_MAX}) {
        SCOPED_TRACE(step);
        TTrickleStream source(Pattern(2000), step);
        TOstrelBufferedInputStream stream(source, 64, 1500);
        std::vector<uint8_t> all;
        const size_t requests[] = {10, 200, 64, 3, 64, 1000, 7, 500};
        // Cycles through the request sizes until 1500 bytes are delivered, checking after each
        // read that the reported position equals the running total.
        for (size_t i = 0; all.size() < 1500; i = (i + 1) % std::size(requests)) {
            std::vector<uint8_t> buffer(requests[i]);
            const size_t n = stream.Read(buffer.data(), buffer.size());
            ASSERT_GT(n, 0u);
            all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
            ASSERT_EQ(stream.Seek(0, soCurrent), static_cast<int64_t>(all.size()));
        }
        uint8_t rest[100];
        EXPECT_EQ(stream.Read(rest, sizeof rest), 0u);
        EXPECT_EQ(all, Pattern(1500));
        EXPECT_EQ(source.Position, 1500u);
        // Even requests of 200, 500 or 1000 never reach the source as more than one 64-byte chunk.
        EXPECT_LE(source.LargestRequest, 64u);
    }
}

// Seek only reports the position: a move to the start or forward by 5 returns -1. With the source
// ending at 70, under a maximum of 1000, reads return the 40 bytes left and then 0.
TEST(TOstrelBufferedInputStream, SourceEndingEarly) {
    TTrickleStream source(Pattern(70));
    TOstrelBufferedInputStream stream(source, TOstrelBufferedInputStream::kDefaultCapacity, 1000);
    uint8_t buffer[100];
    ASSERT_EQ(stream.Read(buffer, 30), 30u);
    EXPECT_EQ(stream.Seek(0, soCurrent), 30);
    EXPECT_EQ(stream.Seek(0, soBeginning), -1);
    EXPECT_EQ(stream.Seek(5, soCurrent), -1);
    EXPECT_EQ(stream.Read(buffer, 100), 40u);
    EXPECT_EQ(stream.Read(buffer, 100), 0u);
    EXPECT_EQ(stream.Seek(0, soCurrent), 70);
    EXPECT_EQ(stream.Write(buffer, 1), 0u);
}

// A maximum of 0 ends the stream before any read reaches the source.
TEST(TOstrelBufferedInputStream, MaximumZeroDeliversNothing) {
    TTrickleStream source(Pattern(10));
    TOstrelBufferedInputStream stream(source, 16, 0);
    uint8_t buffer[10];
    EXPECT_EQ(stream.Read(buffer, 10), 0u);
    EXPECT_EQ(source.Position, 0u);
}

// Writes an encrypted file through BeginEncryptedFile, then reads it back by hand. The first 20
// bytes are taken as a 4-byte tag and a 16-byte IV, and the rest is read through the buffered and
// decrypting streams in requests of at most 13.
TEST(Streams, EncryptedFileReadThroughBufferedAndDecryptingStreams) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("log.vlg")).toStdString();
    const TVlSecureBytes key = EncryptionKeyFromText("secret");
    std::vector<uint8_t> plain = {'V', 'L', 'G', 'F'};
    const std::vector<uint8_t> body = Pattern(5000);
    plain.insert(plain.end(), body.begin(), body.end());
    {
        TVlFileStream file(path, TVlFileStream::fmCreate);
        auto cipher = BeginEncryptedFile(file, key);
        TEncryptStream encrypt(file, *cipher);
        encrypt.WriteBuffer(plain.data(), plain.size());
        encrypt.Done();
    }
    TVlFileStream file(path, TVlFileStream::fmOpenRead);
    uint8_t head[20];
    file.ReadBuffer(head, 20);
    // The file opens with its own tag, which differs from the plaintext's first four bytes, so the
    // tag is written by BeginEncryptedFile.
    ASSERT_TRUE(std::equal(head, head + 4, "VLGE"));
    TVlAesCipher cipher(key, cmCBC);
    cipher.SetIV(std::span<const uint8_t>(head + 4, 16));
    // The maximum is the file size less the 20 header bytes, so the buffered stream stops exactly
    // at the end of the ciphertext.
    TOstrelBufferedInputStream buffered(file, TOstrelBufferedInputStream::kDefaultCapacity, file.Size() - 20);
    TDecryptStream stream(&buffered, &cipher);
    std::vector<uint8_t> read(plain.size());
    for (size_t done = 0; done < read.size();) {
        const size_t n = stream.Read(read.data() + done, std::min<size_t>(13, read.size() - done));
        ASSERT_GT(n, 0u);
        done += n;
    }
    EXPECT_EQ(read, plain);
    // Padding always follows the plaintext, so Done is positive, and OK confirms the padding is
    // valid.
    EXPECT_GT(stream.Done(), 0);
    EXPECT_TRUE(stream.OK());
}
