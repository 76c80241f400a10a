/*
 * Runs one line on one thread, which takes queued calls and the timed polls of its devices in
 * turn, so that their exchanges do not overlap. Other threads queue jobs through Submit or Forward
 * and wait on futures. Outcomes of polls and calls mostly pass through answered or miss, which
 * move a device between online and offline and set when it is next due. mutex_ guards the job
 * queue, the metrics and each device's view; a device's connection and schedule belong to the
 * thread, or to Stop after the join. The lock is released during exchanges, and helpers that take
 * it themselves must be called without it.
 */
#include "LineWorker.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <set>

#include "Recordings.h"
#include "Store.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/CommunicationList.h"
#include "portlink/Exceptions.h"
#include "portlink/ExchangeReport.h"
#include "portlink/Frames.h"
#include "portlink/Trace.h"
#include "Models.h"

namespace ctlrd {

namespace C = Corvane::Controlers;
namespace B = Corvane::Controlers::Base;
using Telvik::IO::CommunicationInterfaces::CommunicationList;
using SteadyClock = std::chrono::steady_clock;

// base is the connection that found the model, driver the model's own driver made from it; driver
// is declared second so that it is destroyed first. Times start at the epoch, so a new device is
// probed at once, while nextRecordings starts at the far end and does not come due until answered
// sets it.
struct LineWorker::Device {
    config::Device config;
    C::DeviceDriverBase::Envelope envelope;
    std::unique_ptr<C::DeviceDriverBase> base, driver;
    DeviceView view;
    int misses = 0;
    bool online = false;
    std::chrono::milliseconds retry{0};
    SteadyClock::time_point nextValues{}, nextClock{}, nextProbe{}, nextRecordings = SteadyClock::time_point::max();
    int recordingEntry = 0;            // the directory entry the next recordings turn reads
    std::set<std::string> recordings;  // the keys of the runs kept (or found kept)
    std::optional<bool> running; // the program state last seen
    int program = 0;
    std::string mismatch;        // the model found is not the one configured

