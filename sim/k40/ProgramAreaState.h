#pragma once

// The simulated K40's programs and record store, kept as the device keeps
// them (parts of the simulator kit, owned by the device): every program as
// the bytes of its header, its 16 step records and its relay set, in the
// device's byte order; the directory entries as their 128 bytes; the record
// store as 64 KiB of 16-bit values, most significant byte first. Nothing here
// knows the driver's records.

#include <cstddef>
#include <cstdint>

#include "ctlrsim/Kit.h"

namespace ctlrsim {

struct K40ProgramAreaState {
    static constexpr std::size_t Programs = 100;
    static constexpr std::size_t StepSlots = 16;
    static constexpr std::size_t DirectoryEntries = 8;
    static constexpr std::size_t StoreBytes = 0x10000;

    // Offsets the device works with.
    static constexpr std::size_t HeaderValidity = 1, HeaderLock = 2, HeaderType = 3, HeaderSteps = 4,
                                 HeaderNumber = 5, HeaderRuns = 8, HeaderModified = 12, HeaderLastRun = 16;
    static constexpr std::size_t StepType = 1, StepEtap = 2, StepFlags = 3, StepTime = 4, StepProgram = 6,
                                 StepNumber = 7, StepValues = 12;
    static constexpr std::size_t RelaysProgram = 1, FirstRelay = 16, RelaySize = 8;
    static constexpr std::size_t EntryIndex = 1, EntryValidity = 2, EntryLock = 3;

    static constexpr std::uint8_t ProgramValid = 0xAE, ProgramCorrupted = 0x33, ProgramFree = 0x3D;
    static constexpr std::uint8_t EntryDeleted = 0, EntryRunning = 1, EntryFinished = 2;

    explicit K40ProgramAreaState(ModelDevice& device);

    ModelDevice& device;
    ProgramStore& programs;     // headers: 0x80/0x81, the lock 0x83
    RecordStore& steps;         // 0x84/0x85, by program and step
    RecordStore& relays;        // 0x86/0x87
    SettingsBlock& global;      // 0x70/0x71, the program-wide settings
    RecordingStore& recordings; // 0x90 to 0x92
};

// Fills the state with what a K40 that has been in use for a while holds: a
// few firing and heat-treatment programs (ramps, holds, relay actions), two of
// them locked, one corrupt slot, the others free; the program-wide settings;
// and a record store with recorded runs of those programs, one still running,
// one wrapping past the top of the store, one deleted. `deviceTime` is the
// device's time now; the runs lie in the days before it.
void FillK40ProgramArea(K40ProgramAreaState& state, std::uint32_t deviceTime);

} // namespace ctlrsim
