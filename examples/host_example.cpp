// A host application: open a channel, identify the device, build the driver
// of whichever model answered, call its operations, and handle each way they
// can fail.
//
//   host_example /dev/ttyUSB0 1

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "driverbase/DeviceDriverBase.h"
#include "driverk12/DeviceDriverK12.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "driverk40/DeviceDriverK40.h"
#include "driverp9/DeviceDriverP9.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/Clock.h"
#include "portlink/CommunicationList.h"

using namespace Corvane::Controlers;
namespace Link = Telvik::IO::CommunicationInterfaces;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [ADDRESS]\n", argv[0]);
        return 2;
    }
    const std::string port = argv[1];
    const int address = argc > 2 ? std::atoi(argv[2]) : 1;
    if (address < 0 || address > 255) {
        std::fprintf(stderr, "address %d is outside 0..255\n", address);
        return 2;
    }

    // One channel per device address; the port opens with its first channel.
    Link::Envelope channel;
    try {
        channel = Link::CommunicationList::Channel_Open(port, static_cast<std::uint8_t>(address));
    } catch (const Link::ExceptionCommunication_UnusableDevice& e) {
        // The message is the port's name; the reason is the system's.
        std::fprintf(stderr, "%s: cannot open: %s\n", e.what(), e.Reason().Describe().c_str());
        return 1;
    } catch (const Link::ExceptionCommunication_AddressIsAlreadyUsed&) {
        std::fprintf(stderr, "%s: address %d is already open\n", port.c_str(), address);
        return 1;
    }

    int status = 0;
    {
        // The generic driver identifies the device: family, version, serial number.
        DeviceDriverBase device(channel, true);
        if (device.Device_Get() == none) {
            std::fprintf(stderr, "%s address %d: no device answers\n", port.c_str(), address);
            device.ComChannel_Close();
            return 1;
        }
        std::printf("family %s, serial %u\n", std::string(DevicesFamily_Name(device.Device_Get())).c_str(),
                    device.DeviceSerialNumber().dwNumber);

        // Every operation returns a result code and fills a record. (The P9
        // speaks only its own frame format: the common clock is not its.)
        if (device.Device_Get() != p9) {
            Telvik::Clock::Info_DateTime now;
            const Base::KaErrors result = device.Info_DateTime_Get(now);
            if (Base::KaErrors_Decoder::IsSuccess(result)) {
                std::printf("device clock %s\n", now.ToString().c_str());
            } else {
                std::fprintf(stderr, "clock read failed: %s\n", std::string(Base::KaErrors_Name(result)).c_str());
                status = 1;
            }
        }

        // The model's driver for whatever family answered, on the same channel.
        const std::unique_ptr<DeviceDriverBase> driver = DeviceDriver_Make(device);
        if (!driver) std::printf("no model driver for this family: the common commands only\n");
        auto report = [&status](const char* what, Base::KaErrors read, unsigned steps) {
            if (Base::KaErrors_Decoder::IsSuccess(read)) {
                std::printf("%s: %u steps\n", what, steps);
            } else {
                std::fprintf(stderr, "%s failed: %s\n", what, std::string(Base::KaErrors_Name(read)).c_str());
                status = 1;
            }
        };
        try {
            // A whole program, with progress and one retry per part.
            if (auto* controller = dynamic_cast<DeviceDriverK40*>(driver.get())) {
                K40::ProgramOne program;
                report("program 1", controller->ProgramOne_Get(1, program), program.header.bStepsCount);
            } else if (auto* k12x = dynamic_cast<DeviceDriverK12X*>(driver.get())) {
                K12X::ProgramOne program;
                report("program 1", k12x->ProgramOne_Get(1, program), program.header.bStepsCount);
            } else if (auto* k12 = dynamic_cast<DeviceDriverK12*>(driver.get())) {
                K12::ProgramOne program; // one record
                report("program 1", k12->ProgramOne_Get(1, program), program.header.bStepsCount);
            } else if (auto* p9 = dynamic_cast<DeviceDriverP9*>(driver.get())) {
                // The P9 answers its own frame format; its values come in it.
                P9::Interoperability_ProcesValues_P9 values;
                const Base::KaErrors read = p9->Interoperability_ProcesValues_Get(values);
                if (Base::KaErrors_Decoder::IsSuccess(read)) std::printf("P9 process values read\n");
                else {
                    std::fprintf(stderr, "P9 values failed: %s\n", std::string(Base::KaErrors_Name(read)).c_str());
                    status = 1;
                }
            }
        } catch (const Base::Exception_DeviceNotRespond&) {
            // Long transfers raise when the device stops answering half way.
            std::fprintf(stderr, "program read: the device stopped answering\n");
            status = 1;
        }

        // Closing the last channel of a port closes the port and restores its settings.
        device.ComChannel_Close();
    }
    return status;
}
