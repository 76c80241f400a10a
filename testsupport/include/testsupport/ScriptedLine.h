#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portlink/CommunicationChannel.h"
#include "portlink/CommunicationList.h"
#include "testsupport/ScriptedPort.h"

namespace TestSupport {

// A scripted port with channels and envelopes over it, ready for a driver:
//
//   ScriptedLine line;                          // device address 1
//   line.port().expect(0x00).reply(...);
//   DeviceDriverBase driver(line.envelope(), true);
//
// By default nothing is registered with CommunicationList: the line owns the
// port, its channels and envelopes, and closing an envelope through the
// registry does nothing (use closeChannel to empty it by hand). A line made
// with Registered() puts the port under the registry instead, so that
// Channel_Close behaves as with a real port: the envelope empties for every
// holder and the port closes with its last device channel. The script and the
// record stay readable after that.
class ScriptedLine {
public:
    using Envelope = Telvik::IO::CommunicationInterfaces::Envelope;
    using CommunicationChannel = Telvik::IO::CommunicationInterfaces::CommunicationChannel;

    explicit ScriptedLine(std::uint8_t address = 1, std::string portName = "scripted");
    // Opens the port through CommunicationList under portName (which must not
    // be registered yet) and a device channel for address.
    static std::unique_ptr<ScriptedLine> Registered(const std::string& portName, std::uint8_t address = 1);
    ~ScriptedLine();
    ScriptedLine(const ScriptedLine&) = delete;
    ScriptedLine& operator=(const ScriptedLine&) = delete;

    ScriptedPort& port() noexcept { return *port_; }
    const Envelope& envelope() const noexcept { return envelope_; }
    // The envelope's channel; null once it is closed.
    CommunicationChannel* channel() const noexcept { return envelope_ ? envelope_->lpcChannel : nullptr; }
    // Another device channel over the same port.
    Envelope open(std::uint8_t address);
    // The port's broadcast channel (address 0xFF).
    Envelope broadcast();
    // Empties an envelope of this line as the registry would (unregistered lines).
    void closeChannel(const Envelope& envelope);

    bool registered() const noexcept { return registered_; }
    const std::string& portName() const noexcept { return portName_; }

private:
    struct Key {
        explicit Key() = default;
    };

public:
    ScriptedLine(Key, std::string portName, bool registered);

private:
    std::string portName_;
    bool registered_;
    std::shared_ptr<ScriptedPort> port_;
    Envelope envelope_;
    Envelope broadcast_;
    std::vector<Envelope> opened_;
    std::vector<std::unique_ptr<CommunicationChannel>> channels_; // unregistered lines only
};

} // namespace TestSupport
