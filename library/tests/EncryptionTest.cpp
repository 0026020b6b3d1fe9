/*
 * Tests the AES cipher, MD5, key checks, the padding encrypt stream and the encrypted file layout
 * of VlEncryption. TVlAesCipher is checked against known answers in each mode, with the chain
 * carried across calls and restarted by SetIV. TEncryptStream passes only whole 16-byte blocks to
 * its cipher and adds PKCS#7 padding on Done. Files made through BeginEncryptedFile and
 * TEncryptStream start with the four bytes "VLGE" and a 16-byte vector, so ciphertext begins at
 * byte 20. The last test has the openssl command-line tool decrypt such a file as AES-128-CBC.
 */
#include "varlo/VlEncryption.h"
#include "varlo/VlStreams.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace varlo;

namespace {

// Turns each pair of hex digits into one byte. A trailing odd digit is dropped, and an empty
// string gives no bytes.
std::vector<uint8_t> FromHex(std::string_view hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Lowercase hex, high nibble first, so 0x3c gives "3c", matching the expected strings.
template <class Bytes> std::string ToHex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Reads the whole file as raw bytes; binary mode leaves line ends untouched.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

class EncryptedFileTest : public ::testing::Test {
protected:
    // The directory name joins the process id and the test name, so concurrent test processes and
    // separate tests write to different places. TearDown removes the directory with everything
    // inside it.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        FDir = std::filesystem::temp_directory_path() /
               ("vlencryption-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    // Writes an encrypted log file as the file protocol does and returns its bytes.
    std::vector<uint8_t> WriteEncryptedFile(const std::string& name, std::span<const uint8_t> key,
                                            std::string_view content) {
        // The inner scope ends the life of the file, cipher and stream before the bytes are read
        // back. BeginEncryptedFile comes first so its head precedes the ciphertext, and Done
        // writes the final padded block.
        const auto path = FDir / name;
        {
            TVlFileStream file(path.string(), TVlFileStream::fmCreate);
            auto cipher = BeginEncryptedFile(file, key);
            TEncryptStream stream(file, *cipher);
            stream.WriteBuffer(content.data(), content.size());
            stream.Done();
        }
        return ReadFile(path);
    }

    // Per-test directory created in SetUp; WriteEncryptedFile writes its files here.
    std::filesystem::path FDir;
};

// The key and four-block plaintext shared by the SP800-38A cases and by the SetIV test.
const std::string kSp800Key = "2b7e151628aed2a6abf7158809cf4f3c";
const std::string kSp800Plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// One known-answer case. An empty iv marks ECB, which takes none.
struct KnownAnswer {
    const char* name;
    TCipherMode mode;
    std::string key, iv, plain, cipher;
};

} // namespace

TEST(AesCipher, KnownAnswersEncryptDecryptAndChainAcrossCalls) {
    const std::string iv = "000102030405060708090a0b0c0d0e0f";
    const KnownAnswer cases[] = {
        {"FIPS-197 AES-128", cmECB, "000102030405060708090a0b0c0d0e0f", "",
         "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"FIPS-197 AES-192", cmECB, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
         "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"FIPS-197 AES-256", cmECB, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        {"SP800-38A ECB", cmECB, kSp800Key, "", kSp800Plain,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {"SP800-38A CBC", cmCBC, kSp800Key, iv, kSp800Plain,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"SP800-38A CFB128", cmCFB, kSp800Key, iv, kSp800Plain,
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
         "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
        {"SP800-38A OFB", cmOFB, kSp800Key, iv, kSp800Plain,
         "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
         "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
        {"SP800-38A CTR", cmCTR, kSp800Key, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", kSp800Plain,
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
         "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    };
    // Each case encrypts in two calls, then decrypts in one call with a fresh cipher given the
    // same key and vector.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = FromHex(c.key);
        auto data = FromHex(c.plain);
        TVlAesCipher encrypter(key, c.mode);
        if (!c.iv.empty())
            encrypter.SetIV(FromHex(c.iv));
        // Two calls: the chain must carry over from the first block to the rest.
        encrypter.Encrypt(data.data(), 16);
        encrypter.Encrypt(data.data() + 16, data.size() - 16);
        EXPECT_EQ(ToHex(data), c.cipher);

        TVlAesCipher decrypter(key, c.mode);
        if (!c.iv.empty())
            decrypter.SetIV(FromHex(c.iv));
        decrypter.Decrypt(data.data(), data.size());
        EXPECT_EQ(ToHex(data), c.plain);
    }
}

// After the first block is encrypted under CBC, the chain holds that block's ciphertext. That is
// the previous block needed to decrypt the second ciphertext block, so Decrypt on the same object
// continues the chain across the change of direction.
TEST(AesCipher, SetIVRestartsTheChainAndAChangeOfDirectionContinuesIt) {
    const auto key = FromHex(kSp800Key);
    const auto plain = FromHex(kSp800Plain);
    const auto expected = FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    TVlAesCipher cipher(key, cmCBC);
    cipher.SetIV(FromHex("000102030405060708090a0b0c0d0e0f"));
    std::vector<uint8_t> block(plain.begin(), plain.begin() + 16);
    cipher.Encrypt(block.data(), 16);
    // Decrypting the second ciphertext block continues from the first one.
    std::vector<uint8_t> second(expected.begin() + 16, expected.end());
    cipher.Decrypt(second.data(), 16);
    EXPECT_EQ(ToHex(second), ToHex(std::vector<uint8_t>(plain.begin() + 16, plain.begin() + 32)));

    // SetIV resets the chain, so encrypting the first block again gives the same first ciphertext
    // block rather than one chained to the earlier calls.
    cipher.SetIV(FromHex("000102030405060708090a0b0c0d0e0f"));
    block.assign(plain.begin(), plain.begin() + 16);
    cipher.Encrypt(block.data(), 16);
    EXPECT_EQ(ToHex(block), "7649abac8119b246cee98e9b12e9197d");
}

// Only 16, 24 and 32-byte keys pass, as in the known answers. cmABC is refused by both the
// constructor and SetMode, and the failed SetMode leaves the default CBC mode in place. A 15-byte
// vector and lengths that are not a multiple of 16 are refused too.
TEST(AesCipher, RefusesBadKeysModesVectorsAndPartialBlocks) {
    const std::vector<uint8_t> key(16, 1);
    for (size_t size : {0u, 8u, 15u, 17u, 31u, 33u})
        EXPECT_THROW(TVlAesCipher(std::vector<uint8_t>(size, 1)), EVarloError) << size;
    EXPECT_THROW(TVlAesCipher(key, cmABC), EVarloError);

    TVlAesCipher cipher(key);
    EXPECT_THROW(cipher.SetMode(cmABC), EVarloError);
    EXPECT_EQ(cipher.Mode(), cmCBC);
    EXPECT_THROW(cipher.SetIV(std::vector<uint8_t>(15, 0)), EVarloError);
    std::vector<uint8_t> data(17, 0);
    EXPECT_THROW(cipher.Encrypt(data.data(), 17), EVarloError);
    EXPECT_THROW(cipher.Decrypt(data.data(), 1), EVarloError);
}

TEST(Md5, Rfc1321VectorsInOneOrManyUpdates) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Each text is hashed once through Digest and once a byte at a time through Update. Both must
    // give the listed digest, so state carries over between Update calls.
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(ToHex(TVlMd5::Digest(text.data(), text.size())), digest) << text;
        TVlMd5 md5;
        for (char ch : text)
            md5.Update(&ch, 1);
        EXPECT_EQ(ToHex(md5.Final()), digest) << text;
    }
    // Final starts afresh.
    TVlMd5 md5;
    md5.Update("x", 1);
    md5.Final();
    // Only "abc" is hashed after Final, and the digest must equal that of "abc" alone.
    md5.Update("abc", 3);
    EXPECT_EQ(ToHex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

// The text's bytes become the key as they are, cut after 16 bytes or filled out with zero bytes.
// So "abcd" gives 61 62 63 64 and twelve zeros, and two texts sharing their first 16 bytes give
// the same key. Bytes above 0x7F are copied unchanged.
TEST(EncryptionKey, TextIsCutOrZeroPaddedTo16Bytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"abcd", "61626364000000000000000000000000"},
        {"0123456789abcdefXYZW", "30313233343536373839616263646566"},
        {"0123456789abcdef", "30313233343536373839616263646566"},
        {"\xC3\xA4", "c3a40000000000000000000000000000"},
    };
    for (const auto& [text, hex] : cases)
        EXPECT_EQ(ToHex(EncryptionKeyFromText(text)), hex) << text;
    EXPECT_EQ(EncryptionKeyFromText("0123456789abcdef-one"), EncryptionKeyFromText("0123456789abcdef-two"));
    EXPECT_NE(EncryptionKeyFromText("abc"), EncryptionKeyFromText("abd"));
}

TEST(EncryptionKey, MissingOrWrongSizedKeysGiveTheProtocolsTexts) {
    // Runs the call and returns the text of the EVarloError it throws, or "no error" if it returns
    // normally, so each case compares messages.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const EVarloError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // An empty text or empty key gives "No encryption key". A key of any other length than 16,
    // here 15 or 17, gives the size message. A 16-byte key comes back as TVlSecureBytes with the
    // same bytes.
    EXPECT_EQ(message([] { EncryptionKeyFromText(""); }), "No encryption key");
    EXPECT_EQ(message([] { CheckEncryptionKey({}); }), "No encryption key");
    EXPECT_EQ(message([] { CheckEncryptionKey(std::vector<uint8_t>(15, 1)); }),
              "Invalid encryption key size");
    EXPECT_EQ(message([] { CheckEncryptionKey(std::vector<uint8_t>(17, 1)); }),
              "Invalid encryption key size");
    EXPECT_EQ(CheckEncryptionKey(std::vector<uint8_t>(16, 7)), TVlSecureBytes(16, 7));
}

// Write accepts every byte but passes only whole blocks to out: 17 bytes leave 16 in out and 1
// held back. Done pads to the next block with bytes equal to the pad count and returns that count,
// which is never 0. Length 17 gets 15, and lengths 0, 16 and 32 each get a whole block of sixteen
// 16s.
TEST(EncryptStream, PadsWithPkcs7AndWritesWholeBlocksOnly) {
    const std::vector<uint8_t> key(16, 0x42);
    const TVlIVector iv{1, 2, 3};
    for (size_t length : {0u, 1u, 4u, 15u, 16u, 17u, 31u, 32u}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> plain(length, 0x5A);
        TVlMemoryStream out;
        TVlAesCipher cipher(key);
        cipher.SetIV(iv);
        TEncryptStream stream(out, cipher);
        EXPECT_EQ(stream.Write(plain.data(), plain.size()), length);
        EXPECT_EQ(out.Size(), static_cast<int64_t>(length / 16 * 16));
        const size_t padding = stream.Done();
        EXPECT_EQ(padding, 16 - length % 16);
        ASSERT_EQ(out.Size(), static_cast<int64_t>(length + padding));

        // Decrypting out with a fresh cipher on the same key and vector must give the plain bytes
        // followed by the padding.
        std::vector<uint8_t> decrypted(out.Bytes());
        TVlAesCipher reader(key);
        reader.SetIV(iv);
        reader.Decrypt(decrypted.data(), decrypted.size());
        std::vector<uint8_t> expected = plain;
        expected.insert(expected.end(), padding, static_cast<uint8_t>(padding));
        EXPECT_EQ(decrypted, expected);
    }
}

TEST(EncryptStream, SplitWritesGiveTheSameBytesAsOneWrite) {
    const std::vector<uint8_t> key(16, 0x17);
    const TVlIVector iv{9, 8, 7, 6};
    // 3149 bytes is 196 blocks plus 13, so the last block needs 3 padding bytes.
    std::vector<uint8_t> plain(3 * 1024 + 77);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 31 + 7);

    // Encrypts plain in pieces of the given size; the last piece is cut to what remains.
    auto encrypt = [&](size_t piece) {
        TVlMemoryStream out;
        TVlAesCipher cipher(key);
        cipher.SetIV(iv);
        TEncryptStream stream(out, cipher);
        for (size_t at = 0; at < plain.size(); at += piece)
            stream.WriteBuffer(plain.data() + at, std::min(piece, plain.size() - at));
        stream.Done();
        return out.Bytes();
    };
    const auto whole = encrypt(plain.size());
    // Piece sizes on each side of the 16-byte block and of 1024 split blocks at different points,
    // yet all must give identical bytes.
    for (size_t piece : {1u, 15u, 16u, 17u, 1023u, 1024u, 1025u})
        EXPECT_EQ(encrypt(piece), whole) << piece;

    // And one write equals the cipher over the padded text in a single call.
    std::vector<uint8_t> reference = plain;
    // 16 - 3149 % 16 = 3, the same count Done adds.
    const size_t padding = 16 - plain.size() % 16;
    reference.insert(reference.end(), padding, static_cast<uint8_t>(padding));
    TVlAesCipher cipher(key);
    cipher.SetIV(iv);
    cipher.Encrypt(reference.data(), reference.size());
    EXPECT_EQ(whole, reference);
}

// out already holds four bytes. Read gives nothing, and Seek with soCurrent reports the position
// in out, which is 4. Done with no data writes one block of sixteen padding bytes, so out ends at
// 20 bytes. A second Done, or a Write after Done, throws.
TEST(EncryptStream, IsWriteOnlySeeksTheFileAndFinishesOnce) {
    TVlMemoryStream out;
    out.WriteBuffer("VLGE", 4);
    TVlAesCipher cipher(std::vector<uint8_t>(16, 1));
    TEncryptStream stream(out, cipher);
    char buffer[4];
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(stream.Seek(0, soCurrent), 4);
    EXPECT_EQ(stream.Done(), 16u);
    EXPECT_THROW(stream.Done(), EVarloError);
    EXPECT_THROW(stream.Write("x", 1), EVarloError);
    EXPECT_EQ(out.Size(), 20);
}

// "VLGF" is 4 bytes, so Done adds 12 padding bytes of value 12. The file then holds magic, vector
// and one block, 36 bytes in all, and the vector at bytes 4 to 19 decrypts the block.
TEST_F(EncryptedFileTest, FileClosedRightAfterOpeningHoldsMagicVectorAndOneBlock) {
    const auto key = EncryptionKeyFromText("secret");
    const auto bytes = WriteEncryptedFile("empty.vlg", key, "VLGF");
    ASSERT_EQ(bytes.size(), 4u + 16u + 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VLGE");

    std::vector<uint8_t> block(bytes.begin() + 20, bytes.end());
    TVlAesCipher reader(key);
    reader.SetIV(std::span(bytes).subspan(4, 16));
    reader.Decrypt(block.data(), block.size());
    std::vector<uint8_t> expected = Bytes("VLGF");
    expected.insert(expected.end(), 12, 12);
    EXPECT_EQ(block, expected);
}

// 1008 bytes of content is a multiple of 16, so the padding is a whole block of 16. The last
// decrypted byte gives that count, and it is removed before comparing.
TEST_F(EncryptedFileTest, DecryptingAfterTheHeadGivesThePlainFileBack) {
    const auto key = EncryptionKeyFromText("a key");
    const std::string content = "VLGF" + std::string(1000, 'p') + "tail";
    const auto bytes = WriteEncryptedFile("data.vlg", key, content);
    // After the 20-byte head only whole blocks follow.
    ASSERT_EQ((bytes.size() - 20) % 16, 0u);

    std::vector<uint8_t> plain(bytes.begin() + 20, bytes.end());
    TVlAesCipher reader(key);
    reader.SetIV(std::span(bytes).subspan(4, 16));
    reader.Decrypt(plain.data(), plain.size());
    const uint8_t padding = plain.back();
    ASSERT_GE(padding, 1);
    ASSERT_LE(padding, 16);
    plain.resize(plain.size() - padding);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), content);
}

// The same key and content still give different files, because each file gets its own vector.
// CreateIVector also gives a different vector on each call.
TEST_F(EncryptedFileTest, TwoFilesGetDifferentVectors) {
    const auto key = EncryptionKeyFromText("k");
    const auto first = WriteEncryptedFile("1.vlg", key, "VLGF");
    const auto second = WriteEncryptedFile("2.vlg", key, "VLGF");
    EXPECT_NE(std::vector<uint8_t>(first.begin() + 4, first.begin() + 20),
              std::vector<uint8_t>(second.begin() + 4, second.begin() + 20));
    EXPECT_NE(first, second);
    EXPECT_NE(CreateIVector(), CreateIVector());
}

TEST_F(EncryptedFileTest, OpensslCommandLineDecryptsTheFile) {
    // command -v exits non-zero when the tool is not on the PATH, and the test is then skipped.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the openssl command-line tool is not installed";
    // A short key text: the zero padding must match what the tool is given.
    const auto key = EncryptionKeyFromText("short key");
    std::string content = "VLGF";
    // i * 7 runs well past 127, so the content holds many byte values, not only text.
    for (int i = 0; i < 300; ++i)
        content += static_cast<char>(i * 7);
    const auto bytes = WriteEncryptedFile("tool.vlg", key, content);

    const auto cipherPath = FDir / "cipher.bin";
    const auto plainPath = FDir / "plain.bin";
    {
        std::ofstream out(cipherPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data() + 20),
                  static_cast<std::streamsize>(bytes.size() - 20));
    }
    // The key goes to -K as raw hex and the vector to -iv, so the tool derives nothing from a
    // password. It removes PKCS#7 padding by default, so its output must equal the content
    // exactly. The paths are single-quoted for the shell.
    const std::string command = "openssl enc -d -aes-128-cbc -K " + ToHex(key) + " -iv " +
                                ToHex(std::span(bytes).subspan(4, 16)) + " -in '" + cipherPath.string() +
                                "' -out '" + plainPath.string() + "' 2>&1";
    // A non-zero exit fails the test and shows the command.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto plain = ReadFile(plainPath);
    ASSERT_GE(plain.size(), 4u);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "VLGF");
    EXPECT_EQ(std::string(plain.begin(), plain.end()), content);
}
