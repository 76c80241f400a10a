#pragma once

// Simulated controllers. A Device is anything on the line with a net address;
// a CommonDevice answers the commands every controller understands and keeps
// a table of command handlers that a model (K40, ...) extends with its own.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ctlrsim/ByteOrder.h"
#include "ctlrsim/Framing.h"
#include "ctlrsim/SimClock.h"
#include "driverbase/FamilyCodes.h"

namespace ctlrsim {

// A reply payload, or nothing: the device stays silent.
using Reply = std::optional<std::vector<std::uint8_t>>;

// Family codes the controllers report in their version reply.
namespace family {
using Corvane::Controlers::DevicesFamily;
inline constexpr std::uint16_t Base = DevicesFamily::base;
inline constexpr std::uint16_t P9 = DevicesFamily::p9;
inline constexpr std::uint16_t K12 = DevicesFamily::k12;
inline constexpr std::uint16_t K12X = DevicesFamily::k12X;
inline constexpr std::uint16_t K40 = DevicesFamily::k40;
inline constexpr std::uint16_t P9GK = DevicesFamily::p9gk;
} // namespace family

// Status bytes of replies to writes and actions.
namespace status {
inline constexpr std::uint8_t Ok = 0x00;
inline constexpr std::uint8_t SystemError = 0x80;
inline constexpr std::uint8_t AnotherProcessIsRunning = 0x81;
inline constexpr std::uint8_t NoRunningProcess = 0x82;
inline constexpr std::uint8_t NotTheRunningProcess = 0x83;
inline constexpr std::uint8_t InvalidProcessNumber = 0x84;
inline constexpr std::uint8_t LoginTimeOut = 0xBB;
inline constexpr std::uint8_t WrongPassword = 0xCC;
inline constexpr std::uint8_t LockedItem = 0xFA;
inline constexpr std::uint8_t IncorrectOperation = 0xFB;
inline constexpr std::uint8_t NotImplemented = 0xFC;
inline constexpr std::uint8_t IndexOutOfRange = 0xFD;
inline constexpr std::uint8_t AccessDenied = 0xFE;
inline constexpr std::uint8_t RecordCorrupted = 0xFF;
} // namespace status

class Device {
public:
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The frame formats this device listens to.
    virtual bool Speaks(FrameKind kind) const = 0;
    // Answers one request addressed to it (its own address or a broadcast).
    // Runs under the device's lock. An exception counts as no reply.
    virtual Reply Handle(const Request& request) = 0;

    // What the line calls: checks format and address, counts, locks, handles.
    Reply Dispatch(const Request& request);
    bool IsFor(const Request& request) const;

    std::uint8_t Address() const noexcept { return address_.load(); }
    void SetAddress(std::uint8_t address) noexcept { address_.store(address); }
    ByteOrder Order() const noexcept { return order_.load(); }
    void SetOrder(ByteOrder order) noexcept { order_.store(order); }
    std::uint32_t SerialNumber() const noexcept { return serial_.load(); }
    void SetSerialNumber(std::uint32_t serial) noexcept { serial_.store(serial); }
    std::uint16_t Family() const noexcept { return family_; }

    // Frames addressed to this device, per format and command.
    std::uint64_t Received(std::uint8_t command, FrameKind kind = FrameKind::Main) const noexcept;
    std::uint64_t ReceivedTotal() const noexcept { return total_.load(); }
    void ResetCounters() noexcept;

    // Holds the device's state still (handlers run under the same lock).
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

    // The time the device lives in; the line shares its own clock with the
    // devices it hosts.
    void UseClock(std::shared_ptr<SimClock> clock);
    SimClock& Clock() const noexcept { return *clock_; }

protected:
    Device(std::uint8_t address, std::uint16_t family, ByteOrder order, std::uint32_t serial);

