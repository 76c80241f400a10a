// The P9GK driver's inputs and outputs against the simulated P9GK over a
// pseudo-terminal: the lists read to their ends, settings and calibrations
// written at their levels and read back, refusals of values the device does
// not take.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "P9GKDevice.h"
#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverp9gk/DeviceDriverP9GK.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;

namespace {

// Runs the driver's typed calls for inputs and outputs against a simulated device that each test
// starts afresh and then changes step by step. Reads come first to pin the defaults, then a write
// below its level, a login, the same write again and a read back. The device keeps both the login
// and the written values until the test ends, so later steps rest on earlier ones and cannot be
// moved freely.
class P9GKIoAgainstSimulator : public simtest::DriverOnLine<DeviceDriverP9GK> {
protected:
    void SetUp() override {
        Attach("p9gk", 9, 31002, p9gk);
    }
    // Returns just the driver's result code and drops the log result. The level then stays held on
    // the serial line, so one call covers the writes that follow it.
    KaErrors Login(EAccessLevels level, std::uint16_t password) {
        AccessLevelOne_Password p{level, password};
        AccessLevel_LogResult r;
        return driver->AccessLevel_Login(p, r);
    }
};

// Repeats the tests in both byte orders, which brings out a swapped field: 8500 is 0x2134 and
// would be read as 0x3421, or 13345.
SIMTEST_IN_BOTH_BYTE_ORDERS(P9GKIoAgainstSimulator);

// For each list the count n comes first; index n is then the lowest one that must be refused,
// while n - 1 is still an entry.
TEST_P(P9GKIoAgainstSimulator, EveryListReadsToItsEnd) {
    std::int32_t n = 0;
    ASSERT_EQ(driver->InputsAnalog_SensorParametersTable_Count(n), no_errors);
    ASSERT_EQ(n, 6);
    InputsAnalog_SensorParametersTable sensor;
    ASSERT_EQ(driver->InputsAnalog_SensorParametersTable_Get(0, sensor), no_errors);
    EXPECT_EQ(sensor, (InputsAnalog_SensorParametersTable{
                          0, "Pt100", convertion_byTable, {-2000, 8500}, {0, 0, 1, 1, 0, 1, 0, 1}}));
    ASSERT_EQ(driver->InputsAnalog_SensorParametersTable_Get(5, sensor), no_errors);
    EXPECT_EQ(sensor.szName, "4-20mA");
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(6, sensor), index_out_of_range);
    // The refused read still sets bIndex to the index asked for, so after an error the struct no
    // longer describes entry 5.
    EXPECT_EQ(sensor.bIndex, 6);

    ASSERT_EQ(driver->InputsBinary_ChannelFunction_Count(n), no_errors);
    ASSERT_EQ(n, 5);
    InputsBinary_ChannelFunction input;
    EXPECT_EQ(driver->InputsBinary_ChannelFunction_Get(4, input), no_errors);
    EXPECT_EQ(input.szName, "block");
    EXPECT_EQ(driver->InputsBinary_ChannelFunction_Get(5, input), index_out_of_range);

    ASSERT_EQ(driver->OutputsBinary_ChannelFunction_Count(n), no_errors);
    ASSERT_EQ(n, 7);
    OutputsBinary_ChannelFunction relay;
    EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Get(1, relay), no_errors);
    EXPECT_EQ(relay, (OutputsBinary_ChannelFunction{P9GK::none, "heat"}));
    EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Get(7, relay), index_out_of_range);

    ASSERT_EQ(driver->OutputsAnalog_ChannelFunction_Count(n), no_errors);
    ASSERT_EQ(n, 4);
    OutputsAnalog_ChannelFunction analog;
    EXPECT_EQ(driver->OutputsAnalog_ChannelFunction_Get(2, analog), no_errors);
    EXPECT_EQ(analog.szName, "4-20mA");
    EXPECT_EQ(driver->OutputsAnalog_ChannelFunction_Get(4, analog), index_out_of_range);
}

