// The security handler against real encrypted files: files written at test time by qpdf (an
// independent implementation) from a document whose plain text we know, and the encrypted
// files of the peer corpus. The encryption dictionaries are read with the test-side scanner.

#include "security.h"

#include "parser.h"
#include "structure.h"
#include "tests/security_test_pdf.h"
#include "testsupport/corpus.h"
#include "testsupport/hex.h"
#include "testsupport/pdf_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

namespace pdfcore {
namespace {

using testsupport::Hex;
using testsupport::ScannedPdf;
using testsupport::ScanValue;

// Plain text of the content stream; deciphered stream data is compared against it byte for byte.
constexpr const char* kContent = "BT /F1 12 Tf 72 712 Td (Hello, encrypted world) Tj ET";
// A title with parentheses and a byte above 0x7F, stored hex-encoded in object 5 so that
// literal-string escaping plays no part.
constexpr const char* kTitle = "Secret (Title) \xE9";
// XMP packet stored as the /Metadata stream; with clear metadata these exact bytes must appear
// unencrypted in the file.
constexpr const char* kMetadata = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
                                  "xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";

// Builds an unencrypted document of six objects: catalog, page tree, one page, content stream 4,
// info dictionary 5 and metadata stream 6, with the trailer naming /Root and /Info.
std::string PlainSource() {
    return testsupport::PdfBuilder()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .Stream(4, "", kContent)
        .Object(5, "<< /Title <" + Hex(kTitle) + "> >>")
        .Stream(6, "/Type /Metadata /Subtype /XML", kMetadata)
        .Trailer("/Root 1 0 R /Info 5 0 R")
        .Build();
}

// Runs qpdf on `input` with extra arguments; returns the output file's bytes.
std::string RunQpdf(const testsupport::TempDir& dir, const std::string& input,
                    const std::string& arguments) {
    testsupport::WriteFileBytes(dir / "in.pdf", input);
    // With stream compression and object streams switched off, each object stays at top level with
    // its stream bytes uncompressed, which is what ScanPdf and the byte comparisons below see;
    // qpdf's own output is discarded.
    const std::string command = "qpdf --compress-streams=n --object-streams=disable " + arguments +
                                " '" + (dir / "in.pdf").string() + "' '" +
                                (dir / "out.pdf").string() + "' >/dev/null 2>&1";
    const int status = testsupport::RunCommand(command);
    // 3 means "succeeded with warnings".
    if (status != 0 && status != 3) {
        // An empty string signals failure; every caller asserts that the result is non-empty.
        return {};
    }
    return testsupport::ReadFileBytes(dir / "out.pdf");
}

// Loads the /Encrypt values found by the test-side scanner, together with the encryption
// dictionary's object number, into a new handler; no password has been tried at that point.
TPDFSecurityHandler HandlerFor(const ScannedPdf& pdf) {
    int objectNumber = 0;
    const TPDFEncryptValues values = testpdf::EncryptValuesOf(pdf, &objectNumber);
    TPDFSecurityHandler handler;
    handler.ReadEncryptValues(&values, objectNumber);
    return handler;
}

struct QpdfCase {
    const char* name;
    // revision and method are what the handler must report after reading the dictionary;
    // clearMetadata marks the --cleartext-metadata rows, for which EncryptMetadata must be false.
    const char* arguments; // qpdf options that encrypt with passwords "user" and "owner"
    std::int32_t revision;
    TPDFCryptMethod method;
    bool clearMetadata;
};

// Rows cover RC4 at 40 and 128 bits, the V4 crypt-filter form with RC4 and with AES-128, and
// AES-256 at revisions 5 and 6; the RC4 and revision 5 rows need --allow-weak-crypto.
const QpdfCase kQpdfCases[] = {
    {"rc4_40_r2", "--allow-weak-crypto --encrypt user owner 40 --", 2, TPDFCryptMethod::RC4, false},
    {"rc4_128_r3", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", 3,
     TPDFCryptMethod::RC4, false},
    {"rc4_128_v4_crypt_filter",
     "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --force-V4 --", 4,
     TPDFCryptMethod::RC4, false},
    {"aes128_r4", "--encrypt user owner 128 --use-aes=y --", 4, TPDFCryptMethod::AESV2, false},
    {"aes128_r4_clear_metadata", "--encrypt user owner 128 --use-aes=y --cleartext-metadata --", 4,
     TPDFCryptMethod::AESV2, true},
    {"aes256_r5", "--allow-weak-crypto --encrypt user owner 256 --force-R5 --", 5,
     TPDFCryptMethod::AESV3, false},
    {"aes256_r6", "--encrypt user owner 256 --", 6, TPDFCryptMethod::AESV3, false},
    {"aes256_r6_clear_metadata", "--encrypt user owner 256 --cleartext-metadata --", 6,
     TPDFCryptMethod::AESV3, true},
};

// Encrypts the plain source with the row's qpdf options.
class QpdfEncrypted : public ::testing::TestWithParam<QpdfCase> {
protected:
    // A skip in SetUp also skips the test body; each parameter gets its own temporary folder and a
    // fresh qpdf run.
    void SetUp() override {
        if (!testsupport::HaveProgram("qpdf")) {
            GTEST_SKIP() << "qpdf is not installed";
        }
        encrypted = RunQpdf(dir, PlainSource(), GetParam().arguments);
        ASSERT_FALSE(encrypted.empty()) << "qpdf failed";
        pdf = testsupport::ScanPdf(encrypted);
    }
    testsupport::TempDir dir;
    std::string encrypted;
    ScannedPdf pdf;
};

// The object whose stream (or /Title) deciphers to `plain` under its own object key.
int FindDecrypting(const ScannedPdf& pdf, const TPDFSecurityHandler& handler,
                   const std::string& plain, bool title) {
    // Each scanned object is tried with its own key, derived from its number and generation, and
    // the first whose /Title string or stream data deciphers to plain wins; 0 means none did, and
    // no object number here is 0.
    for (const auto& [number, object] : pdf.Objects) {
        const std::string key = handler.ObjectKey(number, object.Generation);
        const ScanValue* titleValue = object.Value.Get("Title");
        if (title && titleValue != nullptr && handler.DecryptData(key, titleValue->Text) == plain) {
            return number;
        }
        if (!title && object.IsStream && handler.DecryptData(key, object.Data) == plain) {
            return number;
        }
    }
    return 0;
}

TEST_P(QpdfEncrypted, OpensWithEitherPasswordAndDecryptsKnownText) {
    const QpdfCase& c = GetParam();
    TPDFSecurityHandler handler = HandlerFor(pdf);
    // Status 1 is what every encrypted file in these tests reports.
    ASSERT_EQ(handler.EncryptionStatus(), 1);
    EXPECT_EQ(handler.Revision(), c.revision);
    EXPECT_EQ(handler.CryptMethod(), c.method);
    EXPECT_EQ(handler.EncryptMetadata(), !c.clearMetadata);

    // A failed attempt leaves no usable key and an empty FileKey behind.
    EXPECT_FALSE(handler.OpenWithPassword(u"wrong"));
    EXPECT_FALSE(handler.KeyUsable());
    EXPECT_TRUE(handler.FileKey().empty());
    EXPECT_FALSE(handler.OpenWithPassword(u"")); // the user password is not empty

    ASSERT_TRUE(handler.OpenWithPassword(u"owner"));
    EXPECT_TRUE(handler.OpenedAsOwner());
    EXPECT_FALSE(handler.OpenedAsUser());
    // Owner and user passwords must lead to the same file key; the owner's key is kept to compare
    // against the user's.
    const std::string ownerKey = handler.FileKey();

    ASSERT_TRUE(handler.OpenWithPassword(u"user"));
    EXPECT_TRUE(handler.OpenedAsUser());
    EXPECT_FALSE(handler.OpenedAsOwner());
    EXPECT_EQ(handler.Password(), u"user");
    EXPECT_EQ(handler.FileKey(), ownerKey);
    EXPECT_TRUE(handler.KeyUsable());

    // The content is a stream and the title a string inside object 5; both must decipher under the
    // keys derived from the user password.
    EXPECT_NE(FindDecrypting(pdf, handler, kContent, false), 0) << "content stream";
    EXPECT_NE(FindDecrypting(pdf, handler, kTitle, true), 0) << "title string";
    // With clear metadata the stream is stored as it is.
    bool metadataClear = false;
    // The raw XMP bytes appear in the file exactly when metadata was left clear.
    for (const auto& [number, object] : pdf.Objects) {
        metadataClear = metadataClear || (object.IsStream && object.Data == kMetadata);
    }
    EXPECT_EQ(metadataClear, c.clearMetadata);
}

// Rebuilds a file with the same encryption dictionary and /ID, whose content stream and
// title were enciphered by EncryptData, and lets qpdf decipher them.
TEST_P(QpdfEncrypted, QpdfReadsWhatWeEncrypt) {
    int encryptNumber = 0;
    // Only the encryption dictionary's object number is used here; HandlerFor reads the values
    // again.
    testpdf::EncryptValuesOf(pdf, &encryptNumber);
    TPDFSecurityHandler handler = HandlerFor(pdf);
    ASSERT_TRUE(handler.OpenWithPassword(u"user"));

    // The encryption dictionary's text exactly as qpdf wrote it.
    const std::string header = "\n" + std::to_string(encryptNumber) + " 0 obj";
    // The leading newline keeps, say, "6 0 obj" from matching inside "16 0 obj"; the slice runs
    // from just after the header to endobj, so the rebuilt file carries the dictionary's text
    // unchanged.
    const std::size_t start = encrypted.find(header) + header.size();
    const std::size_t end = encrypted.find("endobj", start);
    const std::string encryptText = encrypted.substr(start, end - start);
    const std::string newContent = "BT (Written by our own handler) Tj ET";
    const std::string newTitle = "Our title";

    // Objects 4 and 5 are enciphered with the keys for numbers 4 and 5 at generation 0, the
    // numbers they get in the rebuilt file; the copied encryption dictionary becomes object 6.
    const std::string rebuilt =
        testsupport::PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
            .Stream(4, "", handler.EncryptData(handler.ObjectKey(4, 0), newContent))
            .Object(5, "<< /Title <" + Hex(handler.EncryptData(handler.ObjectKey(5, 0), newTitle)) +
                           "> >>")
            .Object(6, encryptText)
            .Trailer("/Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [<" +
                     Hex(handler.FirstFileIdentifier().empty() ? std::string(16, '\0')
                                                               : handler.FirstFileIdentifier()) +
                     "><00>]")
            .Build();
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "ours.pdf", rebuilt));
    // --filtered-stream-data makes qpdf decipher object 4's stream with the user password; the
    // output must equal newContent exactly.
    const std::string show = "qpdf --password=user --show-object=4 --filtered-stream-data '" +
                             (dir / "ours.pdf").string() + "' > '" +
                             (dir / "content.txt").string() + "' 2>/dev/null";
    testsupport::RunCommand(show);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "content.txt"), newContent);
    // A full decrypt pass then shows that qpdf also deciphers the title written by EncryptData.
    const std::string decrypt = "qpdf --password=user --decrypt --compress-streams=n '" +
                                (dir / "ours.pdf").string() + "' '" + (dir / "plain.pdf").string() +
                                "' >/dev/null 2>&1";
    testsupport::RunCommand(decrypt);
    const std::string plain = testsupport::ReadFileBytes(dir / "plain.pdf");
    const ScannedPdf plainPdf = testsupport::ScanPdf(plain);
    ASSERT_EQ(plainPdf.Trailer.Kind, ScanValue::Type::Dictionary);
    bool titleFound = false;
    for (const auto& [number, object] : plainPdf.Objects) {
        const ScanValue* title = object.Value.Get("Title");
        titleFound = titleFound || (title != nullptr && title->Text == newTitle);
    }
    EXPECT_TRUE(titleFound);
}

