// A host application in a few lines: open a channel, identify the device and
// read its clock.
//
//   host_example /dev/ttyUSB0 1

#include <cstdio>
#include <cstdlib>

#include "driverbase/DeviceDriverBase.h"
#include "portlink/Clock.h"
#include "portlink/CommunicationList.h"

using namespace Corvane::Controlers;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [ADDRESS]\n", argv[0]);
        return 2;
    }
    const auto address = static_cast<std::uint8_t>(argc > 2 ? std::atoi(argv[2]) : 1);
    try {
        // One channel per device address; the port opens with its first channel.
        auto channel = CommunicationList::Channel_Open(argv[1], address);

        // The generic driver identifies the device: family, version, serial number.
        DeviceDriverBase device(channel, true);
        if (device.Device_Get() == none) {
            std::fprintf(stderr, "%s address %u: no device answers\n", argv[1], address);
            CommunicationList::Channel_Close(channel);
            return 1;
        }
        std::printf("family %s, serial %u\n", std::string(DevicesFamily_Name(device.Device_Get())).c_str(),
                    device.DeviceSerialNumber().dwNumber);

        // Every operation returns a result code and fills a record.
        Telvik::Clock::Info_DateTime now;
        const auto result = device.Info_DateTime_Get(now);
        if (Base::KaErrors_Decoder::IsSuccess(result)) std::printf("device clock %s\n", now.ToString().c_str());
        else std::printf("clock read failed: %s\n", std::string(Base::KaErrors_Name(result)).c_str());

        // Closing the last channel of a port closes the port and restores its settings.
        device.ComChannel_Close();
        return 0;
    } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e) {
        std::fprintf(stderr, "cannot open the port %s\n", e.what()); // the message is the port's name
        return 1;
    } catch (const std::exception& e) { // the address is already open, for one
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
}
