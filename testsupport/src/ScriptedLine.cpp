/*
 * Puts a ScriptedPort behind real communication channels, either privately or under the
 * process-wide registry. An unregistered line owns its channels and hands out envelopes that point
 * to them. A registered line lends its port to the registry through a temporary port factory, and
 * from then on opens and closes channels through CommunicationList. The destructor follows the
 * same split, so the registered_ flag decides who ends a channel.
 */
#include "testsupport/ScriptedLine.h"

#include <stdexcept>
#include <utility>

namespace TestSupport {

using Telvik::IO::CommunicationInterfaces::AbstractCommunicationInterfaces;
using Telvik::IO::CommunicationInterfaces::CommunicationChannelsOnPortList;
using Telvik::IO::CommunicationInterfaces::CommunicationList;
using Telvik::IO::CommunicationInterfaces::CommunicationOnChannelEnvelope;
using Telvik::IO::CommunicationInterfaces::PortNameList;

namespace {

// What the registry owns for a registered line: a port that forwards to the
// line's scripted port, which stays alive as long as either holds it.
class ForwardingPort final : public AbstractCommunicationInterfaces {
public:
    // The base class is initialised first and reads the type and name through target, so the move
    // into target_ comes after the last use of the parameter.
    explicit ForwardingPort(std::shared_ptr<ScriptedPort> target)
        : AbstractCommunicationInterfaces(target->Type_Get(), target->Name_Get()),
          target_(std::move(target)) {}

    bool Speed_Set(std::uint32_t baud) override { return target_->Speed_Set(baud); }
    std::uint32_t Speed_Get() override { return target_->Speed_Get(); }
    bool open(std::uint32_t baud) override { return target_->open(baud); }
    bool open() override { return target_->open(); }
    bool read(std::uint8_t command, void* reply, std::uint32_t capacity) override {
        return target_->read(command, reply, capacity);
    }
    bool write(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length) override {
        return target_->write(address, command, data, length);
    }
    bool send_msg(std::uint8_t address, std::uint8_t command, const void* request,
                  std::uint32_t requestLength, void* reply, std::uint32_t capacity) override {
        return target_->send_msg(address, command, request, requestLength, reply, capacity);
    }
    bool send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                     std::uint32_t requestLength, void* reply, std::uint32_t capacity) override {
        return target_->send_msg_P9(address, command, request, requestLength, reply, capacity);
    }
    bool close() override { return target_->close(); }
    std::uint32_t Interfaces_Get(PortNameList& names) override { return target_->Interfaces_Get(names); }

private:
    std::shared_ptr<ScriptedPort> target_;
};

// The port the factory hands to the registry while a registered line opens.
std::shared_ptr<ScriptedPort>& nextPort() {
    static std::shared_ptr<ScriptedPort> port;
    return port;
}

std::unique_ptr<AbstractCommunicationInterfaces> makePort(const std::string& name) {
    auto& next = nextPort();
    // Ports with another name still get an ordinary serial interface while the factory is
    // installed.
    if (next && next->Name_Get() == name) return std::make_unique<ForwardingPort>(next);
    return AbstractCommunicationInterfaces::CreateInterface(Telvik::IO::CommunicationInterfaces::Serial,
                                                            name);
}

} // namespace

// port_ is built from the member portName_, because the parameter has been moved from by then.
// This needs portName_ to be declared before port_.
ScriptedLine::ScriptedLine(Key, std::string portName, bool registered)
    : portName_(std::move(portName)), registered_(registered),
      port_(std::make_shared<ScriptedPort>(portName_)) {}

ScriptedLine::ScriptedLine(std::uint8_t address, std::string portName)
    : ScriptedLine(Key{}, std::move(portName), false) {
    envelope_ = open(address);
}

std::unique_ptr<ScriptedLine> ScriptedLine::Registered(const std::string& portName, std::uint8_t address) {
    // A taken name is refused before the factory or nextPort() is touched, so a failure here
    // leaves nothing to undo.
    if (CommunicationList::Find(portName) != nullptr)
        throw std::logic_error("ScriptedLine: port " + portName + " is already registered");
    auto line = std::make_unique<ScriptedLine>(Key{}, portName, true);
    // makePort reads nextPort(), so the port is put there before the registry can ask the factory
    // for it. Both are cleared again on success and on failure, which keeps later ports from being
    // given this line.
    nextPort() = line->port_;
    CommunicationList::SetPortFactory(&makePort);
    try {
        CommunicationList::Item(portName); // creates and opens the port under the registry
    } catch (...) {
        CommunicationList::SetPortFactory(nullptr);
        nextPort().reset();
        throw;
    }
    CommunicationList::SetPortFactory(nullptr);
    nextPort().reset();
    line->envelope_ = line->open(address);
    return line;
}

// Envelopes are shared and may outlive the line, so their channel pointers are dealt with before
// the members are destroyed.
ScriptedLine::~ScriptedLine() {
    if (!registered_) {
        for (auto& e : opened_)
            e->lpcChannel = nullptr; // the channels go with the line
        if (broadcast_) broadcast_->lpcChannel = nullptr;
        return;
    }
    // Hand back what this line opened; the registry closes the port with its
    // last device channel. A port someone else still uses keeps its (forwarding) port.
    for (auto& e : opened_)
        CommunicationList::Channel_Close(e);
    // The registry is asked again because the closes above may have removed the port. If it is
    // still listed without a device channel, closing the broadcast channel releases it.
    if (CommunicationList::Find(portName_) != nullptr) {
        auto* list = CommunicationList::Find(portName_);
        if (list->ChannelCount() == 0) CommunicationList::Channel_Close(list->BroadBandChannel());
    }
}

ScriptedLine::Envelope ScriptedLine::open(std::uint8_t address) {
    Envelope e;
    if (registered_) {
        e = CommunicationList::Channel_Open(portName_, address);
    } else {
        // The envelope stores a raw pointer to the channel. Holding each channel by unique_ptr
        // keeps that pointer valid when channels_ grows.
        auto& channel = channels_.emplace_back(std::make_unique<CommunicationChannel>(port_.get(), address));
        e = std::make_shared<CommunicationOnChannelEnvelope>(channel.get(), portName_, address);
    }
    // Remembered on both paths, so that the destructor can reach every envelope handed out here.
    opened_.push_back(e);
    return e;
}

ScriptedLine::Envelope ScriptedLine::broadcast() {
    // Repeated calls share one envelope. It is kept apart from opened_, and the destructor handles
    // it separately.
    if (broadcast_) return broadcast_;
    if (registered_) {
        broadcast_ = CommunicationList::Channel_OpenBroadBand(portName_);
    } else {
        auto& channel = channels_.emplace_back(std::make_unique<CommunicationChannel>(
            port_.get(), CommunicationChannelsOnPortList::BroadcastAddress));
        broadcast_ = std::make_shared<CommunicationOnChannelEnvelope>(
            channel.get(), portName_, CommunicationChannelsOnPortList::BroadcastAddress);
    }
    return broadcast_;
}

void ScriptedLine::closeChannel(const Envelope& envelope) {
    if (registered_) {
        CommunicationList::Channel_Close(envelope);
        return;
    }
    // This detaches the envelope and its other holders from the channel; the channel object stays
    // in channels_ until the line is destroyed.
    if (envelope) envelope->lpcChannel = nullptr;
}

} // namespace TestSupport