    C::DeviceDriverBase* Driver() const { return driver ? driver.get() : base.get(); }
    SteadyClock::time_point Due() const {
        return online ? std::min({nextValues, nextClock, nextRecordings}) : nextProbe;
    }
};

namespace {

// The answers that are no answer at all: nothing came, or nothing usable.
bool NoAnswer(B::KaErrors result) {
    // Results outside this list mean that the device did reply, if only to refuse. They must not
    // count as misses, or a device that lacks a function would go offline.
    switch (result) {
    case B::read_data_fail:
    case B::write_data_fail:
    case B::operation_time_out:
    case B::operation_fail:
    case B::data_record_corrupted:
        return true;
    default:
        return false;
    }
}

std::string ModelOf(C::DevicesFamily family) {
    std::string name(C::DevicesFamily_Name(family));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// A device's single-precision value as the double that prints the same
// (21.5f is 21.5, not 21.499999046).
double Widen(float value) {
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float;
    // reading that text as a double gives the double nearest to that short decimal.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) return value;
    double out = value;
    std::from_chars(text, end, out);
    return out;
}

std::int64_t SteadyMs(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

LineWorker::LineWorker(config::Line line, std::vector<config::Device> devices, LineSinks sinks, Timing timing)
    : line_(std::move(line)), sinks_(std::move(sinks)), timing_(timing) {
    for (auto& config : devices) {
        auto d = std::make_unique<Device>();
        d->view.name = config.name;
        d->view.line = line_.name;
        d->view.address = config.address;
        d->view.model = config.model;
        d->config = std::move(config);
        devices_.push_back(std::move(d));
    }
    metrics_.devices = static_cast<int>(devices_.size());
    heartbeat_ = SteadyMs(SteadyClock::now());
}

LineWorker::~LineWorker() { Stop(); }

void LineWorker::Start() {
    std::lock_guard lock(mutex_);
    // A second Start while the thread runs does nothing; after Stop the thread is no longer
    // joinable and Start can run it again.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

// The order matters: the flag goes up under the lock so that Submit and Forward queue nothing
// more, the join waits for the exchange in progress, and only then are leftover calls answered and
// devices disconnected, when the thread no longer uses them.
void LineWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::deque<std::unique_ptr<Job>> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(jobs_);
    }
    for (auto& job : left) job->done.set_value({503, {{"error", "the service is stopping"}, {"status", 503}}});
    for (auto& d : devices_) disconnect(*d);
}

std::vector<DeviceView> LineWorker::Devices() const {
    std::lock_guard lock(mutex_);
    std::vector<DeviceView> out;
    for (const auto& d : devices_) out.push_back(d->view);
    return out;
}

// Needs no lock: the device list and the names in it do not change after construction.
bool LineWorker::Has(const std::string& device) const {
    return std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) { return d->config.name == device; });
}

LineMetrics LineWorker::Metrics() const {
    std::lock_guard lock(mutex_);
    return metrics_;
}

SteadyClock::time_point LineWorker::Heartbeat() const noexcept {
    return SteadyClock::time_point(std::chrono::milliseconds(heartbeat_.load()));
}

std::future<std::vector<std::uint8_t>> LineWorker::Forward(std::vector<std::uint8_t> frame) {
    auto reply = std::make_shared<std::promise<std::vector<std::uint8_t>>>();
    auto future = reply->get_future();
    auto job = std::make_unique<Job>();
    job->forward = [this, reply, frame = std::move(frame)] { reply->set_value(forward(frame)); };
    {
        std::lock_guard lock(mutex_);
        if (stop_) {
            reply->set_value({});
            return future;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    return future;
}

// `work` runs later on the line's thread with the connected driver, so it must not wait for
// another job on the same line: that job could not start before it returns.
std::future<CallOutcome> LineWorker::Submit(const std::string& device, Work work) {
    auto job = std::make_unique<Job>();
    job->device = device;
    job->work = std::move(work);
    // Taken before the job moves into the queue, where the thread may finish and destroy it at
    // once.
    auto future = job->done.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stop_) {
            job->done.set_value({503, {{"error", "the service is stopping"}, {"status", 503}}});
            return future;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    return future;
}

void LineWorker::run() {
    ::pthread_setname_np(::pthread_self(), "ctlrd-line");
    // False at first, so a due poll goes before a waiting call; while both keep waiting the order
    // is poll, call, poll, call.
    bool lastWasPoll = false;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        heartbeat_ = SteadyMs(SteadyClock::now());
        const auto now = SteadyClock::now();
        Device* due = nullptr;
        for (auto& d : devices_)
            if (!due || d->Due() < due->Due()) due = d.get();
        const bool pollDue = due && due->Due() <= now;
        // Calls and polls take turns while both wait.
        if (!jobs_.empty() && (!pollDue || lastWasPoll)) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            runJob(*job);
            lock.lock();
            lastWasPoll = false;
            continue;
        }
        if (pollDue) {
            lock.unlock();
            poll(*due, now);
            lock.lock();
            lastWasPoll = true;
            continue;
        }
        const auto until = due ? due->Due() : now + std::chrono::seconds(1);
        // Capped at one second to keep the heartbeat moving; a new job or Stop wakes it earlier,
        // and a spurious wake only repeats the loop.
        wake_.wait_until(lock, std::min(until, now + std::chrono::seconds(1)));
    }
}

bool LineWorker::connect(Device& d) {
    // An open connection is reused without asking the device, so true does not prove that it still
    // answers.
    if (d.base) return true;
    const auto started = SteadyClock::now();
    try {
        d.envelope = CommunicationList::Channel_Open(line_.port, static_cast<std::uint8_t>(d.config.address));
    } catch (const std::exception&) {
        exchange(SteadyClock::now() - started, "port");
        return false;
    }
    // A device configured as a P9 is asked in its own format first.
    if (d.config.model == "p9")
        d.base = std::make_unique<C::DeviceDriverBase>(d.envelope, true, C::FrameFormat::P9);
    else
        d.base = std::make_unique<C::DeviceDriverBase>(d.envelope, true);
    if (d.base->Device_Get() == C::none) {
        exchange(SteadyClock::now() - started, "no_answer");
        disconnect(d);
        return false;
    }
    d.driver = C::DeviceDriver_Make(*d.base);
    exchange(SteadyClock::now() - started);
    const std::string model = ModelOf(d.base->Device_Get());
    {
        // Filled in before the model check, so that the view shows what was really found even on a
        // mismatch.
        std::lock_guard lock(mutex_);
        d.view.family = std::string(C::DevicesFamily_Name(d.base->Device_Get()));
        d.view.model = model;
        if (d.base->IdentificationRead().serialNumber) d.view.serial = d.base->DeviceSerialNumber().dwNumber;
    }
    // A configured p9 accepts any found model starting with p9, such as p9gk; every other
    // configured model must match exactly, and without one any model is accepted.
    if (d.config.model && *d.config.model != model && !(model.starts_with("p9") && *d.config.model == "p9")) {
        const std::string text = "expected a " + *d.config.model + ", found a " + model;
        // The text is remembered so that the same mismatch, met again at each probe, is reported
        // only once.
        if (d.mismatch != text) event(d, "error", text + ": not polled");
        d.mismatch = text;
        disconnect(d);
        return false;
    }
    d.mismatch.clear();
    return true;
}

// Undoes connect in reverse: the driver, then the base it was made from, then the channel. Empty
// members are skipped, so it can be called on a device that is not connected.
void LineWorker::disconnect(Device& d) {
    d.driver.reset();
    if (d.base) d.base->ComChannel_Close();
    d.base.reset();
    if (d.envelope) CommunicationList::Channel_Close(d.envelope);
    d.envelope.reset();
}

// Failed exchanges add their time too, so latencySeconds divided by exchanges is the mean over all
// of them. An empty `failure` means success.
void LineWorker::exchange(SteadyClock::duration took, const std::string& failure) {
    std::lock_guard lock(mutex_);
    ++metrics_.exchanges;
    metrics_.latencySeconds += std::chrono::duration<double>(took).count();
    if (!failure.empty()) ++metrics_.failures[failure];
}

void LineWorker::event(const Device& d, const std::string& kind, const std::string& text) {
    if (sinks_.event) sinks_.event(Event{line_.name, d.config.name, 0, NowMs(), kind, text});
}

void LineWorker::setState(Device& d, const std::string& state) {
    {
        std::lock_guard lock(mutex_);
        // Only a change gets past here, so the sinks are not told of the same state twice in a
        // row.
        if (d.view.state == state) return;
        d.view.state = state;
        metrics_.online = static_cast<int>(std::count_if(devices_.begin(), devices_.end(),
                                                         [](const auto& x) { return x->view.state == "online"; }));
    }
    // The sinks are called after the lock is released, so they may call Devices() or Metrics().
    if (state == "online" || state == "offline") event(d, state, state == "online" ? "answers again" : "does not answer");
    if (sinks_.state) sinks_.state(line_.name, d.config.name, state);
}

// A refusal counts as an answer, and so does the reply to a call: a device can come back online
// before its next probe is due.
void LineWorker::answered(Device& d) {
    d.misses = 0;
    lineMisses_ = 0;
    d.retry = std::chrono::milliseconds(0);
    {
        std::lock_guard lock(mutex_);
        d.view.lastSeen = NowMs();
    }
    if (!d.online) {
        d.online = true;
        // Its values first, before the line goes on to anything else; the clock soon after.
        d.nextValues = SteadyClock::time_point{};
        d.nextClock = SteadyClock::now() + std::chrono::seconds(2);
        // Recordings after that, for the models that keep them.
        d.nextRecordings = RecordingEntries(*d.Driver()) > 0 ? SteadyClock::now() + std::chrono::seconds(3)
                                                            : SteadyClock::time_point::max();
        d.recordingEntry = 0;
        setState(d, "online");
    }
}

void LineWorker::miss(Device& d, const std::string& cause) {
    (void)cause;
    ++d.misses;
    // Nobody on the line answers: the port itself may be gone (a hang-up, a
    // replugged adapter). Every channel is closed, so that the next exchange
    // opens the port anew.
    if (++lineMisses_ >= 2 * static_cast<int>(devices_.size())) {
        // lineMisses_ counts misses in a row over all devices: with five devices the tenth closes
        // every channel, those of online devices included, and connect reopens each when it is
        // next needed.
        lineMisses_ = 0;
        for (auto& other : devices_) disconnect(*other);
    }
    const auto now = SteadyClock::now();
    // An online device is forgiven missesOffline - 1 misses in a row: with 3, the first two return
    // here and the third takes it offline. An offline one goes straight on to a longer wait.
    if (d.online && d.misses < timing_.missesOffline) return;
    // Offline: asked again later and later, up to the cap.
    d.online = false;
    disconnect(d);
    // With a firstRetry of 1 s and a maxRetry of 5 s, for example, the waits are 1, 2, 4, 5 and 5
    // s.
    d.retry = d.retry.count() == 0 ? timing_.firstRetry : std::min(d.retry * 2, timing_.maxRetry);
    d.nextProbe = now + d.retry;
    setState(d, "offline");
}

void LineWorker::poll(Device& d, SteadyClock::time_point now) {
    if (!d.online) {
        if (connect(d)) answered(d);
        else miss(d, "no_answer");
        return;
    }
    // Whichever task has been due longest goes first; reaching the values below means that they
    // are the earliest and are due.
    if (d.nextRecordings <= now && d.nextRecordings <= d.nextValues && d.nextRecordings <= d.nextClock) {
        pollRecordings(d);
        return;
    }
    if (d.nextClock <= now && d.nextClock <= d.nextValues) {
        // Set before the read, so that a failed clock read also waits a whole interval.
        d.nextClock = now + d.config.poll.clock;
        pollClock(d);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        metrics_.lastLagSeconds = std::chrono::duration<double>(now - d.nextValues).count();
        metrics_.maxLagSeconds = std::max(metrics_.maxLagSeconds, metrics_.lastLagSeconds);
    }
    // The next poll keeps the rhythm unless it fell behind by a whole interval.
    d.nextValues += d.config.poll.values;
    // With a 1000 ms interval, a poll due at 10.0 s and run at 10.3 s is next due at 11.0 s; run
    // at 11.2 s it is next due at 12.2 s, and missed polls are not made up.
    if (d.nextValues <= now) d.nextValues = now + d.config.poll.values;
    pollValues(d);
}

void LineWorker::pollValues(Device& d) {
    // miss may have closed every channel of the line, so even an online device may need
    // reconnecting here.
    if (!connect(d)) {
        miss(d, "no_answer");
        return;
    }
    struct Band {
        bool active;
        double measured, target;
    };
    std::vector<Band> bands;
    bool running = false;
    int program = 0;
    const auto started = SteadyClock::now();
    B::KaErrors result = B::no_errors;
    C::DeviceDriverBase& driver = *d.Driver();
#ifdef CTLRD_HAVE_P9
    // The P9 branch yields one channel, taken as active, and no program number: `program` stays 0.
    if (auto* p9 = dynamic_cast<C::DeviceDriverP9*>(&driver)) {
        C::P9::Interoperability_ProcesValues_P9 v;
        result = p9->Interoperability_ProcesValues_Get(v);
        bands.push_back({true, Widen(v.band.rValueMeasured), Widen(v.band.rValueTarget)});
        running = v.header.bProcessState != 0;
    } else
#endif
    {
        B::Interoperability_ProcesValues v;
        result = driver.Interoperability_ProcesValues_Get(v);
        if (v.bands)
            for (const auto& b : *v.bands) bands.push_back({b.bfActive, Widen(b.rValueMeasured), Widen(b.rValueTarget)});
        running = v.header.bProcessState != 0;
        program = v.header.bActiveProccess;
    }
    const bool failed = result != B::no_errors;
    exchange(SteadyClock::now() - started, failed ? (NoAnswer(result) ? "no_answer" : "refused") : "");
    if (failed) {
        // Nothing is stored for a read that failed.
        if (NoAnswer(result)) miss(d, "no_answer");
        else answered(d);
        return;
    }
    answered(d);
    const TimeMs time = NowMs();
    const std::string state = running ? "running" : "stopped";
    Json channels = Json::array();
    std::size_t stored = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // The index stays the channel's number: with only bands 0 and 2 active, channels 0 and 2
        // are stored.
        if (!bands[i].active) continue;
        const int channel = static_cast<int>(i);
        channels.push_back({{"channel", channel}, {"measured", bands[i].measured}, {"target", bands[i].target}, {"unit", nullptr}});
        if (sinks_.sample)
            sinks_.sample(Sample{line_.name, d.config.name, 0, time, channel, bands[i].measured, bands[i].target, state});
        ++stored;
    }
    Json values = {{"time", IsoTime(time)}, {"channels", channels}, {"program", nullptr}};
    if (running || program != 0)
        values["program"] = {{"number", program}, {"step", nullptr}, {"state", state}};
    {
        std::lock_guard lock(mutex_);
        d.view.values = std::move(values);
        metrics_.samples += stored;
    }
    // The first read has nothing to compare with and raises no event. A stop names the program
    // stored from the read before, not the number just read. The last state survives an offline
    // spell, so a change during it is reported at the first good read afterwards.
    if (d.running && *d.running != running)
        event(d, running ? "program_started" : "program_stopped", "program " + std::to_string(running ? program : d.program));
    d.running = running;
    d.program = program;
}

