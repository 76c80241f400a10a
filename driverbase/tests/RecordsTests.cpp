/*
 * Pins down shared driver behaviour without a device: how band values become text, how a raw
 * integer is scaled to a float, how a 16-bit word is byte-swapped, and which enumeration values
 * and address limits hold. The rounding cases run through one parameterized body fed from a table;
 * the other tests build their inputs in place and share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driverbase/CommonRecords.h"
#include "driverbase/DeviceDriverBase.h"
#include "testsupport/Printers.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;

namespace {

using Band = Interoperability_ProcesValue_OneBand;

struct ToStringCase {
    const char* name;
    std::vector<Band> bands;
    const char* targets;
    const char* measured;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a byte dump of the struct.
void PrintTo(const ToStringCase& c, std::ostream* os) {
    *os << c.name;
}

class ProcesValuesToString : public ::testing::TestWithParam<ToStringCase> {};

// Both expectations are engaged optionals, so a present list without active bands must give an
// empty string, not nullopt.
TEST_P(ProcesValuesToString, FormatsActiveBandsRounded) {
    Interoperability_ProcesValues v;
    v.bands = GetParam().bands;
    EXPECT_EQ(v.TargetValues_ToString(), std::optional<std::string>(GetParam().targets));
    EXPECT_EQ(v.MeasuredValues_ToString(), std::optional<std::string>(GetParam().measured));
}

// In a band the second value is the measured one and the third the target: {true, 1.0f, 25.4f}
// gives "25; " for targets and "1; " for measured. Ties round away from zero, so 2.5 gives 3 and
// -0.5 gives -1, while -0.4 must print 0 without a sign. The names end up in the test names, so
// they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcesValuesToString,
    ::testing::Values(
        ToStringCase{"TwoActive", {{true, 1.0f, 25.4f}, {true, 2.0f, 30.6f}}, "25; 31; ", "1; 2; "},
        ToStringCase{"SecondInactive", {{true, 1.0f, 25.4f}, {false, 2.0f, 30.6f}}, "25; ", "1; "},
        ToStringCase{"NoneActive", {{false, 1.0f, 2.0f}}, "", ""}, ToStringCase{"Empty", {}, "", ""},
        ToStringCase{"HalvesAwayFromZero", {{true, -2.5f, 2.5f}, {true, 0.5f, -0.5f}}, "3; -1; ", "-3; 1; "},
        ToStringCase{"NoNegativeZero", {{true, -0.4f, -0.0f}}, "0; ", "0; "},
        ToStringCase{"LargeValues", {{true, -3276.7f, 32767.0f}}, "32767; ", "-3277; "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProcesValues, AbsentBandsGiveNoText) {
    Interoperability_ProcesValues v;
    EXPECT_FALSE(v.bands.has_value());
    EXPECT_EQ(v.TargetValues_ToString(), std::nullopt);
    EXPECT_EQ(v.MeasuredValues_ToString(), std::nullopt);
}

TEST(DeviceDriverBaseHelpers, ConvertToFloat) {
    struct Case {
        std::int16_t number;
        std::uint8_t places;
        float expected;
    };
    // One with 50 places must give exactly zero, because 1e-50 lies below the smallest positive
    // float.
    for (const Case c :
         {Case{1234, 2, 12.34f}, Case{1234, 0, 1234.0f}, Case{-215, 1, -21.5f}, Case{5, 3, 0.005f},
          Case{32767, 4, 3.2767f}, Case{-32768, 0, -32768.0f}, Case{1, 50, 0.0f}})
        EXPECT_FLOAT_EQ(DeviceDriverBase::ConvertToFloat(c.number, c.places), c.expected)
            << c.number << " / 10^" << int(c.places);
    // each division in single precision, not one division by 100
    EXPECT_EQ(DeviceDriverBase::ConvertToFloat(1234, 2), (1234.0f / 10.0f) / 10.0f);
}

TEST(DeviceDriverBaseHelpers, EndianChangeForce) {
    EXPECT_EQ(DeviceDriverBase::EndianChange_force(0x1234), 0x3412);
    EXPECT_EQ(DeviceDriverBase::EndianChange_force(0x00FF), 0xFF00);
    EXPECT_EQ(DeviceDriverBase::EndianChange_force(0xABAB), 0xABAB);
}

TEST(CommonRecords, EnumerationValuesAndRanges) {
    static_assert(level_logout == unlocked);
    static_assert(level_service == first_with_forbiden_password_change);
    static_assert(convertion_last_changealbe == convertion_byTable);
    static_assert(p9gk == 0x51C1 && k40 == 500 && p9 == 51);
    static_assert(sizeof(DevicesFamily) == 4 && sizeof(KaErrors) == 4 && sizeof(EAccessLevels) == 4);
    EXPECT_TRUE(Identification_NetAddress::AddressRange.Contains(0));
    EXPECT_TRUE(Identification_NetAddress::AddressRange.Contains(240));
    // The upper limit is inclusive, so 241 is the first address refused.
    EXPECT_FALSE(Identification_NetAddress::AddressRange.Contains(241));
    EXPECT_EQ(Interoperability_ProcessState::ProcessIsDone, 0xFF);
    EXPECT_EQ(DevicesFamily_Name(k12X), "k12X");
    EXPECT_EQ(DevicesFamily_Name(static_cast<DevicesFamily>(77)), "");
}

} // namespace
