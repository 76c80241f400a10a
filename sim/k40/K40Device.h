#pragma once

// The simulated K40: the common commands, plus the K40's own command set,
// installed area by area. The device keeps its settings as the bytes it
// sends; it shares no code with the driver, so that a layout mistake in the
// driver is not mirrored here.
//
// Access levels: 0 logged out, 1 staff, 2 programs, 3 technology, 4 service,
// 5 producer. Each level has a password (a setting of the device, see
// K40Options); the serial side logs in with command 0xF0. Writes of the
// device settings want a level: technology for the device, printer,
// communication and power settings, service for the level settings and the
// clearing of the production counters, producer for the producer settings. A
// write below its level is answered 0xFE.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ctlrsim/Kit.h"

namespace ctlrsim {

struct K40LevelSetup {
    std::string password;           // up to 8 characters
    bool userUsesPassword = true;   // at the keyboard
    bool serialUsesPassword = true; // on the serial line
    std::uint8_t userValidity = 10; // minutes a login lasts without a command; 0: no limit
    std::uint8_t serialValidity = 10;
};

struct K40Options {
    // Index = level; entry 0 (logged out) is not used.
    std::array<K40LevelSetup, 6> levels{{
        {},
        {"1111", true, true, 10, 10},
        {"2222", true, true, 10, 10},
        {"3333", true, true, 15, 15},
        {"4444", true, true, 5, 5},
        {"5555", true, true, 2, 2},
    }};
    // Wrong passwords in a row after which logins are refused (0xBB) until
    // `lockoutSeconds` have passed.
    std::uint8_t invalidLoginsAllowed = 3;
    std::uint8_t lockoutSeconds = 60;
};

class K40Device : public ModelDevice {
public:
    explicit K40Device(DeviceSetup setup, K40Options options = {});

    // ---- access levels ----
    // The level the serial side is logged in at (0 when logged out or expired).
    std::uint8_t SerialLevel();
    // The password of a level, as the device holds it now.
    std::string Password(std::uint8_t level) const;

    const K40Options& Options() const noexcept { return options_; }

private:
    void installAccess();
    Reply login(const Request& request);
    Reply passwordSet(const Request& request);
    Reply logsStates(const Request& request);
    Reply levelSettingsGet(const Request& request);
    Reply levelSettingsSet(const Request& request);

    K40Options options_;
};

// The areas of the K40's command set; each keeps its own state in its handlers.
void InstallK40SettingsArea(K40Device& device);
void InstallK40DiagnosticsArea(K40Device& device);
void InstallK40ProgramArea(K40Device& device);
void InstallK40IoArea(K40Device& device);

// A K40 with every area installed.
std::unique_ptr<Device> MakeK40Device(DeviceSetup setup);
std::unique_ptr<K40Device> MakeK40Device(DeviceSetup setup, K40Options options);

} // namespace ctlrsim
