// Device settings: the exact bytes of each read and write in both byte
// orders, the booleans that read true only for 1, the two text forms, the
// producer masks with their counts, and the baud-rate list.

#include <gtest/gtest.h>

#include <string>

#include "K40Fixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K40;
using namespace TestSupport;
using K40Test::ByteVector;

namespace {

// An empty subclass that gives these tests a suite name of their own; port, driver and bytes()
// come from the base fixture. Each test runs in both byte orders, so multi-byte fields have to go
// through the builder rather than be spelled out as bytes.
class K40Settings : public K40Test::K40Driver {};
INSTANTIATE_TEST_SUITE_P(ByteOrders, K40Settings, ::testing::Values(Order::Little, Order::Big),
                         K40Test::OrderName);

// The record takes 16 bytes: the status, eight single-byte settings, three filler bytes and the
// time stamp at offset 12. Using one buffer as reply and as expected request ties both directions
// to the same offsets.
TEST_P(K40Settings, GlobalSettingsRoundTripThroughOneLayout) {
    const ByteVector wire =
        bytes().u8(0).u8(1).u8(1).u8(200).u8(180).u8(40).u8(50).u8(20).u8(9).zeros(3).u32(0x0A0B0C0D);
    port.expect(0xA0, {}).reply(wire);
    DeviceGlobal_Settings s;
    EXPECT_EQ(driver->DeviceGlobal_Settings_Get(s), no_errors);
    EXPECT_EQ(port.last().capacity, 16u);
    const DeviceGlobal_Settings expected{no_errors, withSlope, time_units_seconds, 200, 180, 40, 50,
                                         20,        9,         0x0A0B0C0D};
    EXPECT_EQ(s, expected);

    port.expect(0xA1, wire).reply({0x00}); // the time stamp goes back as read
    EXPECT_EQ(driver->DeviceGlobal_Settings_Set(s), no_errors);
}

TEST_P(K40Settings, PrinterBooleansReadTrueOnlyForOne) {
    struct Case {
        std::uint8_t header, order, body;
        bool bfPrintHeader, bfUseOrderNumber, bfUseProgramBody;
    };
    // The values 2 and 0xFF would be true under a plain non-zero test. Each row mixes its flags or
    // differs from the others, so two flags read from each other's byte would show.
    const Case cases[] = {
        {1, 1, 1, true, true, true}, {2, 0, 0xFF, false, false, false}, {0, 1, 2, false, true, false}};
    for (const auto& c : cases) {
        // The reply ends after eight bytes, ahead of the order number and the time stamp, and the
        // read still succeeds.
        port.expect(0xA2, {}).reply(
            bytes().u8(0).u8(3).u8(10).u8(c.header).u8(c.order).u8(4).u8(c.body).u8(5));
        DevicePrinter_Settings s;
        EXPECT_EQ(driver->DevicePrinter_Settings_Get(s), no_errors);
        EXPECT_EQ(s.bfPrintHeader, c.bfPrintHeader);
        EXPECT_EQ(s.bfUseOrderNumber, c.bfUseOrderNumber);
        EXPECT_EQ(s.bfUseProgramBody, c.bfUseProgramBody);
        EXPECT_EQ(s.bBaudRateIndex, 3); // byte 1, ahead of the interval
        EXPECT_EQ(s.bInterval, 10);
    }
}

TEST_P(K40Settings, PrinterOrderNumberIsWrittenAsSixteenBytesAndReadUpToAZeroOrTheEnd) {
    // Read: zero-terminated from offset 11.
    port.expect(0xA2).reply(
        bytes().u8(0).u8(1).u8(2).u8(1).u8(0).u8(3).u8(1).u8(4).zeros(3).text("LOT-7", 16).u8(0).u32(77));
    DevicePrinter_Settings s;
    EXPECT_EQ(driver->DevicePrinter_Settings_Get(s), no_errors);
    EXPECT_EQ(s, (DevicePrinter_Settings{no_errors, 2, 1, true, false, 3, true, 4, "LOT-7", 77}));

    // Without a zero byte the text runs to the record's end, over the time stamp.
    ByteVector full(32, 'A');
    full[0] = 0;
    port.expect(0xA2).reply(full);
    EXPECT_EQ(driver->DevicePrinter_Settings_Get(s), no_errors);
    // Offset 11 to the end at 32 leaves 21 characters, five more than a write can send.
    EXPECT_EQ(s.szOrderNumber, std::string(21, 'A'));

    // Write: the first 16 characters, byte 27 zero, booleans as 1 or 0.
    DevicePrinter_Settings w{index_out_of_range,     12,        2, true, false, 6, true, 7,
                             "ABCDEFGHIJKLMNOPQRST", 0x01020304};
    // The structure holds the interval before the baud-rate index, while the record has them the
    // other way round, so 2 precedes 12 here. The status byte goes out as 0 although the structure
    // holds index_out_of_range, and the 20 characters are cut after P.
    port.expect(0xA3, bytes()
                          .u8(0)
                          .u8(2)
                          .u8(12)
                          .u8(1)
                          .u8(0)
                          .u8(6)
                          .u8(1)
                          .u8(7)
                          .zeros(3)
                          .text("ABCDEFGHIJKLMNOP", 16)
                          .u8(0)
                          .u32(0x01020304))
        .reply({0x00});
    EXPECT_EQ(driver->DevicePrinter_Settings_Set(w), no_errors);
}

// The time stamp sits at offset 12 and the sixteen device addresses follow it from 16 to 31. All
// sixteen are read and written whatever the connected count says; here it is 3.
TEST_P(K40Settings, CommunicationSettingsCarrySixteenConnectedDevices) {
    Bytes wire = bytes().u8(0).u8(4).u8(1).u8(7).u8(3).zeros(7).u32(123456);
    for (std::uint8_t i = 0; i < 16; ++i)
        wire.u8(static_cast<std::uint8_t>(0x10 + i));
    port.expect(0xA4, {}).reply(wire);
    DeviceCommunication_Settings s;
    EXPECT_EQ(driver->DeviceCommunication_Settings_Get(s), no_errors);
    EXPECT_EQ(s.bBaudRateIndex, 4);
    EXPECT_EQ(s.bModeOfControl, 1);
    EXPECT_EQ(s.bAddress, 7);
    EXPECT_EQ(s.bConectedCount, 3);
    EXPECT_EQ(s.dwTimeOfChange, 123456u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(s.devices[i].bAddress, 0x10 + i);

    // The error held in the structure must not reach the wire: the expected request is the reply
    // from above, whose first byte is 0.
    s.errors = data_record_corrupted;
    port.expect(0xA5, wire).reply({0xFA});
    EXPECT_EQ(driver->DeviceCommunication_Settings_Set(s), try_change_locked_item);
}

// The 48-byte record has counts at offsets 2, 8, 18 and 28, with their entries starting at 4, 10,
// 20 and 32. Byte 2 is the stored inAnalog.bCount, while the other three counts are worked out
// from the masks: 2, 3 and 1 here.
TEST_P(K40Settings, ProducerWriteCountsTheFittedEntriesAheadOfEachMask) {
    ProducerSettings p;
    p.inAnalog.bCount = 2;
    // Three entries are type_current but bCount says 2, so a count derived from the ranges would
    // differ from the one expected.
    p.inAnalog.aRange = {type_current, type_voltage_and_resistance, type_current, type_current};
    p.inBinaryMask = {device_maned, device_not_maned, device_not_maned, device_maned};
    p.outBinaryMask = {device_maned,     device_maned,     device_not_maned, device_maned,
                       device_not_maned, device_not_maned, device_not_maned, device_not_maned};
    p.outAnalogMask = {device_not_maned, device_maned, device_not_maned, device_not_maned};
    p.eeprom = eeprom_size_256;
    p.conectionType = mode_rs485;
    p.printer = device_maned;
    p.dwTimeOfChange = 0x00C0FFEE;
    EXPECT_EQ(p.OutputsBinary_Count(), 3);
    EXPECT_EQ(p.InputsBinary_Count(), 2);
    EXPECT_EQ(p.OutputsAnalog_Count(), 1);
    EXPECT_EQ(p.InputsAnalog_Count(), 2);

    const ByteVector request = bytes()
                                   .u8(0)
                                   .u8(0)
                                   .u8(2)
                                   .u8(0)
                                   .raw({1, 0, 1, 1})
                                   .u8(2)
                                   .u8(0)
                                   .raw({1, 0, 0, 1})
                                   .zeros(4)
                                   .u8(3)
                                   .u8(0)
                                   .raw({1, 1, 0, 1, 0, 0, 0, 0})
                                   .u8(1)
                                   .zeros(3)
                                   .raw({0, 1, 0, 0})
                                   .u8(2)
                                   .zeros(3)
                                   .u8(2)
                                   .u8(1)
                                   .zeros(2)
                                   .u32(0x00C0FFEE);
    port.expect(0xE1, request).reply({0x00});
    EXPECT_EQ(driver->ProducerSettings_Set(p), no_errors);

    // Read back: the counts are not read, the status is returned but not kept.
    ByteVector reply = request;
    reply[0] = 0xFF;
    // Overwrites the three derived counts with a value that fits no mask. Byte 2 is left alone,
    // since it is read back into bCount and a change there would break the comparison with p.
    reply[8] = reply[18] = reply[28] = 0x77;
    port.expect(0xE0, {}).reply(reply);
    ProducerSettings r;
    EXPECT_EQ(driver->ProducerSettings_Get(r), data_record_corrupted);
    EXPECT_EQ(r, p);
}

// The analog input count comes from bCount even with no range set. For the masks,
// OutputsBinary_Count() compares with device_maned, so the stray value 2 adds nothing.
TEST_P(K40Settings, ProducerCountsCountOnlyFittedEntriesAndAnalogCountIsTheByte) {
    ProducerSettings p;
    p.inAnalog.bCount = 4;
    p.outBinaryMask[2] =
        static_cast<EDeviceManned>(2); // not a member: written as non-zero, not counted as fitted
    EXPECT_EQ(p.InputsAnalog_Count(), 4);
    EXPECT_EQ(p.OutputsBinary_Count(), 0);
    port.expect(0xE1).answer([](const Exchange& x) -> std::optional<ByteVector> {
        // The count in the request goes by non-zero entries, so it is 1 where the method above
        // gives 0. The entry itself, third in the mask that starts at offset 20, travels unchanged
        // as 2.
        EXPECT_EQ(x.request[18], 1);
        EXPECT_EQ(x.request[22], 2);
        return ByteVector{0};
    });
    EXPECT_EQ(driver->ProducerSettings_Set(p), no_errors);
}

TEST_P(K40Settings, BaudRateListIsACountAndEntriesWithTheirIndexEchoed) {
    // Starts at a value no reply byte can produce, so a count that was never stored would show.
    std::int32_t count = -1;
    // Index 0xFF asks for the number of entries instead of an entry. The count is the first reply
    // byte; the second does not affect it.
    port.expect(0xA6, {0xFF}).reply({5, 0x42});
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Count(count), no_errors);
    EXPECT_EQ(count, 5);

    // An entry is 20 bytes: the echoed index, a 17-byte text field and two single bytes, which are
    // kept in the order they arrive on every channel.
    port.expect(0xA6, {3}).reply(bytes().u8(3).text("19200", 17).u8(0x80).u8(0x25));
    SerialCommunication_BaudRate rate;
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(3, rate), no_errors);
    EXPECT_EQ(rate, (SerialCommunication_BaudRate{"19200", 0x80, 0x25}));

    // The echo 4 does not match the requested 3, so the entry is refused before anything is stored
    // and rate keeps what the previous read put there.
    port.expect(0xA6, {3}).reply(bytes().u8(4).text("38400", 17).u8(1).u8(2));
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(3, rate), index_out_of_range);
    EXPECT_EQ(rate, (SerialCommunication_BaudRate{"19200", 0x80, 0x25}));
}

} // namespace
