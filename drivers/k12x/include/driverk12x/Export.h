#pragma once

// Symbols of the DriverK12X library are hidden unless marked here.
#if defined(_WIN32)
#if defined(DRIVERK12X_BUILDING)
#define DRIVERK12X_API __declspec(dllexport)
#else
#define DRIVERK12X_API __declspec(dllimport)
#endif
#else
#define DRIVERK12X_API __attribute__((visibility("default")))
#endif
