// Any operation by its name: identify, list the operations of whichever model
// answered, and call one with JSON arguments.
//
//   call_by_name /dev/ttyUSB0 1 Info_DateTime_Get '{}'

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "drivers/DeviceDrivers.h"
#include "jsoncalls/JsonCalls.h"
#include "portlink/CommunicationList.h"

using namespace Corvane::Controlers;
namespace Link = Telvik::IO::CommunicationInterfaces;

int main(int argc, char** argv) {
    if (argc < 4) return std::fprintf(stderr, "usage: %s PORT ADDRESS OPERATION [JSON]\n", argv[0]), 2;
    try {
        auto channel = Link::CommunicationList::Channel_Open(argv[1], static_cast<std::uint8_t>(std::atoi(argv[2])));
        DeviceDriverBase device(channel, true);
        auto driver = DeviceDriver_Make(device); // nullptr: a model without a driver here
        DeviceDriverBase& any = driver ? *driver : device;
        for (const auto& op : JsonCalls::Operations(any)) std::printf("%s\n", op.name.c_str());
        const auto out = JsonCalls::Call(any, argv[3], JsonCalls::Parse(argc > 4 ? argv[4] : "{}"));
        std::printf("%s\n", out.dump(2).c_str());
        driver.reset();
        device.ComChannel_Close();
        Link::CommunicationList::Channel_Close(channel);
        return out["result"] == 0 ? 0 : 3;
    } catch (const JsonCalls::ArgumentError& e) {
        return std::fprintf(stderr, "arguments: %s\n", e.what()), 2;
    } catch (const std::exception& e) {
        return std::fprintf(stderr, "%s\n", e.what()), 1;
    }
}