// The scanned objects parsed by the library into one store, as the loader would hold them,
// with a trailer that names the same /Encrypt and /ID.
struct ParsedFile {
    TPDFStructure store;
    // Keyed by object number; Load inserts a default record on first lookup.
    std::map<int, TPDFIndObj> records;
    TPDFDictionary* trailer = nullptr;

    explicit ParsedFile(const ScannedPdf& pdf) {
        // Objects are parsed on first use, so that an indirect /Length can be resolved.
        store.Resolver = [this, &pdf](std::int32_t number, std::int32_t) -> TPDFObject* {
            return Load(pdf, number);
        };
        // Objects already loaded through the Resolver, while another object was being parsed, are
        // skipped by Load's Loaded check.
        for (const auto& [number, object] : pdf.Objects) {
            Load(pdf, number);
        }
        // The trailer is rebuilt with only /Encrypt, always at generation 0, and the first and
        // last /ID entries, hex-encoded so any byte survives.
        std::string text = "<< ";
        if (const ScanValue* encrypt = pdf.Trailer.Get("Encrypt")) {
            text += "/Encrypt " + std::to_string(encrypt->ObjectNumber) + " 0 R ";
        }
        if (const ScanValue* id = pdf.Trailer.Get("ID"); id != nullptr && !id->Items.empty()) {
            text += "/ID [<" + Hex(id->Items[0].Text) + "> <" + Hex(id->Items.back().Text) + ">] ";
        }
        trailer = As<TPDFDictionary>(store.ParseObject(text + ">>"));
    }

