#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "portlink/AbstractCommunicationInterfaces.h"
#include "portlink/CommunicationChannel.h"
#include "portlink/Export.h"
#include "portlink/PortDescription.h"
#include "portlink/PortOpenFailure.h"

namespace Telvik::IO::CommunicationInterfaces {

// The handle to a channel that the registry hands out and takes back.
// lpcChannel is null once the channel is closed (or for an envelope built empty).
class PORTLINK_API CommunicationOnChannelEnvelope {
public:
    CommunicationOnChannelEnvelope() = default;
    CommunicationOnChannelEnvelope(CommunicationChannel* channel, std::string portName, std::uint8_t address)
        : lpcChannel(channel), portName_(std::move(portName)), address_(address) {}

    CommunicationChannel* lpcChannel = nullptr;

    // The port's name exactly as the caller passed it; empty once closed.
    std::optional<std::string> PortName() const;
    // The address the envelope was made for (kept after close).
    std::uint8_t DeviceAddress() const noexcept { return lpcChannel ? lpcChannel->get_Address() : address_; }

private:
    std::string portName_;
    std::uint8_t address_ = 0;
};

using Envelope = std::shared_ptr<CommunicationOnChannelEnvelope>;

class PORTLINK_API ExceptionCommunication_AddressIsAlreadyUsed : public std::runtime_error {
public:
    ExceptionCommunication_AddressIsAlreadyUsed() : std::runtime_error("ExceptionCommunication_AddressIsAlreadyUsed") {}
};

// The message is the port's name as the caller passed it; Reason() says why
// the system refused it.
class PORTLINK_API ExceptionCommunication_UnusableDevice : public std::runtime_error {
public:
    explicit ExceptionCommunication_UnusableDevice(const std::string& portName) : std::runtime_error(portName) {}
    ExceptionCommunication_UnusableDevice(const std::string& portName, PortOpenFailure reason)
        : std::runtime_error(portName), reason_(std::make_shared<const PortOpenFailure>(std::move(reason))) {}

    PortOpenFailure Reason() const { return reason_ ? *reason_ : PortOpenFailure{}; }

private:
    std::shared_ptr<const PortOpenFailure> reason_;
};

// The channels of one open port: one per device address and the broadcast one.
class PORTLINK_API CommunicationChannelsOnPortList {
public:
    static constexpr std::uint8_t BroadcastAddress = 0xFF;

    // Takes the port and opens it at its default rate; raises
    // CExceptionCommunication_UnusableDevice when it cannot be opened.
    explicit CommunicationChannelsOnPortList(std::unique_ptr<AbstractCommunicationInterfaces> port);
    ~CommunicationChannelsOnPortList();
    CommunicationChannelsOnPortList(const CommunicationChannelsOnPortList&) = delete;
    CommunicationChannelsOnPortList& operator=(const CommunicationChannelsOnPortList&) = delete;

    Envelope ChannelAdd(std::uint8_t address);
    Envelope Channel(std::uint8_t address) const;
    Envelope BroadBandChannel() const { return broadcast_; }
    // True while device channels remain on the port.
    bool Channel_Close(const Envelope& envelope);
    void Close();

    AbstractCommunicationInterfaces* Port() const noexcept { return port_.get(); }
    std::size_t ChannelCount() const noexcept { return channels_.size(); }

private:
    struct Entry {
        Envelope envelope;
        std::unique_ptr<CommunicationChannel> channel;
    };
    static void Release(Entry& entry);

    std::unique_ptr<AbstractCommunicationInterfaces> port_;
    std::map<std::uint8_t, Entry> channels_;
    Entry broadcastEntry_;
    Envelope broadcast_;
};

// The process-wide registry of open ports, usable from several threads at
// once: opening and closing are serialised by one lock. A channel must not be
// closed while an exchange of its own is running on another thread.
class PORTLINK_API CommunicationList {
public:
    // The port list for a name, created and opened on first use. Raises
    // ExceptionCommunication_UnusableDevice (message: the name, with the
    // system's reason) when the port cannot be opened; nothing is registered then.
    static CommunicationChannelsOnPortList& Item(const std::string& portName);
    static void Item(const std::string& portName, std::unique_ptr<CommunicationChannelsOnPortList> list);
    // The registered port list, or null; never opens anything.
    static CommunicationChannelsOnPortList* Find(const std::string& portName);

    static Envelope Channel_OpenBroadBand(const std::string& portName);
    static Envelope Channel_Open(const std::string& portName, std::uint8_t address);
    static bool Channel_Close(const Envelope& envelope);
    // The machine's serial ports, sorted.
    static std::vector<std::string> DevicesList();
    // The same ports with what the system tells of each (USB ids and texts,
    // the stable by-id name, the driver; on Windows the friendly name), sorted.
    static std::vector<SerialPortDescription> DevicesDescriptions();
    static void Clear();
    static std::size_t PortCount();

    // Creates the port object for a name; tests may replace it to put a port of
    // their own under the registry. Reset with an empty function.
    using PortFactory = std::unique_ptr<AbstractCommunicationInterfaces> (*)(const std::string& name);
    static void SetPortFactory(PortFactory factory) noexcept;
};

} // namespace Telvik::IO::CommunicationInterfaces
