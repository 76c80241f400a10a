#pragma once

// The master's side for the simulator tests, written by hand: open the slave
// path like a serial port, write request frames, read what comes back.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

Bytes MainRequest(std::uint8_t destination, std::uint8_t command, const Bytes& payload = {},
                  std::uint8_t source = 0);
Bytes P9Request(std::uint8_t destination, std::uint8_t command, const Bytes& payload = {},
                std::uint8_t source = 0);
bool MainIntact(const Bytes& frame);
bool P9Intact(const Bytes& frame);
Bytes MainPayload(const Bytes& frame); // bytes 5..N-2

class HostPort {
public:
    explicit HostPort(const std::string& path);
    ~HostPort();
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    void Write(const Bytes& bytes);
    // Every byte that arrives within the time.
    Bytes ReadFor(milliseconds duration);
    // The first main frame (0x02, N, ...: N bytes) or P9 reply (0x4L: L bytes)
    // after any junk; nothing when none is complete in time. Junk skipped is
    // kept in `skipped`.
    std::optional<Bytes> ReadMainFrame(milliseconds timeout, Bytes* skipped = nullptr);
    std::optional<Bytes> ReadP9Frame(milliseconds timeout);
    // Request out, reply frame back.
    std::optional<Bytes> Main(const Bytes& request, milliseconds timeout = milliseconds(1000));
    std::optional<Bytes> P9(const Bytes& request, milliseconds timeout = milliseconds(1000));
    // Bytes received and not yet taken.
    std::size_t Available() const;
    // True when the far end has gone (hang-up or read error) within the time.
    bool SeesHangUp(milliseconds timeout);

private:
    std::optional<Bytes> readFrame(milliseconds timeout, bool p9, Bytes* skipped);
    int fd_ = -1;
    Bytes pending_;
};

} // namespace simtest