    // Returns nullptr for numbers that were not scanned or have no text, which the Resolver passes
    // on as an unresolvable reference.
    TPDFObject* Load(const ScannedPdf& pdf, int number) {
        const auto scanned = pdf.Objects.find(number);
        if (scanned == pdf.Objects.end() || scanned->second.Text.empty()) {
            return nullptr;
        }
        // std::map keeps this reference valid while the Resolver inserts further records during
        // ParseIndirectObject; the Loaded check stops a record from being parsed twice.
        TPDFIndObj& record = records[number];
        if (!record.Loaded) {
            record.ObjectNumber = number;
            record.Generation = scanned->second.Generation;
            ParseIndirectObject(store, record, scanned->second.Text);
        }
        return record.Object;
    }

    // The first object whose value satisfies `match`, or nullptr.
    template <class F> TPDFObject* Find(F&& match) const {
        // Records are visited in ascending object number, so the lowest matching number is
        // returned.
        for (const auto& [number, record] : records) {
            if (match(record.Object)) {
                return record.Object;
            }
        }
        return nullptr;
    }
};

// False for any object that is not a stream.
bool IsStreamWithData(const TPDFObject* object, const std::string& data) {
    const auto* stream = As<TPDFStream>(object);
    return stream != nullptr && stream->Data() == data;
}

