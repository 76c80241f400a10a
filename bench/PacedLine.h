#pragma once

// A simulated line that paces both ways, with the benchmark device on it and a
// channel to that device opened through the registry, as a host opens one.

#include <cstdint>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "ctlrsim/Line.h"
#include "portlink/CommunicationList.h"

namespace bench {

inline constexpr std::uint8_t DeviceAddress = 1;
inline constexpr std::uint8_t SilentAddress = 9; // nobody answers here

class PacedLine {
public:
    PacedLine();
    ~PacedLine();
    PacedLine(const PacedLine&) = delete;
    PacedLine& operator=(const PacedLine&) = delete;

    // A channel on this line's port; the first one opens the port.
    Telvik::IO::CommunicationInterfaces::CommunicationChannel& Channel(std::uint8_t address = DeviceAddress);
    // A channel through another port that reaches this line (a serial device server in front of its tty).
    Telvik::IO::CommunicationInterfaces::CommunicationChannel& ChannelThrough(const std::string& port,
                                                                              std::uint8_t address = DeviceAddress);
    ctlrsim::Line& Line() noexcept { return line_; }

private:
    static ctlrsim::LineOptions options();
    ctlrsim::Line line_;
    std::vector<Telvik::IO::CommunicationInterfaces::Envelope> envelopes_;
};

} // namespace bench
