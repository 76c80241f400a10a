// Acquisition: the settings, the unit table, the measured records and their
// indexes (driverbase/family/Acquisition.h).

#include "driverbase/family/Acquisition.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace Corvane::Controlers {

using namespace K12X;
using Ops = Family::Acquisition;

Base::KaErrors DeviceDriverK12X::Acquire_Settings_Get(Acquire_Settings& lpsSettings) {
    return Ops::SettingsGet(Kit(), lpsSettings);
}

Base::KaErrors DeviceDriverK12X::Acquire_Settings_Set(Acquire_Settings& lpsSettings) {
    return Ops::SettingsSet(Kit(), lpsSettings);
}

Base::KaErrors DeviceDriverK12X::Acquire_Settings_Unit_Count(std::int32_t& iCount) {
    return Ops::UnitCount(Kit(), iCount);
}

Base::KaErrors DeviceDriverK12X::Acquire_Settings_Unit_Get(std::int32_t iIndex,
                                                           Acquire_Settings_Unit& lpsUnit) {
    return Ops::UnitGet(Kit(), iIndex, lpsUnit);
}

Base::KaErrors DeviceDriverK12X::Acquire_MeasuredRecord_Get(std::int32_t iIndex,
                                                            Acquire_MeasuredRecord& lpsRecord) {
    return Ops::RecordGet(Kit(), iIndex, lpsRecord);
}

Base::KaErrors DeviceDriverK12X::Acquire_MeasuredRecord_Clear(std::int32_t iIndex) {
    return Ops::RecordClear(Kit(), iIndex);
}

Base::KaErrors
DeviceDriverK12X::Acquire_MeasuredRecordIndexes_Get(Acquire_MeasuredRecordIndexes& lpsIndexes) {
    return Ops::IndexesGet(Kit(), lpsIndexes);
}

} // namespace Corvane::Controlers
