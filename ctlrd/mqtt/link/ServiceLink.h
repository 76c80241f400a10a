// The bridge wired into the service: its History is the service's SQLite
// store, its calls go the way of the API's calls, and it hears every stored
// sample and event and every device state.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Service.h"
#include "ctlrdmqtt/Bridge.h"

namespace ctlrd::mqtt {

class ServiceLink {
public:
    // Adds its listeners to `service`: make it before the service starts.
    // Throws std::invalid_argument for a URL it cannot use.
    ServiceLink(Service& service, const config::Config& config, std::function<void(const std::string&)> trace = {});
    ~ServiceLink();
    ServiceLink(const ServiceLink&) = delete;
    ServiceLink& operator=(const ServiceLink&) = delete;
    // Throws std::runtime_error when the password file cannot be read.
    void Start();
    // After the service stopped: sends what the store committed last.
    void Stop();
    Bridge& Of() noexcept { return *bridge_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Bridge> bridge_;
};

// What the bridge is told about the configuration.
Settings SettingsOf(const config::Config& config);

} // namespace ctlrd::mqtt