    SimClock::clock::time_point Now() const noexcept { return clock_->Now(); }
    // Called when UseClock swaps clocks: time points kept by the device move
    // by `delta` so that nothing it measures jumps.
    virtual void ClockShifted(SimClock::clock::duration delta) { (void)delta; }
    // A reply payload of n bytes in the device's byte order, and the request's
    // payload seen in that order.
    Writer Out(std::size_t size) const { return Writer(size, Order()); }
    Reader In(const Request& request) const noexcept { return Reader(request.payload, Order()); }
    static Reply Status(std::uint8_t value) { return std::vector<std::uint8_t>{value}; }

private:
    static constexpr std::size_t KindsCounted = 2;
    std::atomic<std::uint8_t> address_;
    std::atomic<ByteOrder> order_;
    std::atomic<std::uint32_t> serial_;
    std::uint16_t family_;
    std::shared_ptr<SimClock> clock_;
    mutable std::recursive_mutex mutex_;
    std::array<std::atomic<std::uint64_t>, 256 * KindsCounted> received_{};
    std::atomic<std::uint64_t> total_{0};
};

// ---- The common commands ----

// Process command codes (byte 0 of the 0x11 request).
namespace interop {
inline constexpr std::uint8_t answer = 0;
inline constexpr std::uint8_t process_run = 1;
inline constexpr std::uint8_t process_stop = 2;
inline constexpr std::uint8_t process_goto = 3;
inline constexpr std::uint8_t process_terminate = 4;
inline constexpr std::uint8_t process_run_record = 5;
inline constexpr std::uint8_t process_run_print = 6;
inline constexpr std::uint8_t process_delayed_run = 7;
} // namespace interop

struct VersionInfo {
    std::uint8_t major = 1;
    std::uint16_t minor = 0;
    std::uint8_t familyDerivation = 0;
    std::uint8_t interfaceCommon = 1;
    std::uint8_t interfaceDerivation = 0;
    std::string interfaceName = "BASE"; // 8 characters on the wire, zero padded
};

// Capacities reported by command 0x02, in wire order.
struct ConfigurationInfo {
    std::uint8_t analogInputsMin = 1;
    std::uint8_t analogInputsMax = 4;
    std::uint8_t analogInputTypes = 8;
    std::uint8_t binaryInputsMin = 0;
    std::uint8_t binaryInputsMax = 4;
    std::uint8_t binaryOutputsMin = 0;
    std::uint8_t binaryOutputsMax = 4;
    std::uint8_t analogOutputsMin = 0;
    std::uint8_t analogOutputsMax = 2;
    std::uint8_t programs = 10;
    std::uint8_t programSegments = 1;
    std::uint8_t programSteps = 8;
    std::uint8_t recordDirectoryItems = 10;
    std::uint8_t functionality = 0;
    std::uint32_t maximalSerialSpeed = 19200;
};

// One control loop: while a process runs its measured value moves towards the
// target, otherwise back towards the idle value. Values are raw 16-bit
// numbers with `decimals` decimal places (215 with 1 place is 21.5).
struct BandSetup {
    bool active = true;
    std::uint8_t decimals = 1;
    std::int16_t idle = 200;
    std::int16_t target = 800;
    double unitsPerSecond = 10.0; // raw units
};

struct ProcessSetup {
    std::uint8_t stages = 3;          // a program's stages; then it is done (stage 0xFF)
    std::uint32_t stageSeconds = 60;  // length of each stage
    std::vector<BandSetup> bands{BandSetup{}, BandSetup{true, 1, 200, 450, 5.0}};
};

struct DeviceSetup {
    std::uint8_t address = 1;
    std::uint16_t family = family::Base;
    ByteOrder order = ByteOrder::Little;
    std::uint32_t serialNumber = 1001;
    std::uint32_t serialTime = 0; // the time value kept with the serial number
    bool speaksMain = true;       // P9 devices answer P9 frames only
    bool speaksP9 = false;
    VersionInfo version;
    ConfigurationInfo configuration;
    ProcessSetup process;
    // Answer to a main-format command the model does not know (a status
    // byte), or nothing to stay silent.
    std::optional<std::uint8_t> unknownCommandStatus = status::NotImplemented;
    // Device time at start; the host's local time when not given.
    std::optional<std::uint32_t> clock;
};

// The running process as the device keeps it.
struct ProcessSnapshot {
    std::uint8_t command = 0; // the last process command accepted
    std::uint8_t auxCommand = 0;
    std::uint8_t number = 0;
    std::uint8_t stage = 0; // 0xFF once the program is done
    bool running = false;
    std::uint32_t totalSeconds = 0;
    std::uint32_t stageSeconds = 0;
    std::vector<std::int16_t> measured;
};

class CommonDevice : public Device {
public:
    explicit CommonDevice(DeviceSetup setup);

    bool Speaks(FrameKind kind) const override;
    Reply Handle(const Request& request) override;

    // The settings the device was made with. Address, byte order and serial
    // number are live in Device (they change at run time); the rest is here.
    const DeviceSetup& Setup() const noexcept { return setup_; }
    std::uint32_t DeviceTime() const;
    void SetDeviceTime(std::uint32_t seconds);
    ProcessSnapshot Process();

protected:
    using Handler = std::function<Reply(const Request&)>;
    enum class Scope { Addressed, AlsoBroadcast };

    // Adds or replaces the handler of one command of one format. Handlers of
    // Scope::Addressed are not called for broadcasts.
    void On(FrameKind kind, std::uint8_t command, Handler handler, Scope scope = Scope::Addressed);
    DeviceSetup& MutableSetup() noexcept { return setup_; }

    // Brings the process and its band values up to the present.
    void AdvanceProcess();
    void ClockShifted(SimClock::clock::duration delta) override;

private:
    struct Entry {
        Handler handler;
        Scope scope = Scope::Addressed;
    };
    static std::uint32_t key(FrameKind kind, std::uint8_t command) noexcept {
        return static_cast<std::uint32_t>(kind) << 8 | command;
    }

    Reply version(const Request&);
    Reply versionP9(const Request&);
    Reply configuration(const Request&);
    Reply serialNumber(const Request&);
    Reply addressGet(const Request&);
    Reply addressSet(const Request&);
    Reply processStateGet(const Request&);
    Reply processStateSet(const Request&);
    Reply processValues(const Request&);
    Reply clockGet(const Request&);
    Reply clockSet(const Request&);

    void freeze();
    std::uint32_t seconds(SimClock::clock::duration d) const noexcept;

    DeviceSetup setup_;
    std::map<std::uint32_t, Entry> handlers_;

    // Clock: the device time value at `clockSetAt`.
    std::uint32_t clockBase_ = 0;
    SimClock::clock::time_point clockSetAt_{};

    // Process.
    std::uint8_t lastCommand_ = 0, auxCommand_ = 0, number_ = 0, stage_ = 0, reserved_ = 0;
    bool running_ = false;
    SimClock::clock::time_point startedAt_{}, stageStartedAt_{}, valuesAt_{};
    std::uint32_t frozenTotal_ = 0, frozenStage_ = 0;
    std::vector<double> measured_;
};

} // namespace ctlrsim