// False unless object is a dictionary whose /Title is a string with exactly these bytes.
bool HasTitle(const TPDFObject* object, const std::string& title) {
    const auto* dictionary = As<TPDFDictionary>(object);
    const auto* value =
        dictionary != nullptr ? As<TPDFString>(dictionary->GetValue("Title")) : nullptr;
    return value != nullptr && value->Value == title;
}

// The loader's view: every parsed object decrypted once, the encryption dictionary as
// stored; then the writer's: each object enciphered, written, deciphered again. qpdf must
// read the written file.
TEST_P(QpdfEncrypted, ObjectsDecryptOnceAndEncryptBackForTheWriter) {
    const QpdfCase& c = GetParam();
    int encryptNumber = 0;
    // stored keeps the scanned /O and /U so the test can show that DecryptObject leaves the
    // encryption dictionary's strings as they were.
    const TPDFEncryptValues stored = testpdf::EncryptValuesOf(pdf, &encryptNumber);
    ParsedFile file(pdf);
    ASSERT_NE(file.trailer, nullptr);
    TPDFSecurityHandler handler;
    // Here the handler reads /Encrypt from the parsed trailer rather than from scanned values.
    ASSERT_EQ(handler.EncryptionStatus(*file.trailer), 1);
    EXPECT_EQ(handler.EncryptObjectNumber(), encryptNumber);
    ASSERT_TRUE(handler.OpenWithPassword(u"user"));

    for (auto& [number, record] : file.records) {
        handler.DecryptObject(record);
        EXPECT_TRUE(record.Decrypted);
        handler.DecryptObject(record); // a second call changes nothing
    }
    EXPECT_NE(file.Find([](auto* o) { return IsStreamWithData(o, kContent); }), nullptr);
    EXPECT_NE(file.Find([](auto* o) { return HasTitle(o, kTitle); }), nullptr);
    // The metadata stream must read as plain XMP in both modes: deciphered when it was encrypted,
    // untouched when it was clear.
    EXPECT_NE(file.Find([](auto* o) { return IsStreamWithData(o, kMetadata); }), nullptr)
        << (c.clearMetadata ? "clear metadata must stay as stored" : "metadata stream");
    const auto* encrypt = As<TPDFDictionary>(file.records[encryptNumber].Object);
    ASSERT_NE(encrypt, nullptr);
    EXPECT_EQ(As<TPDFString>(encrypt->GetValue("O"))->Value, stored.O);
    EXPECT_EQ(As<TPDFString>(encrypt->GetValue("U"))->Value, stored.U);

    testsupport::PdfBuilder builder;
    for (auto& [number, record] : file.records) {
        // The encryption dictionary is written as held and never passed through EncryptObject.
        if (number == encryptNumber) {
            builder.Object(number, record.Object->PDFText(), record.Generation);
            continue;
        }
        // EncryptObject clears Decrypted; the enciphered text goes to the builder, then
        // DecryptObject restores the plain object for the checks that follow.
        handler.EncryptObject(record);
        EXPECT_FALSE(record.Decrypted);
        builder.Object(number, record.Object->PDFText(), record.Generation);
        handler.DecryptObject(record);
    }
    // The document in memory is plain again.
    EXPECT_NE(file.Find([](auto* o) { return IsStreamWithData(o, kContent); }), nullptr);
    EXPECT_NE(file.Find([](auto* o) { return HasTitle(o, kTitle); }), nullptr);

    // The trailer as held (with /Encrypt and /ID), plus /Root and /Info.
    const std::string held = file.trailer->PDFText();
    const std::string written =
        builder
            .Trailer(held.substr(2, held.rfind(">>") - 2) + " /Root " +
                     std::to_string(pdf.Trailer.Get("Root")->ObjectNumber) + " 0 R /Info " +
                     std::to_string(pdf.Trailer.Get("Info")->ObjectNumber) + " 0 R")
            .Build();
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "written.pdf", written));
    testsupport::RunCommand("qpdf --password=user --decrypt --compress-streams=n "
                            "--object-streams=disable '" +
                            (dir / "written.pdf").string() + "' '" + (dir / "plain.pdf").string() +
                            "' >/dev/null 2>&1");
    const std::string plain = testsupport::ReadFileBytes(dir / "plain.pdf");
    // After qpdf decrypts, the content and metadata must appear as plain bytes anywhere in the
    // file.
    EXPECT_NE(plain.find(kContent), std::string::npos);
    EXPECT_NE(plain.find(kMetadata), std::string::npos);
    bool titleFound = false;
    for (const auto& [number, object] : testsupport::ScanPdf(plain).Objects) {
        const ScanValue* title = object.Value.Get("Title");
        titleFound = titleFound || (title != nullptr && title->Text == kTitle);
    }
    EXPECT_TRUE(titleFound);
}

