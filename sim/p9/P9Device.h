#pragma once

// The simulated P9 and its equithermal variant (p9j): P9 frames only. The
// device regulates one loop towards its goal value (the plain P9, values in
// hundredths) or towards the water temperature its heating curve gives for
// the outside temperature (p9j, values in tenths). The p9j keeps a curve of
// up to four points, seven day programs whose runs of days share one chain of
// switching records in a pool, and a clock that runs (packed decimal bytes,
// day 0 = Monday).
//
// The device keeps its settings as the numbers it sends; it shares no code
// with the driver, so that a layout mistake in the driver is not mirrored here.

#include <array>
#include <cstdint>
#include <memory>

#include "ctlrsim/Device.h"
#include "ctlrsim/Kit.h"

namespace ctlrsim {

struct P9Point {
    std::uint8_t index = 0;
    std::int16_t outside = 0; // tenths of a degree
    std::int16_t water = 0;
};

struct P9Record {
    std::uint8_t index = 0xFF;
    std::uint16_t temperature = 0; // tenths of a degree
    std::uint16_t time = 0;        // minutes after midnight
    std::uint8_t prev = 0xFF;
    std::uint8_t next = 0xFF;
    std::uint8_t regulation = 0;
};

struct P9Day {
    std::uint8_t first = 0, last = 6, index = 0xFF;
};

class P9Device : public ModelDevice {
public:
    static constexpr std::uint8_t EquithermalDerivation = 0x10;
    static constexpr std::size_t CurvePoints = 4;
    static constexpr std::size_t PoolSize = 255; // indexes 0..254; 0xFF is "none"

    explicit P9Device(DeviceSetup setup);

    Reply Handle(const Request& request) override;

    bool Equithermal() const noexcept { return Setup().version.familyDerivation == EquithermalDerivation; }

    // ---- state, for tests ----
    std::uint16_t GoalValue() const;
    void SetOutsideTemperature(std::int16_t tenths);
    P9Day Day(std::size_t day) const;
    P9Record PoolRecord(std::uint8_t index) const;

private:
    void install();
    void installEquithermal();
    void advance();
    std::int16_t curveTarget() const;

    // The settings, as the device sends them (see the command table in P9Device.cpp).
    SettingsBlock* constants_ = nullptr;
    SettingsBlock* regulationType_ = nullptr;
    SettingsBlock* deviation_ = nullptr;
    SettingsBlock* service_ = nullptr;
    SettingsBlock* sign_ = nullptr;
    SettingsBlock* limits_ = nullptr;
    SettingsBlock* goalLimits_ = nullptr;
    SettingsBlock* goal_ = nullptr;
    SettingsBlock* curve_ = nullptr;
    ChannelStore* points_ = nullptr;
    SettingsBlock* outside_ = nullptr;

    // The loop: the measured value and when it was last brought up to date.
    double measured_ = 2000;
    SimClock::clock::time_point measuredAt_{};
    SimClock::clock::time_point startedAt_{};

    // The week: day records and the pool of switching records.
    std::array<P9Day, 7> days_{};
    std::array<P9Record, PoolSize> pool_{};
    std::size_t dayCursor_ = 0; // the day the next 0xA6 writes
    bool lastWasDayWrite_ = false;
};

std::unique_ptr<Device> MakeP9Device(DeviceSetup setup);

} // namespace ctlrsim
