// One line of the plant and the one thread that owns it: it polls every
// device of the line on its intervals and runs the calls that arrive from the
// API, taking turns between the two, so that neither waits for the other
// longer than one exchange (or one long transfer). A device that stops
// answering is marked offline after a few misses and asked again at growing
// intervals, so that it costs the others next to nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctlrconfig/Config.h"
#include "driverbase/DeviceDriverBase.h"
#include "Time.h"

namespace ctlrd {

using Json = nlohmann::ordered_json;
struct Sample;
struct Event;
struct Recording;

struct DeviceView {
    std::string name, line;
    int address = 0;
    std::optional<std::string> model, family;
    std::optional<std::uint32_t> serial;
    std::string state = "unknown"; // "online", "offline", "unknown"
    std::optional<TimeMs> lastSeen;
    Json values; // null until read
    std::optional<std::string> clock;
};

// What the owner thread reports, through the service.
struct LineSinks {
    std::function<void(Sample)> sample;
    std::function<void(Event)> event;
    std::function<void(const std::string& line, const std::string& device, const std::string& state)> state;
    // A finished program recording read whole, and whether one is kept already.
    std::function<void(Recording)> recording;
    std::function<bool(const std::string& device, const std::string& key)> hasRecording;
};

struct LineMetrics {
    std::uint64_t exchanges = 0, samples = 0, calls = 0, forwarded = 0;
    std::map<std::string, std::uint64_t> failures; // by cause
    double latencySeconds = 0; // sum over exchanges
    double lastLagSeconds = 0, maxLagSeconds = 0;
    int online = 0, devices = 0;
};

// The outcome of a call: an HTTP status and its body.
struct CallOutcome {
    int status = 200;
    Json body;
};

// When a device counts as offline and how often it is asked again then.
struct LineTiming {
    int missesOffline = 3;
    std::chrono::milliseconds firstRetry{5000}, maxRetry{60000};
};

class LineWorker {
public:
    using Timing = LineTiming;
    using Work = std::function<CallOutcome(Corvane::Controlers::DeviceDriverBase&)>;

    LineWorker(config::Line line, std::vector<config::Device> devices, LineSinks sinks, Timing timing = {});
    ~LineWorker();
    LineWorker(const LineWorker&) = delete;
    LineWorker& operator=(const LineWorker&) = delete;

    void Start();
    void Stop();

    const std::string& Name() const noexcept { return line_.name; }
    std::vector<DeviceView> Devices() const;
    bool Has(const std::string& device) const;
    LineMetrics Metrics() const;
    // When the thread last went round its loop (for the watchdog).
    std::chrono::steady_clock::time_point Heartbeat() const noexcept;

    // Runs `work` on the owner thread with the device's driver, in its turn.
    // A device that cannot be reached gives 502.
    std::future<CallOutcome> Submit(const std::string& device, Work work);
    // Puts one request frame of a client of the local socket on the line, in
    // its turn, and gives back the reply frame heard (empty: none came, or
    // the frame is none of the line's).
    std::future<std::vector<std::uint8_t>> Forward(std::vector<std::uint8_t> frame);

private:
    struct Device;
    struct Job {
        std::string device;
        Work work;
        std::promise<CallOutcome> done;
        std::function<void()> forward; // a client's frame instead of a call
    };

    void run();
    bool connect(Device& d);
    void disconnect(Device& d);
    void poll(Device& d, std::chrono::steady_clock::time_point now);
    void pollValues(Device& d);
    void pollClock(Device& d);
    void pollRecordings(Device& d);
    void miss(Device& d, const std::string& cause);
    void answered(Device& d);
    void runJob(Job& job);
    std::vector<std::uint8_t> forward(const std::vector<std::uint8_t>& frame);
    void event(const Device& d, const std::string& kind, const std::string& text);
    void setState(Device& d, const std::string& state);
    void exchange(std::chrono::steady_clock::duration took, const std::string& failure = "");

    config::Line line_;
    LineSinks sinks_;
    Timing timing_;
    std::vector<std::unique_ptr<Device>> devices_;

    mutable std::mutex mutex_; // the queue, the views and the metrics
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Job>> jobs_;
    bool stop_ = false;
    LineMetrics metrics_;
    std::thread thread_;
    std::atomic<std::int64_t> heartbeat_{0};
    int lineMisses_ = 0; // misses in a row on the whole line (owner thread only)
    std::chrono::steady_clock::time_point transfersAfter_{}; // no recording read before (owner thread only)
};

} // namespace ctlrd
