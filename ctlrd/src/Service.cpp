/*
 * Wires the line workers to the store, the hub and the extra sinks. Samples and events go from a
 * worker into the store's queue and reach the hub and extra sinks only after their commit; state
 * changes skip the store and are passed on at once. Extra sinks are read without a lock, so
 * AddSink belongs before Start.
 */
#include "Service.h"

namespace ctlrd {

Json SampleJson(const Sample& s) {
    return {{"device", s.device}, {"line", s.line}, {"seq", s.seq}, {"time", IsoTime(s.time)}, {"channel", s.channel},
            {"measured", s.measured ? Json(*s.measured) : Json()}, {"target", s.target ? Json(*s.target) : Json()},
            {"state", s.state}};
}

Json EventJson(const Event& e) {
    return {{"device", e.device}, {"line", e.line}, {"seq", e.seq}, {"time", IsoTime(e.time)}, {"kind", e.kind}, {"text", e.text}};
}

Service::Service(ServiceOptions options) : options_(std::move(options)) {
    store_ = std::make_unique<Store>(Store::Options{options_.databasePath, options_.config.service.retentionDays});
    // Called by the store after a commit, so each record here already has its seq.
    store_->SetListener([this](const std::vector<Sample>& samples, const std::vector<Event>& events) {
        for (const auto& s : samples) hub_.Publish({"sample", SampleJson(s).dump()});
        for (const auto& e : events) hub_.Publish({"event", EventJson(e).dump()});
        for (const auto& sink : extra_) {
            if (sink.sample)
                for (const auto& s : samples) sink.sample(s);
            if (sink.event)
                for (const auto& e : events) sink.event(e);
        }
    });
    for (const auto& line : options_.config.lines) {
        std::vector<config::Device> devices;
        for (const auto& d : options_.config.devices)
            if (d.line == line.name) devices.push_back(d);
        LineSinks sinks;
        sinks.sample = [this](Sample s) { store_->Add(std::move(s)); };
        sinks.event = [this](Event e) { store_->Add(std::move(e)); };
        sinks.recording = [this](Recording r) { store_->Add(std::move(r)); };
        // Sees committed recordings only; one still queued gives false, and the store's unique key
        // then ignores the second copy.
        sinks.hasRecording = [this](const std::string& device, const std::string& key) {
            return store_->HasRecording(device, key);
        };
        sinks.state = [this](const std::string& l, const std::string& device, const std::string& state) {
            hub_.Publish({"state", Json{{"device", device}, {"line", l}, {"state", state}}.dump()});
            for (const auto& sink : extra_)
                if (sink.state) sink.state(l, device, state);
        };
        lines_.push_back(std::make_unique<LineWorker>(line, std::move(devices), std::move(sinks), options_.timing));
    }
}

// Stop must come before the members go: the store's listener uses hub_, which is destroyed before
// store_.
Service::~Service() { Stop(); }

void Service::AddSink(LineSinks sink) { extra_.push_back(std::move(sink)); }

void Service::Start() {
    store_->Start();
    for (auto& line : lines_) line->Start();
}

// Lines stop first so that their last records are queued when the store makes its final commit;
// the hub closes last because that commit still publishes.
void Service::Stop() {
    for (auto& line : lines_) line->Stop();
    store_->Stop();
    hub_.Close();
}

std::vector<DeviceView> Service::Devices() const {
    std::vector<DeviceView> out;
    for (const auto& line : lines_)
        for (auto& d : line->Devices()) out.push_back(std::move(d));
    return out;
}

// The pointer stays owned by the service; null means no line has the device.
LineWorker* Service::LineOf(const std::string& device) const {
    for (const auto& line : lines_)
        if (line->Has(device)) return line.get();
    return nullptr;
}

} // namespace ctlrd
