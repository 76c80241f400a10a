#pragma once

// What the simulated K12X has recorded: runs of programs of its program
// store, each seen as a start value and steps of a ramp to a target and a
// hold there. The recorded value follows the set-point with the lag of the
// simulated furnace. A test reads the program from the device, turns it into
// the same profile with K12XProfileOf, and checks a recording against the
// program it followed.

#include <cstdint>
#include <vector>

namespace ctlrsim {

struct K12XRecordedStep {
    std::int16_t target;       // raw, one decimal place (800 is 80.0)
    std::uint16_t rampMinutes; // from the previous value to the target
    std::uint16_t holdMinutes; // at the target
};

struct K12XRecordedProgram {
    std::uint8_t number;
    std::int16_t start; // the value the run starts from
    std::vector<K12XRecordedStep> steps;
};

// One step of a program as the device keeps it.
struct K12XProgramStep {
    std::uint8_t
        etap; // 0 free fall, 1 controlled fall, 2 endless hold, 3 hold, 4 free rise, 5 controlled rise
    std::int16_t goal;  // raw, one decimal place
    std::uint16_t rise; // minutes of a controlled ramp (time programs)
    std::int16_t slope; // raw units per minute of a controlled ramp (slope programs)
    std::uint16_t hold; // minutes
};

// The profile the device runs for a program's steps from `start` on:
// controlled ramps take their rise time (time programs) or go at their slope
// (slope programs), free ramps go at the furnace's own pace, holds last their
// hold time (an endless hold too: the recording ends there).
K12XRecordedProgram K12XProfileOf(std::uint8_t number, std::int16_t start, bool slopes,
                                  const std::vector<K12XProgramStep>& steps);
// The furnace's own pace in free ramps, raw units per minute.
inline constexpr double K12XFreeRisePerMinute = 50.0, K12XFreeFallPerMinute = 25.0;
// The value every run starts from.
inline constexpr std::int16_t K12XRestingValue = 200;

// The set-point of a program `seconds` after its start (the last target
// once it is over), and its length in seconds.
double K12XSetPoint(const K12XRecordedProgram& program, double seconds);
double K12XProgramSeconds(const K12XRecordedProgram& program);

// The recorded value trails the set-point like a first-order lag of this
// time constant, with at most 1 raw unit of noise.
inline constexpr double K12XRecordingLagSeconds = 60.0;

} // namespace ctlrsim
