/*
 * Tests TkvObjectList growth and key look-up, and TkvPDFObjectStore. The store keeps indirect
 * objects keyed by owner tag, object number and generation. It finds them from references or from
 * twin indirect objects, follows reference chains until it reaches a value or a loop, and offers
 * typed resolvers that throw on the wrong kind. ResolveArray hands back either a borrowed array or
 * a newly owned one-element array wrapping a name. Indirect builds the stored objects for every
 * test.
 */
#include "object_store.h"

#include <gtest/gtest.h>

#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

// The owner argument is the document tag that ObjectKey puts first.
std::unique_ptr<TkvPDFIndirectObject> Indirect(std::uint32_t owner, std::int32_t number,
                                               std::uint16_t generation,
                                               std::unique_ptr<TkvPDFObject> value) {
    return std::make_unique<TkvPDFIndirectObject>(owner, number, generation, std::move(value));
}

// Records capacity only on the adds that find the list full, giving one entry per growth step.
TEST(TkvObjectList, GrowthSteps) {
    TkvObjectList list;
    std::vector<std::int32_t> capacities;
    for (int i = 0; i < 100; ++i) {
        // Checked before Add, so the value recorded afterwards is the capacity after growth.
        // Worked steps: 60 + 16 = 76, then 76 + 76/4 = 95, then 95 + 95/4 = 118.
        if (list.Count() == list.Capacity()) {
            list.Add(i, std::make_unique<TkvPDFNullObject>());
            capacities.push_back(list.Capacity());
        } else {
            list.Add(i, std::make_unique<TkvPDFNullObject>());
        }
    }
    // +4 below 9, +16 up to 64, then a quarter.
    EXPECT_EQ(capacities, (std::vector<std::int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
}

// Keys may repeat. IndexOfKey returns the lowest index holding the key, and -1 when none does.
TEST(TkvObjectList, FirstMatchAndErrors) {
    TkvObjectList list;
    list.Add(7, std::make_unique<TkvPDFIntegerObject>(1));
    list.Add(8, std::make_unique<TkvPDFIntegerObject>(2));
    list.Add(7, std::make_unique<TkvPDFIntegerObject>(3));
    EXPECT_EQ(list.IndexOfKey(7), 0);
    EXPECT_EQ(list.IndexOfKey(9), -1);
    list.Insert(0, 7, std::make_unique<TkvPDFIntegerObject>(4)); // now the first 7
    EXPECT_EQ(list.IndexOfKey(7), 0);
    EXPECT_EQ(As<TkvPDFIntegerObject>(list.Item(0))->Value, 4);
    EXPECT_EQ(list.IndexOfKey(8), 2); // positions after the insertion moved
    // A negative key is rejected with EInvalidID, and the message carries the key.
    try {
        list.Insert(1, -3, std::make_unique<TkvPDFNullObject>());
        FAIL() << "negative key accepted";
    } catch (const EInvalidID& error) {
        EXPECT_STREQ(error.what(), "Invalid unique ID (-3)");
    }
    // Four items occupy indexes 0 to 3, so 4 is the first bad index, and it is named in the
    // message.
    try {
        list.Item(4);
        FAIL() << "bad index accepted";
    } catch (const EListError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (4)");
    }
}

TEST(TkvPDFObjectStore, AddFindAndIndexOf) {
    TkvPDFObjectStore store;
    try {
        store.Add(nullptr);
        FAIL() << "nullptr accepted";
    } catch (const ENullObjectError& error) {
        EXPECT_STREQ(error.what(), "Expected PDF null object");
    }
    // Object 1 generation 10 and object 11 generation 0 share the key 1110 in document 1;
    // each must still find itself.
    auto* a = store.Add(Indirect(1, 1, 10, std::make_unique<TkvPDFIntegerObject>(110)));
    // Both objects share the key 1110, so a look-up by key alone could return the wrong one.
    auto* b = store.Add(Indirect(1, 11, 0, std::make_unique<TkvPDFIntegerObject>(1100)));
    auto* other = store.Add(Indirect(2, 1, 10, std::make_unique<TkvPDFIntegerObject>(2)));
    TkvPDFIndirectReference refA(1, 1, 10);
    TkvPDFIndirectReference refB(1, 11, 0);
    EXPECT_EQ(store.Find(&refA), a);
    EXPECT_EQ(store.Find(&refB), b);
    EXPECT_EQ(store.Find(other), other); // an indirect object finds its stored twin
    TkvPDFIndirectReference absent(1, 12, 0);
    EXPECT_EQ(store.Find(&absent), nullptr);
    // Anything that is neither a reference nor an indirect object finds nothing.
    TkvPDFIntegerObject notAReference(1);
    EXPECT_EQ(store.Find(&notAReference), nullptr);
    // IndexOf returns the position in insertion order, here the second object added.
    EXPECT_EQ(store.IndexOf(1, 11, 0), 1);
    EXPECT_EQ(store.IndexOf(3, 1, 10), -1);
    // A negative object number is rejected even when the value is null.
    EXPECT_THROW(store.Add(Indirect(1, -4, 0, nullptr)), EInvalidID);

    // NextNumber raises HighestNumber by one and returns the new value, 11 to 12.
    store.HighestNumber = 11;
    EXPECT_EQ(store.NextNumber(), 12);
    EXPECT_EQ(store.HighestNumber, 12);
}

// Object 1 points to 2, which holds a name. Objects 3 and 4 point at each other.
TEST(TkvPDFObjectStore, ResolveFollowsReferencesAndStopsInLoops) {
    TkvPDFObjectStore store;
    store.Add(Indirect(1, 1, 0, std::make_unique<TkvPDFIndirectReference>(1, 2, 0)));
    store.Add(Indirect(1, 2, 0, std::make_unique<TkvPDFNameObject>("/Target")));
    store.Add(Indirect(1, 3, 0, std::make_unique<TkvPDFIndirectReference>(1, 4, 0)));
    store.Add(Indirect(1, 4, 0, std::make_unique<TkvPDFIndirectReference>(1, 3, 0)));

    TkvPDFIndirectReference toChain(1, 1, 0);
    auto* resolved = As<TkvPDFNameObject>(store.Resolve(&toChain));
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->Name, "/Target");
    // An indirect object resolves to the value it holds, not to itself.
    EXPECT_EQ(store.Resolve(store.Item(1)), store.Item(1)->Value.get()); // indirect object
    TkvPDFIndirectReference toLoop(1, 3, 0);
    // The loop between 3 and 4 ends in nullptr rather than running forever.
    EXPECT_EQ(store.Resolve(&toLoop), nullptr);
    // A typed resolver passes the loop's nullptr on rather than throwing.
    EXPECT_EQ(store.ResolveName(&toLoop), nullptr);
    TkvPDFIndirectReference missing(1, 9, 0);
    EXPECT_EQ(store.Resolve(&missing), nullptr);
    EXPECT_EQ(store.Resolve(nullptr), nullptr);
}

TEST(TkvPDFObjectStore, TypedResolvers) {
    TkvPDFObjectStore store;
    store.Add(Indirect(1, 1, 0, std::make_unique<TkvPDFDictObject>()));
    store.Add(Indirect(1, 2, 0, std::make_unique<TkvPDFIntegerObject>(42)));
    TkvPDFIndirectReference toDict(1, 1, 0);
    TkvPDFIndirectReference toInteger(1, 2, 0);
    TkvPDFIndirectReference missing(1, 3, 0);

    // The resolver returns the stored value itself, not a copy.
    EXPECT_EQ(store.ResolveDict(&toDict), store.Item(0)->Value.get());
    EXPECT_EQ(store.ResolveInteger(&toInteger)->Value, 42);
    EXPECT_EQ(store.ResolveDict(&missing), nullptr);
    EXPECT_EQ(store.ResolveDict(nullptr), nullptr);
    TkvPDFStringObject text("(x)");
    // An object that is not a reference and is already the wanted kind comes back unchanged.
    EXPECT_EQ(store.ResolveString(&text), &text); // already the wanted kind
    try {
        // A resolved object of the wrong kind throws; only a missing target or a null input gives
        // nullptr.
        store.ResolveDict(&toInteger);
        FAIL() << "integer accepted as dictionary";
    } catch (const EUnexpectedObjectError& error) {
        EXPECT_STREQ(error.what(), "Unexpected PDF object encountered");
    }
    EXPECT_THROW(store.ResolveName(&text), EUnexpectedObjectError);
}

TEST(TkvPDFObjectStore, ResolveArrayWrapsNamesAndDropsNull) {
    TkvPDFObjectStore store;
    store.Add(Indirect(1, 1, 0, std::make_unique<TkvPDFNameObject>("/LZWDecode")));
    TkvPDFNameObject flate("/FlateDecode");
    // A bare name is wrapped in a new array that the result owns through Owned.
    auto wrapped = store.ResolveArray(&flate);
    ASSERT_NE(wrapped.Array, nullptr);
    EXPECT_EQ(wrapped.Array, wrapped.Owned.get());
    ASSERT_EQ(wrapped.Array->Count(), 1);
    EXPECT_EQ(As<TkvPDFNameObject>(wrapped.Array->Item(0))->Name, "/FlateDecode");
    EXPECT_NE(wrapped.Array->Item(0), &flate); // a clone: the caller's name stays its own

    TkvPDFIndirectReference toName(1, 1, 0);
    // The temporary result lives to the end of the full expression, so the owned array is still
    // alive when Item(0) is read.
    EXPECT_EQ(As<TkvPDFNameObject>(store.ResolveArray(&toName).Array->Item(0))->Name, "/LZWDecode");
    TkvPDFNullObject null;
    EXPECT_EQ(store.ResolveArray(&null).Array, nullptr);
    TkvPDFArrayObject array;
    // An existing array is borrowed: Array points at it and Owned stays empty.
    const auto found = store.ResolveArray(&array);
    EXPECT_EQ(found.Array, &array);
    EXPECT_EQ(found.Owned, nullptr);
    TkvPDFIntegerObject number(1);
    EXPECT_THROW(store.ResolveArray(&number), EUnexpectedObjectError);
}

} // namespace
} // namespace pdfalt
