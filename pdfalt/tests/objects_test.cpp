/*
 * Tests the PDF object model. It checks kind codes and display names, deep cloning, the rules of
 * dictionaries and arrays, string content and wide-text decoding, and the decimal ObjectKey. It
 * also checks unique document tags across threads, filter name lists, literal escaping and the
 * viewer-preferences and info wrappers. The wrappers are built over a dictionary reached through
 * Dict(). Their setters turn values into dictionary entries, and their readers and ToText read
 * those entries back.
 */
#include "objects.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "pdfalt/errors.h"
#include "records.h"

namespace pdfalt {
namespace {

// Each kind has a fixed numeric code from 0 to 11, and both integer classes share one display
// name.
TEST(TkvPDFObject, KindCodesAndNames) {
    struct KindCase {
        std::unique_ptr<TkvPDFObject> object;
        int code;
        const char* name;
    };
    KindCase cases[] = {
        {std::make_unique<TkvPDFBooleanObject>(1), 0, "Boolean Object"},
        {std::make_unique<TkvPDFIntegerObject>(1), 1, "Integer Object"},
        {std::make_unique<TkvPDFInt64Object>(1), 2, "Integer Object"}, // both integer kinds
        {std::make_unique<TkvPDFRealObject>(1), 3, "Real Object"},
        {std::make_unique<TkvPDFStringObject>("(a)"), 4, "String Object"},
        {std::make_unique<TkvPDFNameObject>("/A"), 5, "Name Object"},
        {std::make_unique<TkvPDFArrayObject>(), 6, "Array Object"},
        {std::make_unique<TkvPDFDictObject>(), 7, "Dictionary Object"},
        {std::make_unique<TkvPDFStreamObject>(), 8, "Stream Object"},
        {std::make_unique<TkvPDFNullObject>(), 9, "Null Object"},
        {std::make_unique<TkvPDFIndirectReference>(1, 2, 0), 10, "IndirectReference Object"},
        {std::make_unique<TkvPDFIndirectObject>(1, 2, 0), 11, "Indirect Object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.object->Kind), c.code);
        EXPECT_STREQ(KindName(c.object->Kind), c.name);
        // The clone keeps the class.
        EXPECT_EQ(c.object->Clone()->Kind, c.object->Kind);
    }
}

// Builds an indirect object that holds a stream with its own dictionary, then clones the whole
// tree.
TEST(TkvPDFObject, ClonesAreDeepAndIndependent) {
    auto dict = std::make_unique<TkvPDFDictObject>();
    dict->AddInteger("/Length", 3);
    auto stream = std::make_unique<TkvPDFStreamObject>(std::move(dict));
    stream->Data = "abc";
    auto indirect = std::make_unique<TkvPDFIndirectObject>(1, 4, 0, std::move(stream));
    indirect->NewNumber = 9;
    indirect->UseCount = 2;

    auto copy = indirect->CloneAs<TkvPDFIndirectObject>();
    // Bookkeeping fields such as NewNumber and UseCount are copied along with the value.
    EXPECT_EQ(copy->NewNumber, 9);
    EXPECT_EQ(copy->UseCount, 2);
    auto* copiedStream = As<TkvPDFStreamObject>(copy->Value.get());
    ASSERT_NE(copiedStream, nullptr);
    EXPECT_EQ(copiedStream->Data, "abc");
    EXPECT_NE(copiedStream, indirect->Value.get());
    // The stream's dictionary is a separate copy too, not shared with the source.
    EXPECT_NE(copiedStream->Dict.get(), As<TkvPDFStreamObject>(indirect->Value.get())->Dict.get());

    // Both changes hit only the copy; the checks below read the source after the copy is
    // destroyed.
    copiedStream->Data = "changed";
    copiedStream->Dict->SetInteger("/Length", 7);
    copy.reset(); // freeing the clone leaves the source intact
    const auto* source = As<TkvPDFStreamObject>(indirect->Value.get());
    EXPECT_EQ(source->Data, "abc");
    EXPECT_EQ(As<TkvPDFIntegerObject>(source->Dict->Find("/Length"))->Value, 3);

    auto hex = std::make_unique<TkvPDFStringObject>("<41>", true);
    // The hex flag survives cloning, so the clone still decodes as hex.
    EXPECT_TRUE(hex->CloneAs<TkvPDFStringObject>()->IsHex);
}

// Dictionaries keep pairs in insertion order and allow repeated keys; look-ups act on the first
// match.
TEST(TkvPDFDictObject, DuplicateKeysAndReplacement) {
    TkvPDFDictObject dict;
    dict.Add("/Type", std::make_unique<TkvPDFNameObject>("/First"));
    dict.AddInteger("/Count", 1);
    dict.Add("/Type", std::make_unique<TkvPDFNameObject>("/Second")); // Add keeps duplicates
    ASSERT_EQ(dict.Count(), 3);
    EXPECT_EQ(As<TkvPDFNameObject>(dict.Find("/Type"))->Name, "/First");
    EXPECT_EQ(dict.Find("/type"), nullptr); // case-sensitive
    EXPECT_EQ(dict.IndexOf("Type"), -1);    // the "/" is part of the key

    // Only the first /Type pair changes, and the /Second pair at index 2 is kept.
    dict.SetObject("/Type", std::make_unique<TkvPDFNameObject>("/Replaced"));
    EXPECT_EQ(dict.Count(), 3);
    EXPECT_EQ(dict.KeyAt(0)->Name, "/Type"); // replaced in place
    EXPECT_EQ(As<TkvPDFNameObject>(dict.ValueAt(0))->Name, "/Replaced");
    EXPECT_EQ(As<TkvPDFNameObject>(dict.ValueAt(2))->Name, "/Second");

    dict.SetInteger("/New", 5); // absent: appended
    EXPECT_EQ(dict.IndexOf("/New"), 3);

    // After deletion the later /Type pair becomes the first match.
    dict.Delete("/Type"); // the first pair only
    EXPECT_EQ(As<TkvPDFNameObject>(dict.Find("/Type"))->Name, "/Second");
    dict.Delete("/Missing");
    EXPECT_EQ(dict.Count(), 3);

    dict.AddName("/Empty", ""); // nothing for an empty text
    EXPECT_EQ(dict.IndexOf("/Empty"), -1);
    // AddName adds a leading slash when the text has none.
    dict.AddName("/Filter", "FlateDecode");
    EXPECT_EQ(As<TkvPDFNameObject>(dict.Find("/Filter"))->Name, "/FlateDecode");
}

// SetValueAt gives the old value to the caller, and its index must lie in 0 to Count() - 1.
TEST(TkvPDFDictObject, SetValueAtHandsBackOldValueAndChecksBounds) {
    TkvPDFDictObject dict;
    dict.AddInteger("/A", 1);
    // The returned pointer now owns the replaced integer, which the dictionary no longer holds.
    auto old = dict.SetValueAt(0, std::make_unique<TkvPDFIntegerObject>(2));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(As<TkvPDFIntegerObject>(old.get())->Value, 1);
    EXPECT_EQ(As<TkvPDFIntegerObject>(dict.Find("/A"))->Value, 2);
    for (const int index : {1, -1}) {
        try {
            dict.SetValueAt(index, std::make_unique<TkvPDFNullObject>());
            FAIL() << "no exception for " << index;
        } catch (const EInvalidIndex& error) {
            EXPECT_STREQ(error.what(), "Index Out Of Bounds!");
        }
    }
}

// Merge overwrites keys already present in place and appends new ones in the other dictionary's
// order.
TEST(TkvPDFDictObject, MergeSetsClonesInOrder) {
    TkvPDFDictObject target;
    target.AddInteger("/A", 1);
    target.AddInteger("/B", 2);
    TkvPDFDictObject other;
    other.AddInteger("/B", 20);
    other.AddInteger("/C", 30);
    target.Merge(other);
    ASSERT_EQ(target.Count(), 3);
    // /B keeps index 1 and takes the merged value 20.
    EXPECT_EQ(As<TkvPDFIntegerObject>(target.ValueAt(1))->Value, 20);
    EXPECT_EQ(target.KeyAt(2)->Name, "/C");
    EXPECT_NE(target.ValueAt(2), other.ValueAt(1)); // a copy, not the same object
}

// Unlike the dictionary's SetValueAt, out-of-range array access does not throw.
TEST(TkvPDFArrayObject, PositionalOperations) {
    TkvPDFArrayObject array;
    array.AddInteger(1);
    array.AddInteger(3);
    // Insert shifts the later items up, so 3 moves to index 2.
    array.Insert(1, std::make_unique<TkvPDFIntegerObject>(2));
    ASSERT_EQ(array.Count(), 3);
    EXPECT_EQ(As<TkvPDFIntegerObject>(array.Item(1))->Value, 2);
    EXPECT_EQ(array.Item(3), nullptr);
    EXPECT_EQ(array.Item(-1), nullptr);
    // Put replaces the item in place and returns the value it held.
    auto old = array.Put(0, std::make_unique<TkvPDFNullObject>());
    EXPECT_EQ(As<TkvPDFIntegerObject>(old.get())->Value, 1);
    // Put at an out-of-range index returns nullptr.
    EXPECT_EQ(array.Put(7, std::make_unique<TkvPDFNullObject>()), nullptr);
    array.Delete(0);
    // Deleting at an out-of-range index changes nothing, so the count stays 2.
    array.Delete(9);
    EXPECT_EQ(array.Count(), 2);
}

// AsWide strips the literal's outer parentheses and maps bytes through CP1252. Hex text is read
// two digits per byte, except after a FEFF prefix, where four digits form one UTF-16 unit. Digits
// in either case are accepted.
TEST(TkvPDFStringObject, ContentAndWideText) {
    struct WideCase {
        const char* name;
        const char* text;
        bool isHex;
        std::u16string wide;
    };
    const WideCase cases[] = {
        {"literal_ascii", "(abc)", false, u"abc"},
        {"literal_cp1252", "(\x80\xE9)", false, u"\u20AC\u00E9"}, // euro sign from 0x80
        {"hex_bytes", "<414243>", true, u"ABC"},
        {"hex_odd_digit", "<414>", true, u"A@"},           // a last lone digit gets 0
        {"hex_utf16", "<FEFF00410416>", true, u"A\u0416"}, // four digits per unit
        {"hex_utf16_lower", "<feff0042>", true, u"B"},
        {"empty", "", false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TkvPDFStringObject(c.text, c.isHex).AsWide(), c.wide);
    }
    // Content removes only the outermost parentheses; nested ones stay.
    EXPECT_EQ(TkvPDFStringObject("(a(b)c)").Content(), "a(b)c");
    EXPECT_EQ(TkvPDFStringObject("").Content(), "");
    EXPECT_EQ(TkvPDFNameObject("/Font").NameWithoutSlash(), "Font");
}

// ObjectKey joins the decimal digits of owner, number and generation into one number. For example
// 1, 12 and 0 give 1120.
TEST(ObjectKey, DecimalConcatenation) {
    struct KeyCase {
        const char* name;
        std::uint32_t owner;
        std::int32_t number;
        std::uint16_t generation;
        std::int64_t key;
    };
    const KeyCase cases[] = {
        {"owner1_obj12", 1, 12, 0, 1120},
        {"owner3_obj7", 3, 7, 0, 370},
        {"owner11_obj2_same_key", 11, 2, 0, 1120}, // documents may share keys
        {"zero_has_one_digit", 2, 0, 0, 200},
        {"generation_digits", 1, 5, 65535, 1565535},
        {"past_64_bits", 4294967295u, 2147483647, 65535, -1}, // 25 digits: no valid key
        {"long_but_fits", 9, 2147483647, 65535, 9214748364765535},
        {"negative_number", 1, -5, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ObjectKey(c.owner, c.number, c.generation), c.key);
    }
    EXPECT_EQ(ObjectKey(1, 1, 10), ObjectKey(1, 11, 0)); // why look-ups compare the numbers
}

// Each thread writes only its own vector, so the lists need no lock, and they are read only after
// every join.
TEST(NextDocumentTag, UniqueAcrossThreads) {
    std::vector<std::vector<std::uint32_t>> seen(4);
    std::vector<std::thread> threads;
    for (auto& list : seen) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 1000; ++i) {
                list.push_back(NextDocumentTag());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::uint32_t> all;
    for (const auto& list : seen) {
        all.insert(list.begin(), list.end());
    }
    // 4000 distinct values means no tag was handed out twice.
    EXPECT_EQ(all.size(), 4000u);
    // Zero is never used as a tag.
    EXPECT_EQ(all.count(0), 0u);
}

// A null filter entry means no filters and gives an empty list.
TEST(FilterNames, NamesArraysAndOtherKinds) {
    EXPECT_TRUE(FilterNames(nullptr).empty());
    TkvPDFNameObject flate("/FlateDecode");
    // A single name becomes a one-item list.
    EXPECT_EQ(FilterNames(&flate), std::vector<std::string>{"/FlateDecode"});
    TkvPDFArrayObject chain;
    chain.Add(std::make_unique<TkvPDFNameObject>("/A85"));
    chain.Add(std::make_unique<TkvPDFNameObject>("/FlateDecode"));
    // Names in an array keep their order.
    EXPECT_EQ(FilterNames(&chain), (std::vector<std::string>{"/A85", "/FlateDecode"}));
    TkvPDFIntegerObject number(3);
    try {
        FilterNames(&number);
        FAIL() << "no exception";
    } catch (const EUnexpectedFilterObject& error) {
        // Any other kind throws, and the message names the kind.
        EXPECT_STREQ(error.what(), "Unexpected filter object, found (Integer Object)");
    }
}

TEST(EscapeLiteral, EscapesAndTabs) {
    // Parentheses and backslashes are each prefixed with a backslash.
    EXPECT_EQ(EscapeLiteral("a(b)\\c"), "a\\(b\\)\\\\c");
    EXPECT_EQ(EscapeLiteral("\r\n\b\f"), "\\r\\n\\b\\f");
    // ab takes columns 0 and 1, so six spaces reach column 8.
    EXPECT_EQ(EscapeLiteral("ab\tc"), "ab      c");    // to column 8
    EXPECT_EQ(EscapeLiteral("\b\tx"), "\\b        x"); // BS takes no column
    // Built with an explicit length so the NUL is part of the input; it passes through unescaped.
    EXPECT_EQ(EscapeLiteral(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(EscapeLiteral("a\tb(", false), "a\tb\\("); // TAB kept for binary content
}

// With an empty dictionary ToText writes nothing, not even the << and >> delimiters.
TEST(TkvPDFViewerPreferences, FlagsAndTextForm) {
    TkvPDFViewerPreferences preferences;
    EXPECT_EQ(preferences.ToText([](const TkvPDFObject&) { return std::string("?"); }), "");
    // The getter only treats a boolean entry as true, so an integer 1 reads as false.
    preferences.Dict().AddInteger("/FitWindow", 1); // not a boolean: not true
    EXPECT_FALSE(preferences.FitWindow());
    preferences.SetCenterWindow(true);
    preferences.SetHideToolbar(true);
    preferences.Dict().Add("/Direction", std::make_unique<TkvPDFNameObject>("/R2L"));
    EXPECT_TRUE(preferences.CenterWindow());
    // The formatter decides how each value is printed; ToText supplies the keys, the order and the
    // CRLF separators.
    const auto text = [](const TkvPDFObject& value) {
        if (const auto* flag = As<TkvPDFBooleanObject>(&value)) {
            return std::string(flag->Value == 1 ? "true" : "false");
        }
        if (const auto* name = As<TkvPDFNameObject>(&value)) {
            return name->Name;
        }
        return std::string("1");
    };
    // Fixed order, whatever the order in the dictionary.
    EXPECT_EQ(preferences.ToText(text), "<<\r\n/HideToolbar true\r\n/FitWindow 1\r\n"
                                        "/CenterWindow true\r\n/Direction /R2L\r\n>>");
    // Setting a flag to false removes its key instead of storing false.
    preferences.SetHideToolbar(false); // false removes the key
    EXPECT_EQ(preferences.Dict().IndexOf("/HideToolbar"), -1);
}

// The info setters store each text as a finished literal in a name object, so it is written out
// verbatim.
TEST(TkvPDFInfo, TextEntriesAndCreationDate) {
    TkvPDFInfo info;
    info.SetProducer(u"A(\u00E9)");
    const auto* producer = As<TkvPDFNameObject>(info.Dict().Find("/Producer"));
    ASSERT_NE(producer, nullptr); // a finished literal, written verbatim
    // FE FF and then UTF-16BE units, with the ( and ) bytes escaped by a backslash: 14 bytes with
    // the outer parentheses.
    EXPECT_EQ(producer->Name, std::string("(\xFE\xFF\0A\0\\(\0\xE9\0\\))", 14));
    EXPECT_EQ(info.TextOf("/Producer"), u"A(\u00E9)");
    info.SetSubject(u"\u0109"); // UTF-16 bytes 01 09: the 09 is no TAB to widen
    EXPECT_EQ(As<TkvPDFNameObject>(info.Dict().Find("/Subject"))->Name,
              std::string("(\xFE\xFF\x01\x09)", 6));
    // The hook gets the raw bytes before they are wrapped. T encodes to 4 bytes, FE FF 00 54,
    // hence enc4.
    info.EncryptHook = [](std::string& bytes) { bytes = "enc" + std::to_string(bytes.size()); };
    info.SetTitle(u"T");
    EXPECT_EQ(As<TkvPDFNameObject>(info.Dict().Find("/Title"))->Name, "(enc4)");

    // A missing /CreationDate gives an empty string.
    EXPECT_EQ(info.GetCreationDate(), "");
    info.Dict().Add("/CreationDate", std::make_unique<TkvPDFStringObject>("<443A32>", true));
    // A hex string is turned into its bytes before being returned.
    EXPECT_EQ(info.GetCreationDate(), "D:2");
    auto replacement = std::make_unique<TkvPDFDictObject>();
    replacement->Add("/CreationDate", std::make_unique<TkvPDFStringObject>("(D:1999)"));
    // SetDict replaces the whole dictionary, and later reads use the new one.
    info.SetDict(std::move(replacement));
    EXPECT_EQ(info.GetCreationDate(), "D:1999");
}

} // namespace
} // namespace pdfalt
