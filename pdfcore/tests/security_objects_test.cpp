// The object-facing side of the security handler: reading the encryption dictionary from
// the object model, and the per-object walk of DecryptObject / EncryptObject.

#include "security.h"

#include "parser.h"
#include "platform/crypto.h"
#include "structure.h"
#include "testsupport/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdfcore {
namespace {

using platform::Md5;
using platform::Rc4;
using testsupport::Unhex;

const std::string kO(32, 'o');
const std::string kId(16, 'i');

// A revision 2, 40-bit dictionary whose user password is empty. The key and U were worked out
// apart from this program (Python's hashlib and a textbook RC4) from the definition: key =
// first 5 bytes of MD5(padding, O, P little-endian, ID); U = RC4 of the padding with the key.
const std::string kFileKey = Unhex("69c16f8365");
const std::string kU = Unhex("c38f5eb8fd1835d028b1444c3e7c47697f5fc475095b40e065eb7fab87465546");

std::string HexText(std::string_view bytes) {
    return "<" + testsupport::Hex(bytes) + ">";
}

std::string EncryptDictionaryText() {
    return "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O " + HexText(kO) + " /U " +
           HexText(kU) + " >>";
}

// A store with the encryption dictionary as object 9 and a trailer naming it.
struct Document {
    TPDFStructure store;
    TPDFIndObj encryptRecord;
    TPDFDictionary* trailer = nullptr;
    TPDFSecurityHandler handler;

    explicit Document(const std::string& trailerEntries = "/Encrypt 9 0 R /ID [" + HexText(kId) +
                                                          " <00>]") {
        encryptRecord.ObjectNumber = 9;
        ParseIndirectObject(store, encryptRecord, "9 0 obj " + EncryptDictionaryText() + " endobj");
        store.Resolver = [this](std::int32_t number, std::int32_t) -> TPDFObject* {
            return number == 9 ? encryptRecord.Object : nullptr;
        };
        trailer = As<TPDFDictionary>(store.ParseObject("<< " + trailerEntries + " >>"));
    }