TEST_P(P9GKIoAgainstSimulator, ChannelSettingsAreWrittenAtTheTechnologyLevelAndReadBack) {
    InputsAnalog_ChannelSettings in;
    ASSERT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, in), no_errors);
    // The default limits -2000 and 8500 are those of sensor table entry 0, which this channel
    // starts with.
    EXPECT_EQ(
        in, (InputsAnalog_ChannelSettings{no_errors, 0, 0, convertion_byTable, 0, 0, -2000, 8500, 0, 3000}));
    in.bSensor = 3;
    in.iValueOffset = -12;
    in.iValueAllowed_Max = 13700;
    // The values are acceptable, as the same struct goes through after the login; the refusal here
    // is about the level alone.
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(0, in), write_access_denied);
    ASSERT_EQ(Login(level_technology, 3333), no_errors);
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(0, in), no_errors);
    InputsAnalog_ChannelSettings back;
    ASSERT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, back), no_errors);
    // Comparing the whole struct also shows that the fields left alone were not disturbed by the
    // write.
    EXPECT_EQ(back, in);
    InputsAnalog_ChannelSettings bad = in;
    // The table has 6 entries, 0 to 5, so 6 is the lowest bad value. A bad value gives
    // incorrect_operation, whereas a bad channel gives index_out_of_range.
    bad.bSensor = 6; // past the sensor table
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(0, bad), incorrect_operation);
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(1, in), index_out_of_range); // one channel only
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(1, back), index_out_of_range);

    OutputsBinary_ChannelSettings relay;
    ASSERT_EQ(driver->OutputsBinary_ChannelSettings_Get(2, relay), no_errors);
    EXPECT_EQ(relay, (OutputsBinary_ChannelSettings{no_errors, 2, 5, 0}));
    relay.bFunction = 4;
    relay.bLogic = 1;
    // The struct was read from relay 2 and still carries index 2. Passing 3 as the argument stores
    // function 4 and logic 1 in relay 3, which then reads back with its own index.
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Set(3, relay), no_errors); // the index decides
    OutputsBinary_ChannelSettings relayBack;
    ASSERT_EQ(driver->OutputsBinary_ChannelSettings_Get(3, relayBack), no_errors);
    EXPECT_EQ(relayBack, (OutputsBinary_ChannelSettings{no_errors, 3, 4, 1}));
    ASSERT_EQ(driver->OutputsBinary_ChannelSettings_Get(2, relayBack), no_errors);
    // Relay 2 must keep its default function 5; a 4 here would mean that the write had followed
    // the index inside the struct.
    EXPECT_EQ(relayBack.bFunction, 5);

    InputsBinary_ChannelSettings binary{no_errors, 0, 2, 1};
    EXPECT_EQ(driver->InputsBinary_ChannelSettings_Set(0, binary), no_errors);
    InputsBinary_ChannelSettings binaryBack;
    ASSERT_EQ(driver->InputsBinary_ChannelSettings_Get(0, binaryBack), no_errors);
    EXPECT_EQ(binaryBack, binary);

    OutputsAnalog_ChannelSettings analog{no_errors, 0, 3, 0};
    EXPECT_EQ(driver->OutputsAnalog_ChannelSettings_Set(0, analog), no_errors);
    OutputsAnalog_ChannelSettings analogBack;
    ASSERT_EQ(driver->OutputsAnalog_ChannelSettings_Get(0, analogBack), no_errors);
    EXPECT_EQ(analogBack, analog);
    // The list test counts 4 functions, so 4 is the first index without an entry. The technology
    // login still holds, so the value is what gets refused.
    analog.bFunction = 4; // past the list
    EXPECT_EQ(driver->OutputsAnalog_ChannelSettings_Set(0, analog), incorrect_operation);
}

TEST_P(P9GKIoAgainstSimulator, CalibrationsAreWrittenAtTheServiceLevelBitForBit) {
    InputsAnalog_ChannelCalibration point;
    ASSERT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, 1, point), no_errors);
    // Both -0.5 and 138.5 have exact binary forms, so comparing floats for equality is sound here.
    EXPECT_EQ(point, (InputsAnalog_ChannelCalibration{no_errors, 0, 1, 1, -0.5f, 138.5f}));
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, 3, point), index_out_of_range); // points 0..2

    // 0x7F800001 is a signalling NaN: any arithmetic on the way could set its quiet bit and give
    // 0x7FC00001. The second pattern is an ordinary number near 10.03 whose four bytes all differ,
    // so a wrong byte order shows.
    point = {no_errors, 0, 2, 1, std::bit_cast<float>(0x7F800001u), std::bit_cast<float>(0x412080FFu)};
    ASSERT_EQ(Login(level_technology, 3333), no_errors);
    // Technology is enough for the channel settings but not for calibrations, which want service.
    // The next login raises the level without a logout in between.
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Set(point), write_access_denied);
    ASSERT_EQ(Login(level_service, 4444), no_errors);
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Set(point), no_errors);
    InputsAnalog_ChannelCalibration back;
    ASSERT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, 2, back), no_errors);
    // A NaN compares unequal even to itself, so the floats are compared as their 32 bits instead
    // of through the struct.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.rOffset), 0x7F800001u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.rReference), 0x412080FFu);
    EXPECT_EQ(back.bValid, 1);
    EXPECT_EQ(back.bCalibrationIndex, 2);

    OutputsAnalog_ChannelCalibration out;
    ASSERT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, out), no_errors);
    EXPECT_EQ(out, (OutputsAnalog_ChannelCalibration{no_errors, 0, 0, 10.0f}));
    out.iOffset = -25;
    // This is again a signalling NaN, now with the sign bit set, so a lost sign would show as
    // well. The write relies on the service login made above.
    out.rReference = std::bit_cast<float>(0xFF802041u);
    EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Set(0, out), no_errors);
    OutputsAnalog_ChannelCalibration outBack;
    ASSERT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, outBack), no_errors);
    EXPECT_EQ(outBack.iOffset, -25);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(outBack.rReference), 0xFF802041u);
}

} // namespace
