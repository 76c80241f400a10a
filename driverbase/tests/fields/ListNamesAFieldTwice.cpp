// Must not compile: wHours stands in the place of wDays.
#include "driverbase/Fields.h"

namespace Example {
struct Period {
    int wHours = 0;
    int wDays = 0;
};
DRIVERBASE_FIELDS(Period, wHours, wHours);
} // namespace Example
