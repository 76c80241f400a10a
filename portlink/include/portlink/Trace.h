#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "portlink/Export.h"

namespace Telvik::IO::CommunicationInterfaces {

// One frame on the line, as a host's trace hook sees it.
struct TraceEvent {
    enum class Direction { Sent, Received };
    std::chrono::steady_clock::time_point time;
    std::string_view port;                 // the port's name
    Direction direction;
    std::span<const std::uint8_t> frame;   // the whole frame; a secret payload is masked
    bool masked;                           // true when payload bytes were replaced by 0x2A
    bool valid = true;                     // false for a received frame that was discarded
    std::uint32_t networkAllowanceMs = 0;  // extra time each read of a port behind a serial device server allows
};

using TraceHook = std::function<void(const TraceEvent&)>;

// The library never prints. A host may install one hook that sees every frame
// sent and received on every port; with none installed nothing is collected.
// Set and Clear may be called from any thread. The hook is called on the
// thread of each exchange, so from several threads at once when lines run on
// several: it must guard what it shares. A hook replaced while a call of the
// old one runs finishes that call.
class PORTLINK_API Trace {
public:
    static void Set(TraceHook hook);
    static void Clear();
    static bool Active() noexcept;
    static void Emit(const TraceEvent& event);
};

// While an object of this type lives on a thread, the payload of every frame
// that thread sends or receives reaches the trace hook masked (passwords).
class PORTLINK_API ScopedTraceSecret {
public:
    ScopedTraceSecret() noexcept;
    ~ScopedTraceSecret();
    ScopedTraceSecret(const ScopedTraceSecret&) = delete;
    ScopedTraceSecret& operator=(const ScopedTraceSecret&) = delete;
    static bool Active() noexcept;
};

// Overwrites a secret's bytes so that no copy stays in memory; the compiler
// may not leave the writes out.
PORTLINK_API void WipeSecret(void* data, std::size_t size) noexcept;
// The whole of a string's storage, not only its characters, then empties it.
PORTLINK_API void WipeSecret(std::string& text) noexcept;

} // namespace Telvik::IO::CommunicationInterfaces
