#include "portlink/CommunicationList.h"

#include <algorithm>
#include <mutex>

#include "platform/SerialLine.h"
#include "portlink/Exceptions.h"

namespace Telvik::IO::CommunicationInterfaces {

// ---- envelope ----

std::optional<std::string> CommunicationOnChannelEnvelope::PortName() const {
    if (lpcChannel == nullptr) return std::nullopt;
    // The registry's key, exactly as the caller passed it; an envelope built by
    // hand over a channel reports the channel's port.
    return portName_.empty() ? lpcChannel->get_PortName() : portName_;
}

// ---- the channels of one port ----

CommunicationChannelsOnPortList::CommunicationChannelsOnPortList(std::unique_ptr<AbstractCommunicationInterfaces> port)
    : port_(std::move(port)) {
    // The null test must come first, since open() is called through the pointer. A throw here
    // means that no list comes into being, and the port is destroyed with the member that holds
    // it.
    if (port_ == nullptr || !port_->open()) throw CExceptionCommunication_UnusableDevice();
    broadcastEntry_.channel = std::make_unique<CommunicationChannel>(port_.get(), BroadcastAddress);
    broadcastEntry_.envelope = std::make_shared<CommunicationOnChannelEnvelope>(
        broadcastEntry_.channel.get(), port_->Name_Get(), BroadcastAddress);
    broadcast_ = broadcastEntry_.envelope;
}

CommunicationChannelsOnPortList::~CommunicationChannelsOnPortList() { Close(); }

// The pointer is cleared before the channel is destroyed, so the envelope does not refer to a dead
// object. Releasing an entry twice changes nothing.
void CommunicationChannelsOnPortList::Release(Entry& entry) {
    if (entry.envelope) entry.envelope->lpcChannel = nullptr;
    entry.channel.reset();
}

// An address already in use is refused rather than shared. After Close() the port pointer is null,
// so a closed list takes no new channels.
Envelope CommunicationChannelsOnPortList::ChannelAdd(std::uint8_t address) {
    if (port_ == nullptr) throw CExceptionCommunication_UnusableDevice();
    if (channels_.count(address) != 0) throw ExceptionCommunication_AddressIsAlreadyUsed();
    Entry entry;
    entry.channel = std::make_unique<CommunicationChannel>(port_.get(), address);
    entry.envelope =
        std::make_shared<CommunicationOnChannelEnvelope>(entry.channel.get(), port_->Name_Get(), address);
    // Copied before the entry is moved into the map, because the move leaves entry.envelope empty.
    Envelope result = entry.envelope;
    channels_.emplace(address, std::move(entry));
    return result;
}

// Looks only among the addressed channels; the broadcast envelope is held outside this map.
Envelope CommunicationChannelsOnPortList::Channel(std::uint8_t address) const {
    const auto it = channels_.find(address);
    return it == channels_.end() ? nullptr : it->second.envelope;
}

// The result says whether addressed channels remain, and the registry drops the port on false. The
// broadcast channel is not counted: closing it while address 3 is open gives true, but with no
// address open it gives false. A null envelope gives true, so it does not cause a port to be
// dropped.
bool CommunicationChannelsOnPortList::Channel_Close(const Envelope& envelope) {
    if (envelope == nullptr) return true;
    if (envelope == broadcastEntry_.envelope) {
        Release(broadcastEntry_);
    } else {
        // Only the very envelope registered here is removed, never another one
        // that happens to carry the same address.
        const auto it = std::find_if(channels_.begin(), channels_.end(),
                                     [&](const auto& kv) { return kv.second.envelope == envelope; });
        if (it != channels_.end()) {
            Release(it->second);
            channels_.erase(it);
        }
    }
    return !channels_.empty();
}

void CommunicationChannelsOnPortList::Close() {
    // Take the channels out first: closing them must not disturb the walk.
    auto channels = std::move(channels_);
    // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
    channels_.clear();
    for (auto& [address, entry] : channels) Release(entry);
    // The broadcast envelope empties too, so that nothing reaches the port after it is gone.
    Release(broadcastEntry_);
    // The port goes last, after the channels that point to it. The destructor also comes through
    // here, and an exception leaving a destructor would end the program, so a failing close is
    // swallowed and the port is still freed. A second call finds no port and does nothing.
    if (port_) {
        try {
            port_->close();
        } catch (...) {
        }
        port_.reset();
    }
}

// ---- the registry ----

namespace {
// One lock for the whole registry: opening a port, adding and closing its
// channels run one at a time, from whichever thread. Exchanges take no part
// in it (they hold only their port's turn).
struct Registry {
    std::recursive_mutex mutex;
    std::map<std::string, std::unique_ptr<CommunicationChannelsOnPortList>> ports;
    CommunicationList::PortFactory factory = nullptr;
};

// Built on first use, so it also works when called while other static objects are being
// initialised.
Registry& registry() {
    static Registry r;
    return r;
}
} // namespace

CommunicationChannelsOnPortList& CommunicationList::Item(const std::string& portName) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.ports.find(portName); it != r.ports.end()) return *it->second;

    // The name is passed to the system unchanged.
    std::unique_ptr<AbstractCommunicationInterfaces> port =
        r.factory ? r.factory(portName) : AbstractCommunicationInterfaces::CreateInterface(Serial, portName);
    std::unique_ptr<CommunicationChannelsOnPortList> list;
    try {
        list = std::make_unique<CommunicationChannelsOnPortList>(std::move(port));
    } catch (const CExceptionCommunication_UnusableDevice& e) {
        throw ExceptionCommunication_UnusableDevice(portName, e.Reason());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        throw std::runtime_error("");
    }
    auto& slot = r.ports[portName];
    slot = std::move(list);
    return *slot;
}

