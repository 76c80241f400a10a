#pragma once

// Symbols of the DriverP9 library are hidden unless marked here.
#if defined(_WIN32)
#if defined(DRIVERP9_BUILDING)
#define DRIVERP9_API __declspec(dllexport)
#else
#define DRIVERP9_API __declspec(dllimport)
#endif
#else
#define DRIVERP9_API __attribute__((visibility("default")))
#endif
