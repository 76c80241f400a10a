#pragma once

// The family codes, on their own: a program that only needs the numbers (a
// simulated device, say) takes them from here without the rest of the
// library's headers.

#include <cstdint>

namespace Corvane::Controlers {

// Family codes as controllers report them in their version reply. A device
// may report a code that is not listed; it stays representable.
enum DevicesFamily : std::int32_t {
    none = 0, // no device identified
    base = 1,
    p9 = 51,
    k05 = 101,
    k12 = 251,
    k12X = 253,
    k40 = 500,
    p9_base = 0x5100,
    p9n = 0x5150,
    p9w = 0x5151,
    p9g = 0x51C0,
    p9gk = 0x51C1,
    p9h = 0x51D0,
    p9j = 0x51E0,
};

} // namespace Corvane::Controlers
