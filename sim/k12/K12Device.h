#pragma once

// The simulated K12: the common commands plus the K12's own small command
// set. Programs, the sensor table and the settings are kept as the bytes the
// device sends, in its own byte order; it shares no code with the driver, so
// that a layout mistake in the driver is not mirrored here.
//
// A program runs through the common process commands (0x11 with the program
// number). Its segments' times count in seconds here: each segment ramps from
// the previous value to its own in its rise time, then holds it for its hold
// time; after the last one the program has finished. The running state (0x76)
// and the control variables (0x22) are computed from that run, and the
// measured value follows the set point one time constant behind.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ctlrsim/Kit.h"

namespace ctlrsim {

class K12Device : public ModelDevice {
public:
    static constexpr std::size_t Programs = 40;
    static constexpr std::size_t ProgramSize = 42;
    static constexpr std::size_t Segments = 4;
    using ProgramBytes = std::array<std::uint8_t, ProgramSize>;

    explicit K12Device(DeviceSetup setup);

    Reply Handle(const Request& request) override;

    // A stored program as the device sends it (status byte included).
    ProgramBytes StoredProgram(std::size_t number);

private:
    struct Run {
        bool active = false;   // a program has been started and not stopped
        bool finished = false; // it has gone through all its segments
        std::uint8_t number = 0;
        std::uint8_t segment = 0; // 0..3 while running
        bool holding = false;
        std::uint32_t total = 0;      // seconds since the start
        std::uint32_t inSegment = 0;  // seconds in the present segment
        std::int16_t startValue = 0;  // the segment's ramp start
        std::int16_t targetValue = 0; // the segment's value
        std::uint16_t riseTime = 0;
        std::int16_t setPoint = 0; // where the ramp stands now
        float descent = 0.0f;      // ramp slope, units per second
    };

    void install();
    Run RunAt(std::uint32_t secondsFromStart);
    Run RunNow();
    std::int16_t MeasuredFor(const Run& run);

    Reply runningState(const Request& request);
    Reply calibration(const Request& request);
    Reply variables(const Request& request);

    ProgramStore& programs_;
    SettingsBlock& global_;
    SettingsBlock& input_;
    SettingsBlock& output_;
    SettingsBlock& group_;
    std::uint16_t passes_ = 0; // programs started since power-up
};

// A K12 with its programs, sensor table and settings at their factory state.
std::unique_ptr<Device> MakeK12Device(DeviceSetup setup);

} // namespace ctlrsim