// Each instantiation is named after its row, so failures show, e.g.,
// Variants/QpdfEncrypted.X/aes256_r6.
INSTANTIATE_TEST_SUITE_P(Variants, QpdfEncrypted, ::testing::ValuesIn(kQpdfCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Passwords are UTF-16 and enter the key computation as Windows-1252 bytes.
TEST(QpdfEncryptedPasswords, NonAsciiPasswordsUseTheSystemCodePage) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    // --password-mode=bytes passes the shell's bytes unchanged: printf turns octal 351 into 0xE9,
    // which is é in Windows-1252, and octal 200 into 0x80.
    for (const char* bits : {"128 --use-aes=y", "256"}) {
        SCOPED_TRACE(bits);
        testsupport::TempDir dir;
        const std::string encrypted =
            RunQpdf(dir, PlainSource(),
                    std::string("--password-mode=bytes --encrypt \"$(printf 'caf\\351')\" "
                                "\"$(printf '\\200uro')\" ") +
                        bits + " --");
        ASSERT_FALSE(encrypted.empty());
        TPDFSecurityHandler handler = HandlerFor(testsupport::ScanPdf(encrypted));
        EXPECT_TRUE(handler.CheckUserPassword(u"caf\u00e9"));
        EXPECT_TRUE(handler.CheckOwnerPassword(u"\u20acuro")); // euro sign is 0x80
        // The unaccented spelling must fail, so the accent really enters the key.
        EXPECT_FALSE(handler.CheckUserPassword(u"cafe"));
    }
}

// Passwords are cut to 32 bytes for revisions 2 to 4 and to 127 bytes for 5 and 6.
TEST(QpdfEncryptedPasswords, LongPasswordsAreCut) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const struct {
        const char* bits;
        std::size_t cut;
    } cases[] = {{"128 --use-aes=y", 32}, {"256", 127}};
    // A password of exactly the cut length opens, characters after the cut are ignored, and one
    // character fewer fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string password(c.cut, 'p');
        testsupport::TempDir dir;
        const std::string encrypted =
            RunQpdf(dir, PlainSource(), "--encrypt " + password + " owner " + c.bits + " --");
        ASSERT_FALSE(encrypted.empty());
        TPDFSecurityHandler handler = HandlerFor(testsupport::ScanPdf(encrypted));
        const std::u16string typed(c.cut, u'p');
        EXPECT_TRUE(handler.CheckUserPassword(typed));
        EXPECT_TRUE(handler.CheckUserPassword(typed + u"ignored tail"));
        EXPECT_FALSE(handler.CheckUserPassword(typed.substr(1)));
    }
}

// Encryption values of a file that qpdf writes with passwords "user" and "owner".
TPDFEncryptValues QpdfValues(const std::string& arguments) {
    testsupport::TempDir dir;
    // The temporary folder lasts only for this call; the values are returned by value.
    return testpdf::EncryptValuesOf(testsupport::ScanPdf(RunQpdf(dir, PlainSource(), arguments)));
}

struct TruncationCase {
    const char* name;
    // Pointer to the TPDFEncryptValues string member that a row shortens to keep bytes; userOpens
    // and ownerOpens are the expected password check results.
    std::string TPDFEncryptValues::*field;
    std::size_t keep; // bytes kept
    bool userOpens;
    bool ownerOpens;
};

