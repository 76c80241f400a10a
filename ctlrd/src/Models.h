// The model drivers this build has, each with its CTLRD_HAVE_<MODEL> switch.
#pragma once

#if __has_include("driverk40/DeviceDriverK40.h")
#include "driverk40/DeviceDriverK40.h"
#include "driverk40/K40Catalog.h"
// Defined only when the driver's header is found at build time. Programs.cpp compiles its K40
// branches under this switch, so a build without the header simply lacks them.
#define CTLRD_HAVE_K40 1
#endif
#if __has_include("driverk12x/DeviceDriverK12X.h")
#include "driverk12x/DeviceDriverK12X.h"
#include "driverk12x/K12XCatalog.h"
#define CTLRD_HAVE_K12X 1
#endif
#if __has_include("driverk12/DeviceDriverK12.h")
#include "driverk12/DeviceDriverK12.h"
#include "driverk12/K12Catalog.h"
#define CTLRD_HAVE_K12 1
#endif
#if __has_include("driverp9/DeviceDriverP9.h")
#include "driverp9/DeviceDriverP9.h"
#define CTLRD_HAVE_P9 1
#endif
