// Producer settings (the EEPROM size in units of 512 bytes, never written),
// communication settings and the baud-rate list.

#include <gtest/gtest.h>

#include <string>

#include "P9GKFixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;
using namespace TestSupport;
using P9GKTest::ByteVector;

namespace {

// Each test queues the exchange it expects on the scripted port, calls a driver operation, then
// compares the result code and the record it filled. The order matters: an exchange must be queued
// before the call that uses it, and the fixture's TearDown fails a test if the port reports a
// problem. The suite runs in both byte orders and expects the same bytes in each, since the fields
// checked here are read and written as single bytes.
class P9GKSettings : public P9GKTest::P9GKDriver {};
P9GK_BOTH_ORDERS(P9GKSettings);

TEST_P(P9GKSettings, ProducerSettingsReadTheEepromInUnitsOf512AndNeverWriteIt) {
    // Byte 6 alone gives the size: 0x08 * 512 = 4096. The 0x77 after it reaches no field.
    port.expect(0xE0, {}).reply({0x00, 1, 1, 0, 4, 2, 0x08, 0x77});
    ProducerSettings p;
    EXPECT_EQ(driver->ProducerSettings_Get(p), no_errors);
    EXPECT_EQ(port.last().capacity, 8u);
    EXPECT_EQ(p, (ProducerSettings{no_errors, 1, 1, 0, 4, mode_rs485, 4096}));
    EXPECT_EQ(p.InputsAnalog_Count(), 1);
    EXPECT_EQ(p.InputsBinary_Count(), 1);
    EXPECT_EQ(p.OutputsAnalog_Count(), 0);
    EXPECT_EQ(p.OutputsBinary_Count(), 4);

    // The record still holds 4096, yet both size bytes go out as zero.
    port.expect(0xE1, {0, 1, 1, 0, 4, 2, 0, 0}).reply({0x00});
    EXPECT_EQ(driver->ProducerSettings_Set(p), no_errors);
    EXPECT_EQ(p.dwSizeOfEEPROM, 4096u);

    // A failing status still fills the record. 255 * 512 = 130560 does not fit 16 bits, so the
    // size field must be wider.
    port.expect(0xE0).reply({0xFD, 1, 0, 1, 1, 1, 0xFF, 0});
    EXPECT_EQ(driver->ProducerSettings_Get(p), index_out_of_range);
    EXPECT_EQ(p, (ProducerSettings{index_out_of_range, 1, 0, 1, 1, mode_rs232, 255 * 512}));
    // Byte 0 is zero although the record's errors field holds index_out_of_range from the read.
    port.expect(0xE1, {0, 1, 0, 1, 1, 1, 0, 0}).reply({0xFE});
    EXPECT_EQ(driver->ProducerSettings_Set(p), write_access_denied);
}

TEST_P(P9GKSettings, CommunicationSettingsCarryTheAddressAtTwoAndTheRateAtThree) {
    // The 0x99 at offset 1 is ignored on reading, and that byte is sent as zero on writing.
    port.expect(0xA4, {}).reply({0x00, 0x99, 17, 4});
    DeviceCommunication_Settings c;
    EXPECT_EQ(driver->DeviceCommunication_Settings_Get(c), no_errors);
    EXPECT_EQ(port.last().capacity, 4u);
    EXPECT_EQ(c, (DeviceCommunication_Settings{no_errors, 17, 4}));

    c.errors = operation_fail; // never sent
    port.expect(0xA5, {0, 0, 17, 4}).reply({0x00});
    EXPECT_EQ(driver->DeviceCommunication_Settings_Set(c), no_errors);
    port.expect(0xA5).reply({0xFB});
    EXPECT_EQ(driver->DeviceCommunication_Settings_Set(c), incorrect_operation);
}

TEST_P(P9GKSettings, TheBaudRateCountIsByteZeroWhateverTheReplyHolds) {
    // Byte 0 is a count here, not a status, so 7 and 5 are successes too. Starting n at -1 shows
    // that a count of 0 was really stored.
    for (const ByteVector& reply : {ByteVector{7}, ByteVector{5, 0xFD, 1, 2, 3, 4, 5, 6, 7}, ByteVector{0}}) {
        port.expect(0xA6, {0xFF}).reply(reply);
        std::int32_t n = -1;
        EXPECT_EQ(driver->SerialCommunication_BaudRate_Count(n), no_errors);
        EXPECT_EQ(port.last().capacity, 9u);
        EXPECT_EQ(n, reply[0]);
    }
}

TEST_P(P9GKSettings, ABaudRateEntryEndsWithTheZeroTheDeviceLeavesOut) {
    struct Case {
        ByteVector text; // offsets 1 to 6
        std::string expected;
    };
    const Case cases[] = {
        {{'1', '9', '2', '0', 0, 0}, "19200"},
        {{'9', '6', '0', 0, 'x', 'y'}, "9600"},      // up to the first zero byte
        {{'1', '2', '3', '4', '5', '6'}, "1234560"}, // never past offset 6
        {{0, '1', 0, 0, 0, 0}, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Byte 0 echoes the index, and offsets 7 and 8 fill the record's last two fields.
        port.expect(0xA6, {2}).reply(bytes().u8(2).raw(c.text).u8(0xC0).u8(0x12));
        SerialCommunication_BaudRate rate;
        EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(2, rate), no_errors);
        EXPECT_EQ(rate, (SerialCommunication_BaudRate{c.expected, 0xC0, 0x12}));
    }
}

TEST_P(P9GKSettings, ABaudRateEntryEchoingAnotherIndexLeavesTheRecord) {
    const SerialCommunication_BaudRate before{"keep", 1, 2};
    SerialCommunication_BaudRate rate = before;
    // The echo 0xFF does not match 3, so nothing is stored, unlike the producer settings, which
    // are filled even on an error.
    port.expect(0xA6, {3}).reply({0xFF, '9', '6', '0', 0, 0, 0, 0x60, 0x00});
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(3, rate), index_out_of_range);
    EXPECT_EQ(rate, before);

    // The index travels as its low byte, and the echo is compared with that byte.
    port.expect(0xA6, {0}).reply({0x00, '1', '2', '0', 0, 0, 0, 12, 0});
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(256, rate), no_errors);
    EXPECT_EQ(rate, (SerialCommunication_BaudRate{"1200", 12, 0}));
}

} // namespace