// Strings shorter than the format wants must never be read past their end (ASan watches)
// and must refuse the password unless the part that is compared is still there.
TEST(QpdfEncryptedPasswords, ShortStringsAreNeverReadPastTheirEnd) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    using V = TPDFEncryptValues;
    // For AES-128 at revision 4, only the first 16 bytes of /U are compared, while /O must be
    // whole because it enters the key computation.
    const TruncationCase aes128[] = {
        {"u_16_is_enough", &V::U, 16, true, true}, // only 16 bytes are compared
        {"u_15", &V::U, 15, false, false},         {"u_empty", &V::U, 0, false, false},
        {"o_empty", &V::O, 0, false, false}, // O enters the key computation
        {"o_16", &V::O, 16, false, false},
    };
    // For revisions 5 and 6, /U needs all 48 bytes (hash plus salts) for either password to pass;
    // a short /O or an empty /OE blocks only the owner, a short /UE blocks only the user, and an
    // empty or short /Perms blocks neither.
    const TruncationCase aes256[] = {
        {"u_48_is_enough", &V::U, 48, true, true},
        {"u_47_has_no_salts", &V::U, 47, false, false},
        {"u_32", &V::U, 32, false, false},
        {"u_31", &V::U, 31, false, false},
        {"o_47_has_no_salts", &V::O, 47, true, false},
        {"o_empty", &V::O, 0, true, false},
        {"ue_31", &V::UE, 31, false, true},
        {"oe_empty", &V::OE, 0, true, false},
        {"perms_empty", &V::Perms, 0, true, true}, // P stays as stored
        {"perms_15", &V::Perms, 15, true, true},
    };
    const struct {
        const char* arguments;
        const TruncationCase* begin;
        const TruncationCase* end;
    } files[] = {
        {"--encrypt user owner 128 --use-aes=y --", std::begin(aes128), std::end(aes128)},
        {"--encrypt user owner 256 --", std::begin(aes256), std::end(aes256)},
        {"--allow-weak-crypto --encrypt user owner 256 --force-R5 --", std::begin(aes256),
         std::end(aes256)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.arguments);
        const TPDFEncryptValues full = QpdfValues(file.arguments);
        for (const TruncationCase* c = file.begin; c != file.end; ++c) {
            SCOPED_TRACE(c->name);
            TPDFEncryptValues values = full;
            // Binds to the chosen member of the copy, so full stays intact for the next row.
            std::string& field = values.*(c->field);
            // The field must hold at least keep bytes, so resize only ever shortens it.
            ASSERT_GE(field.size(), c->keep);
            field.resize(c->keep);
            TPDFSecurityHandler handler;
            handler.ReadEncryptValues(&values, 0);
            EXPECT_EQ(handler.CheckUserPassword(u"user"), c->userOpens);
            EXPECT_EQ(handler.CheckOwnerPassword(u"owner"), c->ownerOpens);
            // A 200-character password must be refused whatever was cut.
            EXPECT_FALSE(handler.CheckUserPassword(std::u16string(200, u'x')));
            // No password opened the file here, so P stays -4 as qpdf stored it.
            EXPECT_EQ(handler.P(), -4);
        }
    }
}

TEST(QpdfEncryptedPasswords, PermsDecideP) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const TPDFEncryptValues full = QpdfValues("--encrypt user owner 256 --print=none --");
    ASSERT_EQ(full.P & 0x4, 0); // no printing
    struct Case {
        const char* name;
        std::int32_t storedP;
        bool breakPerms;
        std::int32_t openedP;
    };
    // Opening with the owner password replaces a stored P that disagrees with the deciphered
    // /Perms; flipping one bit of /Perms makes its check fail, so the stored -4 stands.
    const Case cases[] = {
        {"perms_replaces_a_different_p", -4, false, full.P},
        {"same_p_unchanged", full.P, false, full.P},
        {"perms_without_adb_is_ignored", -4, true, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPDFEncryptValues values = full;
        values.P = c.storedP;
        if (c.breakPerms) {
            values.Perms[0] = static_cast<char>(values.Perms[0] ^ 1);
        }
        TPDFSecurityHandler handler;
        handler.ReadEncryptValues(&values, 0);
        // Before any password is tried, P is exactly the stored value.
        EXPECT_EQ(handler.P(), c.storedP);
        ASSERT_TRUE(handler.OpenWithPassword(u"owner"));
        EXPECT_EQ(handler.P(), c.openedP);
        // Bit 0 of the first permission entry is expected to follow the print bit 0x4 of the P in
        // force after opening.
        EXPECT_EQ(handler.Permissions()[0] & 0x1, (c.openedP & 0x4) ? 1 : 0);
    }
}

struct PeerCase {
    const char* file;
    const char16_t* password;
    bool asOwner;
    // Each file appears once per password tried; wrong is a near miss such as a change of case or
    // an empty string.
    const char16_t* wrong; // refused as user and as owner
};