void LineWorker::pollClock(Device& d) {
    if (!connect(d)) {
        miss(d, "no_answer");
        return;
    }
    C::DeviceDriverBase& driver = *d.Driver();
    if (driver.Device_Get() == C::p9) return; // its clock, where it has one, is read through its own calls
    Telvik::Clock::Info_DateTime t;
    const auto started = SteadyClock::now();
    const auto result = driver.Info_DateTime_Get(t);
    exchange(SteadyClock::now() - started, result == B::no_errors ? "" : (NoAnswer(result) ? "no_answer" : "refused"));
    if (result != B::no_errors) {
        if (NoAnswer(result)) miss(d, "no_answer");
        return;
    }
    answered(d);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.bMonth, t.bDay, t.bHour, t.bMinute, t.bSecond);
    std::lock_guard lock(mutex_);
    d.view.clock = text;
}

// One turn reads one directory entry and, when it is a finished run not kept
// yet, that run whole (one long transfer). After the last entry the
// directory is read again one interval later.
void LineWorker::pollRecordings(Device& d) {
    const auto next = [&](bool again) {
        // The next entry waits behind every poll that is due by now.
        d.nextRecordings = SteadyClock::now();
        if (again) return; // the same entry in the next turn
        if (++d.recordingEntry >= RecordingEntries(*d.Driver())) {
            // Only a completed round waits the configured interval; with four entries, 0 to 3
            // follow each other and the count returns to 0.
            d.recordingEntry = 0;
            d.nextRecordings = SteadyClock::now() + d.config.poll.recordings;
        }
    };
    if (!connect(d)) {
        miss(d, "no_answer");
        return;
    }
    C::DeviceDriverBase& driver = *d.Driver();
    RecordingEntry entry;
    auto started = SteadyClock::now();
    auto read = ReadRecordingEntry(driver, d.recordingEntry, entry);
    exchange(SteadyClock::now() - started, read.result == B::no_errors ? "" : (NoAnswer(read.result) ? "no_answer" : "refused"));
    if (!read.answered || NoAnswer(read.result)) {
        miss(d, "no_answer");
        next(true);
        return;
    }
    answered(d);
    // A finished run is recognised by its key, first in the set and then through the sink; a yes
    // from the sink is remembered below, so that it need not be asked again.
    const bool known = entry.finished && (d.recordings.count(entry.key) ||
                                          (sinks_.hasRecording && sinks_.hasRecording(d.config.name, entry.key)));
    if (read.result != B::no_errors || !entry.finished || known) {
        if (known) d.recordings.insert(entry.key);
        next(false);
        return;
    }
    // Whole recordings take the line for a while: the other polls get at
    // least twice that time before the next one.
    if (SteadyClock::now() < transfersAfter_) {
        // The entry number is left alone, so the same entry is read again after the pause.
        // transfersAfter_ belongs to the line, so one device's transfer holds back the others'
        // too.
        d.nextRecordings = transfersAfter_;
        return;
    }
    std::optional<Recording> recording;
    started = SteadyClock::now();
    read = ReadRecording(driver, d.recordingEntry, entry.key, recording);
    exchange(SteadyClock::now() - started, recording ? "" : (read.answered && !NoAnswer(read.result) ? "refused" : "no_answer"));
    // A transfer of 20 s puts the next one off until 40 s after its end.
    transfersAfter_ = SteadyClock::now() + 2 * (SteadyClock::now() - started);
    if (!read.answered || NoAnswer(read.result)) {
        // Nothing is kept of a read that broke off: the whole run is read
        // again in the next round, so that a bad line is not held by
        // transfers that keep breaking.
        miss(d, "no_answer");
        next(false);
        return;
    }
    answered(d);
    if (recording) {
        d.recordings.insert(entry.key);
        recording->line = line_.name;
        recording->device = d.config.name;
        if (sinks_.recording) sinks_.recording(std::move(*recording));
    }
    next(false);
}

