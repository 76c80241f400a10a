// Must not compile: the list leaves out wDays.
#include "driverbase/Fields.h"

namespace Example {
struct Period {
    int wHours = 0;
    int wDays = 0;
};
DRIVERBASE_FIELDS(Period, wHours);
} // namespace Example
