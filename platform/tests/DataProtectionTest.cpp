/*
 * Tests TDataProtection, which seals a string under a context label with a key kept in a file in
 * the given folder, and opens it only with the same key and label. Each test gets a fresh folder
 * from CreateTempFolder and removes it afterwards. The tests cover round trips, tampered, foreign
 * or malformed input, an empty value and a damaged key file.
 */
#include "platform/DataProtection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "platform/TempFiles.h"

using platform::TDataProtection;

namespace {
class DataProtectionTest : public ::testing::Test {
protected:
    // With no base given, the folder is made under the user's private temporary folder.
    void SetUp() override { FFolder = platform::CreateTempFolder("dp"); }
    void TearDown() override { std::filesystem::remove_all(FFolder); }
    std::string FFolder;
};
} // namespace

TEST_F(DataProtectionTest, SealsWithAPrivateKeyAndOpensAgain) {
    TDataProtection protection(FFolder);
    std::string sealed = protection.Protect("secret-read-key", "ReadKey");
    EXPECT_TRUE(TDataProtection::IsProtected(sealed));
    // The sealed text must not contain the secret in readable form.
    EXPECT_EQ(sealed.find("secret"), std::string::npos);
    EXPECT_EQ(protection.Unprotect(sealed, "ReadKey"), "secret-read-key");
    // A fresh nonce each time: equal secrets don't give equal texts.
    EXPECT_NE(protection.Protect("secret-read-key", "ReadKey"), sealed);

    struct stat st {};
    ASSERT_EQ(stat(protection.KeyFileName().c_str(), &st), 0);
    // The key file must be readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Another instance over the same folder uses the same key.
    EXPECT_EQ(TDataProtection(FFolder).Unprotect(sealed, "ReadKey"), "secret-read-key");
}

TEST_F(DataProtectionTest, RefusesWhatDoesNotOpen) {
    TDataProtection protection(FFolder);
    std::string sealed = protection.Protect("value", "WriteKey");
    // A value sealed under "WriteKey" must not open under another label.
    EXPECT_EQ(protection.Unprotect(sealed, "ReadKey"), std::nullopt); // other context
    std::string changed = sealed;
    // Changes the third character from the end to 'A' or 'B', whichever differs, so the sealed
    // text is altered.
    changed[changed.size() - 3] = changed[changed.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(protection.Unprotect(changed, "WriteKey"), std::nullopt);
    EXPECT_EQ(protection.Unprotect("plain text", "WriteKey"), std::nullopt);
    // Text with the protection prefix but an unreadable body must give nullopt rather than throw.
    EXPECT_EQ(protection.Unprotect("vlprot1:!!!", "WriteKey"), std::nullopt);

    std::string other = platform::CreateTempFolder("dp");
    // A new folder means a different key, so the value must not open.
    EXPECT_EQ(TDataProtection(other).Unprotect(sealed, "WriteKey"), std::nullopt); // other key
    std::filesystem::remove_all(other);
}

TEST_F(DataProtectionTest, EmptyValueAndDamagedKeyFile) {
    TDataProtection protection(FFolder);
    EXPECT_EQ(protection.Unprotect(protection.Protect("", "k"), "k"), "");
    // Overwrites the key file with too few bytes; Protect must then throw instead of sealing with
    // it.
    std::ofstream(protection.KeyFileName(), std::ios::trunc) << "short";
    EXPECT_THROW(protection.Protect("x", "k"), platform::TDataProtectionError);
}
