#pragma once

// Symbols of the PortLink library are hidden unless marked here.
#if defined(_WIN32)
#if defined(PORTLINK_BUILDING)
#define PORTLINK_API __declspec(dllexport)
#else
#define PORTLINK_API __declspec(dllimport)
#endif
#else
#define PORTLINK_API __attribute__((visibility("default")))
#endif
