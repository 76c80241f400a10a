#pragma once

#include <cstdint>
#include <string>

namespace Telvik::IO::CommunicationInterfaces {

// The few kinds of open failure a person can act on; the system's own code and
// text travel beside the kind.
enum class EPortOpenFailure : std::int32_t {
    None = 0,             // no failure recorded
    NotFound = 1,         // no file of that name
    PermissionDenied = 2, // the file is there, but this process may not open it
    InUse = 3,            // another holder has the port
    NotSerial = 4,        // the file is no serial device (a regular file, a directory, ...)
    Other = 5,            // any other failure: see the system's text
};

// Why a port could not be opened: kept on the port, carried by the transport's
// exception and by the registry's.
struct PortOpenFailure {
    EPortOpenFailure kind = EPortOpenFailure::None;
    std::int32_t systemCode = 0;     // errno, or GetLastError on Windows; 0 when the system gave none
    std::string systemText;          // the system's text for that code
    std::uint32_t holderProcess = 0; // the process that holds the port, when its lock names one

    explicit operator bool() const noexcept { return kind != EPortOpenFailure::None; }

    // One short phrase: "no such file", "permission denied", "in use by process
    // 1234", "not a serial device", or the system's text.
    std::string Describe() const {
        switch (kind) {
        case EPortOpenFailure::None:
            return "the port cannot be opened";
        case EPortOpenFailure::NotFound:
            return "no such file";
        case EPortOpenFailure::PermissionDenied:
            return "permission denied";
        case EPortOpenFailure::InUse:
            return holderProcess != 0 ? "in use by process " + std::to_string(holderProcess)
                                      : std::string("in use by another process");
        case EPortOpenFailure::NotSerial:
            return "not a serial device";
        case EPortOpenFailure::Other:
            break;
        }
        if (systemText.empty())
            return "the port cannot be opened (system error " + std::to_string(systemCode) + ")";
        return systemCode != 0 ? systemText + " (system error " + std::to_string(systemCode) + ")"
                               : systemText;
    }
};

} // namespace Telvik::IO::CommunicationInterfaces
