#pragma once

// The operating system's side of a serial port, kept small so that another
// system's layer can stand beside it. Exactly one implementation is built.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portlink/AbstractCommunicationInterfaces.h"
#include "portlink/PortDescription.h"
#include "portlink/PortOpenFailure.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

using Clock = std::chrono::steady_clock;

// Read time-outs: a read returns when n bytes have arrived, or when more than
// `intervalMs` pass after a byte without another, or when
// `constantMs + perCharMs * n` have passed since the call began.
struct ReadTimeouts {
    std::uint32_t intervalMs = 25;
    std::uint32_t perCharMs = 5;
    std::uint32_t constantMs = 5;
};

struct WriteTimeouts {
    std::uint32_t perCharMs = 5;
    std::uint32_t constantMs = 5;
};

struct LineFormat {
    std::uint32_t baud = 0;    // 0 when the rate in force is not a known one
    unsigned dataBits = 8;
    unsigned stopBits = 1;
};

class SerialLine {
public:
    // Opens an existing serial device by its name, unchanged, for exclusive use,
    // saves the line state found and purges nothing yet. Returns null when the
    // name is no usable serial device, and then says why in `failure`.
    static std::unique_ptr<SerialLine> Open(const std::string& name, PortOpenFailure* failure = nullptr);
    virtual ~SerialLine() = default;

    // Raw 8N1 at the rate, on top of the state found at opening. True when the
    // state read back afterwards really has that rate and format.
    virtual bool Apply8N1(std::uint32_t baud) = 0;
    // The format in force, read from the device.
    virtual LineFormat FormatInForce() = 0;

    // What is queued is taken at once; a read with no time at all (every
    // field 0) returns only that.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadTimeouts& timeouts) = 0;
    // True when one Read waits for its whole count with a single wake-up of
    // the calling thread (the system's driver collects the bytes), so that
    // sleeping first for bytes still on their way gains nothing. Otherwise
    // every burst of bytes the line delivers may wake a waiting read.
    virtual bool ReadWaitsForWholeCount() const { return false; }
    virtual std::size_t Write(const std::uint8_t* data, std::size_t count, const WriteTimeouts& timeouts) = 0;
    // Bytes received and not read yet.
    virtual std::size_t Available() = 0;

    virtual void ClearErrorsAndBreak() = 0;
    virtual void PurgeInput() = 0;
    // Restores the state found at opening and closes the device.
    virtual bool RestoreAndClose() = 0;

    // A line that can be lost and found again (a connection to a serial
    // device server): before an exchange, true when the line is usable,
    // after connecting again within `limit` if it was lost; otherwise false
    // with the system's reason. A local device is always usable here.
    virtual bool Reconnect(std::chrono::milliseconds limit, PortOpenFailure& why) {
        (void)limit;
        (void)why;
        return true;
    }
    // True from the moment the line is found lost (a hang-up, an unplugged
    // device, a dropped connection) until it connects again.
    virtual bool Lost() const { return false; }
    // A line behind a serial device server, which Reconnect finds again;
    // a local device that is lost is opened again by its name.
    virtual bool IsNetwork() const { return false; }
    // Time every read adds for the network on the way (0 for a local device).
    virtual std::uint32_t NetworkAllowanceMs() const { return 0; }
};

// Opens a line by the name given to the registry: a local serial device, or a
// port behind a serial device server ("tcp://host:port", "rfc2217://host:port").
std::unique_ptr<SerialLine> OpenLineByName(const std::string& name, PortOpenFailure* failure = nullptr);

// A line of a running ctlrd, "ctlrd://LINE[?socket=PATH]" (portlink/ServiceRoute.h).
bool IsServiceName(const std::string& name);
std::unique_ptr<SerialLine> OpenServiceLine(const std::string& name, PortOpenFailure* failure = nullptr);

// The serial ports the system lists, as names that Open takes unchanged.
PortNameList ListSerialPorts();
// The same ports with what the system tells of each, sorted by name.
std::vector<SerialPortDescription> DescribeSerialPorts();

void SleepUntil(Clock::time_point when);

} // namespace Telvik::IO::CommunicationInterfaces::platform