// A main frame (0x02, length, destination, source, command, payload,
// checksum) or a P9 request (0x2L, destination, source, command, payload,
// checksum), whole and intact, is exchanged once as the port exchanges its
// own: one request and reply window in the main format (the client repeats
// it as it would on the line), the P9 exchange as it stands.
std::vector<std::uint8_t> LineWorker::forward(const std::vector<std::uint8_t>& f) {
    namespace CI = Telvik::IO::CommunicationInterfaces;
    // The main format gives the whole length in its second byte, the P9 in the low four bits of
    // its first.
    const bool main = f.size() >= CI::SCommunicationProtocol::MinFrameLength && f[0] == CI::SCommunicationProtocol::StartByte &&
                      f[1] == f.size();
    const bool p9 = f.size() >= CI::SCommunicationProtocol_P9::MinFrameLength &&
                    (f[0] & 0xF0) == CI::SCommunicationProtocol_P9::RequestKind && (f[0] & 0x0F) == f.size();
    std::uint8_t check = main ? CI::SCommunicationProtocol::ChecksumSeed : 0;
    // Folding in the checksum itself leaves 0 for an intact frame: the P9 bytes 25 01 00 10 (hex)
    // give 34, and a final 34 brings it to 0.
    for (const auto b : f) check ^= b;
    if ((!main && !p9) || check != 0) return {};
    const std::uint8_t address = main ? f[2] : f[1], command = main ? f[4] : f[3];
    const std::size_t offset = main ? 5 : 4;
    const std::vector<std::uint8_t> payload(f.begin() + static_cast<std::ptrdiff_t>(offset), f.end() - 1);
    std::array<std::uint8_t, CI::SCommunicationProtocol::BufferSize> reply{};
    const auto started = SteadyClock::now();
    bool answered = false;
    try {
        // Its payload may be a password: no copy stays behind in the port.
        CI::ScopedTraceSecret secret;
        // The line-wide channel is used, so the address need not belong to a configured device,
        // and the outcome touches no device's miss count.
        const auto broadcast = CommunicationList::Channel_OpenBroadBand(line_.port);
        auto* port = broadcast && broadcast->lpcChannel ? broadcast->lpcChannel->Port() : nullptr;
        if (port == nullptr) throw std::runtime_error("no port");
        const auto length = static_cast<std::uint32_t>(payload.size());
        answered = main ? port->send_once(address, command, payload.data(), length, reply.data(), CI::SCommunicationProtocol::MaxPayload)
                        : port->send_msg_P9(address, command, payload.data(), length, reply.data(), CI::SCommunicationProtocol_P9::MaxPayload);
    } catch (const std::exception&) {
        exchange(SteadyClock::now() - started, "port");
        return {};
    }
    const auto& report = CI::LastExchangeReport();
    exchange(SteadyClock::now() - started, answered ? "" : CI::ExchangeFailure_Name(report.failure));
    {
        std::lock_guard lock(mutex_);
        ++metrics_.forwarded;
    }
    if (!answered) return {};
    return report.received;
}

