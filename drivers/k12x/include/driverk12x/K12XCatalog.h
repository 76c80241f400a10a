#pragma once

// The K12X's operations in the catalogue (driverbase/Catalog.h), and the
// records it walks its own way: the password, a number printed masked, and a
// relay's program area, whose views share their bytes.

#include "driverbase/Catalog.h"
#include "driverk12x/Export.h"
#include "driverk12x/RecordsAccess.h"
#include "driverk12x/RecordsPrograms.h"

namespace Corvane::Controlers {

namespace models {
// The K12X's entry in the registry of models (drivers/DeviceDrivers.h).
DRIVERK12X_API Catalog::Model k12x();
} // namespace models

namespace Catalog {

inline constexpr char K12XPasswordModel[] = "K12X";
template <> struct Shape<K12X::AccessLevelOne_Password> : NumberPasswordShape<K12XPasswordModel> {};

// The relay's raw area, for the functions without a parameter record.
inline constexpr char K12XRelayRawArea[] = "dwEraseThisArea";
template <>
struct Shape<K12X::ProgramOne_Relay>
    : ProgramRelayShape<K12XRelayRawArea, &K12X::ProgramOne_Relay::dwEraseThisArea> {};

} // namespace Catalog
} // namespace Corvane::Controlers
