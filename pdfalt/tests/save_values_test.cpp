#include "save_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "crypt.h"
#include "pdfalt/errors.h"
#include "save_test_support.h"

namespace pdfalt {
namespace {

using testing::EncryptionSettings;
using testing::kTestTag;
using testing::ParseValue;

std::string Text(const TkvPDFObject* value, std::int32_t number = 4) {
    const TkvPDFObjectStore store;
    return TkvValueWriter(store, nullptr, nullptr).Text(value, number);
}

TEST(TkvValueWriter, ScalarsAndContainers) {
    struct ValueCase {
        const char* name;
        std::unique_ptr<TkvPDFObject> value;
        std::string text;
    };
    ValueCase cases[] = {
        {"true", std::make_unique<TkvPDFBooleanObject>(1), "true"},
        {"false", std::make_unique<TkvPDFBooleanObject>(0), "false"},
        // A boolean that holds neither value has no text.
        {"odd_boolean", std::make_unique<TkvPDFBooleanObject>(2), ""},
        {"integer", std::make_unique<TkvPDFIntegerObject>(-17), "-17"},
        {"int64", std::make_unique<TkvPDFInt64Object>(std::int64_t{1} << 40), "1099511627776"},
        {"real_whole", std::make_unique<TkvPDFRealObject>(612), "612.0000000000"},
        {"real_half", std::make_unique<TkvPDFRealObject>(0.5), "0.5000000000"},
        {"real_negative", std::make_unique<TkvPDFRealObject>(-1.25), "-1.2500000000"},
        // Digits past the tenth decimal round away.
        {"real_tiny", std::make_unique<TkvPDFRealObject>(1e-11), "0.0000000000"},
        {"real_rounds", std::make_unique<TkvPDFRealObject>(0.123456789987), "0.1234567900"},
        // No PDF number is infinite or NaN; such a value must not produce "inf" or "nan".
        {"real_nan", std::make_unique<TkvPDFRealObject>(std::nan("")), "0.0000000000"},
        {"real_inf", std::make_unique<TkvPDFRealObject>(std::numeric_limits<double>::infinity()),
         "0.0000000000"},
        {"name_verbatim", std::make_unique<TkvPDFNameObject>("/A#20B"), "/A#20B"},
        {"null", std::make_unique<TkvPDFNullObject>(), "null"},
        {"array", ParseValue("[1 /A [true] ]"), "[ 1 /A [ true ] ]"},
        {"empty_array", ParseValue("[]"), "[ ]"},
        {"dictionary", ParseValue("<< /A 1 /B << /C (x) >> >>"),
         "<<\r\n/A 1\r\n/B <<\r\n/C (x)\r\n>>\r\n>>"},
        // Every /Type /Page dictionary ends with the flat root as its parent; a stale /Parent
        // of its own is not written.
        {"page", ParseValue("<< /Type /Page /Parent 9 0 R /Rotate 90 >>"),
         "<<\r\n/Type /Page\r\n/Rotate 90\r\n/Parent 3 0 R\r\n>>"},
        {"pages_node_untouched", ParseValue("<< /Type /Pages >>"), "<<\r\n/Type /Pages\r\n>>"},
        {"page_in_array", ParseValue("[<< /Type /Page >>]"),
         "[ <<\r\n/Type /Page\r\n/Parent 3 0 R\r\n>> ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.value.get()), c.text);
    }
    EXPECT_EQ(Text(nullptr), "null");
}

TEST(TkvValueWriter, LiteralAndHexStrings) {
    struct StringCase {
        const char* name;
        std::string text; // Text with delimiters
        bool isHex;
        std::string written;
    };
    const StringCase cases[] = {
        {"plain", "(Hello)", false, "(Hello)"},
        {"escapes", std::string("(a(b)c\\d\b\n\f\r)"), false, "(a\\(b\\)c\\\\d\\b\\n\\f\\r)"},
        // TAB bytes are content: UTF-16 text and binary strings hold them as data.
        {"tab_kept", std::string("(a\tb)"), false, "(a\tb)"},
        {"binary_bytes", std::string("(\x00\xFF\x09\x80)", 6), false,
         std::string("(\x00\xFF\x09\x80)", 6)},
        {"hex_verbatim", "<48 65 6c>", true, "<48 65 6c>"},
        {"empty", "()", false, "()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TkvPDFStringObject string(c.text, c.isHex);
        EXPECT_EQ(Text(&string), c.written);
    }
}

TEST(TkvValueWriter, EncryptsTheStringsOwnBytes) {
    const TkvPDFEncryption encryptor(
        EncryptionSettings(TkvPDFEncryptionLevel::el128bit, "owner", "user"), "");
    const TkvPDFObjectStore store;
    const TkvValueWriter writer(store, nullptr, &encryptor);

    struct CryptCase {
        const char* name;
        std::string text;
        bool isHex;
        std::string bytes; // what must come back after decryption
    };
    const CryptCase cases[] = {
        {"literal", "(Hello)", false, "Hello"},
        // Bytes outside any code page and TAB bytes survive: nothing goes through wide text.
        {"binary_literal", std::string("(\x00\x9F\xFE\xFF\t)", 7), false,
         std::string("\x00\x9F\xFE\xFF\t", 5)},
        {"utf16_literal", std::string("(\xFE\xFF\x04\x1F\x09\x09)", 8), false,
         std::string("\xFE\xFF\x04\x1F\x09\x09", 6)},
        // A hexadecimal string encrypts the bytes its digits stand for.
        {"hex", "<00ff 4>", true, std::string("\x00\xFF\x40", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TkvPDFStringObject string(c.text, c.isHex);
        const std::string written = writer.Text(&string, 12);
        ASSERT_GE(written.size(), 2U);
        EXPECT_EQ(written.front(), '<');
        EXPECT_EQ(written.back(), '>');
        std::string bytes = HexToBytes(written.substr(1, written.size() - 2));
        EXPECT_EQ(written.substr(1, written.size() - 2), HexText(bytes)); // upper case
        encryptor.EncryptBytes(bytes, 12, 0);                             // RC4 is its own inverse
        EXPECT_EQ(bytes, c.bytes);
    }
    // Values that must never be encrypted (the trailer's /ID) are written as they are.
    const TkvPDFStringObject id("<0A0B>", true);
    EXPECT_EQ(writer.Text(&id, kNoEncryption), "<0A0B>");
}

TEST(TkvValueWriter, ReferencesTakeTheNewNumber) {
    TkvPDFObjectStore main;
    TkvPDFObjectStore save;
    auto add = [](TkvPDFObjectStore& store, std::int32_t number, std::int32_t newNumber) {
        auto object = std::make_unique<TkvPDFIndirectObject>(kTestTag, number, 0,
                                                             std::make_unique<TkvPDFNullObject>());
        object->NewNumber = newNumber;
        object->UseCount = newNumber != 0 ? 1 : 0;
        store.Add(std::move(object));
    };
    add(main, 10, 7);
    add(main, 11, 0); // read but not in use: no number
    add(save, 11, 9); // the save-time store holds a numbered object under the same key
    add(save, 12, 8);
    add(main, 13, 0);
    const TkvValueWriter writer(main, &save, nullptr);

    struct RefCase {
        const char* name;
        TkvPDFIndirectReference reference;
        std::string text;
    };
    const RefCase cases[] = {
        {"main_store", {kTestTag, 10, 0}, "7 0 R"},
        {"save_store_when_main_has_no_number", {kTestTag, 11, 0}, "9 0 R"},
        {"save_store_only", {kTestTag, 12, 0}, "8 0 R"},
        {"unused_everywhere", {kTestTag, 13, 0}, "null"},
        {"never_loaded", {kTestTag, 99, 0}, "null"},
        // Another document's object never answers for this one.
        {"other_owner", {kTestTag + 1, 10, 0}, "null"},
        {"other_generation", {kTestTag, 10, 1}, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writer.Text(&c.reference, 4), c.text);
    }
    const auto array = ParseValue("[10 0 R 13 0 R]");
    EXPECT_EQ(writer.Text(array.get(), 4), "[ 7 0 R null ]");
}

TEST(TkvValueWriter, DeepNestingIsRefused) {
    std::unique_ptr<TkvPDFObject> value = std::make_unique<TkvPDFNullObject>();
    for (int i = 0; i <= TkvValueWriter::kMaxNesting + 1; ++i) {
        auto array = std::make_unique<TkvPDFArrayObject>();
        array->Add(std::move(value));
        value = std::move(array);
    }
    EXPECT_THROW(Text(value.get()), ENestingTooDeep);
    // Tear the chain down from the top so the test itself does not recurse that deep.
    while (auto* array = As<TkvPDFArrayObject>(value.get())) {
        std::unique_ptr<TkvPDFObject> inner = std::move(array->Items.front());
        value = std::move(inner);
    }
}

} // namespace
} // namespace pdfalt
