#pragma once

// The simulated K40's programs and record store, kept as the device keeps
// them: every program as the bytes of its header, its 16 step records and its
// relay set, in the device's byte order; the directory entries as their 128
// bytes; the record store as 64 KiB of 16-bit values, most significant byte
// first. Nothing here knows the driver's records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ctlrsim/ByteOrder.h"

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

    struct Program {
        std::array<std::uint8_t, 32> header{};
        std::array<std::array<std::uint8_t, 20>, StepSlots> steps{};
        std::array<std::uint8_t, 80> relays{};
    };

    ByteOrder order = ByteOrder::Little;
    std::array<Program, Programs> programs{};
    std::array<std::uint8_t, 16> global{};
    std::array<std::array<std::uint8_t, 128>, DirectoryEntries> directory{};
    std::vector<std::uint8_t> store = std::vector<std::uint8_t>(StoreBytes, 0);

    // The access level the device has granted the master now (0 = logged
    // out). Writes to a program or entry locked above it are refused.
    std::function<std::uint8_t()> levelActive = [] { return std::uint8_t{0}; };
    // Device time (seconds since 2000-01-01) for the change stamps.
    std::function<std::uint32_t()> now = [] { return std::uint32_t{0}; };
};

// Fills the state with what a K40 that has been in use for a while holds: a
// few firing and heat-treatment programs (ramps, holds, relay actions), two of
// them locked, one corrupt slot, the others free; the program-wide settings;
// and a record store with recorded runs of those programs, one still running,
// one wrapping past the top of the store, one deleted. `deviceTime` is the
// device's time now; the runs lie in the days before it.
void FillK40ProgramArea(K40ProgramAreaState& state, std::uint32_t deviceTime);

} // namespace ctlrsim