// Passwords from the corpus README. A user check runs before the owner check, so a password
// that is both (an empty owner password, or "view" for both) opens as user.
const PeerCase kPeerCases[] = {
    {"enc-R2,V1.pdf", u"", false, u"x"},
    {"enc-R2,V1,U=view,O=master.pdf", u"view", false, u""},
    {"enc-R2,V1,U=view,O=master.pdf", u"master", true, u"View"},
    {"enc-R3,V2,O=master.pdf", u"", false, u"x"},
    {"enc-R3,V2,O=master.pdf", u"master", true, u"x"},
    {"enc-R3,V2,U=view,O=view.pdf", u"view", false, u""},
    {"encrypted-40-bit-R3.pdf", u"623", false, u""},
    {"bad-encryption-length.pdf", u"", false, u"x"},
    {"V4.pdf", u"", false, u"x"},
    {"V4-aes.pdf", u"", false, u"x"},
    {"V4-aes-clearmeta.pdf", u"", false, u"x"},
    {"short-O-U.pdf", u"19723102477", false, u""},
    {"c-r5-in.pdf", u"user3", false, u""},
    {"c-r5-in.pdf", u"owner3", true, u"user"},
    {"enc-XI-R6,V5,O=master.pdf", u"", false, u"x"},
    {"enc-XI-R6,V5,O=master.pdf", u"master", true, u"x"},
    {"enc-XI-R6,V5,U=view,O=master.pdf", u"view", false, u""},
    {"enc-XI-R6,V5,U=view,O=master.pdf", u"master", true, u"Master"},
    {"encrypted-positive-P.pdf", u"", false, u"x"},
};

// Inflates zlib data completely; false on any error or truncation.
bool Inflates(std::string_view data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    // zlib takes a non-const input pointer, but inflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char out[4096];
    int status = Z_OK;
    // Output goes to a scratch buffer and is discarded; a Z_BUF_ERROR with output space left means
    // the input ran out before the stream ended, while one with a full buffer only needs another
    // round.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && z.avail_out != 0) {
            break;
        }
        if (status == Z_BUF_ERROR) {
            status = Z_OK;
        }
    }
    inflateEnd(&z);
    // Only Z_STREAM_END counts as success, so truncated data returns false.
    return status == Z_STREAM_END;
}

TEST(PeerEncryptedFiles, OpenWithTheirPasswordsAndDecryptEveryStream) {
    if (!testsupport::CorpusDir()) {
        GTEST_SKIP() << "corpus folder ../shared/corpus is missing";
    }
    for (const auto& c : kPeerCases) {
        SCOPED_TRACE(c.file);
        const std::string bytes =
            testsupport::ReadFileBytes(*testsupport::CorpusDir() / "peer" / c.file);
        ASSERT_FALSE(bytes.empty());
        const ScannedPdf pdf = testsupport::ScanPdf(bytes);
        TPDFSecurityHandler handler = HandlerFor(pdf);
        ASSERT_EQ(handler.EncryptionStatus(), 1);

        // The near miss must fail both checks before the right password opens the file.
        EXPECT_FALSE(handler.CheckUserPassword(c.wrong));
        EXPECT_FALSE(handler.CheckOwnerPassword(c.wrong));
        ASSERT_TRUE(handler.OpenWithPassword(c.password));
        EXPECT_EQ(handler.OpenedAsOwner(), c.asOwner);
        EXPECT_EQ(handler.OpenedAsUser(), !c.asOwner);

        // Every top-level Flate stream must inflate after decryption with its object key.
        int streams = 0;
        int inflated = 0;
        for (const auto& [number, object] : pdf.Objects) {
            const ScanValue* filter = object.Value.Get("Filter");
            const ScanValue* type = object.Value.Get("Type");
            // Cross-reference streams are never encrypted, and metadata streams are skipped when
            // EncryptMetadata is false, because their bytes are stored as they are.
            if (!object.IsStream || filter == nullptr || !filter->IsName("FlateDecode") ||
                (type != nullptr && type->IsName("XRef")) ||
                (type != nullptr && type->IsName("Metadata") && !handler.EncryptMetadata())) {
                continue;
            }
            ++streams;
            const std::string plain =
                handler.DecryptData(handler.ObjectKey(number, object.Generation), object.Data);
            if (Inflates(plain)) {
                ++inflated;
            } else {
                // ADD_FAILURE records the failure and carries on, so every bad stream in the file
                // is reported.
                ADD_FAILURE() << "object " << number << " does not inflate";
            }
        }
        // Each corpus file must contain at least one checked Flate stream; otherwise the inflate
        // check would pass with nothing tested.
        EXPECT_GT(streams, 0);
        EXPECT_EQ(inflated, streams);
    }
}

