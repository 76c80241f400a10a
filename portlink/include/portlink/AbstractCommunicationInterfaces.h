#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "portlink/Export.h"

namespace Telvik::IO::CommunicationInterfaces {

enum CommunicationInterfacesTypes : std::int32_t { Serial = 0, Serial_Second = 1, Parallel = 2, USB = 3 };

// Port-name lists: one entry per port the system lists; an entry whose read
// failed is empty.
using PortNameList = std::vector<std::optional<std::string>>;

// The one abstraction through which everything above the link talks to a port.
// A port that knows how long the reply it delivers is (its payload, in
// bytes) reports it here, on the thread of the exchange, right before
// send_msg or send_msg_P9 returns true; the channel hands it to its caller.
// A port that never reports leaves the length unknown.
PORTLINK_API void ReplyLength_Note(std::uint32_t length) noexcept;

class PORTLINK_API AbstractCommunicationInterfaces {
public:
    AbstractCommunicationInterfaces(CommunicationInterfacesTypes type, std::string name);
    virtual ~AbstractCommunicationInterfaces();
    AbstractCommunicationInterfaces(const AbstractCommunicationInterfaces&) = delete;
    AbstractCommunicationInterfaces& operator=(const AbstractCommunicationInterfaces&) = delete;

    virtual bool Speed_Set(std::uint32_t baud) = 0;
    virtual std::uint32_t Speed_Get() = 0;
    virtual bool open(std::uint32_t baud) = 0;
    virtual bool open() = 0;
    virtual bool read(std::uint8_t command, void* reply, std::uint32_t capacity) = 0;
    virtual bool write(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length) = 0;
    virtual bool send_msg(std::uint8_t address, std::uint8_t command, const void* request,
                          std::uint32_t requestLength, void* reply, std::uint32_t capacity) = 0;
    virtual bool send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                             std::uint32_t requestLength, void* reply, std::uint32_t capacity) = 0;
    virtual bool close() = 0;
    virtual std::uint32_t Interfaces_Get(PortNameList& names) = 0;
    // One request and one reply window in the main format, no retry: true
    // when the device at the address answered (a quick probe of a scan).
    virtual bool send_once(std::uint8_t address, std::uint8_t command, const void* request,
                           std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
        return write(address, command, request, requestLength) && read(command, reply, capacity);
    }

    // The port's name exactly as given (empty when built without one).
    const std::string& Name_Get() const noexcept { return name_; }
    CommunicationInterfacesTypes Type_Get() const noexcept { return type_; }

    // Generic exchanges: the reply record's size is the capacity, the request
    // record's size the payload sent.
    template <class TReply> bool SendAndReceive_Data(std::uint8_t address, std::uint8_t command, TReply* reply) {
        return send_msg(address, command, nullptr, 0, reply, static_cast<std::uint32_t>(sizeof(TReply)));
    }
    template <class TRequest, class TReply>
    bool SendAndReceive_Data(std::uint8_t address, std::uint8_t command, TReply* reply, const TRequest* request) {
        return send_msg(address, command, request, static_cast<std::uint32_t>(sizeof(TRequest)), reply,
                        static_cast<std::uint32_t>(sizeof(TReply)));
    }
    template <class TReply>
    bool SendAndReceive_Data_P9(std::uint8_t address, std::uint8_t command, TReply* reply) {
        return send_msg_P9(address, command, nullptr, 0, reply, static_cast<std::uint32_t>(sizeof(TReply)));
    }
    template <class TRequest, class TReply>
    bool SendAndReceive_Data_P9(std::uint8_t address, std::uint8_t command, TReply* reply,
                                const TRequest* request) {
        return send_msg_P9(address, command, request, static_cast<std::uint32_t>(sizeof(TRequest)), reply,
                           static_cast<std::uint32_t>(sizeof(TReply)));
    }

    // Builds the port object of a kind; null for a kind outside the table. The
    // port is not opened.
    static std::unique_ptr<AbstractCommunicationInterfaces> CreateInterface(CommunicationInterfacesTypes type,
                                                                            const std::string& name);
    // The serial ports of the machine (parallel and USB lists stay empty).
    static std::uint32_t Interfaces_GetAll(PortNameList& names);

private:
    std::string name_;
    CommunicationInterfacesTypes type_;
};

// Placeholders: they keep name and kind and fail every call.
class PORTLINK_API PlaceholderInterface : public AbstractCommunicationInterfaces {
public:
    using AbstractCommunicationInterfaces::AbstractCommunicationInterfaces;
    bool Speed_Set(std::uint32_t) override { return false; }
    std::uint32_t Speed_Get() override { return 0xFFFFFFFFu; }
    bool open(std::uint32_t) override { return false; }
    bool open() override { return false; }
    bool read(std::uint8_t, void*, std::uint32_t) override { return false; }
    bool write(std::uint8_t, std::uint8_t, const void*, std::uint32_t) override { return false; }
    bool send_msg(std::uint8_t, std::uint8_t, const void*, std::uint32_t, void*, std::uint32_t) override {
        return false;
    }
    bool send_msg_P9(std::uint8_t, std::uint8_t, const void*, std::uint32_t, void*, std::uint32_t) override {
        return false;
    }
    bool close() override { return false; }
};

class PORTLINK_API ParallelInterfaceWin32 final : public PlaceholderInterface {
public:
    explicit ParallelInterfaceWin32(CommunicationInterfacesTypes type, std::string name = {})
        : PlaceholderInterface(type, std::move(name)) {}
    // Parallel ports are not enumerated on this platform.
    std::uint32_t Interfaces_Get(PortNameList& names) override;
};

class PORTLINK_API USBInterfaceWin32 final : public PlaceholderInterface {
public:
    explicit USBInterfaceWin32(CommunicationInterfacesTypes type, std::string name = {})
        : PlaceholderInterface(type, std::move(name)) {}
    std::uint32_t Interfaces_Get(PortNameList& names) override;
};

} // namespace Telvik::IO::CommunicationInterfaces
