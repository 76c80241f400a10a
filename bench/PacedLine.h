#pragma once

// A simulated line that paces both ways, with the benchmark device on it and a
// channel to that device opened through the registry, as a host opens one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "ctlrsim/Line.h"
#include "portlink/CommunicationList.h"

namespace bench {

inline constexpr std::uint8_t DeviceAddress = 1;
inline constexpr std::uint8_t SilentAddress = 99; // nobody answers here

// How a paced line hands the reply's bytes on, and how soon the device
// answers. The same for the controller simulator and the Modbus slave.
struct Delivery {
    std::string name = "4 ms batches";
    unsigned bits = 11;                          // per character on the wire
    std::chrono::microseconds batch{4000};       // mid-frame bytes may leave together this late
    std::size_t burst = 0;                       // or: in groups of this many at the line's rate
    std::chrono::milliseconds turnaround{0};     // from the end of the request to the first reply byte

    static Delivery Batches() { return {}; }
    static Delivery ByteByByte() { return {"byte by byte", 11, std::chrono::microseconds(0), 0, {}}; }
    static Delivery Fifo(std::size_t n) {
        return {"FIFO bursts of " + std::to_string(n), 11, std::chrono::microseconds(0), n, {}};
    }
    Delivery At(unsigned bitsPerChar) const {
        Delivery d = *this;
        d.bits = bitsPerChar;
        return d;
    }
    Delivery After(std::chrono::milliseconds t) const {
        Delivery d = *this;
        d.turnaround = t;
        return d;
    }
    std::string Describe() const {
        return name + ", " + std::to_string(bits) + "-bit pace, turnaround " + std::to_string(turnaround.count()) + " ms";
    }
};

class PacedLine {
public:
    // Benchmark devices at addresses 1 to `devices`.
    explicit PacedLine(const Delivery& delivery = {}, int devices = 1);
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
    static ctlrsim::LineOptions options(const Delivery& delivery);
    ctlrsim::Line line_;
    std::vector<Telvik::IO::CommunicationInterfaces::Envelope> envelopes_;
};

} // namespace bench
