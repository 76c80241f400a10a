// Compiles: the control case for the two lists that must not.
#include "driverbase/Fields.h"

namespace Example {
struct Period {
    int wHours = 0;
    int wDays = 0;
};
DRIVERBASE_FIELDS(Period, wHours, wDays);
} // namespace Example
