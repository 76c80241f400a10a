/*
 * Turns the family of an identified device into a concrete driver, limited to the models switched
 * on by the DRIVERS_WITH_ macros. Each macro guards three places: the include, the switch case and
 * the entry in the family list. Keep them in step, or the list names a family for which the
 * factory returns nullptr, or misses one it can build.
 */
#include "drivers/DeviceDrivers.h"

#ifdef DRIVERS_WITH_K40
#include "driverk40/DeviceDriverK40.h"
#endif
#ifdef DRIVERS_WITH_K12X
#include "driverk12x/DeviceDriverK12X.h"
#endif
#ifdef DRIVERS_WITH_K12
#include "driverk12/DeviceDriverK12.h"
#endif
#ifdef DRIVERS_WITH_P9
#include "driverp9/DeviceDriverP9.h"
#endif
#ifdef DRIVERS_WITH_P9GK
#include "driverp9gk/DeviceDriverP9GK.h"
#endif

namespace Corvane::Controlers {

std::unique_ptr<DeviceDriverBase> DeviceDriver_Make(DeviceDriverBase& identified) {
    switch (identified.Device_Get()) {
#ifdef DRIVERS_WITH_K40
    case k40: return std::make_unique<DeviceDriverK40>(identified);
#endif
#ifdef DRIVERS_WITH_K12X
    case k12X: return std::make_unique<DeviceDriverK12X>(identified);
#endif
#ifdef DRIVERS_WITH_K12
    case k12: return std::make_unique<DeviceDriverK12>(identified);
#endif
#ifdef DRIVERS_WITH_P9
    // The P9 and its variants in the compact format (p9j: the equithermal one).
    case p9: return std::make_unique<DeviceDriverP9>(identified);
#endif
#ifdef DRIVERS_WITH_P9GK
    case p9gk: return std::make_unique<DeviceDriverP9GK>(identified);
#endif
    // Families whose macro is undefined end up here together with unknown codes.
    default: return nullptr;
    }
}

std::vector<DevicesFamily> DeviceDriver_Families() {
    // Stays empty in a build without any model.
    std::vector<DevicesFamily> families;
#ifdef DRIVERS_WITH_K40
    families.push_back(k40);
#endif
#ifdef DRIVERS_WITH_K12X
    families.push_back(k12X);
#endif
#ifdef DRIVERS_WITH_K12
    families.push_back(k12);
#endif
#ifdef DRIVERS_WITH_P9
    families.push_back(p9);
#endif
#ifdef DRIVERS_WITH_P9GK
    families.push_back(p9gk);
#endif
    return families;
}

} // namespace Corvane::Controlers
