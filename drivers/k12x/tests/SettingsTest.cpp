// Producer settings, communication settings and the baud-rate list.

#include <gtest/gtest.h>

#include "K12XFixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12X;
using namespace TestSupport;
using K12XTest::ByteVector;

namespace {

class K12XSettings : public K12XTest::K12XDriver {};
K12X_BOTH_ORDERS(K12XSettings);

TEST_P(K12XSettings, ProducerSettingsReadAndWriteTheSevenFields) {
    // The reply is the status followed by the seven fields, one byte each, which gives the
    // capacity of 8. Here 3 decodes to input_current and 2 to mode_rs485.
    port.expect(0xE0, {}).reply({0x00, 3, 1, 1, 0, 4, 2, 1});
    ProducerSettings p;
    EXPECT_EQ(driver->ProducerSettings_Get(p), no_errors);
    EXPECT_EQ(port.last().capacity, 8u);
    EXPECT_EQ(p, (ProducerSettings{no_errors, input_current, 1, 1, 0, 4, mode_rs485, 1}));
    EXPECT_EQ(p.OutputsBinary_Count(), 4);

    // The status is stored; values outside the enumerations survive.
    port.expect(0xE0).reply({0xFF, 9, 1, 0, 1, 2, 7, 0});
    EXPECT_EQ(driver->ProducerSettings_Get(p), data_record_corrupted);
    EXPECT_EQ(p.errors, data_record_corrupted);
    EXPECT_EQ(p.bInputType, static_cast<EInputType>(9));
    EXPECT_EQ(p.conectionType, static_cast<ECommunicationMode>(7));

    // The record's own errors value must not travel: the first byte sent is 0 although w holds
    // index_out_of_range.
    ProducerSettings w{index_out_of_range, input_voltage, 1, 0, 1, 3, mode_rs232, 0};
    port.expect(0xE1, {0, 2, 1, 0, 1, 3, 1, 0}).reply({0x00});
    EXPECT_EQ(driver->ProducerSettings_Set(w), no_errors);
    port.expect(0xE1).reply({0xFA});
    EXPECT_EQ(driver->ProducerSettings_Set(w), try_change_locked_item);
}

TEST_P(K12XSettings, CommunicationSettingsKeepTheAddressAtTwo) {
    // Byte 1 of the reply is skipped: 0x99 shows up nowhere in the record, and the address comes
    // from byte 2. The write below sends 0 in that place.
    port.expect(0xA4, {}).reply({0x00, 0x99, 17, 4});
    DeviceCommunication_Settings s;
    EXPECT_EQ(driver->DeviceCommunication_Settings_Get(s), no_errors);
    EXPECT_EQ(s, (DeviceCommunication_Settings{no_errors, 17, 4}));

    s.bAddress = 240;
    s.bBaudRateIndex = 2;
    port.expect(0xA5, {0, 0, 240, 2}).reply({0x00});
    EXPECT_EQ(driver->DeviceCommunication_Settings_Set(s), no_errors);
}

TEST_P(K12XSettings, BaudRatesAreACountAndEntriesInTens) {
    // Index 0xFF asks for the count. The reply carries it in byte 0, and the 0xFD after it does
    // not turn the result into an error. The capacity is that of an entry: index, six characters
    // and two more bytes.
    port.expect(0xA6, {0xFF}).reply({5, 0xFD});
    std::int32_t n = 0;
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Count(n), no_errors);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(port.last().capacity, 9u);

    struct Case {
        ByteVector reply;
        KaErrors result;
        SerialCommunication_BaudRate rate;
    };
    const SerialCommunication_BaudRate before{"old", 7, 7};
    // The text comes in tens, so a zero is appended: "1920" becomes "19200". "115200" fills all
    // six places with no terminator, and the bytes 1 and 2 behind it must not run into the text.
    const Case cases[] = {
        {Bytes().u8(3).text("1920", 6).u8(0x80).u8(0x25), no_errors, {"19200", 0x80, 0x25}},
        {Bytes().u8(3).text("115200", 6).u8(1).u8(2),
         no_errors,
         {"1152000", 1, 2}},                                                    // six characters, no zero
        {Bytes().u8(4).text("960", 6).u8(1).u8(2), index_out_of_range, before}, // another entry echoed
    };
    for (const auto& c : cases) {
        port.expect(0xA6, {3}).reply(c.reply);
        // Each case starts from the same old record, so the entry with the wrong echo, 4 instead
        // of 3, can be seen to change nothing.
        SerialCommunication_BaudRate rate = before;
        EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(3, rate), c.result);
        EXPECT_EQ(rate, c.rate);
    }
}

} // namespace
