// The HTTP API of the service (JSON, versioned under /api/v1), the stream of
// server-sent events, the Prometheus metrics and the page.
#pragma once

#include <memory>
#include <string>

#include "Service.h"

namespace ctlrd {

struct ApiLimits {
    std::size_t bodyMax = 256 * 1024;
    double requestsPerSecond = 50; // per client address, with a burst of twice that
    int streamsMax = 16;
};

class Api {
public:
    Api(Service& service, ApiLimits limits = {});
    ~Api();
    // Binds (port 0: any free one) and returns the port; std::runtime_error when it cannot.
    int Bind(const std::string& host, int port);
    // Serves until Stop (on its own thread).
    void Start();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when `operation` only reads: its name ends in "_Get". Everything else
// (sets, logins and logouts, starts and stops, clears) is a write.
bool IsReadOnly(std::string_view operation);
// Calls `operation` on `device` with JSON arguments in the line's turn and
// waits for it: what the API's call answers (the broker's calls too).
CallOutcome CallByName(Service& service, const std::string& device, const std::string& operation, const Json& args);
// Constant-time comparison of the header's bearer token with the token.
bool BearerMatches(std::string_view authorization, std::string_view token);

} // namespace ctlrd