// The same files through the object model: the dictionary read from parsed objects, every
// object deciphered by DecryptObject, every Flate stream inflating afterwards.
TEST(PeerEncryptedFiles, ObjectModelPathDecryptsEveryObject) {
    if (!testsupport::CorpusDir()) {
        GTEST_SKIP() << "corpus folder ../shared/corpus is missing";
    }
    for (const auto& c : kPeerCases) {
        SCOPED_TRACE(c.file);
        const ScannedPdf pdf = testsupport::ScanPdf(
            testsupport::ReadFileBytes(*testsupport::CorpusDir() / "peer" / c.file));
        int encryptNumber = 0;
        const TPDFEncryptValues scanned = testpdf::EncryptValuesOf(pdf, &encryptNumber);
        ParsedFile file(pdf);
        ASSERT_NE(file.trailer, nullptr);
        TPDFSecurityHandler handler;
        ASSERT_EQ(handler.EncryptionStatus(*file.trailer), 1);
        EXPECT_EQ(handler.EncryptObjectNumber(), encryptNumber);
        // The handler's /O, /U and /P, read through the parsed trailer, must match what the
        // scanner found.
        EXPECT_EQ(handler.O(), scanned.O);
        EXPECT_EQ(handler.U(), scanned.U);
        EXPECT_EQ(handler.P(), scanned.P);
        EXPECT_FALSE(handler.MadeFileIdentifier());
        ASSERT_TRUE(handler.OpenWithPassword(c.password));

        int streams = 0;
        for (auto& [number, record] : file.records) {
            handler.DecryptObject(record);
            const auto* stream = As<TPDFStream>(record.Object);
            const auto* filter = stream != nullptr
                                     ? As<TPDFName>(stream->Dictionary()->GetValue("Filter"))
                                     : nullptr;
            const std::string type = stream != nullptr ? stream->Dictionary()->GetTypeName() : "";
            // Unlike the scanner path, metadata streams are not skipped here, since DecryptObject
            // decides whether each stream needs deciphering.
            if (filter == nullptr || filter->Value != "FlateDecode" || type == "XRef") {
                continue;
            }
            ++streams;
            EXPECT_TRUE(Inflates(stream->Data())) << "object " << number;
        }
        EXPECT_GT(streams, 0);
        const auto* encrypt = As<TPDFDictionary>(file.records[encryptNumber].Object);
        ASSERT_NE(encrypt, nullptr);
        // After DecryptObject has run over every record, the encryption dictionary's /U is still
        // as stored.
        EXPECT_EQ(As<TPDFString>(encrypt->GetValue("U"))->Value, scanned.U);
    }
}

TEST(PeerEncryptedFiles, PositivePIsReadAsTwosComplementAndPermsAgree) {
    if (!testsupport::CorpusDir()) {
        GTEST_SKIP() << "corpus folder ../shared/corpus is missing";
    }
    const ScannedPdf pdf = testsupport::ScanPdf(testsupport::ReadFileBytes(
        *testsupport::CorpusDir() / "peer" / "encrypted-positive-P.pdf"));
    TPDFSecurityHandler handler = HandlerFor(pdf);
    // 4294967292 is 2 to the 32nd minus 4, so reading it as a signed 32-bit value gives -4.
    EXPECT_EQ(handler.P(), -4); // stored as 4294967292
    ASSERT_TRUE(handler.OpenWithPassword(u""));
    // /Perms agrees with that P, so opening leaves it unchanged.
    EXPECT_EQ(handler.P(), -4);
}

TEST(PeerEncryptedFiles, ClearMetadataStreamIsPlainXml) {
    if (!testsupport::CorpusDir()) {
        GTEST_SKIP() << "corpus folder ../shared/corpus is missing";
    }
    const ScannedPdf pdf = testsupport::ScanPdf(
        testsupport::ReadFileBytes(*testsupport::CorpusDir() / "peer" / "V4-aes-clearmeta.pdf"));
    TPDFSecurityHandler handler = HandlerFor(pdf);
    EXPECT_FALSE(handler.EncryptMetadata());
    int metadataStreams = 0;
    for (const auto& [number, object] : pdf.Objects) {
        const ScanValue* type = object.Value.Get("Type");
        // With clear metadata, the scanned bytes of each metadata stream must already contain the
        // XMP packet marker, without any decryption.
        if (object.IsStream && type != nullptr && type->IsName("Metadata")) {
            ++metadataStreams;
            EXPECT_NE(object.Data.find("<?xpacket"), std::string::npos);
        }
    }
    EXPECT_GT(metadataStreams, 0);
}

} // namespace
} // namespace pdfcore
