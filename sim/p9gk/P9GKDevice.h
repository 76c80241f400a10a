#pragma once

// The simulated P9GK, the P9-family controller that speaks the main frame:
// the common commands, plus the P9GK's own commands of its producer and
// communication settings, baud rates, control group and access levels. The
// device keeps each record as the bytes it sends, in its own byte order; it
// shares no code with the driver, so that a layout mistake in the driver is
// not mirrored here.
//
// Its family derivation (byte 6 of the version reply) says which variant it
// is: the control kind in the low three bits (1 one value, 2 program,
// 3 calendar, 4 equithermal), 0x08 measured records, 0x10 relay times,
// 0x20 process state. `ctlr-sim --device p9gk:ADDRESS:derivation=N` picks
// one; the default is a calendar-controlled unit that keeps measured
// records (0x0B).
//
// Access levels: 0 logged out, 1 staff, 2 programs, 3 technology, 4 service,
// 5 producer, each with a 16-bit password (P9GKOptions; `ctlr-sim --help`
// shows the defaults). The serial line logs in with 0xF0; wrong passwords in
// a row lock logins out for a while (0xBB). Writes want a level: technology
// for the control group and the communication settings, service for the
// level settings, producer for the producer settings and for the passwords
// of service and producer. A write below its level is answered 0xFE.
//
// Its calendar and measured records are described in P9GKAreas.h.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ctlrsim/Kit.h"

namespace ctlrsim {

struct P9GKLevelSetup {
    std::uint16_t password = 0;
    bool userUsesPassword = true;   // at the front panel
    bool serialUsesPassword = true; // on the serial line
    std::uint8_t userValidity = 10; // minutes a login lasts without a command; 0: no limit
    std::uint8_t serialValidity = 10;
};

struct P9GKOptions {
    // Index = level; entry 0 (logged out) is not used.
    std::array<P9GKLevelSetup, 6> levels{{{}, {1111}, {2222}, {3333}, {4444}, {5555}}};
    // Wrong passwords in a row after which logins are refused until
    // `lockoutSeconds` have passed.
    std::uint8_t invalidLoginsAllowed = 3;
    std::uint8_t lockoutSeconds = 60;
};

// "1111, 2222, 3333, 4444, 5555": the default passwords of levels 1 to 5.
std::string P9GKDefaultPasswords();

// The family derivation of a P9GK made without one.
inline constexpr std::uint8_t P9GKDefaultDerivation = 0x0B;

class P9GKDevice : public ModelDevice {
public:
    explicit P9GKDevice(DeviceSetup setup, P9GKOptions options = {});

    // The level the serial line is logged in at (0 when logged out or expired).
    std::uint8_t SerialLevel();
    // The password of a level, as the device holds it now.
    std::uint16_t Password(std::uint8_t level) const;

private:
    void installAccess();
    void installSettings();
    void installControl();
    Bytes passwordBytes(std::uint16_t password) const;

    Reply login(const Request& request);
    Reply passwordSet(const Request& request);
    Reply logsStates(const Request& request);
    Reply levelSettingsGet(const Request& request);
    Reply levelSettingsSet(const Request& request);
};

std::unique_ptr<Device> MakeP9GKDevice(DeviceSetup setup);

} // namespace ctlrsim
