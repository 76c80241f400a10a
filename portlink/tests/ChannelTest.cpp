// The channel: the typed exchange over its port, failures as false, and the
// device's byte order.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "portlink/CommunicationChannel.h"
#include "portlink/Exceptions.h"
#include "portlink/SerialInterfaceWin32.h"
#include "support/FakePort.h"
#include "support/PtyDevice.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using Telvik::Convertions::Endians::EndianTypes;
using portlink_test::Bytes;
using portlink_test::FakePort;

// The request and the reply differ in size, so a mix-up of the two lengths in the channel would
// show in the recorded calls.
struct SRequest3 : WireRecord<3> {};
struct SReply5 : WireRecord<5> {};
// The records stand for bytes on the wire, so padding or an extra member would change what is sent
// and how much reply room is offered.
static_assert(sizeof(SRequest3) == 3 && sizeof(SReply5) == 5);

SRequest3 MakeRequest() {
    SRequest3 r{};
    r.bytes = {0xA1, 0xA2, 0xA3};
    return r;
}

// Answers with 1, 2, ... up to the capacity.
bool Count(const FakePort::Call&, std::uint8_t* reply, std::uint32_t capacity) {
    // Filling the whole capacity makes the reply itself show how much room the channel passed on:
    // five bytes give 1 to 5.
    for (std::uint32_t i = 0; i < capacity; ++i) reply[i] = static_cast<std::uint8_t>(i + 1);
    return true;
}

// Covers main and P9 framing, each with and without a request record. The fake port records the
// calls, so the test sees exactly what the channel handed over.
TEST(Channel, EachFormOfTheTypedExchangeForwardsAddressCommandRequestAndCapacity) {
    FakePort port;
    port.answer = Count;
    CommunicationChannel channel(&port, 0x2C);
    const SRequest3 request = MakeRequest();

    // Each form has its own reply record, so one that failed to fill its reply could not hide
    // behind another's result.
    SReply5 r1{}, r2{}, r3{}, r4{};
    EXPECT_TRUE(channel.SendAndReceive_Data(0x80, &r1));
    EXPECT_TRUE(channel.SendAndReceive_Data(0x81, &r2, &request));
    EXPECT_TRUE(channel.SendAndReceive_Data_P9(0x82, &r3));
    EXPECT_TRUE(channel.SendAndReceive_Data_P9(0x83, &r4, &request));

    ASSERT_EQ(port.calls.size(), 4u);
    const Bytes req(request.bytes.begin(), request.bytes.end());
    const struct {
        bool p9;
        std::uint8_t command;
        Bytes request;
    } expected[] = {{false, 0x80, {}}, {false, 0x81, req}, {true, 0x82, {}}, {true, 0x83, req}};
    // An exchange without a request record must reach the port with an empty request, not with a
    // zero-filled one.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(port.calls[i].p9, expected[i].p9) << i;
        EXPECT_EQ(port.calls[i].address, 0x2C) << i;
        EXPECT_EQ(port.calls[i].command, expected[i].command) << i;
        EXPECT_EQ(port.calls[i].request, expected[i].request) << i;
        EXPECT_EQ(port.calls[i].capacity, 5u) << i;
    }
    for (const auto* r : {&r1, &r2, &r3, &r4}) EXPECT_EQ(r->bytes, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
}

// A channel may be built with a null port; the exchange then reports false in all four forms and
// nothing is raised.
TEST(Channel, ExchangeWithoutAPortIsFalse) {
    CommunicationChannel channel(nullptr, 1);
    SReply5 reply{};
    const SRequest3 request = MakeRequest();
    EXPECT_FALSE(channel.SendAndReceive_Data(0x10, &reply));
    EXPECT_FALSE(channel.SendAndReceive_Data(0x10, &reply, &request));
    EXPECT_FALSE(channel.SendAndReceive_Data_P9(0x10, &reply));
    EXPECT_FALSE(channel.SendAndReceive_Data_P9(0x10, &reply, &request));
}

