/*
 * Checks the field lists through which generic code handles a record without knowing its type.
 * Visit hands each listed field to a callable together with its name, by reference, so the same
 * walk can inspect or change a record. Equal and the test printer are checked on records too,
 * including nested and optional parts.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "testsupport/Printers.h"

namespace {

using namespace Corvane::Controlers;
using Base::Identification_DeviceVersion;

// A visitor that takes a field of whatever type. Addresses are kept untyped so that the walks over
// a const and a non-const record can be compared, and F carries the const of the record.
struct Seen {
    std::vector<std::string> names;
    std::vector<const void*> addresses;
    bool allConst = true;
    template <class F> void operator()(std::string_view name, F& field) {
        names.emplace_back(name);
        addresses.push_back(&field);
        allConst = allConst && std::is_const_v<F>;
    }
};

TEST(FieldLists, VisitNamesEveryFieldInOrderWithTheRecordsConstness) {
    Identification_DeviceVersion v;
    Seen seen;
    Fields::Visit(v, seen);
    EXPECT_EQ(seen.names,
              (std::vector<std::string>{"bVersionMajor", "wVersionMinor", "bFamilyDerivation", "deviceFamily",
                                        "bInterfaceCommon", "bInterfaceDerivation", "lpszInterfaceName"}));
    EXPECT_EQ(seen.addresses.front(), &v.bVersionMajor);
    EXPECT_EQ(seen.addresses.back(), &v.lpszInterfaceName);
    EXPECT_FALSE(seen.allConst);

    Seen constSeen;
    Fields::Visit(std::as_const(v), constSeen);
    EXPECT_TRUE(constSeen.allConst);
    EXPECT_EQ(constSeen.addresses, seen.addresses);
}

TEST(FieldLists, VisitWritesThroughTheFields) {
    Identification_DeviceVersion v;
    // The branch has to be if constexpr: the lambda is instantiated for each field type, and
    // assigning a name to a numeric field would not compile.
    Fields::Visit(v, [](std::string_view name, auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::string>)
            field = name;
        else if (name == "wVersionMinor")
            field = static_cast<std::remove_cvref_t<decltype(field)>>(7);
    });
    EXPECT_EQ(v.lpszInterfaceName, "lpszInterfaceName");
    EXPECT_EQ(v.wVersionMinor, 7);
}

TEST(FieldLists, EqualComparesEveryListedField) {
    Identification_DeviceVersion a, b;
    EXPECT_TRUE(Fields::Equal(a, b));
    b.lpszInterfaceName = "x";
    EXPECT_FALSE(Fields::Equal(a, b));
    b = a;
    b.deviceFamily = k40;
    EXPECT_FALSE(Fields::Equal(a, b));
}

TEST(FieldLists, TestsPrintARecordFieldByField) {
    // An unset optional prints as null and a nested record in its own braces. Byte fields print as
    // numbers, so 0x80 gives 128 and not a character.
    Base::Interoperability_ProcesValues v;
    v.header.dwSecTime = 5;
    EXPECT_EQ(::testing::PrintToString(v),
              "{header: {dwSecTime: 5, errors: 0, bProcessState: 0, bActiveProccess: 0}, bands: null}");
    v.bands = std::vector<Base::Interoperability_ProcesValue_OneBand>{{true, 1.5f, 2.0f}};
    Base::SerialCommunication_BaudRate rate{"9600", 0x80, 0x25};
    EXPECT_EQ(::testing::PrintToString(rate), "{szText: \"9600\", bLow: 128, bHigh: 37}");
    EXPECT_NE(
        ::testing::PrintToString(v).find("bands: [{bfActive: true, rValueMeasured: 1.5, rValueTarget: 2}]"),
        std::string::npos);
}

} // namespace
