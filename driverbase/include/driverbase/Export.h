#pragma once

// Symbols of the DriverBase library are hidden unless marked here.
#if defined(_WIN32)
#if defined(DRIVERBASE_BUILDING)
#define DRIVERBASE_API __declspec(dllexport)
#else
#define DRIVERBASE_API __declspec(dllimport)
#endif
#else
#define DRIVERBASE_API __attribute__((visibility("default")))
#endif
