#pragma once

// The simulated K12X: the common commands, plus the K12X's own commands of
// its settings, inputs and outputs, control parameters, access levels and
// diagnostics, declared with the simulator kit. The device keeps each record
// as the bytes it sends, in its own byte order; it shares no code with the
// driver, so that a layout mistake in the driver is not mirrored here.
//
// Access levels: 0 logged out, 1 staff, 2 programs, 3 technology, 4 service,
// 5 producer, each with a 16-bit password (K12XOptions; `ctlr-sim --help`
// shows the defaults). The serial line logs in with 0xF0; wrong passwords in
// a row lock logins out for a while (0xBB). Writes want a level: technology
// for the control group, the channels and the communication settings,
// service for calibrations and level settings, producer for the producer
// settings. A write below its level is answered 0xFE. Programs and their
// locks: ProgramArea.h.
//
// Acquisition and program recordings (RecordingArea.cpp): alarm bounds and a
// unit table, a total and three watching measured records that count while
// the device runs, and four recordings (two finished, one running, one
// free) of the programs in K12XRecordings.h. Clearing a measured record
// wants technology, deleting a recording programs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ctlrsim/Kit.h"

namespace ctlrsim {

struct K12XLevelSetup {
    std::uint16_t password = 0;
    bool userUsesPassword = true;   // at the front panel
    bool serialUsesPassword = true; // on the serial line
};

struct K12XOptions {
    // Index = level; entry 0 (logged out) is not used.
    std::array<K12XLevelSetup, 6> levels{{{}, {1111}, {2222}, {3333}, {4444}, {5555}}};
    // Minutes a login lasts without a command; 0: no limit.
    std::uint8_t validityMinutes = 10;
    // Wrong passwords in a row after which logins are refused until
    // `lockoutSeconds` have passed.
    std::uint8_t invalidLoginsAllowed = 3;
    std::uint8_t lockoutSeconds = 60;
};

// "1111, 2222, 3333, 4444, 5555": the default passwords of levels 1 to 5.
std::string K12XDefaultPasswords();

class K12XDevice : public ModelDevice {
public:
    explicit K12XDevice(DeviceSetup setup, K12XOptions options = {});

    // The level the serial line is logged in at (0 when logged out or expired).
    std::uint8_t SerialLevel() { return Access()->SerialLevel(); }

private:
    void installAccess();
    void installSettings();
    void installInputsOutputs();
    void installControl();
    void installAcquire();    // RecordingArea.cpp
    void installRecordings(); // RecordingArea.cpp

    RecordStore* analogIn_ = nullptr;
    RecordStore* group_ = nullptr;
    // Latched until the self test: bit 0 of the value errors for a measured
    // value outside the input's defined bounds, bit 0 of the process errors
    // for a deviation above the allowed one for longer than the error delay.
    std::uint8_t errorsValue_ = 0, errorsSettings_ = 0, errorsProcess_ = 0;
};

std::unique_ptr<Device> MakeK12XDevice(DeviceSetup setup);
std::unique_ptr<K12XDevice> MakeK12XDevice(DeviceSetup setup, K12XOptions options);

} // namespace ctlrsim
