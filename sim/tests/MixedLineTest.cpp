// Every model on one simulated line, through the host's libraries: the main
// format at 19200 baud and the P9 format at 9600 on one port, each device
// identified and given its model's driver by its family.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <typeinfo>

#include "HostSide.h"
#include "ctlrsim/ctlrsim.h"
#include "driverbase/DeviceDriverBase.h"
#include "driverp9/DeviceDriverP9.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/CommunicationList.h"

using namespace Corvane::Controlers;
namespace Link = Telvik::IO::CommunicationInterfaces;

namespace {

// Puts devices of several families on one simulated line and drives them through the host's own
// channels and drivers. The first test opens a channel for each address, reads the family through
// a base driver, has the matching driver made from it, and then polls the drivers in a mixed
// order, so that the line must change rate between formats. The second test works below the
// drivers with raw frames, to show that the wrong-rate count on which the first one relies does
// rise on a mismatch.
struct Member {
    const char* model;
    std::uint8_t address;
    ctlrsim::ByteOrder order;
    DevicesFamily family;
};

// Channels and drivers are filled in this order, so an index in the polling loop means the same
// row here. That loop's order 0, 3, 1, 4, 2 gives k40, p9j, k12x, p9gk, k12; a new row must be
// added to it by hand.
const Member Members[] = {
    {"k40", 1, ctlrsim::ByteOrder::Little, k40}, {"k12x", 2, ctlrsim::ByteOrder::Big, k12X},
    {"k12", 3, ctlrsim::ByteOrder::Little, k12}, {"p9j", 4, ctlrsim::ByteOrder::Little, p9},
    {"p9gk", 5, ctlrsim::ByteOrder::Little, p9gk},
};

TEST(MixedLine, EachDeviceGetsItsModelsDriverAndAnswersBetweenTheOthers) {
    ctlrsim::LineOptions options;
    options.faults.pace = true;
    ctlrsim::Line line(options);
    for (const auto& m : Members) line.Add(ctlrsim::MakeDevice(m.model, m.address, m.order));
    line.Start();

    const auto families = DeviceDriver_Families();
    std::vector<Link::Envelope> channels;
    std::vector<std::unique_ptr<DeviceDriverBase>> drivers;
    for (const auto& m : Members) {
        channels.push_back(Link::CommunicationList::Channel_Open(line.SlavePath(), m.address));
        // Once constructed this way, the base driver can tell the family with no further call, and
        // the model's driver is made from it.
        DeviceDriverBase identified(channels.back(), true);
        ASSERT_EQ(identified.Device_Get(), m.family) << m.model;
        auto driver = DeviceDriver_Make(identified);
        ASSERT_NE(driver, nullptr) << m.model;
        EXPECT_EQ(driver->Device_Get(), m.family) << m.model;
        // Keeps the published list of families in step with what DeviceDriver_Make can build.
        EXPECT_NE(std::find(families.begin(), families.end(), m.family), families.end()) << m.model;
        drivers.push_back(std::move(driver));
    }
    // The generic controller has no model driver.
    line.Add(ctlrsim::MakeDevice("base", 9));
    {
        auto channel = Link::CommunicationList::Channel_Open(line.SlavePath(), 9);
        DeviceDriverBase generic(channel, true);
        EXPECT_EQ(generic.Device_Get(), base);
        // Null is the normal answer for a family without a driver, so callers must test for it.
        EXPECT_EQ(DeviceDriver_Make(generic), nullptr);
        Link::CommunicationList::Channel_Close(channel);
    }

    // Round after round over the whole line, the P9 between the main-format models.
    for (int round = 0; round < 3; ++round)
        for (std::size_t i : {0u, 3u, 1u, 4u, 2u}) {
            // The P9 reads its values in its own format; the others in the main one.
            Base::KaErrors read;
            // The branch follows the driver's real type, not the table, because the P9 values have
            // a struct of their own.
            if (auto* p9 = dynamic_cast<DeviceDriverP9*>(drivers[i].get())) {
                P9::Interoperability_ProcesValues_P9 values;
                read = p9->Interoperability_ProcesValues_Get(values);
            } else {
                Base::Interoperability_ProcesValues values;
                read = drivers[i]->Interoperability_ProcesValues_Get(values);
            }
            EXPECT_TRUE(Base::KaErrors_Decoder::IsSuccess(read)) << Members[i].model << " round " << round;
            Base::Identification_SerialNumber serial;
            EXPECT_TRUE(Base::KaErrors_Decoder::IsSuccess(drivers[i]->Identification_SerialNumber_Get(serial)))
                << Members[i].model;
            // The simulator's default serial follows the address, for example 10004 at address 4,
            // so a reply from the wrong device shows here.
            EXPECT_EQ(serial.dwNumber, 10000u + Members[i].address) << Members[i].model;
        }
    EXPECT_EQ(line.Counters().wrongRate, 0u) << "every frame went at its format's rate";

    // The drivers work over these channels, so they go first.
    drivers.clear();
    for (auto& c : channels) Link::CommunicationList::Channel_Close(c);
}

// A frame sent at the other format's rate is garbage to the devices.
TEST(MixedLine, AFrameAtTheWrongRateIsNotAnswered) {
    ctlrsim::Line line;
    line.Add(ctlrsim::MakeDevice("p9", 5));
    line.Add(ctlrsim::MakeDevice("k40", 1));
    line.Start();

    const int fd = ::open(line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto sendAt = [fd](speed_t rate, const simtest::Bytes& frame) {
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode keeps the terminal from echoing or translating bytes of a binary frame.
        cfmakeraw(&t);
        cfsetspeed(&t, rate);
        tcsetattr(fd, TCSANOW, &t);
        EXPECT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        pollfd p{fd, POLLIN, 0};
        // Silence costs the full 400 ms; any byte at all counts as an answer.
        if (::poll(&p, 1, 400) != 1) return false;
        std::uint8_t buf[256];
        return ::read(fd, buf, sizeof buf) > 0;
    };
    EXPECT_FALSE(sendAt(B19200, simtest::P9Request(5, 0x00)));
    EXPECT_FALSE(sendAt(B9600, simtest::MainRequest(1, 0x00)));
    EXPECT_EQ(line.Counters().wrongRate, 2u);
    EXPECT_TRUE(sendAt(B9600, simtest::P9Request(5, 0x00)));
    EXPECT_TRUE(sendAt(B19200, simtest::MainRequest(1, 0x00)));
    // Still 2: frames at the right rate add nothing.
    EXPECT_EQ(line.Counters().wrongRate, 2u);
    ::close(fd);
}

} // namespace
