// The security survey over the program's real primary library. These tests skip when qpdf,
// which encrypts the test files, is missing.

#include "encryption_probe.h"
#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "wizard_test_support.h"

namespace {

TEST(IsFileEncryptedWithTheRealLibrary, PlainOwnerOnlyAndUserPasswordFiles) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is needed to encrypt the test files";
    }
    testsupport::TempDir temp;
    const auto plain = temp / "plain.pdf";
    ASSERT_TRUE(testsupport::WriteFileBytes(
        plain,
        testsupport::PagesDocument(1, "BT /F1 12 Tf 20 100 Td (Hello) Tj ET", "[0 0 200 200]")));
    struct EncryptCase {
        const char* name;
        const char* userPassword; // empty: only an owner password protects the file
        const char* keyLength;
    };
    const EncryptCase cases[] = {
        {"owner_only_rc4_128", "", "128"},
        {"user_password_rc4_128", "user", "128"},
        {"owner_only_aes_256", "", "256"},
        {"user_password_aes_256", "user", "256"},
    };
    EXPECT_FALSE(app::IsFileEncrypted(plain.string(), &app::CreatePrimaryLibrary));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encrypted = temp / (std::string(c.name) + ".pdf");
        // RC4 files are old but common, so qpdf has to be told to write them.
        const std::string command = "qpdf --allow-weak-crypto --encrypt '" +
                                    std::string(c.userPassword) + "' owner " + c.keyLength +
                                    " -- '" + plain.string() + "' '" + encrypted.string() + "'";
        ASSERT_EQ(testsupport::RunCommand(command), 0) << command;
        EXPECT_TRUE(app::IsFileEncrypted(encrypted.string(), &app::CreatePrimaryLibrary));
    }
}

} // namespace