TEST(Channel, ExchangeOnAPortThatNeverOpenedIsFalse) {
    SerialInterfaceWin32 port(Serial, "/nonexistent/ttyS99");
    EXPECT_THROW(port.open(), CExceptionCommunication_UnusableDevice);
    CommunicationChannel channel(&port, 1);
    SReply5 reply{};
    // The pattern shows that a failed exchange leaves the caller's reply record as it was, so old
    // contents can't be taken for an answer unless the result is ignored.
    reply.bytes.fill(0xEE);
    EXPECT_FALSE(channel.SendAndReceive_Data(0x10, &reply));
    EXPECT_FALSE(channel.SendAndReceive_Data_P9(0x10, &reply));
    EXPECT_EQ(reply.bytes, (std::array<std::uint8_t, 5>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// The list goes beyond the library's own exceptions to standard ones and a plain int. A handler
// for std::exception alone would let the int through, so the channel has to catch everything.
TEST(Channel, EveryExceptionFromThePortBecomesFalse) {
    FakePort port;
    CommunicationChannel channel(&port, 1);
    const std::function<void()> throwers[] = {
        [] { throw CExceptionCommunication_UnusableDevice(); },
        [] { throw CExceptionCommunication_MessageIsToLong(); },
        [] { throw CExceptionCommunication_OperationFail(); },
        [] { throw std::bad_alloc(); },
        [] { throw std::runtime_error("x"); },
        [] { throw 42; },
    };
    for (const auto& t : throwers) {
        // The lambda holds t by reference, which is valid because the calls are made within the
        // same loop pass. The return is never reached, since each thrower raises first.
        port.answer = [&t](const FakePort::Call&, std::uint8_t*, std::uint32_t) -> bool {
            t();
            return true;
        };
        SReply5 reply{};
        const SRequest3 request = MakeRequest();
        EXPECT_FALSE(channel.SendAndReceive_Data(0x10, &reply));
        EXPECT_FALSE(channel.SendAndReceive_Data_P9(0x10, &reply, &request));
    }
}

// The port is really open on a pseudo-terminal, so false here comes from the request's length and
// not from an unusable port.
TEST(Channel, RequestTooLongForTheFrameIsFalseAndNothingIsSent) {
    portlink_test::PtyPair pty;
    SerialInterfaceWin32 port(Serial, pty.SlavePath());
    ASSERT_TRUE(port.open());
    CommunicationChannel channel(&port, 1);
    // The two frame formats have different limits: 11 bytes are already too many for P9, while the
    // main format is tried with 242.
    struct STooLong : WireRecord<242> {} tooLong{};
    struct SP9TooLong : WireRecord<11> {} p9TooLong{};
    SReply5 reply{};
    EXPECT_FALSE(channel.SendAndReceive_Data(0x10, &reply, &tooLong));
    EXPECT_FALSE(channel.SendAndReceive_Data_P9(0x10, &reply, &p9TooLong));
    // One read after both calls is enough: a byte from either format would still be waiting at the
    // far end.
    EXPECT_TRUE(pty.ReadFor(std::chrono::milliseconds(30)).empty());
}

// The channel keeps a pointer to the port, so speed and close act on the port object itself and
// are seen there.
TEST(Channel, PortPropertiesAreThePorts) {
    FakePort port("fake:props");
    CommunicationChannel channel(&port, 9);
    EXPECT_EQ(channel.get_PortName(), "fake:props");
    EXPECT_EQ(channel.get_Address(), 9);
    EXPECT_EQ(channel.Port(), &port);
    EXPECT_TRUE(channel.set_Speed(19200));
    EXPECT_EQ(port.speed, 19200u);
    EXPECT_EQ(channel.get_Speed(), 19200u);
    EXPECT_TRUE(channel.close());
    EXPECT_EQ(port.closes, 1);
}

TEST(Channel, ByteOrderStartsLittleAndFollowsEndianSet) {
    FakePort port;
    CommunicationChannel channel(&port, 1);
    EXPECT_EQ(channel.Endian_Get().get(), EndianTypes::Little);
    // In the starting order a value passes through unchanged; only a non-zero order reverses its
    // bytes.
    EXPECT_EQ(channel.Endian_Change<std::uint16_t>(0x0102), 0x0102);

    channel.Endian_Set(1);
    EXPECT_EQ(channel.Endian_Change<std::uint16_t>(0x0102), 0x0201);
    EXPECT_EQ(channel.Endian_Change<std::int16_t>(0x0102), 0x0201);
    EXPECT_EQ(channel.Endian_Change<std::uint32_t>(0x12345678u), 0x78563412u);
    // 1.0f has the bits 0x3F800000, which reverse to 0x0000803F. The test compares bits, because
    // the swapped pattern is no meaningful float value.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(channel.Endian_Change<float>(1.0f)), 0x0000803Fu);
    // A single byte has no order, so 8-bit values, signed or not, stay the same even while
    // reversal is on.
    EXPECT_EQ(channel.Endian_Change<std::uint8_t>(0xAB), 0xAB);
    EXPECT_EQ(channel.Endian_Change<std::int8_t>(-5), -5);

    channel.Endian_Set(0);
    EXPECT_EQ(channel.Endian_Change<std::uint16_t>(0x0102), 0x0102);

    // The order is stored as the device sent it: any non-zero value reverses.
    channel.Endian_Set(2);
    // The cast allows comparison with the raw 2, which must not be turned into 1 on the way in.
    EXPECT_EQ(static_cast<int>(channel.Endian_Get().get()), 2);
    EXPECT_EQ(channel.Endian_Change<std::uint16_t>(0x0102), 0x0201);

    // The copy refers to the same port object as the original, so the two channels share one line,
    // while address and byte order are carried along as values.
    CommunicationChannel copy = channel;
    EXPECT_EQ(copy.Port(), &port);
    EXPECT_EQ(copy.get_Address(), 1);
    EXPECT_EQ(static_cast<int>(copy.Endian_Get().get()), 2) << "copies carry the byte order";
}

TEST(Channel, CodecsOverRecordsUseTheDevicesOrder) {
    FakePort port;
    CommunicationChannel channel(&port, 1);
    SReply5 r{};
    channel.Endian_Set(1);
    channel.Writer(r).put_u16(1, 0xBEEF);
    // With the order set to 1 the high byte goes first: 0xBEEF at offset 1 fills bytes 1 and 2
    // with BE EF and leaves the neighbours zero.
    EXPECT_EQ(r.bytes, (std::array<std::uint8_t, 5>{0, 0xBE, 0xEF, 0, 0}));
    EXPECT_EQ(channel.Reader(r).get_u16(1), 0xBEEF);
    channel.Endian_Set(0);
    // The record's bytes have not changed, only the order in which the new reader takes them: BE
    // EF now reads low byte first as 0xEFBE.
    EXPECT_EQ(channel.Reader(r).get_u16(1), 0xEFBE);
}

} // namespace