void CommunicationList::Item(const std::string& portName, std::unique_ptr<CommunicationChannelsOnPortList> list) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto previous = std::move(r.ports[portName]);
    r.ports[portName] = std::move(list);
    previous.reset(); // closes the replaced port list and empties its envelopes
}

CommunicationChannelsOnPortList* CommunicationList::Find(const std::string& portName) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.ports.find(portName);
    return it == r.ports.end() ? nullptr : it->second.get();
}

Envelope CommunicationList::Channel_OpenBroadBand(const std::string& portName) {
    std::lock_guard lock(registry().mutex);
    return Item(portName).BroadBandChannel();
}

Envelope CommunicationList::Channel_Open(const std::string& portName, std::uint8_t address) {
    std::lock_guard lock(registry().mutex);
    return Item(portName).ChannelAdd(address);
}

bool CommunicationList::Channel_Close(const Envelope& envelope) {
    try {
        if (envelope == nullptr) return false;
        const auto name = envelope->PortName();
        if (!name) return false; // already closed: nothing to do, nothing to open
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.ports.find(*name);
        if (it == r.ports.end()) return false;
        auto& list = *it->second;
        const bool ours = envelope == list.BroadBandChannel() || list.Channel(envelope->DeviceAddress()) == envelope;
        if (!ours) return false;
        if (!list.Channel_Close(envelope)) {
            auto owned = std::move(it->second);
            r.ports.erase(it);
            owned->Close();
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> CommunicationList::DevicesList() {
    PortNameList names;
    AbstractCommunicationInterfaces::Interfaces_GetAll(names);
    std::vector<std::string> list;
    for (auto& n : names)
        if (n) list.push_back(std::move(*n));
    // The order is by character, so "COM10" comes before "COM2".
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<SerialPortDescription> CommunicationList::DevicesDescriptions() { return platform::DescribeSerialPorts(); }

void CommunicationList::Clear() {
    std::lock_guard lock(registry().mutex);
    auto ports = std::move(registry().ports);
    registry().ports.clear();
    for (auto& [name, list] : ports) list->Close();
}

std::size_t CommunicationList::PortCount() {
    std::lock_guard lock(registry().mutex);
    return registry().ports.size();
}

void CommunicationList::SetPortFactory(PortFactory factory) noexcept {
    std::lock_guard lock(registry().mutex);
    registry().factory = factory;
}

} // namespace Telvik::IO::CommunicationInterfaces
