/*
 * Checks the common driver operations against a scripted line, which answers expected requests and
 * records each exchange. A test first scripts the replies, then calls the driver and compares the
 * decoded records, the bytes sent and the number of exchanges. The fixture runs its tests once in
 * each byte order, with identification already done and cleared from the record. The others build
 * their own line to cover identification, the two attempts at setting an address, closed channels
 * and exceptions. The script must be set before the driver is built wherever the constructor
 * identifies the device.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "portlink/Clock.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/Printers.h"
#include "testsupport/ScriptedLine.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace TestSupport;
using Telvik::Clock::ClockConvertors;
using Telvik::Clock::Info_DateTime;
using Telvik::Convertions::Endians::Big;
using Telvik::Convertions::Endians::Little;

namespace {

using ByteVector = std::vector<std::uint8_t>;

// GoogleTest puts this text into the test name, which allows only letters, digits and underscores,
// so the orders are written out as single words.
const char* orderName(const ::testing::TestParamInfo<Order>& info) {
    return info.param == Order::Little ? "LeastSignificantFirst" : "MostSignificantFirst";
}

// The multi-byte values read differently when their bytes are turned round: 0x0102 would become
// 0x0201. The capacities run from 1 to 14, so a field read from a neighbouring position gives a
// wrong number.
DeviceIdentity sampleIdentity(Order order) {
    DeviceIdentity id;
    id.order = order;
    id.family = 500;
    id.versionMajor = 3;
    id.versionMinor = 0x0102;
    id.familyDerivation = 4;
    id.interfaceCommon = 5;
    id.interfaceDerivation = 6;
    id.interfaceName = "K40PROTO";
    id.serialNumber = 0x11223344;
    id.serialTime = 0x0A0B0C0D;
    for (std::uint8_t i = 0; i < 14; ++i)
        id.capacities[i] = static_cast<std::uint8_t>(i + 1);
    id.maximalSerialSpeed = 115200;
    return id;
}

// A driver on a scripted line, identified in the line's byte order, with the
// identification exchanges cleared from the record.
class BaseDriver : public ::testing::TestWithParam<Order> {
protected:
    void SetUp() override {
        // Scripted before the driver exists, because its constructor sends the three
        // identification requests at once.
        ExpectIdentification(port, sampleIdentity(order()));
        driver = std::make_unique<DeviceDriverBase>(line.envelope(), true);
        ASSERT_EQ(port.problems(), "");
        ASSERT_EQ(driver->Device_Get(), k40);
        // Clears the identification exchanges, so counts and last() in a test refer to that test's
        // own requests.
        port.reset();
    }
    // Looks at the port after every test of the fixture, so a mismatch noted there fails a test
    // that did not check for it itself.
    void TearDown() override { EXPECT_EQ(port.problems(), ""); }

    Order order() const { return GetParam(); }
    Bytes bytes() const { return Bytes(GetParam()); }

    // The order of these members matters: port refers into line and must come after it, and driver
    // comes last so that it is destroyed before the line it talks on.
    ScriptedLine line{1};
    ScriptedPort& port = line.port();
    std::unique_ptr<DeviceDriverBase> driver;
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, BaseDriver, ::testing::Values(Order::Little, Order::Big), orderName);

// ---- identification ----

TEST_P(BaseDriver, IdentificationSetsTheByteOrderFirstAndDecodesEverythingInIt) {
    // A line of its own, because the fixture has already wiped the record of its driver's
    // identification. Address 9 also differs from the fixture's 1, so a fixed address would show.
    ScriptedLine fresh(9);
    ExpectIdentification(fresh.port(), sampleIdentity(order()));
    DeviceDriverBase d(fresh.envelope(), true);

    EXPECT_EQ(fresh.channel()->Endian_Get().get(), order() == Order::Little ? Little : Big);
    const auto v = d.DeviceVersion();
    EXPECT_EQ(v.deviceFamily, k40);
    EXPECT_EQ(v.bVersionMajor, 3);
    EXPECT_EQ(v.wVersionMinor, 0x0102);
    EXPECT_EQ(v.bFamilyDerivation, 4);
    EXPECT_EQ(v.bInterfaceCommon, 5);
    EXPECT_EQ(v.bInterfaceDerivation, 6);
    EXPECT_EQ(v.lpszInterfaceName, "K40PROTO");
    EXPECT_EQ(d.DeviceSerialNumber().dwNumber, 0x11223344u);
    EXPECT_EQ(d.DeviceSerialNumber().dwTime, 0x0A0B0C0Du);
    const auto c = d.DeviceConfiguration();
    // The expected values are positions in the record: capacities[3] holds 4 and is the smallest
    // binary input count, and capacities[9] holds 10 and is the program count.
    EXPECT_EQ(c.bInputsAnalog_Count_Min, 1);
    EXPECT_EQ(c.bInputsBinary_Count_Min, 4);
    EXPECT_EQ(c.bPrograms_Count, 10);
    EXPECT_EQ(c.bDeviceFunctionality, 14);
    EXPECT_EQ(c.dwMaximalSerialSpeed, 115200u);

    const auto& x = fresh.port().exchanges();
    ASSERT_EQ(x.size(), 3u);
    // The order of the commands is part of the check: version, serial number, configuration. The
    // serial number reply has room for two 32-bit fields, 8 bytes, and the configuration for 14
    // single bytes and one 32-bit field, 18 bytes.
    const std::uint8_t commands[] = {0x00, 0x04, 0x02};
    const std::uint32_t capacities[] = {24, 8, 18};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(x[i].format, Format::Main);
        EXPECT_EQ(x[i].address, 9);
        EXPECT_EQ(x[i].command, commands[i]);
        EXPECT_TRUE(x[i].request.empty());
        EXPECT_EQ(x[i].capacity, capacities[i]);
    }
    EXPECT_EQ(d.DevicePortName(), "scripted");
    EXPECT_EQ(d.DeviceAddress(), 9u);
    EXPECT_EQ(fresh.port().problems(), "");
}

TEST(Identification, AnyNonZeroOrderByteMeansMostSignificantFirst) {
    ScriptedLine line;
    DeviceIdentity id = sampleIdentity(Order::Big);
    // The other multi-byte fields still arrive most significant byte first. If only the value 1
    // meant that order, the serial number would come out as 0x44332211.
    id.orderByte = 0x02;
    ExpectIdentification(line.port(), id);
    DeviceDriverBase d(line.envelope(), true);
    EXPECT_EQ(d.Device_Get(), k40);
    EXPECT_EQ(d.DeviceSerialNumber().dwNumber, 0x11223344u);
}

TEST(Identification, InterfaceNameKeepsAllEightCharacters) {
    ScriptedLine line;
    DeviceIdentity id = sampleIdentity(Order::Little);
    // Four bytes are given and the remaining four of the field are zero. The expected text has
    // nine bytes, since 0xE9 turns into two and the zeros are kept, both the one inside the name
    // and those at the end.
    id.interfaceName = std::string("K\xE9") + '\0' + "X";
    ExpectIdentification(line.port(), id);
    DeviceDriverBase d(line.envelope(), true);
    const std::string expected = std::string("K\xC3\xA9") + '\0' + "X" + std::string(4, '\0');
    EXPECT_EQ(d.DeviceVersion().lpszInterfaceName, expected);
}

TEST(Identification, P9DeviceAnswersOnlyTheP9VersionRequest) {
    ScriptedLine line;
    line.channel()->Endian_Set(1); // left as it was by the P9 fallback
    ExpectP9Identification(line.port(), 51, 2, 7, 3);
    DeviceDriverBase d(line.envelope(), true);
    EXPECT_EQ(line.port().problems(), "");
    EXPECT_EQ(d.Device_Get(), p9);
    const auto v = d.DeviceVersion();
    EXPECT_EQ(v.bFamilyDerivation, 2);
    EXPECT_EQ(v.wVersionMinor, 7);
    EXPECT_EQ(v.bVersionMajor, 3);
    EXPECT_EQ(v.lpszInterfaceName, "");
    // Two exchanges are the unanswered main-format request and the P9 one. A third would mean that
    // the serial number was asked of a p9 device.
    ASSERT_EQ(line.port().exchanges().size(), 2u); // no serial number, no configuration
    EXPECT_EQ(line.port().exchanges()[1].format, Format::P9);
    // The P9 version reply consists of four single-byte fields.
    EXPECT_EQ(line.port().exchanges()[1].capacity, 4u);
    EXPECT_EQ(d.DeviceSerialNumber(), Identification_SerialNumber());
    EXPECT_EQ(line.channel()->Endian_Get().get(), Big);
}

TEST(Identification, AFormatKnownIsAskedFirstWithTheOtherAsFallback) {
    {
        // Heard in P9 on this channel: the next version read goes to P9 first.
        ScriptedLine line;
        // This script covers the silent main format and the P9 answer; the one used for the second
        // read covers the P9 request alone, since the channel has by then heard P9.
        ExpectP9Identification(line.port(), 51);
        DeviceDriverBase d(line.envelope(), true);
        ExpectP9Identification_Heard(line.port(), 51, 0, 4);
        Identification_DeviceVersion v;
        EXPECT_EQ(d.Identification_Version_Get(v), no_errors);
        EXPECT_EQ(v.wVersionMinor, 4);
        // Silent in P9 now: the main format is still tried.
        line.port().expectP9(0x00).noReply();
        line.port().expect(0x00).noReply();
        // Both formats stay silent here, so the read fails although the channel remembers an
        // earlier P9 answer.
        EXPECT_EQ(d.Identification_Version_Get(v), read_data_fail);
        EXPECT_EQ(line.port().problems(), "");
    }
    {
        // Said by the host: P9 first, nothing in the main format.
        ScriptedLine line;
        ExpectP9Identification_Heard(line.port(), 51);
        DeviceDriverBase d(line.envelope(), true, FrameFormat::P9);
        EXPECT_EQ(line.port().problems(), "");
        EXPECT_EQ(d.Device_Get(), p9);
        // A single exchange proves that the main format was not tried at all once P9 had answered.
        EXPECT_EQ(line.port().exchanges().size(), 1u);
    }
    {
        // Said wrongly: a device of the main format is found all the same.
        ScriptedLine line;
        line.port().expectP9(0x00).noReply();
        ExpectIdentification(line.port(), sampleIdentity(Order::Little));
        DeviceDriverBase d(line.envelope(), true, FrameFormat::P9);
        EXPECT_EQ(line.port().problems(), "");
        // The configuration is read only after a version reply, so this flag shows that
        // identification went on normally after the wrong first guess.
        EXPECT_TRUE(d.IdentificationRead().configuration);
    }
}

TEST(Identification, P9FallbackWithAnotherFamilyGoesOnToSerialAndConfiguration) {
    ScriptedLine line;
    ExpectP9Identification(line.port(), 52);
    // Family 52 was found through the P9 format, yet the serial number and the configuration are
    // requested in the main format.
    line.port().expect(0x04, {}).reply(Bytes().u32(77).u32(0));
    line.port().expect(0x02, {}).noReply();
    DeviceDriverBase d(line.envelope(), true);
    EXPECT_EQ(line.port().problems(), "");
    EXPECT_EQ(d.Device_Get(), static_cast<DevicesFamily>(52));
    EXPECT_EQ(d.DeviceSerialNumber().dwNumber, 77u);
    EXPECT_EQ(d.DeviceConfiguration(), Identification_DeviceConfiguration()); // a failed read leaves it zero
    const auto reads = d.IdentificationRead();
    EXPECT_TRUE(reads.version);
    EXPECT_TRUE(reads.serialNumber);
    EXPECT_FALSE(reads.configuration) << "a read that failed is kept as failed";
}

TEST(Identification, KeepsWhichReadsSucceeded) {
    {
        ScriptedLine line;
        ExpectIdentification(line.port(), sampleIdentity(Order::Little));
        // The driver is a temporary that is gone after this statement; the flags are kept as a
        // copy.
        const auto reads = DeviceDriverBase(line.envelope(), true).IdentificationRead();
        EXPECT_TRUE(reads.version && reads.serialNumber && reads.configuration);
    }
    {
        ScriptedLine line;
        ExpectP9Identification(line.port(), 51);
        const auto reads = DeviceDriverBase(line.envelope(), true).IdentificationRead();
        EXPECT_TRUE(reads.version);
        EXPECT_FALSE(reads.serialNumber || reads.configuration) << "a p9 device is asked neither";
    }
    {
        ScriptedLine line;
        line.port().expect(0x00).noReply();
        line.port().expectP9(0x00).noReply();
        const auto reads = DeviceDriverBase(line.envelope(), true).IdentificationRead();
        EXPECT_FALSE(reads.version || reads.serialNumber || reads.configuration);
    }
}

TEST(Identification, SilentDeviceIsNone) {
    ScriptedLine line;
    line.port().expect(0x00).noReply();
    line.port().expectP9(0x00).noReply();
    DeviceDriverBase d(line.envelope(), true);
    EXPECT_EQ(line.port().problems(), "");
    EXPECT_EQ(d.Device_Get(), none);
    // One request in each format and nothing more: without a version there is no serial number or
    // configuration request.
    EXPECT_EQ(line.port().exchanges().size(), 2u);
    Identification_DeviceVersion v;
    // Nothing is scripted for this direct call, so it gets no answer either and reports the
    // failure that the constructor could only show as family none.
    EXPECT_EQ(d.Identification_Version_Get(v), read_data_fail);
}

TEST(Identification, WithoutVersionCheckNothingIsSent) {
    ScriptedLine line;
    DeviceDriverBase d(line.envelope(), false);
    EXPECT_TRUE(line.port().exchanges().empty());
    // The family starts out as none, so it does not tell a silent device from one that was not
    // asked.
    EXPECT_EQ(d.Device_Get(), none);
    EXPECT_EQ(d.LevelActive(), level_logout);
    EXPECT_TRUE(d.AutoRefreash_IsActive());
}

TEST(Identification, EmptyEnvelopeGivesNone) {
    // Covers two kinds of emptiness: no envelope at all, and below an envelope that exists but has
    // no channel.
    DeviceDriverBase nothing(nullptr, true);
    EXPECT_EQ(nothing.Device_Get(), none);
    EXPECT_EQ(nothing.DevicePortName(), std::nullopt);
    EXPECT_EQ(nothing.DeviceAddress(), 0u);

    auto empty = std::make_shared<Telvik::IO::CommunicationInterfaces::CommunicationOnChannelEnvelope>();
    DeviceDriverBase d(empty, true);
    EXPECT_EQ(d.Device_Get(), none);
    // The year lies within the range that can be sent, so write_data_fail comes from the missing
    // channel and not from the range check, which would give incorrect_operation.
    Info_DateTime t{0, 0, 0, 1, 1, 2020};
    EXPECT_EQ(d.Info_DateTime_Set(t), write_data_fail);
}

// A model driver in miniature: its own serial-number read, identification as
// the last step of its constructor.
class SerialOverrideDriver : public DeviceDriverBase {
public:
    explicit SerialOverrideDriver(Envelope e) : DeviceDriverBase(std::move(e), DeferIdentification) {
        // Inside this body the object is already a SerialOverrideDriver, so the virtual serial
        // number read reaches the override below.
        Identify();
        Identify(); // a second call does nothing
    }
    explicit SerialOverrideDriver(DeviceDriverBase& base) : DeviceDriverBase(base, DeferIdentification) {
        Identify();
    }

    KaErrors Identification_SerialNumber_Get(Identification_SerialNumber& serial) override {
        ++overrideCalls;
        Wire::SSerialResult reply;
        const KaErrors r = Kit().Exchange(0x06, reply); // this model asks another command
        if (r != no_errors) return r;
        // One reply byte becomes the whole serial number; dwTime is not set and keeps its earlier
        // value.
        serial.dwNumber = Reader(reply).get_u8(0);
        return no_errors;
    }
    bool IdentifiedOnce() const { return Identified(); }

    // Initialised before the constructor body runs, so the calls made by Identify are counted from
    // zero.
    int overrideCalls = 0;
};

TEST(Identification, RunsOnceThroughTheMostDerivedOverrides) {
    ScriptedLine line;
    auto& port = line.port();
    port.expect(0x00, {}).reply(VersionReply(sampleIdentity(Order::Little)));
    // Command 0x06 in the place of 0x04 shows that the override was used. The base read would have
    // sent 0x04 and left this expectation unmet.
    port.expect(0x06, {}).reply({42});
    port.expect(0x02, {}).reply(ConfigurationReply(sampleIdentity(Order::Little)));
    SerialOverrideDriver d(line.envelope());
    EXPECT_EQ(port.problems(), "");
    EXPECT_TRUE(d.IdentifiedOnce());
    EXPECT_EQ(d.overrideCalls, 1);
    EXPECT_EQ(d.DeviceSerialNumber().dwNumber, 42u);
    // The second Identify call in the constructor adds no exchange, so the count stays at three.
    EXPECT_EQ(port.exchanges().size(), 3u);
}

TEST(Identification, ModelDriverBuiltFromTheBaseTakesItsEnvelopeAndIdentifiesAgain) {
    ScriptedLine line;
    ExpectIdentification(line.port(), sampleIdentity(Order::Big));
    DeviceDriverBase host(line.envelope(), true);
    // Changes a switch on the host so that the last check can tell a copied setting from the
    // model's own default.
    host.AutoRefreash_Allow(false);
    line.port().expect(0x00, {}).reply(VersionReply(sampleIdentity(Order::Big)));
    line.port().expect(0x06, {}).reply({7});
    line.port().expect(0x02, {}).reply(ConfigurationReply(sampleIdentity(Order::Big)));
    SerialOverrideDriver model(host);
    EXPECT_EQ(line.port().problems(), "");
    // Compares the pointers: both drivers hold the same envelope, not two equal ones.
    EXPECT_EQ(model.ComChannel_Get(), host.ComChannel_Get());
    EXPECT_EQ(model.Device_Get(), k40);
    EXPECT_EQ(model.DeviceSerialNumber().dwNumber, 7u);
    EXPECT_TRUE(model.AutoRefreash_Allow()); // only the envelope is taken over
}

// ---- serial number, configuration, address ----

TEST_P(BaseDriver, SerialNumberAndConfigurationReads) {
    port.expect(0x04, {}).reply(bytes().u32(0xCAFE0001).u32(86400));
    Identification_SerialNumber s;
    EXPECT_EQ(driver->Identification_SerialNumber_Get(s), no_errors);
    EXPECT_EQ(s.dwNumber, 0xCAFE0001u);
    EXPECT_EQ(s.dwTime, 86400u);

    port.expect(0x04).noReply();
    // Starts with a recognisable value, so the comparison after the failed read shows that the
    // record was not cleared or half filled.
    Identification_SerialNumber kept(5);
    EXPECT_EQ(driver->Identification_SerialNumber_Get(kept), read_data_fail);
    EXPECT_EQ(kept, Identification_SerialNumber(5));

    // Each byte holds its own position, so the expected numbers below name the place of the field:
    // the third, the ninth and the thirteenth.
    port.expect(0x02, {}).reply(bytes().raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}).u32(9600));
    Identification_DeviceConfiguration c;
    EXPECT_EQ(driver->Identification_DeviceConfiguration_Get(c), no_errors);
    EXPECT_EQ(c.bInputsAnalog_Types_Count, 3);
    EXPECT_EQ(c.bOutputsAnalog_Count_Max, 9);
    EXPECT_EQ(c.bRecordDirectoryItems, 13);
    EXPECT_EQ(c.dwMaximalSerialSpeed, 9600u);
}

TEST_P(BaseDriver, AddressGetSendsTheSerialNumberInDeviceOrder) {
    Identification_SerialNumber s(0x01020304);
    s.dwTime = 0x0A0B0C0D;
    // The request is the number followed by the time, 8 bytes, built in the order under test. The
    // driver has to use the order learned from identification.
    port.expect(0x06, bytes().u32(0x01020304).u32(0x0A0B0C0D)).reply({42});
    Identification_NetAddress a;
    EXPECT_EQ(driver->Identification_Address_Get(s, a), no_errors);
    EXPECT_EQ(a.bAddress, 42);
    EXPECT_EQ(port.last().capacity, 1u);

    port.expect(0x06).noReply();
    Identification_NetAddress kept(3);
    EXPECT_EQ(driver->Identification_Address_Get(s, kept), read_data_fail);
    EXPECT_EQ(kept.bAddress, 3);
}

struct AddressSetCase {
    const char* name;
    std::optional<std::uint8_t> first; // status of the first attempt; nullopt: no answer
    std::optional<std::uint8_t> second;
    // Kept apart from second because a missing reply and a request that was not sent are different
    // things: a silent second attempt still counts as an exchange.
    bool secondSent;
    KaErrors expected;
};

// GoogleTest finds this by argument type and prints the case name in a failure message instead of
// the raw bytes of the struct.
void PrintTo(const AddressSetCase& c, std::ostream* os) {
    *os << c.name;
}

class AddressSet : public ::testing::TestWithParam<AddressSetCase> {};

TEST_P(AddressSet, LeastSignificantFirstThenMostSignificantFirst) {
    const auto& c = GetParam();
    ScriptedLine line(1);
    auto broadcast = line.broadcast();
    broadcast->lpcChannel->Endian_Set(1); // the channel's own order plays no part
    DeviceDriverBase d(broadcast, false);

    // Both requests are 9 bytes: the address 17, then the number and the time. The number 12345678
    // used below is 0x00BC614E, so it begins with 4E 61 BC 00 here and with 00 BC 61 4E in the
    // other order.
    const ByteVector lsb = Bytes(Order::Little).u8(17).u32(0x00BC614E).u32(0x12345678);
    const ByteVector msb = Bytes(Order::Big).u8(17).u32(0x00BC614E).u32(0x12345678);
    auto& first = line.port().expect(0x07, lsb).to(0xFF);
    if (c.first) first.reply({*c.first});
    // The second request is scripted only where it should be sent, so an unwanted retry has
    // nothing to match.
    if (c.secondSent) {
        auto& second = line.port().expect(0x07, msb).to(0xFF);
        if (c.second) second.reply({*c.second});
    }

    Identification_SerialNumber s(12345678);
    s.dwTime = 0x12345678;
    Identification_NetAddress a(17);
    EXPECT_EQ(d.Identification_Address_Set(s, a), c.expected);
    EXPECT_EQ(line.port().problems(), "");
    EXPECT_EQ(line.port().exchanges().size(), c.secondSent ? 2u : 1u);
    EXPECT_EQ(line.port().exchanges()[0].capacity, 1u);
}

// The path turns on whether the first status is exactly zero. With 0xFD or no answer the second
// attempt follows and its status alone decides: 0x00 and 0x80 give no_errors, 0xFE gives
// write_access_denied, and silence gives write_data_fail whatever the first attempt said.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressSet,
    ::testing::Values(AddressSetCase{"FirstAccepted", 0x00, std::nullopt, false, no_errors},
                      AddressSetCase{"SecondAccepted", 0xFD, 0x00, true, no_errors},
                      AddressSetCase{"FirstSilentSecondAccepted", std::nullopt, 0x00, true, no_errors},
                      // only a zero status counts on the first attempt
                      AddressSetCase{"FirstSuccessCodeIsRetried", 0x80, 0x80, true, no_errors},
                      AddressSetCase{"SecondRefused", 0xFE, 0xFE, true, write_access_denied},
                      AddressSetCase{"SecondSilent", 0x05, std::nullopt, true, write_data_fail},
                      AddressSetCase{"BothSilent", std::nullopt, std::nullopt, true, write_data_fail}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- process control ----

TEST_P(BaseDriver, ProcessStateGetDecodesTheRecordAndReturnsItsStatus) {
    // Six single bytes and two 32-bit fields make up the 14 bytes checked below. The fifth byte,
    // 0x82, is the status and becomes both the field and the return value, while the rest of the
    // record is still decoded.
    port.expect(0x10, {}).reply(bytes().u8(1).u8(2).u8(3).u8(4).u8(0x82).u8(6).u32(3600).u32(0x01020304));
    Interoperability_ProcessState s;
    EXPECT_EQ(driver->Interoperability_ProcessState_Get(s), introp_no_running_process);
    EXPECT_EQ(s.command, process_run);
    EXPECT_EQ(s.bAuxCommand, 2);
    EXPECT_EQ(s.bProcessNumber, 3);
    EXPECT_EQ(s.bProcessEtap, 4);
    EXPECT_EQ(s.errors, introp_no_running_process);
    EXPECT_EQ(s.bReserved, 6);
    EXPECT_EQ(s.dwTotalTime, 3600u);
    EXPECT_EQ(s.dwEtapTime, 0x01020304u);
    EXPECT_EQ(port.last().capacity, 14u);

    // Five bytes and nine zeros fill the same 14 bytes. The step byte 0xFF is compared with the
    // ProcessIsDone constant.
    port.expect(0x10).reply(bytes().u8(1).u8(0).u8(0).u8(0xFF).u8(0x05).zeros(9));
    EXPECT_EQ(static_cast<int>(driver->Interoperability_ProcessState_Get(s)),
              5); // a device state, not an error
    EXPECT_EQ(s.bProcessEtap, Interoperability_ProcessState::ProcessIsDone);

    port.expect(0x10).noReply();
    Interoperability_ProcessState kept;
    kept.bProcessNumber = 9;
    EXPECT_EQ(driver->Interoperability_ProcessState_Get(kept), read_data_fail);
    EXPECT_EQ(kept.bProcessNumber, 9);
}

TEST_P(BaseDriver, ProcessStateSetSendsTheRecordAndDecodesTheStatusAsProcessControl) {
    Interoperability_ProcessState s;
    s.command = process_goto;
    s.bAuxCommand = 2;
    s.bProcessNumber = 7;
    s.bProcessEtap = 3;
    // The request expected below carries 0xE2 for this field, not the 0x80 that a device would
    // send for the same error.
    s.errors = introp_system_error; // sent as its low byte
    s.bReserved = 0x55;
    s.dwTotalTime = 100000;
    s.dwEtapTime = 59;
    const ByteVector request = bytes().u8(3).u8(2).u8(7).u8(3).u8(0xE2).u8(0x55).u32(100000).u32(59);
    port.expect(0x11, request).reply({0x81});
    EXPECT_EQ(driver->Interoperability_ProcessState_Set(s), introp_another_process_is_running);
    EXPECT_EQ(port.last().capacity, 1u);
    // The same request is expected three times, which also shows that sending does not alter the
    // caller's record.
    port.expect(0x11, request).reply({0x00});
    EXPECT_EQ(driver->Interoperability_ProcessState_Set(s), no_errors);
    port.expect(0x11, request).noReply();
    EXPECT_EQ(driver->Interoperability_ProcessState_Set(s), write_data_fail);
}

TEST_P(BaseDriver, ProcessValuesWithSeveralBands) {
    Bytes reply = bytes().u32(1000).u8(0x00).u8(2).u8(5).u8(3); // time, status, state, active, 3 bands
    reply.raw({1, 1}).i16(-215).i16(300);                       // active, one decimal place
    reply.raw({0, 0}).i16(42).i16(-7);                          // inactive
    reply.raw({9, 2}).i16(1234).i16(5);                         // any non-zero flag is active
    // The reply holds 8 header bytes and three bands of 6 bytes, 26 in all, although the driver
    // offers room for the full 200. A shorter reply is normal here.
    port.expect(0x12, {}).reply(reply);
    Interoperability_ProcesValues v;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), no_errors);
    EXPECT_EQ(port.last().capacity, 200u);
    EXPECT_EQ(v.header.dwSecTime, 1000u);
    EXPECT_EQ(v.header.errors, no_errors);
    EXPECT_EQ(v.header.bProcessState, 2);
    EXPECT_EQ(v.header.bActiveProccess, 5);
    ASSERT_TRUE(v.bands.has_value());
    ASSERT_EQ(v.bands->size(), 3u);
    const auto& b = *v.bands;
    EXPECT_TRUE(b[0].bfActive);
    EXPECT_FLOAT_EQ(b[0].rValueMeasured, -21.5f);
    EXPECT_FLOAT_EQ(b[0].rValueTarget, 30.0f);
    EXPECT_FALSE(b[1].bfActive);
    EXPECT_FLOAT_EQ(b[1].rValueMeasured, 42.0f);
    EXPECT_FLOAT_EQ(b[1].rValueTarget, -7.0f);
    EXPECT_TRUE(b[2].bfActive);
    // Two decimal places apply to both numbers of this band: 1234 becomes 12.34 and 5 becomes
    // 0.05.
    EXPECT_FLOAT_EQ(b[2].rValueMeasured, 12.34f);
    EXPECT_FLOAT_EQ(b[2].rValueTarget, 0.05f);
    // Three bands give only two entries in this text, so it cannot be matched to the bands by
    // position.
    EXPECT_EQ(v.TargetValues_ToString(), "30; 0; ");
}

TEST_P(BaseDriver, ProcessValuesWithNoBandsGiveAnEmptyListAndTheHeaderStatus) {
    port.expect(0x12).reply(bytes().u32(7).u8(0x80).u8(1).u8(2).u8(0));
    Interoperability_ProcesValues v;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), introp_system_error);
    EXPECT_EQ(v.header.errors, introp_system_error);
    // An empty list and no list are different results: the reply arrived and said zero bands, so
    // the list must exist. The error status does not keep it from being set.
    ASSERT_TRUE(v.bands.has_value());
    EXPECT_TRUE(v.bands->empty());
    EXPECT_EQ(v.TargetValues_ToString(), "");
}

TEST_P(BaseDriver, ProcessValuesCountAboveTheRecordIsClampedTo32) {
    // The reply announces 200 bands but carries 32. Following the announced count would read far
    // beyond the record.
    Bytes reply = bytes().u32(0).u8(0).u8(0).u8(0).u8(200);
    for (int i = 0; i < 32; ++i)
        reply.u8(1).u8(0).i16(static_cast<std::int16_t>(i)).i16(static_cast<std::int16_t>(-i));
    // 8 header bytes and 32 bands of 6 bytes fill the record exactly, so the last band checked
    // below ends at its last byte.
    ASSERT_EQ(reply.size(), 200u);
    port.expect(0x12).reply(reply);
    Interoperability_ProcesValues v;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), no_errors);
    ASSERT_EQ(v.bands->size(), 32u);
    EXPECT_FLOAT_EQ((*v.bands)[31].rValueMeasured, 31.0f);
    EXPECT_FLOAT_EQ((*v.bands)[31].rValueTarget, -31.0f);
}

TEST_P(BaseDriver, ProcessValuesShortReplyLeavesUnsentBandsZero) {
    // Two bands announced, none sent: the record was cleared before the exchange.
    port.expect(0x12).reply(bytes().u32(1).u8(0).u8(0).u8(0).u8(2));
    Interoperability_ProcesValues v;
    // Five old bands with values that are not zero: after the read there must be two, both zero,
    // so neither the old count nor the old values may survive.
    v.bands = std::vector<Interoperability_ProcesValue_OneBand>(5, {true, 1.0f, 1.0f});
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), no_errors);
    ASSERT_EQ(v.bands->size(), 2u);
    for (const auto& b : *v.bands)
        EXPECT_EQ(b, Interoperability_ProcesValue_OneBand{});

    port.expect(0x12).noReply();
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), read_data_fail);
    EXPECT_EQ(v.bands->size(), 2u); // untouched
}

// ---- clock ----

TEST_P(BaseDriver, DateTimeGetConvertsTheDeviceSeconds) {
    const Info_DateTime when{9, 5, 8, 3, 7, 2014};
    // The seconds come from the opposite conversion, so this checks the round trip and the byte
    // order, not the starting point from which the device counts.
    port.expect(0x60, {}).reply(bytes().u32(ClockConvertors::ConvertTimeToSeconds(when)));
    Info_DateTime t;
    EXPECT_EQ(driver->Info_DateTime_Get(t), no_errors);
    EXPECT_EQ(t, when);
    EXPECT_EQ(port.last().capacity, 4u);

    port.expect(0x60).noReply();
    Info_DateTime kept{1, 2, 3, 4, 5, 2006};
    EXPECT_EQ(driver->Info_DateTime_Get(kept), read_data_fail);
    EXPECT_EQ(kept, (Info_DateTime{1, 2, 3, 4, 5, 2006}));
}

TEST_P(BaseDriver, DateTimeSetSendsOneBytePerFieldAndDecodesTheStatus) {
    Info_DateTime t{9, 5, 8, 3, 7, 2014};
    // The fields go out as second, minute, hour, day, month and year, with 2014 sent as 14. All
    // are single bytes, so the expected request is the same in both byte orders.
    port.expect(0x61, {9, 5, 8, 3, 7, 14}).reply({0x00});
    EXPECT_EQ(driver->Info_DateTime_Set(t), no_errors);
    EXPECT_EQ(port.last().capacity, 1u);
    port.expect(0x61).reply({0xFE});
    EXPECT_EQ(driver->Info_DateTime_Set(t), write_access_denied);
    port.expect(0x61).noReply();
    EXPECT_EQ(driver->Info_DateTime_Set(t), write_data_fail);
}

TEST_P(BaseDriver, DateTimeSetRefusesYearsTheRequestCannotCarry) {
    struct Case {
        std::uint16_t year;
        std::optional<std::uint8_t> sent; // nullopt: refused, nothing sent
    };
    // Takes both edges of the range from each side: 2000 and 2255 are sent as 0 and 255, while
    // 1999 and 2256 are refused.
    for (const Case c : {Case{1999, std::nullopt}, Case{2256, std::nullopt}, Case{0, std::nullopt},
                         Case{2000, 0}, Case{2255, 255}}) {
        SCOPED_TRACE(c.year);
        // Starts each case with an empty record, so the count of 0 or 1 below belongs to this year
        // alone.
        port.reset();
        Info_DateTime t{0, 0, 12, 1, 1, c.year};
        if (c.sent) port.expect(0x61, {0, 0, 12, 1, 1, *c.sent}).reply({0});
        EXPECT_EQ(driver->Info_DateTime_Set(t), c.sent ? no_errors : incorrect_operation);
        EXPECT_EQ(port.exchanges().size(), c.sent ? 1u : 0u);
        EXPECT_EQ(port.problems(), "");
    }
}

// ---- closing ----

// Every common operation, with the code it gives when nothing can be sent.
struct Operation {
    const char* name;
    // Each call makes its own records, so one operation can be run again on several drivers
    // without carrying anything over.
    std::function<KaErrors(DeviceDriverBase&)> call;
    KaErrors withoutChannel;
};

// Operations that read give read_data_fail and those that change the device give write_data_fail.
// A new common operation needs an entry here to be covered by the closing and exception tests.
std::vector<Operation> allOperations() {
    return {
        {"Version",
         [](DeviceDriverBase& d) {
             Identification_DeviceVersion v;
             return d.Identification_Version_Get(v);
         },
         read_data_fail},
        {"SerialNumber",
         [](DeviceDriverBase& d) {
             Identification_SerialNumber s;
             return d.Identification_SerialNumber_Get(s);
         },
         read_data_fail},
        {"Configuration",
         [](DeviceDriverBase& d) {
             Identification_DeviceConfiguration c;
             return d.Identification_DeviceConfiguration_Get(c);
         },
         read_data_fail},
        {"AddressGet",
         [](DeviceDriverBase& d) {
             Identification_SerialNumber s;
             Identification_NetAddress a;
             return d.Identification_Address_Get(s, a);
         },
         read_data_fail},
        {"AddressSet",
         [](DeviceDriverBase& d) {
             Identification_SerialNumber s;
             Identification_NetAddress a(5);
             return d.Identification_Address_Set(s, a);
         },
         write_data_fail},
        {"ProcessStateGet",
         [](DeviceDriverBase& d) {
             Interoperability_ProcessState s;
             return d.Interoperability_ProcessState_Get(s);
         },
         read_data_fail},
        {"ProcessStateSet",
         [](DeviceDriverBase& d) {
             Interoperability_ProcessState s;
             return d.Interoperability_ProcessState_Set(s);
         },
         write_data_fail},
        {"ProcessValues",
         [](DeviceDriverBase& d) {
             Interoperability_ProcesValues v;
             return d.Interoperability_ProcesValues_Get(v);
         },
         read_data_fail},
        {"DateTimeGet",
         [](DeviceDriverBase& d) {
             Info_DateTime t;
             return d.Info_DateTime_Get(t);
         },
         read_data_fail},
        {"DateTimeSet",
         [](DeviceDriverBase& d) {
             // A year that can be sent, so that the operation gets as far as the exchange and does
             // not stop at the range check.
             Info_DateTime t{0, 0, 0, 1, 1, 2020};
             return d.Info_DateTime_Set(t);
         },
         write_data_fail},
    };
}

TEST(ComChannelClose, NothingReachesThePortAfterwardsForAnyHolderOfTheEnvelope) {
    auto line = ScriptedLine::Registered("scripted-close", 4);
    ExpectIdentification(line->port(), sampleIdentity(Order::Little));
    DeviceDriverBase host(line->envelope(), true);
    // The second driver shares the channel but identifies the device for itself, so the same three
    // replies are needed once more.
    ExpectIdentification(line->port(), sampleIdentity(Order::Little));
    DeviceDriverBase second(host.ComChannel_Get(), true); // shares the envelope
    ASSERT_EQ(line->port().problems(), "");
    // Drops the identification exchanges; otherwise the check that nothing was sent after closing
    // could not hold.
    line->port().reset();

    host.ComChannel_Close();
    EXPECT_EQ(host.ComChannel_Get(), nullptr);
    EXPECT_EQ(host.DevicePortName(), std::nullopt);
    EXPECT_EQ(host.DeviceAddress(), 0u);
    EXPECT_EQ(second.DevicePortName(), std::nullopt); // the shared envelope is empty now
    EXPECT_EQ(second.DeviceAddress(), 4u);            // it keeps the address it was made for
    EXPECT_FALSE(line->port().isOpen());              // the last device channel closed the port

    for (const auto& op : allOperations()) {
        SCOPED_TRACE(op.name);
        // The two drivers fail by different routes: host no longer has an envelope, while second
        // still holds one whose channel is gone. The result code has to be the same.
        EXPECT_EQ(op.call(host), op.withoutChannel);
        EXPECT_EQ(op.call(second), op.withoutChannel);
    }
    EXPECT_TRUE(line->port().exchanges().empty());
    host.ComChannel_Close(); // a second close does nothing
    second.ComChannel_Close();
    EXPECT_EQ(line->port().problems(), "");
}

TEST(ComChannelClose, AnEnvelopeEmptiedElsewhereStopsTheDriverToo) {
    ScriptedLine line;
    DeviceDriverBase d(line.envelope(), false);
    // The channel is closed from outside, so the driver is not told and still holds its envelope.
    // It must notice at the next operation that there is no channel.
    line.closeChannel(line.envelope());
    for (const auto& op : allOperations()) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.call(d), op.withoutChannel);
    }
    EXPECT_TRUE(line.port().exchanges().empty());
}

TEST(Exchanges, AnExceptionBelowIsAReadOrWriteFailure) {
    ScriptedLine line;
    DeviceDriverBase d(line.envelope(), false);
    for (const auto& op : allOperations()) {
        SCOPED_TRACE(op.name);
        // Operations that send only once leave one of the two scripted exceptions unused; the
        // reset removes it and the earlier exchanges before the next operation.
        line.port().reset();
        line.port().expectAny().raise().times(2); // the version read and the address set try twice
        EXPECT_EQ(op.call(d), op.withoutChannel);
        // Makes sure that something was sent. Otherwise the loop below would have nothing to check
        // and the failure code could come from a call that never reached the port.
        ASSERT_FALSE(line.port().exchanges().empty());
        for (const auto& x : line.port().exchanges())
            EXPECT_EQ(x.outcome, Outcome::Threw);
    }
}

// ---- properties ----

TEST(Properties, AutoRefreshSwitches) {
    ScriptedLine line;
    DeviceDriverBase d(line.envelope(), false);
    // Refreshing is active only while it is allowed and not stopped. Each switch is tried alone:
    // first stopped while allowed, then not allowed while not stopped, and the stop switch must
    // still read false in the second case.
    EXPECT_TRUE(d.AutoRefreash_IsActive());
    d.AutoRefreash_Stop(true);
    EXPECT_TRUE(d.AutoRefreash_Stop());
    EXPECT_FALSE(d.AutoRefreash_IsActive());
    d.AutoRefreash_Stop(false);
    d.AutoRefreash_Allow(false);
    EXPECT_FALSE(d.AutoRefreash_IsActive());
    EXPECT_FALSE(d.AutoRefreash_Stop());
    d.Recording_Allowed(true);
    d.RecordInterval(60);
    EXPECT_TRUE(d.Recording_Allowed());
    EXPECT_EQ(d.RecordInterval(), 60);
}

} // namespace
