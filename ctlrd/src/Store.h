// The history: samples, events and archived recordings in one SQLite file
// (WAL, batched commits, retention). Line threads hand their records over
// without waiting: one writer thread owns the writes. What is committed is
// then told to the listeners (the stream, the broker), so that every record
// they see is stored and its number is never given out again.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Time.h"

namespace ctlrd {

struct Sample {
    std::string line, device;
    std::int64_t seq = 0; // given by the store
    TimeMs time = 0;
    int channel = 0;
    std::optional<double> measured, target;
    std::string state;
};

struct Event {
    std::string line, device;
    std::int64_t seq = 0; // given by the store
    TimeMs time = 0;
    std::string kind, text;
};

struct RecordingPoint {
    TimeMs time = 0;
    int channel = 0;
    std::optional<double> measured, target;
};

struct Recording {
    std::string line, device;
    std::int64_t id = 0;
    TimeMs time = 0;
    int program = 0;
    std::string key; // what the device calls it: stored once per device
    std::vector<RecordingPoint> points;
};

struct StoreStats {
    std::uint64_t samples = 0, events = 0, recordings = 0, commits = 0, dropped = 0;
    std::size_t queued = 0;
    double commitSeconds = 0;
};

class Store {
public:
    struct Options {
        std::string path;
        int retentionDays = 30;
        std::chrono::milliseconds batchEvery{250};
        std::size_t batchMax = 5000;
        std::size_t queueMax = 500000; // beyond this the oldest records are dropped (counted)
    };
    using Listener = std::function<void(const std::vector<Sample>&, const std::vector<Event>&)>;

    // Creates the file (0600) and its tables; std::runtime_error when it cannot.
    explicit Store(Options options);
    ~Store(); // commits what is queued
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void SetListener(Listener listener);
    void Start();
    void Stop();

    // Never block on the disk.
    void Add(Sample sample);
    void Add(Event event);
    void Add(Recording recording);

    std::vector<Sample> Samples(const std::string& device, std::optional<TimeMs> from, std::optional<TimeMs> to,
                                std::size_t limit);
    std::vector<Sample> SamplesAfter(const std::string& line, const std::string& device, std::int64_t after,
                                     std::size_t limit);
    std::vector<Event> Events(const std::string& device, std::size_t limit);
    std::vector<Recording> Recordings(const std::string& device); // without points
    std::optional<Recording> RecordingOf(const std::string& device, std::int64_t id);
    bool HasRecording(const std::string& device, const std::string& key);
    std::int64_t PublishedUpTo(const std::string& line, const std::string& device);
    void SetPublishedUpTo(const std::string& line, const std::string& device, std::int64_t seq);

    StoreStats Stats() const;
    const std::string& Path() const noexcept { return options_.path; }

private:
    using Item = std::variant<Sample, Event, Recording>;
    void run();
    void commit(std::deque<Item>& batch);
    void expire();
    std::int64_t deviceId(sqlite3* db, const std::string& line, const std::string& device);

    Options options_;
    sqlite3* writer_ = nullptr;
    sqlite3* reader_ = nullptr;
    std::mutex readMutex_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    bool stop_ = false;
    std::thread thread_;
    Listener listener_;

    // Writer thread only.
    struct Counters {
        std::int64_t id = 0, sampleSeq = 0, eventSeq = 0;
    };
    std::map<std::pair<std::string, std::string>, Counters> devices_;
    std::chrono::steady_clock::time_point expiredAt_{};

    std::atomic<std::uint64_t> samples_{0}, events_{0}, recordings_{0}, commits_{0}, dropped_{0};
    std::atomic<std::int64_t> commitNs_{0};
};

} // namespace ctlrd