void LineWorker::runJob(Job& job) {
    if (job.forward) {
        job.forward();
        return;
    }
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->config.name == job.device; });
    if (it == devices_.end()) {
        job.done.set_value({404, {{"error", "no device " + job.device}, {"status", 404}}});
        return;
    }
    Device& d = **it;
    if (!connect(d)) {
        miss(d, "no_answer");
        job.done.set_value({502, {{"error", job.device + " does not answer"}, {"status", 502}}});
        return;
    }
    const auto started = SteadyClock::now();
    try {
        CallOutcome outcome = job.work(*d.Driver());
        // Status 502 is how the work says that the device did not answer; other statuses, errors
        // included, count as an answer.
        exchange(SteadyClock::now() - started, outcome.status == 502 ? "no_answer" : "");
        {
            std::lock_guard lock(mutex_);
            ++metrics_.calls;
        }
        if (outcome.status == 502) miss(d, "no_answer");
        else answered(d);
        // Settled last, so that whoever waits on the future finds the view and metrics already
        // updated.
        job.done.set_value(std::move(outcome));
    } catch (const std::exception& e) {
        // An exception is not taken as a sign of the device's state, so neither answered nor miss
        // is called and the connection stays open.
        exchange(SteadyClock::now() - started, "error");
        job.done.set_value({500, {{"error", e.what()}, {"status", 500}}});
    }
}

} // namespace ctlrd
