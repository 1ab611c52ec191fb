/*
 * Tests the PDF object model. TPDFStructure creates and registers objects, and PDFText serializes
 * them. The tests cover number formatting by precision, escaping of names and strings, dictionary
 * and array layout, and self-referencing containers. They also check the holder counts that decide
 * when RemoveObject, Remove and Release free an object, interned shared names, copying within and
 * across stores, and stream data and filter handling. ObjectCount shows how many registered
 * objects remain after each step.
 */
#include "objects.h"
#include "structure.h"

#include <gtest/gtest.h>

#include <string>

namespace pdfcore {
namespace {

std::string ToText(const TPDFObject* object) {
    return object->PDFText();
}

// Numbers round to the store's precision with ties to the even neighbour, and trailing zeros and a
// bare point are trimmed. A value that rounds to zero is written "0" without a sign, and large
// values are written in plain digits. With precision -1, -1.5 still yields a whole number, the
// even neighbour -2. 1e20 scaled by 10^4 is 1e24, above the 64-bit limit near 1.8e19, yet it is
// written in full.
struct NumberCase {
    const char* name;
    double value;
    int precision;
    const char* text;
};
constexpr NumberCase kNumbers[] = {
    {"tiny_rounds_to_zero", 0.00004, 4, "0"}, // no "0.0000", no sign
    {"trailing_zeros_trim", 12.30000, 4, "12.3"},
    {"negative_fraction", -0.5, 4, "-0.5"},
    {"negative_small", -0.05, 4, "-0.05"},
    {"integer_no_point", 2, 4, "2"},
    {"one_and_half", 1.5, 4, "1.5"},
    {"precision_zero_even_down", 2.5, 0, "2"}, // ties go to the even neighbour
    {"precision_zero_even_up", 3.5, 0, "4"},
    {"precision_zero_half", 0.5, 0, "0"},
    {"precision_negative_rounds", -1.5, -1, "-2"},
    {"negative_tiny_to_zero", -0.00004, 4, "0"},
    {"pads_leading_zeros", 0.0001, 4, "0.0001"},
    {"large_integer", 1234567890, 4, "1234567890"},
    {"precision_two", 3.14159, 2, "3.14"},
    {"huge_value_plain", 1e20, 4, "100000000000000000000"}, // beyond 64 bits scaled
    {"negative_integer", -17, 4, "-17"},
};

// Precision is a per-store setting, so each case gets a fresh store.
TEST(TPDFNumeric, ToPDFTextFollowsPrecision) {
    for (const auto& c : kNumbers) {
        SCOPED_TRACE(c.name);
        TPDFStructure store;
        store.SetPrecision(c.precision);
        EXPECT_EQ(ToText(store.NewNumeric(c.value)), c.text);
    }
}

TEST(TPDFObjectText, ScalarsAreWrittenByteForByte) {
    TPDFStructure store;
    EXPECT_EQ(ToText(store.NewBoolean(true)), "true");
    EXPECT_EQ(ToText(store.NewBoolean(false)), "false");
    EXPECT_EQ(ToText(store.NewNull()), "null");
    EXPECT_EQ(ToText(store.NewIndRef(12, 3)), "12 3 R");
    // Space, delimiters, # and bytes outside 33..126 become #XX; "}" too.
    EXPECT_EQ(ToText(store.NewName("A B")), "/A#20B");
    // Expected names: # becomes #23, ( #28, / #2F, ) #29, DEL #7F, byte FF #FF, and } #7D.
    EXPECT_EQ(ToText(store.NewName(std::string("a#(/)\x7f\xff}", 8))), "/a#23#28#2F#29#7F#FF#7D");
    EXPECT_EQ(ToText(store.NewName("")), "/");
    EXPECT_EQ(ToText(store.NewString("(", TPDFStringMode::Literal)), "(\\()");
    // Literal strings escape backspace, tab, line feed, form feed, carriage return, parentheses
    // and backslash, but a NUL byte is written raw. The explicit lengths 10 and 20 keep that NUL
    // in both strings.
    EXPECT_EQ(
        ToText(store.NewString(std::string("\b\t\n\f\r()\\x\0", 10), TPDFStringMode::Literal)),
        std::string("(\\b\\t\\n\\f\\r\\(\\)\\\\x\0)", 20));
    // Hex strings use two uppercase digits per byte.
    EXPECT_EQ(ToText(store.NewString(std::string("\x01\xab", 2), TPDFStringMode::Hex)), "<01AB>");
}

TEST(TPDFObjectText, DictionaryLineModes) {
    TPDFStructure store;
    TPDFDictionary* one = store.NewDictionary();
    one->SetValue("Type", store.NewName("Page"));
    EXPECT_EQ(ToText(one), "<<\n/Type /Page\n>>\n");
    // LineBreaks is read at each write, so the same dictionary renders differently after the
    // switch.
    store.LineBreaks = false;
    // A single entry in single-line mode gets one more space before ">>".
    EXPECT_EQ(ToText(one), "<< /Type /Page >>\n");
    EXPECT_EQ(ToText(store.NewDictionary()), "<< >>\n");
    one->SetValue("Count", store.NewNumeric(3));
    // More than one entry always goes on several lines.
    EXPECT_EQ(ToText(one), "<<\n/Type /Page\n/Count 3\n>>\n");
    store.LineBreaks = true;
    // An empty dictionary with line breaks keeps the line feed after "<<".
    EXPECT_EQ(ToText(store.NewDictionary()), "<<\n>>\n");
    // A nested dictionary ends in a line feed, so no second one is added.
    TPDFDictionary* outer = store.NewDictionary();
    outer->SetValue("Inner", one);
    EXPECT_EQ(ToText(outer), "<<\n/Inner <<\n/Type /Page\n/Count 3\n>>\n>>\n");
}

TEST(TPDFObjectText, ArrayBreaksLinesAfterEightyCharacters) {
    TPDFStructure store;
    TPDFArray* array = store.NewArray();
    EXPECT_EQ(ToText(array), "[ ]");
    for (int i = 0; i < 30; ++i) {
        array->Add(store.NewNumeric(1000 + i));
    }
    // "[ " plus 16 items of 5 bytes reaches 82 > 80: a line feed follows the 16th item.
    std::string expected = "[ ";
    std::size_t mark = 0;
    for (int i = 0; i < 30; ++i) {
        expected += std::to_string(1000 + i) + " ";
        // Mirrors the writer's rule: after each item and its space, a line feed follows once the
        // bytes since the previous break exceed 80.
        if (expected.size() - mark > 80) {
            expected += "\n";
            mark = expected.size();
        }
    }
    expected += "]";
    EXPECT_EQ(ToText(array), expected);
    EXPECT_EQ(expected.find('\n'), 82u);
    // An item ending in a line feed gets no space after it.
    TPDFArray* dicts = store.NewArray();
    // An empty dictionary renders as "<<\n>>\n" and ends in a line feed, so the number after it
    // follows directly.
    dicts->Add(store.NewDictionary());
    dicts->Add(store.NewNumeric(1));
    EXPECT_EQ(ToText(dicts), "[ <<\n>>\n1 ]");
}

TEST(TPDFObjectText, StreamAndSelfHoldingContainers) {
    TPDFStructure store;
    store.LineBreaks = false;
    // The false argument leaves the data unfiltered, and Length is the raw byte count, 3.
    TPDFStream* stream = store.NewStream("abc", false);
    EXPECT_EQ(ToText(stream), "<< /Length 3 >>\nstream\nabc\nendstream");

    // Containers made to hold themselves are cut at the nesting bound instead of recursing
    // without end; the entry that cannot be written becomes "% bug \n".
    TPDFDictionary* loop = store.NewDictionary();
    TPDFArray* holder = store.NewArray();
    holder->Add(loop);
    loop->SetValue("Self", holder);
    const std::string text = ToText(loop);
    EXPECT_NE(text.find("% bug \n"), std::string::npos);
    EXPECT_LT(text.size(), 100000u);
    TPDFArray* selfArray = store.NewArray();
    selfArray->Add(selfArray);
    // An array that holds itself writes null where the recursion is cut.
    EXPECT_NE(ToText(selfArray).find("null"), std::string::npos);
    selfArray->ShiftObjectNumbers(1); // ends
}

TEST(TPDFDictionary, EntriesKeepOrderAndIdentity) {
    TPDFStructure store;
    TPDFDictionary* dict = store.NewDictionary();
    dict->SetValue("A", store.NewNumeric(1));
    dict->SetValue("B", store.NewNumeric(2));
    dict->SetValue("A", store.NewNumeric(3)); // replacing keeps the first position
    // Replacing "A" adds no entry, so two remain.
    ASSERT_EQ(dict->Count(), 2);
    EXPECT_EQ(dict->Key(0)->Value, "A");
    EXPECT_EQ(dict->GetInteger("A", 0), 3);
    dict->SetValue("Self", dict); // refused
    EXPECT_EQ(dict->IndexOf("Self"), -1);
    EXPECT_EQ(dict->IndexOf("a"), -1); // case-sensitive
    EXPECT_EQ(dict->GetValue("Missing"), nullptr);
    EXPECT_EQ(dict->GetInteger("Missing", 7), 7);
    dict->SetValue("Name", store.NewName("x"));
    // A value that is not a number gives the default.
    EXPECT_EQ(dict->GetInteger("Name", 7), 7);
    dict->SetValue("Half", store.NewNumeric(2.5));
    EXPECT_EQ(dict->GetInteger("Half", 0), 2); // ties to even
    dict->SetValue("Type", store.NewName("Catalog"));
    EXPECT_EQ(dict->GetTypeName(), "Catalog");
}

// Resolver is a store-wide function from an object number and generation to an object. Without
// one, resolving a reference gives null. GetInteger follows references, so "Ref" reads as 42.
TEST(TPDFDictionary, ResolvesThroughTheStoreResolver) {
    TPDFStructure store;
    TPDFDictionary* dict = store.NewDictionary();
    TPDFNumeric* target = store.NewNumeric(42);
    dict->SetValue("Ref", store.NewIndRef(5, 0));
    EXPECT_EQ(dict->GetValue("Ref", true), nullptr); // no resolver: null
    store.Resolver = [&](std::int32_t number, std::int32_t) -> TPDFObject* {
        return number == 5 ? target : nullptr;
    };
    EXPECT_EQ(dict->GetValue("Ref", true), target);
    EXPECT_EQ(As<TPDFIndRef>(dict->GetValue("Ref", false))->RefNumber, 5);
    EXPECT_EQ(dict->GetInteger("Ref", 0), 42);
}

// InternName reuses an existing name only for names in the fixed shared list, and IsSharedName
// matches whole names: "ImageB" is listed, "Image" is not. An unlisted name is still marked Shared
// but is made new on each call.
TEST(TPDFStructure, InternNameSharesListedNamesOnly) {
    TPDFStructure store;
    TPDFName* parsed = store.NewName("Type"); // an earlier, unshared name of the same value
    TPDFName* type = store.InternName("Type");
    EXPECT_EQ(type, parsed); // FindName's result is reused and becomes shared
    EXPECT_TRUE(type->Shared);
    EXPECT_EQ(store.InternName("Type"), type);
    TPDFName* other = store.InternName("Rotate");
    EXPECT_NE(store.InternName("Rotate"), other); // not in the list: a new name each time
    EXPECT_TRUE(other->Shared);
    EXPECT_TRUE(IsSharedName("BrisPDF"));
    EXPECT_TRUE(IsSharedName("ImageB"));
    EXPECT_FALSE(IsSharedName("Image"));
    EXPECT_FALSE(IsSharedName("Rotate"));
    EXPECT_EQ(store.FindName("Nothing"), nullptr);
}

// RemoveObject frees an object only when no container holds it, it is not a shared name, and it is
// registered in this store.
TEST(TPDFStructure, RemoveObjectRules) {
    TPDFStructure store;
    TPDFDictionary* dict = store.NewDictionary();
    TPDFNumeric* held = store.NewNumeric(1);
    dict->SetValue("Length", held);
    const std::size_t before = store.ObjectCount();

    store.RemoveObject(held); // still held by the dictionary: stays
    EXPECT_EQ(store.ObjectCount(), before);
    EXPECT_EQ(dict->GetValue("Length"), held);

    store.RemoveObject(dict->Key(0)); // shared key name: stays
    EXPECT_EQ(store.ObjectCount(), before);

    TPDFStructure other;
    store.RemoveObject(other.NewNull()); // not registered here: ignored
    EXPECT_EQ(store.ObjectCount(), before);

    // Creating and then removing an unheld number brings the count back to where it was.
    TPDFNumeric* loose = store.NewNumeric(2);
    store.RemoveObject(loose);
    EXPECT_EQ(store.ObjectCount(), before);

    // Freeing a container lets go of its members without freeing them.
    store.RemoveObject(dict);
    // Freeing the dictionary drops its hold on the number without freeing it, so the holder count
    // is 0 and a later RemoveObject frees it.
    EXPECT_EQ(store.ObjectCount(), before - 1);
    EXPECT_EQ(held->HolderCount(), 0);
    store.RemoveObject(held);
    EXPECT_EQ(store.ObjectCount(), before - 2);

    // A stream holds its dictionary.
    TPDFStream* stream = store.NewStream("x", false);
    const std::size_t withStream = store.ObjectCount();
    // The stream holds its dictionary, so removing the dictionary alone is refused.
    store.RemoveObject(stream->Dictionary());
    EXPECT_EQ(store.ObjectCount(), withStream);
    EXPECT_EQ(stream->Data(), "x");
}

// Removes the 2500 even values. The survivors must come back in registration order, so seen[i] is
// 2i+1: seen[0] is 1 and seen[2499] is 4999.
TEST(TPDFStructure, RegistrationOrderSurvivesRemovals) {
    TPDFStructure store;
    std::vector<TPDFNumeric*> numbers;
    for (int i = 0; i < 5000; ++i) {
        numbers.push_back(store.NewNumeric(i));
    }
    for (int i = 0; i < 5000; i += 2) {
        store.RemoveObject(numbers[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(store.ObjectCount(), 2500u);
    std::vector<double> seen;
    store.ForEachObject(
        [&](TPDFObject* object) { seen.push_back(As<TPDFNumeric>(object)->Value); });
    ASSERT_EQ(seen.size(), 2500u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], static_cast<double>(2 * i + 1));
    }
    // After many removals, a name registered later must still be found by FindName.
    store.RemoveObject(numbers[4999]);
    TPDFName* name = store.NewName("late");
    EXPECT_EQ(store.FindName("late"), name);
}

TEST(TPDFDictionary, RemoveReleasesContainersAndKeepsSharedObjects) {
    TPDFStructure store;
    TPDFDictionary* dict = store.NewDictionary();
    TPDFArray* kids = store.NewArray();
    TPDFNumeric* sharedItem = store.NewNumeric(1);
    TPDFArray* otherHolder = store.NewArray();
    otherHolder->Add(sharedItem);
    kids->Add(sharedItem);
    kids->Add(store.NewNumeric(2));
    // The key is made with NewName instead of being interned, so Remove can free it.
    dict->SetEntry(store.NewName("Kids"), kids); // a key that is not shared
    const std::size_t before = store.ObjectCount();
    dict->Remove("Kids");
    // The array, its unshared item and the unshared key are freed; the item another array
    // holds stays.
    EXPECT_EQ(store.ObjectCount(), before - 3);
    // Removal never freed the item that another array still holds.
    EXPECT_EQ(otherHolder->Item(0), sharedItem);
    EXPECT_EQ(dict->Count(), 0);

    TPDFNumeric* value = store.NewNumeric(3);
    dict->SetValue("Length", value);
    // Delete only unlinks the entry: the value stays registered, with no holder.
    dict->Delete("Length"); // nothing freed
    EXPECT_EQ(value->HolderCount(), 0);
    EXPECT_DOUBLE_EQ(value->Value, 3);

    dict->SetValue("Type", store.NewName("X"));
    dict->SetValue("N", store.NewNumeric(4));
    const std::size_t beforeAll = store.ObjectCount();
    dict->RemoveAll(); // shared key /Type stays; "N" is not in the list but interned: shared
    // The two objects freed are the values, the name X and the number 4; both keys are shared and
    // stay.
    EXPECT_EQ(store.ObjectCount(), beforeAll - 2);
    EXPECT_EQ(dict->Count(), 0);
}

TEST(TPDFObject, ReleaseEndsCyclesAndFreesWholeTrees) {
    TPDFStructure store;
    TPDFArray* a = store.NewArray();
    TPDFArray* b = store.NewArray();
    a->Add(b);
    b->Add(a);
    b->Add(store.NewNumeric(1));
    const std::size_t before = store.ObjectCount();
    // Release frees only objects nobody holds. Deleting item 0 of b drops b's hold on a, so a can
    // go; freeing a then leaves b and the number unheld, three objects in all.
    a->Release(); // a is held by b: nothing happens
    EXPECT_EQ(store.ObjectCount(), before);
    b->Delete(0);
    a->Release(); // frees a, then b (held only by a), then the number
    EXPECT_EQ(store.ObjectCount(), before - 3);

    // Deep nesting made by hand is released without recursion.
    TPDFArray* root = store.NewArray();
    TPDFArray* current = root;
    // Builds 100001 nested arrays. All of them must be freed, so the count returns to before - 3.
    for (int i = 0; i < 100000; ++i) {
        TPDFArray* next = store.NewArray();
        current->Add(next);
        current = next;
    }
    root->Release();
    EXPECT_EQ(store.ObjectCount(), before - 3);
}

TEST(TPDFDictionary, CopyFromSharesOrReparses) {
    TPDFStructure store;
    TPDFDictionary* source = store.NewDictionary();
    TPDFNumeric* value = store.NewNumeric(9);
    source->SetValue("Length", value);
    TPDFDictionary* copy = store.NewDictionary();
    copy->CopyFrom(*source);
    // Within one store, CopyFrom shares the member objects and adds a holder.
    EXPECT_EQ(copy->GetValue("Length"), value); // members shared within a store
    EXPECT_EQ(value->HolderCount(), 2);

    TPDFStructure other;
    TPDFDictionary* foreign = other.NewDictionary();
    // Across stores the value cannot be shared. A new equal object is created in the other store
    // and owned by it.
    foreign->CopyFrom(*source);
    ASSERT_NE(foreign->GetValue("Length"), nullptr);
    EXPECT_NE(foreign->GetValue("Length"), value);
    EXPECT_EQ(&foreign->GetValue("Length")->Owner(), &other);
    EXPECT_EQ(foreign->GetInteger("Length", 0), 9);
}

TEST(TPDFArray, ReserveReplaceAndIndexing) {
    TPDFStructure store;
    TPDFArray* array = store.NewIntegerArray({1, 2, 3});
    EXPECT_EQ(array->Count(), 3);
    EXPECT_EQ(array->Item(3), nullptr);
    EXPECT_EQ(array->Item(-1), nullptr);
    TPDFObject* old = array->Item(1);
    const std::size_t before = store.ObjectCount();
    // Replace frees the old number and registers the reference, so the count is unchanged.
    array->Replace(1, store.NewIndRef(4, 0));
    EXPECT_EQ(store.ObjectCount(), before); // old item freed, reference added
    EXPECT_NE(array->Item(1), old);
    EXPECT_EQ(ToText(array), "[ 1 4 0 R 3 ]");
    // ShiftObjectNumbers adds the amount to reference numbers only, turning 4 into 14; numbers and
    // generations stay.
    array->ShiftObjectNumbers(10);
    EXPECT_EQ(ToText(array), "[ 1 14 0 R 3 ]");
    EXPECT_TRUE(array->Contains(array->Item(0)));
    EXPECT_FALSE(array->Contains(old));
    EXPECT_EQ(ToText(store.NewRealArray({0.5, -1.25})), "[ 0.5 -1.25 ]");
}

TEST(TPDFStream, SetDataAndContent) {
    TPDFStructure store;
    TPDFStream* stream = store.NewStream("hello", false);
    TPDFObject* length = stream->Dictionary()->GetValue("Length");
    stream->SetData("hi");
    // SetData updates the existing Length object in place instead of setting a new one.
    EXPECT_EQ(stream->Dictionary()->GetValue("Length"), length); // updated in place
    EXPECT_EQ(stream->Dictionary()->GetInteger("Length", 0), 2);

    stream->Dictionary()->SetValue("DecodeParms", store.NewDictionary());
    std::string plain(2000, 'a');
    // With compression, SetContent sets /FlateDecode and drops DecodeParms, which would not fit
    // the new data. Decode undoes the filter to give back the plain bytes.
    stream->SetContent(plain, true);
    EXPECT_EQ(stream->Dictionary()->GetValue("DecodeParms"), nullptr);
    EXPECT_EQ(ToText(stream->Dictionary()->GetValue("Filter")), "/FlateDecode");
    EXPECT_LT(stream->Data().size(), plain.size());
    EXPECT_EQ(stream->Decode(), plain);
    stream->SetContent("raw", false);
    EXPECT_EQ(stream->Dictionary()->GetValue("Filter"), nullptr);
    EXPECT_EQ(stream->Decode(), "raw");

    TPDFDictionary* replacement = store.NewDictionary();
    TPDFDictionary* previous = stream->Dictionary();
    const std::size_t before = store.ObjectCount();
    // The replacement is already registered, so the only count change is the old dictionary being
    // freed.
    stream->ReplaceDictionary(replacement);
    EXPECT_EQ(stream->Dictionary(), replacement);
    EXPECT_EQ(store.ObjectCount(), before - 1); // the old dictionary is freed
    (void)previous;
}

TEST(TPDFStructure, ClearResetsSettings) {
    TPDFStructure store;
    store.SetPrecision(2);
    store.LineBreaks = false;
    store.InternName("Type");
    store.NewArray();
    store.Clear();
    EXPECT_EQ(store.ObjectCount(), 0u);
    // Clear restores the defaults: precision 4, whose text form is "0.0000", line breaks on, and
    // no interned names. Interning works again afterwards.
    EXPECT_EQ(store.Precision(), 4);
    EXPECT_EQ(store.PrecisionText(), "0.0000");
    EXPECT_TRUE(store.LineBreaks);
    EXPECT_EQ(store.FindName("Type"), nullptr);
    EXPECT_NE(store.InternName("Type"), nullptr);
}

} // namespace
} // namespace pdfcore
