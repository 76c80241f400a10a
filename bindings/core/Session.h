#pragma once

// What the Python package and the C interface share: a device opened by port
// and address and identified, its operations called by name with JSON, and
// every failure as one error that keeps its cause. Used by any number of
// threads: exchanges on different ports run side by side, exchanges on one
// port take turns.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Controlers {
class DeviceDriverBase;
}

namespace ctlr::bindings {

using Json = nlohmann::ordered_json;

enum class ErrorKind {
    NoAnswer,         // no valid reply (identification, a read, a write, a transfer lost half way)
    Refused,          // the device answered with a result that is not a success
    Port,             // the port cannot be opened: the system's reason
    Argument,         // the arguments cannot be read: nothing was sent
    UnknownOperation, // no operation of that name on this model
    Closed,           // the device was closed
    Other,
};

std::string_view ErrorKindName(ErrorKind kind) noexcept;

// The one error of the bindings: a line a person reads ("port P, address A:
// OPERATION: what"), and the cause in Details().
class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message, Json details);
    ErrorKind Kind() const noexcept { return kind_; }
    // {"kind", "message", "port", "address", "operation", ...}: Refused adds
    // "result", "result_name" and "reply"; Port adds "reason", "system_code",
    // "system_text"; Argument adds "path".
    const Json& Details() const noexcept { return details_; }

private:
    ErrorKind kind_;
    Json details_;
};

struct Identity {
    int address = 0;
    std::int32_t family = 0;
    std::string familyName; // "k40"; empty for a code that is not listed
    std::optional<std::uint32_t> serial;
};

Json ToJson(const Identity& identity);

// The machine's serial ports, sorted.
std::vector<std::string> Ports();

class Device {
public:
    // Opens the channel and identifies the device, then builds the driver of
    // its model. Throws Error (Port, NoAnswer, Argument for an address outside 0..255).
    static std::unique_ptr<Device> Open(const std::string& port, int address);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& Port() const noexcept { return port_; }
    const Identity& Identification() const noexcept { return identity_; }
    // Every operation of the model: [{"name", "parameters", "outputs", "secrets"}], sorted by name.
    Json Operations() const;
    // Exactly what `ctlr call` prints; a result that is not a success throws
    // Refused (or NoAnswer for read_data_fail and write_data_fail).
    Json Call(std::string_view name, const Json& args);
    // Hands the channel back (the port closes with its last channel). Idempotent.
    void Close();
    bool Closed() const;

    struct PortLock;
    struct Key {
        explicit Key() = default;
    };
    Device(Key, std::string port, int address, std::shared_ptr<PortLock> lock);

private:
    [[noreturn]] void Fail(ErrorKind kind, const std::string& operation, const std::string& what,
                           Json extra = Json::object()) const;
    void CloseLocked();

    std::string port_;
    int address_;
    std::shared_ptr<PortLock> lock_;
    std::unique_ptr<Corvane::Controlers::DeviceDriverBase> base_, model_;
    Identity identity_;
    std::atomic<bool> closed_ = true;
};

// The devices that answer at the given addresses, in the order asked; a
// silent address is left out. A port that cannot be opened throws Port.
std::vector<Identity> Scan(const std::string& port, const std::vector<int>& addresses);

} // namespace ctlr::bindings
