// The host's serial transport against the simulator: the two sides of the
// line written independently meet here.

#include <gtest/gtest.h>

#include <array>

#include "ctlrsim/ctlrsim.h"
#include "portlink/SerialInterfaceWin32.h"

using namespace ctlrsim;
using Telvik::IO::CommunicationInterfaces::CommunicationInterfacesTypes;
using Telvik::IO::CommunicationInterfaces::SerialInterfaceWin32;

namespace {

TEST(PortLinkAgainstSimulator, ExchangesInBothFormatsAndRetriesOverABadReply) {
    Line line;
    auto& k40 = line.Add(MakeDevice("k40", 1, ByteOrder::Big, 4242));
    auto& p9 = line.Add(MakeDevice("p9", 5));
    line.Start();

    SerialInterfaceWin32 port(CommunicationInterfacesTypes::Serial, line.SlavePath());
    ASSERT_TRUE(port.open());

    std::array<std::uint8_t, 24> version{};
    ASSERT_TRUE(port.send_msg(1, 0x00, nullptr, 0, version.data(), version.size()));
    EXPECT_EQ(version[0], 1) << "big-endian";
    EXPECT_EQ(version[4] << 8 | version[5], 500);

    std::array<std::uint8_t, 4> p9Version{};
    ASSERT_TRUE(port.send_msg_P9(5, 0x00, nullptr, 0, p9Version.data(), p9Version.size()));
    EXPECT_EQ(p9Version[0], 51);
    EXPECT_FALSE(port.send_msg(5, 0x00, nullptr, 0, version.data(), version.size()))
        << "a P9 device does not answer the main format";

    // Every second reply with a broken checksum: the transport listens again,
    // sends again and gets the third reply.
    Faults f;
    f.corruptChecksum = FaultRule::Every(2);
    line.SetFaults(f);
    k40.ResetCounters();
    std::array<std::uint8_t, 8> serial{};
    const auto before = line.Counters().replies;
    ASSERT_TRUE(port.send_msg(1, 0x04, nullptr, 0, serial.data(), serial.size()));
    const auto after = line.Counters().replies - before;
    EXPECT_TRUE(after == 1 || after == 2) << "the first reply or the one after the resend";
    EXPECT_EQ(serial[3], 4242 & 0xFF);
    EXPECT_EQ(serial[2], 4242 >> 8);
    ASSERT_TRUE(port.send_msg(1, 0x04, nullptr, 0, serial.data(), serial.size()));
    EXPECT_EQ(k40.Received(0x04), line.Counters().replies - before);
    EXPECT_EQ(p9.Received(0x00, FrameKind::Main), 0u) << "the main frame to 5 never reached the P9 device";

    // A paced line at 19200 baud still works for the transport's timing.
    f = Faults{};
    f.pace = true;
    line.SetFaults(f);
    std::array<std::uint8_t, 200> values{};
    EXPECT_TRUE(port.send_msg(1, 0x12, nullptr, 0, values.data(), values.size()));
    EXPECT_TRUE(port.close());
}

} // namespace
