#pragma once

// Symbols of the DriverK40 library are hidden unless marked here.
#if defined(_WIN32)
#if defined(DRIVERK40_BUILDING)
#define DRIVERK40_API __declspec(dllexport)
#else
#define DRIVERK40_API __declspec(dllimport)
#endif
#else
#define DRIVERK40_API __attribute__((visibility("default")))
#endif