    TPDFIndObj Record(std::int32_t number, const std::string& body) {
        TPDFIndObj record;
        record.ObjectNumber = number;
        ParseIndirectObject(store, record, std::to_string(number) + " 0 obj\n" + body + "\nendobj");
        return record;
    }
};

// First 10 bytes of MD5(file key, number as 3 bytes, generation 0 as 2 bytes), worked out
// the same way as the file key.
std::string ObjectKeyOf(std::int32_t number) {
    switch (number) {
    case 4:
        return Unhex("1b02ba590de255da9afb");
    case 5:
        return Unhex("1ba711e3e5f3a22b22fa");
    case 6:
        return Unhex("0180c6cd0d909bdb6a40");
    }
    ADD_FAILURE() << "no fixed key for object " << number;
    return {};
}

TEST(TPDFSecurityHandlerObjects, ReadsTheTrailerEncryptEntry) {
    struct Case {
        const char* name;
        std::string trailer;
        int status;
        std::int32_t objectNumber;
    };
    const Case cases[] = {
        {"indirect_dictionary", "/Encrypt 9 0 R /ID [" + HexText(kId) + "]", 1, 9},
        {"direct_dictionary", "/Encrypt " + EncryptDictionaryText() + " /ID [" + HexText(kId) + "]",
         1, 0},
        {"no_encrypt", "/ID [" + HexText(kId) + "]", 0, 0},
        {"unresolvable_reference", "/Encrypt 12 0 R", 2, 12},
        {"not_a_dictionary", "/Encrypt /Standard", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc(c.trailer);
        ASSERT_NE(doc.trailer, nullptr);
        EXPECT_EQ(doc.handler.EncryptionStatus(*doc.trailer), c.status);
        EXPECT_EQ(doc.handler.EncryptObjectNumber(), c.objectNumber);
        EXPECT_EQ(doc.handler.OpenWithPassword(u""), c.status == 1);
        EXPECT_EQ(doc.handler.FileKey(), c.status == 1 ? kFileKey : "");
        EXPECT_FALSE(doc.handler.MadeFileIdentifier());
    }
}

TEST(TPDFSecurityHandlerObjects, DictionaryEntriesAreReadWithTheirTypes) {
    TPDFStructure store;
    TPDFObject* length = store.ParseObject("16");
    store.Resolver = [&](std::int32_t number, std::int32_t) {
        return number == 3 ? length : nullptr;
    };
    const auto* encrypt = As<TPDFDictionary>(store.ParseObject(
        "<< /Filter /Standard /V 4 /R 4 /Length 128 /P 4294967292 /O (o) /U <75> /OE 5 "
        "/EncryptMetadata false /StmF /StdCF /StrF /Identity "
        "/CF << /StdCF << /CFM /AESV2 /Length 3 0 R >> >> >>"));
    const auto* trailer = As<TPDFDictionary>(store.ParseObject("<< /ID [(first) (second)] >>"));
    ASSERT_NE(encrypt, nullptr);
    const TPDFEncryptValues values = EncryptValuesFrom(*encrypt, *trailer);
    EXPECT_EQ(values.Filter, "Standard");
    EXPECT_EQ(values.V, 4);
    EXPECT_EQ(values.R, 4);
    EXPECT_EQ(values.Length, 128);
    EXPECT_EQ(values.P, -4); // stored unsigned
    EXPECT_EQ(values.O, "o");
    EXPECT_EQ(values.U, "u");
    EXPECT_EQ(values.OE, ""); // a number is not a string
    EXPECT_EQ(values.EncryptMetadata, std::optional<bool>(false));
    EXPECT_EQ(values.StmF, "StdCF");
    EXPECT_EQ(values.StrF, "Identity");
    EXPECT_TRUE(values.HasStdCF);
    EXPECT_EQ(values.StdCFMethod, "AESV2");
    EXPECT_EQ(values.StdCFLength, std::optional<std::int32_t>(16)); // through a reference
    EXPECT_EQ(values.FirstID, std::optional<std::string>("first"));

    struct PCase {
        const char* text;
        std::int32_t p;
    };
    const PCase pCases[] = {
        {"-4", -4}, {"4294967292", -4}, {"-3904.0", -3904}, {"-4294967297", -1}, {"(x)", 0},
    };
    for (const auto& c : pCases) {
        SCOPED_TRACE(c.text);
        const auto* dict =
            As<TPDFDictionary>(store.ParseObject(std::string("<< /P ") + c.text + " >>"));
        EXPECT_EQ(EncryptValuesFrom(*dict, *trailer).P, c.p);
    }
    // A number far outside 32 bits must not be an undefined conversion (UBSan watches).
    EncryptValuesFrom(*As<TPDFDictionary>(store.ParseObject("<< /P 1e300 /V 1e300 >>")), *trailer);
}

TEST(TPDFSecurityHandlerObjects, MissingIdIsStoredInTheTrailer) {
    Document doc("/Encrypt 9 0 R");
    doc.handler.SetClockText([] { return std::string("D:20240102030405Z"); });
    EXPECT_EQ(doc.handler.EncryptionStatus(*doc.trailer), 1);
    ASSERT_TRUE(doc.handler.MadeFileIdentifier());
    const auto* ids = As<TPDFArray>(doc.trailer->GetValue("ID"));
    ASSERT_NE(ids, nullptr);
    ASSERT_EQ(ids->Count(), 1);
    const auto* first = As<TPDFString>(ids->Item(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Mode, TPDFStringMode::Hex);
    EXPECT_EQ(first->Value, Md5("D:20240102030405Z"));
    EXPECT_EQ(doc.handler.FirstFileIdentifier(), first->Value);
    // The key is computed with the identifier that was made: U was worked out for kId, so
    // the empty password no longer matches.
    EXPECT_FALSE(doc.handler.OpenWithPassword(u""));
}

TEST(TPDFSecurityHandlerObjects, DecryptObjectWalksStringsAndStreamsOnce) {
    Document doc;
    ASSERT_EQ(doc.handler.EncryptionStatus(*doc.trailer), 1);
    ASSERT_TRUE(doc.handler.OpenWithPassword(u""));
    const std::string key = ObjectKeyOf(4);
    ASSERT_EQ(doc.handler.ObjectKey(4, 0), key);

    // Strings at every depth are deciphered; names, keys, numbers and references stay.
    TPDFIndObj record = doc.Record(4, "<< /A (abc) /B [ (x) << /C <7978> >> 5 /N true ] /R 7 0 R "
                                      "/abc (abc) >>");
    doc.handler.DecryptObject(record);
    EXPECT_TRUE(record.Decrypted);
    const auto* dict = As<TPDFDictionary>(record.Object);
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(As<TPDFString>(dict->GetValue("A"))->Value, Rc4(key, "abc"));
    EXPECT_EQ(As<TPDFString>(dict->GetValue("abc"))->Value, Rc4(key, "abc"));
    const auto* array = As<TPDFArray>(dict->GetValue("B"));
    EXPECT_EQ(As<TPDFString>(array->Item(0))->Value, Rc4(key, "x"));
    EXPECT_EQ(As<TPDFString>(As<TPDFDictionary>(array->Item(1))->GetValue("C"))->Value,
              Rc4(key, "yx"));
    EXPECT_EQ(As<TPDFNumeric>(array->Item(2))->Value, 5);
    EXPECT_EQ(As<TPDFName>(array->Item(3))->Value, "N");
    EXPECT_EQ(As<TPDFIndRef>(dict->GetValue("R"))->RefNumber, 7);
    EXPECT_EQ(dict->Key(0)->Value, "A");

    // Stream data goes through SetData, so /Length follows; then its dictionary is walked.
    TPDFIndObj stream = doc.Record(5, "<< /Length 5 /S (str) >>\nstream\nhello\nendstream");
    doc.handler.DecryptObject(stream);
    const auto* s = As<TPDFStream>(stream.Object);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Data(), Rc4(ObjectKeyOf(5), "hello"));
    EXPECT_EQ(As<TPDFString>(s->Dictionary()->GetValue("S"))->Value, Rc4(ObjectKeyOf(5), "str"));

    // A string held twice, and an array holding itself: each object is ciphered once.
    TPDFIndObj shared = doc.Record(6, "[ ]");
    auto* items = As<TPDFArray>(shared.Object);
    TPDFString* once = doc.store.NewString("twice", TPDFStringMode::Literal);
    items->Add(once);
    items->Add(once);
    items->Add(items);
    doc.handler.DecryptObject(shared);
    EXPECT_EQ(once->Value, Rc4(ObjectKeyOf(6), "twice"));

    // The writer's round trip restores the bytes as stored.
    doc.handler.EncryptObject(stream);
    EXPECT_FALSE(stream.Decrypted);
    EXPECT_EQ(s->Data(), "hello");
    EXPECT_EQ(As<TPDFString>(s->Dictionary()->GetValue("S"))->Value, "str");
}

TEST(TPDFSecurityHandlerObjects, DeepNestingIsWalkedWithoutRecursion) {
    Document doc;
    ASSERT_EQ(doc.handler.EncryptionStatus(*doc.trailer), 1);
    ASSERT_TRUE(doc.handler.OpenWithPassword(u""));
    TPDFIndObj record = doc.Record(4, "[ ]");
    TPDFArray* current = As<TPDFArray>(record.Object);
    for (int i = 0; i < 100000; ++i) {
        TPDFArray* inner = doc.store.NewArray();
        current->Add(inner);
        current = inner;
    }
    TPDFString* deepest = doc.store.NewString("deep", TPDFStringMode::Literal);
    current->Add(deepest);
    doc.handler.DecryptObject(record);
    EXPECT_EQ(deepest->Value, Rc4(ObjectKeyOf(4), "deep"));
}

TEST(TPDFSecurityHandlerObjects, DecryptionRunsOnlyWhenItShould) {
    struct Case {
        const char* name;
        bool open;
        std::int32_t number;
        const char* body;
        bool markedBefore;
        bool changes;
        bool markedAfter;
    };
    const Case cases[] = {
        {"not_opened", false, 4, "(abc)", false, false, false},
        {"already_decrypted", true, 4, "(abc)", true, false, true},
        {"encryption_dictionary_object", true, 9, "(abc)", false, false, true},
        {"cross_reference_stream", true, 4,
         "<< /Type /XRef /ID [(abc)] /Length 3 >>\nstream\nabc\nendstream", false, false, true},
        {"ordinary", true, 4, "(abc)", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        ASSERT_EQ(doc.handler.EncryptionStatus(*doc.trailer), 1);
        if (c.open) {
            ASSERT_TRUE(doc.handler.OpenWithPassword(u""));
        }
        TPDFIndObj record = doc.Record(c.number, c.body);
        record.Decrypted = c.markedBefore;
        const std::string before = record.Object->PDFText();
        doc.handler.DecryptObject(record);
        EXPECT_EQ(record.Decrypted, c.markedAfter);
        EXPECT_EQ(record.Object->PDFText() != before, c.changes);
        // The writer's step mirrors it and never touches what decryption left alone.
        doc.handler.EncryptObject(record);
        doc.handler.DecryptObject(record);
        EXPECT_EQ(record.Object->PDFText() != before, c.changes);
    }

    // No /Encrypt at all: nothing is marked, so nothing is ever deciphered.
    Document plain("/ID [<00>]");
    EXPECT_EQ(plain.handler.EncryptionStatus(*plain.trailer), 0);
    TPDFIndObj record = plain.Record(4, "(abc)");
    plain.handler.DecryptObject(record);
    EXPECT_FALSE(record.Decrypted);
    TPDFIndObj empty;
    plain.handler.DecryptObject(empty); // no object: nothing happens
    EXPECT_FALSE(empty.Decrypted);
}

TEST(TPDFSecurityHandlerObjects, EncryptObjectNeedsAUsableKey) {
    Document doc;
    ASSERT_EQ(doc.handler.EncryptionStatus(*doc.trailer), 1);
    EXPECT_FALSE(doc.handler.OpenWithPassword(u"wrong"));
    TPDFIndObj record = doc.Record(4, "(abc)");
    record.Decrypted = true; // as NewIndirectObject marks new objects
    doc.handler.EncryptObject(record);
    EXPECT_TRUE(record.Decrypted);
    EXPECT_EQ(As<TPDFString>(record.Object)->Value, "abc");
}

} // namespace
} // namespace pdfcore
