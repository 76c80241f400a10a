// Fuzz target: the serial reply reader (hunt, length, validation, capacity).
//
// Input: byte 0 picks the format (bit 0: 0 main, 1 P9) and the reply capacity
// (bits 1-7, times two); byte 1 is the command awaited; the rest is what the
// line delivers. One pseudo-terminal pair lives for the whole run: the input
// is written to its master, followed by 256 zero bytes and a valid empty reply
// to the command, so that every read ends at once instead of waiting out the
// 300 ms reply time-out. The zero bytes keep the closing reply out of reach of
// any frame the input starts (a main frame is at most 247 bytes). After each
// read, whatever the reader left is drained through a second descriptor of the
// slave up to a marker written after the read.
//
// The port runs at 4 Mbaud (or the fastest rate the line takes) so that the
// wait for the rest of a frame, computed from the rate, stays near 1 ms.

#include <poll.h>
#include <stdlib.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "portlink/Exceptions.h"
#include "portlink/SerialInterfaceWin32.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxLine = 512;
constexpr std::size_t kPadding = 256;

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::abort();
}

struct Line {
    int master = -1;
    int drain = -1; // a second descriptor of the slave, for emptying its queue
    std::unique_ptr<SerialInterfaceWin32> port;
    std::uint32_t marker = 0;

    Line() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) die("posix_openpt");
        char name[128] = {};
        if (ptsname_r(master, name, sizeof name) != 0) die("ptsname_r");
        // Opened before the port takes the device for itself.
        drain = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (drain < 0) die("open slave");
        port = std::make_unique<SerialInterfaceWin32>(Serial, name);
        if (!port->open()) die("port open");
        if (!port->Speed_Set(4000000) && !port->Speed_Set(115200)) die("Speed_Set");
    }

    void write(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t k = ::write(master, bytes.data() + done, bytes.size() - done);
            if (k > 0) {
                done += static_cast<std::size_t>(k);
            } else if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{master, POLLOUT, 0};
                ::poll(&p, 1, 10);
            } else {
                die("write master");
            }
        }
    }

    // Writes a marker and reads the slave's queue up to and including it.
    void empty() {
        ++marker;
        Bytes m{0xA5, 0x5A, 0, 0, 0, 0, 0x5A, 0xA5};
        std::memcpy(&m[2], &marker, 4);
        write(m);
        Bytes seen;
        for (int rounds = 0; rounds < 1000; ++rounds) {
            pollfd p{drain, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                std::uint8_t buf[1024];
                const ssize_t k = ::read(drain, buf, sizeof buf);
                if (k > 0) seen.insert(seen.end(), buf, buf + k);
            }
            if (std::search(seen.begin(), seen.end(), m.begin(), m.end()) != seen.end()) return;
        }
        die("marker lost");
    }
};

Line& line() {
    static Line l;
    return l;
}

Bytes closingReply(bool p9, std::uint8_t command) {
    Bytes f;
    std::uint8_t x = 0;
    if (p9) {
        f = {0x45, 0x00, 0xF0, static_cast<std::uint8_t>(command + 1)};
    } else {
        f = {0x02, 0x06, 0x00, 0x01, command};
        x = 0xA5;
    }
    for (auto b : f) x = static_cast<std::uint8_t>(x ^ b);
    f.push_back(x);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool p9 = (data[0] & 1) != 0;
    const std::uint32_t capacity = static_cast<std::uint32_t>(data[0] >> 1) * 2u;
    // A P9 reply to 0xFF cannot exist (its code would be 0x100): keep the closing reply possible.
    const std::uint8_t command = p9 ? static_cast<std::uint8_t>(data[1] % 0xFF) : data[1];
    const std::size_t n = std::min(size - 2, kMaxLine);

    Line& l = line();
    Bytes wire(data + 2, data + 2 + n);
    wire.insert(wire.end(), kPadding, 0x00);
    const Bytes closing = closingReply(p9, command);
    wire.insert(wire.end(), closing.begin(), closing.end());
    l.write(wire);

    // Guard bytes around the reply buffer show any write beyond the capacity.
    std::array<std::uint8_t, 256 + 16> buffer{};
    buffer.fill(0xEE);
    std::uint8_t* reply = buffer.data() + 8;
    try {
        if (p9) (void)l.port->read_P9(command, reply, capacity);
        else (void)l.port->read(command, reply, capacity);
    } catch (const CExceptionBase&) {
        __builtin_trap(); // the port is open: nothing may raise here
    }
    for (std::size_t i = 0; i < 8; ++i)
        if (buffer[i] != 0xEE) __builtin_trap();
    for (std::size_t i = 8 + capacity; i < buffer.size(); ++i)
        if (buffer[i] != 0xEE) __builtin_trap();

    l.empty();
    return 0;
}
