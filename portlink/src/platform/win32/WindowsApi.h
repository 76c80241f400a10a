#pragma once

// The parts of the Windows API that the serial layer uses, with the few
// constants whose definitions are C casts wrapped once here.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace Telvik::IO::CommunicationInterfaces::platform {

inline HANDLE InvalidHandle() noexcept { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

// A line-state record with nothing in it but its own length.
inline DCB emptyDcb() noexcept {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    return dcb;
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
