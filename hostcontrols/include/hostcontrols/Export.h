#pragma once

// Symbols of the HostControls library are hidden unless marked here.
#if defined(_WIN32)
#if defined(HOSTCONTROLS_BUILDING)
#define HOSTCONTROLS_API __declspec(dllexport)
#else
#define HOSTCONTROLS_API __declspec(dllimport)
#endif
#else
#define HOSTCONTROLS_API __attribute__((visibility("default")))
#endif
