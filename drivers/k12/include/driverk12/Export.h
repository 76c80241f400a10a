#pragma once

// Symbols of the DriverK12 library are hidden unless marked here.
#if defined(_WIN32)
#if defined(DRIVERK12_BUILDING)
#define DRIVERK12_API __declspec(dllexport)
#else
#define DRIVERK12_API __declspec(dllimport)
#endif
#else
#define DRIVERK12_API __attribute__((visibility("default")))
#endif
