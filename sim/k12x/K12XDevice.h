#pragma once

// The simulated K12X: the common commands, plus the K12X's own commands of
// its settings, inputs and outputs, control parameters, access levels and
// diagnostics. The device keeps each record as the bytes it sends, in its own
// byte order; it shares no code with the driver, so that a layout mistake in
// the driver is not mirrored here.
//
// Access levels: 0 logged out, 1 staff, 2 programs, 3 technology, 4 service,
// 5 producer, each with a 16-bit password (K12XOptions; `ctlr-sim --help`
// shows the defaults). The serial line logs in with 0xF0; wrong passwords in
// a row lock logins out for a while (0xBB). Writes want a level: technology
// for the control group, the channels and the communication settings,
// service for calibrations, level settings and the self test, producer for
// the producer settings. A write below its level is answered 0xFE.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ctlrsim/Device.h"

namespace ctlrsim {

struct K12XLevelSetup {
    std::uint16_t password = 0;
    bool userUsesPassword = true;   // at the front panel
    bool serialUsesPassword = true; // on the serial line
};

struct K12XOptions {
    // Index = level; entry 0 (logged out) is not used.
    std::array<K12XLevelSetup, 6> levels{{{}, {1111}, {2222}, {3333}, {4444}, {5555}}};
    // Minutes a serial login lasts without a command; 0: no limit.
    std::uint8_t validityMinutes = 10;
    // Wrong passwords in a row after which logins are refused until
    // `lockoutSeconds` have passed.
    std::uint8_t invalidLoginsAllowed = 3;
    std::uint8_t lockoutSeconds = 60;
};

// "1111, 2222, 3333, 4444, 5555": the default passwords of levels 1 to 5.
std::string K12XDefaultPasswords();

class K12XDevice : public CommonDevice {
public:
    explicit K12XDevice(DeviceSetup setup, K12XOptions options = {});

    Reply Handle(const Request& request) override;

    // The level the serial line is logged in at (0 when logged out or expired).
    std::uint8_t SerialLevel();
    std::uint16_t Password(std::uint8_t level) const;

private:
    using Bytes = std::vector<std::uint8_t>;
    struct Side {
        std::uint8_t level = 0;
        std::uint8_t minimal = 0;
        std::uint8_t invalidLogins = 0;
        SimClock::clock::time_point lastCommand{};
        SimClock::clock::time_point lockedUntil{};
    };

    void installAccess();
    void installSettings();
    void installInputsOutputs();
    void installControl();
    void expire();
    // Status Ok when the serial line holds at least `level`, AccessDenied otherwise.
    std::uint8_t require(std::uint8_t level);
    // The one-byte index of a read request; 0xFF (past every list) when missing.
    static std::uint8_t indexOf(const Request& request);
    // A stored record with its status byte.
    static Reply read(const Bytes& stored);
    // A write of a whole record: its size, the level, then the check; the
    // bytes from `from` on are stored.
    template <class Check>
    Reply write(Bytes& stored, const Request& request, std::uint8_t level, Check check, std::size_t from = 1);

    K12XOptions options_;
    std::array<K12XLevelSetup, 6> levels_{};
    Side serial_, user_;

    Bytes producer_, communication_, control_;
    Bytes analogIn_, binaryIn_, analogOut_, analogOutCalibration_;
    std::array<Bytes, 4> relays_;
    std::array<Bytes, 8> analogInCalibration_;
    std::uint8_t errorsValue_ = 0, errorsSettings_ = 0, errorsProcess_ = 0;
};

std::unique_ptr<Device> MakeK12XDevice(DeviceSetup setup);

} // namespace ctlrsim
