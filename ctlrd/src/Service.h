// The service: the lines and their owner threads, the history and the
// stream, wired together; the HTTP API serves it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Hub.h"
#include "LineWorker.h"
#include "Store.h"
#include "ctlrconfig/Config.h"

namespace ctlrd {

struct ServiceOptions {
    config::Config config;
    std::string databasePath;
    std::string token;            // empty: every write is refused
    LineWorker::Timing timing{};
    // Demo only: switches a simulated device off and on; false for an unknown name.
    std::function<bool(const std::string& device, bool on)> power;
};

class Service {
public:
    explicit Service(ServiceOptions options);
    ~Service();
    void Start();
    void Stop();

    const ServiceOptions& Options() const noexcept { return options_; }
    Store& History() noexcept { return *store_; }
    Hub& Stream() noexcept { return hub_; }
    std::vector<DeviceView> Devices() const;
    LineWorker* LineOf(const std::string& device) const;
    const std::vector<std::unique_ptr<LineWorker>>& Lines() const noexcept { return lines_; }
    // Another listener of what is stored and of device states (the broker's bridge).
    void AddSink(LineSinks sink);

private:
    ServiceOptions options_;
    std::unique_ptr<Store> store_;
    Hub hub_;
    std::vector<LineSinks> extra_;
    std::vector<std::unique_ptr<LineWorker>> lines_;
};

// {"device","line","seq","time","channel","measured","target","state"}
Json SampleJson(const Sample& s);
Json EventJson(const Event& e);

} // namespace ctlrd
