// The demo's plant: one simulated line on a pseudo-terminal with a device of
// every model at addresses 1 to 5, each named after its model.
#pragma once

#include <memory>
#include <string>

#include "ctlrconfig/Config.h"

namespace ctlrsim {
class Line;
}

namespace ctlrd {

class DemoLine {
public:
    // `link`: the path that follows the line's tty (it changes after a
    // hang-up). `faults`: "drop=0.1,late=0.05,noise=0.1,corrupt=0.05,
    // hangup=every:500,reconnect=300" (std::invalid_argument when unreadable).
    DemoLine(const std::string& link, const std::string& faults = "");
    ~DemoLine();
    config::Config Config() const;
    void Start();
    void Stop();
    // Switches the named device off or on; false for an unknown name.
    bool Power(const std::string& device, bool on);
    ctlrsim::Line& Line() noexcept { return *line_; }

private:
    std::unique_ptr<ctlrsim::Line> line_;
};

} // namespace ctlrd
