#pragma once

// Where the P9GK parts from the other models of its kind, for the feature
// code they share (driverbase/family/).

namespace Corvane::Controlers::P9GK {

struct Traits {
    // The level settings carry both validity times.
    static constexpr bool LevelValidityOnWire = true;
};

} // namespace Corvane::Controlers::P9GK
