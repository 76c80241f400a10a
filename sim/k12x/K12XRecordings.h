#pragma once

// What the simulated K12X has recorded: runs of a few programs it keeps for
// its recordings, each a start value and steps of a ramp to a target and a
// hold there. The recorded value follows the set-point with the lag of the
// simulated furnace. Tests read the same programs to check a recording
// against the program it followed.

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

// The programs behind the recordings.
const std::vector<K12XRecordedProgram>& K12XRecordedPrograms();
const K12XRecordedProgram* K12XRecordedProgramNumber(std::uint8_t number);

// The set-point of a program `seconds` after its start (the last target
// once it is over), and its length in seconds.
double K12XSetPoint(const K12XRecordedProgram& program, double seconds);
double K12XProgramSeconds(const K12XRecordedProgram& program);

// The recorded value trails the set-point like a first-order lag of this
// time constant, with at most 1 raw unit of noise.
inline constexpr double K12XRecordingLagSeconds = 60.0;

} // namespace ctlrsim
