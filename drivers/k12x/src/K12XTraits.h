#pragma once

// Where the K12X parts from the other models of its kind, for the feature
// code they share (driverbase/family/).

namespace Corvane::Controlers::K12X {

struct Traits {
    // The level settings carry no validity times (they are the host's own).
    static constexpr bool LevelValidityOnWire = false;
};

} // namespace Corvane::Controlers::K12X
