/*
 * Connects the service to a Bridge in both directions. Samples, events and device states arrive
 * through sinks registered with the service, are turned into the bridge's types and queued there.
 * Calls from the broker go to CallByName, and its result returns as JSON. The service's store
 * serves as the bridge's History. The first sample of a new channel also announces the device,
 * with what the service knows of it by then.
 */
#include "ServiceLink.h"

#include <unistd.h>

#include <map>
#include <mutex>

#include "Api.h"

namespace ctlrd::mqtt {
namespace {

mqtt::Sample ToBridge(const ctlrd::Sample& s) {
    // Filled by position, so the order must follow the members of mqtt::Sample.
    return {s.line, s.device, s.seq, IsoTime(s.time), s.channel, s.measured, s.target, s.state};
}

// The store, as the bridge reads it.
class StoreHistory final : public History {
public:
    explicit StoreHistory(Store& store) : store_(store) {}
    std::vector<mqtt::Sample> SamplesAfter(const std::string& line, const std::string& device, std::int64_t after,
                                           std::size_t limit) override {
        std::vector<mqtt::Sample> out;
        for (const auto& s : store_.SamplesAfter(line, device, after, limit)) out.push_back(ToBridge(s));
        return out;
    }
    std::int64_t PublishedUpTo(const std::string& line, const std::string& device) override {
        return store_.PublishedUpTo(line, device);
    }
    void SetPublishedUpTo(const std::string& line, const std::string& device, std::int64_t seq) override {
        store_.SetPublishedUpTo(line, device, seq);
    }

private:
    Store& store_;
};

std::string HostName() {
    // Zeroed and filled with at most 255 bytes, so the name stays terminated even when it is
    // truncated.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "host";
    return name;
}

} // namespace

Settings SettingsOf(const config::Config& config) {
    Settings s;
    // Requires config.mqtt to be set. Limits and reconnect times are not copied here and keep the
    // defaults of Settings.
    const auto& m = *config.mqtt;
    s.url = m.url;
    s.prefix = m.prefix.empty() ? "ctlr" : m.prefix;
    s.username = m.username;
    s.passwordFile = m.passwordFile;
    s.caFile = m.caFile;
    s.clientId = m.clientId;
    if (s.clientId.empty()) {
        // One service a host and its lines: unique on one broker without a setting.
        s.clientId = "ctlrd-" + HostName();
        // Host lab1 with lines A and B gives ctlrd-lab1-A-B. The id is also part of topics and
        // Home Assistant ids, so renaming a line changes those.
        for (const auto& line : config.lines) s.clientId += "-" + line.name;
    }
    for (const auto& d : config.devices) s.devices.push_back({d.line, d.name, d.mqttCalls});
    return s;
}

struct ServiceLink::Impl {
    Service& service;
    StoreHistory history;
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, int> channels; // announced so far per device

    explicit Impl(Service& s) : service(s), history(s.History()) {}

    // The first sample of a channel announces the device (again) with it.
    void Announce(Bridge& bridge, const ctlrd::Sample& s) {
        {
            std::lock_guard lock(mutex);
            // A new device starts at 0. If its first sample is of channel 2, three channels are
            // announced; channels 0 and 1 then pass silently, and channel 3 announces four.
            int& known = channels[{s.line, s.device}];
            if (s.channel < known) return;
            known = s.channel + 1;
        }
        DeviceInfo info{s.line, s.device, "", "", s.channel + 1, std::nullopt};
        // Runs after the mutex is released. A device without a match is still announced, with
        // empty model and serial.
        for (const auto& view : service.Devices()) {
            if (view.name != s.device || view.line != s.line) continue;
            if (view.model) info.model = *view.model;
            if (view.serial) info.serial = std::to_string(*view.serial);
            if (view.values.is_object() && view.values.contains("channels"))
                for (const auto& c : view.values["channels"])
                    if (c.value("channel", -1) == s.channel && c.contains("unit") && c["unit"].is_string())
                        info.unit = c["unit"].get<std::string>();
        }
        bridge.AnnounceDevice(info);
    }
};

ServiceLink::ServiceLink(Service& service, const config::Config& config, std::function<void(const std::string&)> trace)
    : impl_(std::make_unique<Impl>(service)) {
    auto settings = SettingsOf(config);
    settings.trace = std::move(trace);
    // Built after impl_ because it keeps a reference to the history in there.
    bridge_ = std::make_unique<Bridge>(std::move(settings), impl_->history,
                                       [&service](const std::string&, const std::string& device, const std::string& operation,
                                                  const std::string& args) {
                                           // With exceptions off, bad JSON gives a discarded
                                           // value, which becomes a 400 reply.
                                           Json body = Json::parse(args, nullptr, false);
                                           if (body.is_discarded() || !body.is_object())
                                               return Json{{"error", "the arguments are not a JSON object"}, {"status", 400}}.dump();
                                           return CallByName(service, device, operation, body).body.dump();
                                       });
    LineSinks sink;
    Bridge& bridge = *bridge_;
    Impl& impl = *impl_;
    // The sinks hold references into this link, so the service must not call them once the link is
    // destroyed.
    sink.sample = [&bridge, &impl](ctlrd::Sample s) {
        impl.Announce(bridge, s);
        bridge.OnSample(ToBridge(s));
    };
    sink.event = [&bridge](ctlrd::Event e) { bridge.OnEvent({e.line, e.device, e.seq, IsoTime(e.time), e.kind, e.text}); };
    sink.state = [&bridge](const std::string& line, const std::string& device, const std::string& state) {
        bridge.OnDeviceState(line, device, state);
    };
    service.AddSink(std::move(sink));
}

ServiceLink::~ServiceLink() { Stop(); }

void ServiceLink::Start() { bridge_->Start(); }

void ServiceLink::Stop() { bridge_->Stop(); }

} // namespace ctlrd::mqtt
