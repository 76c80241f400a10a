// Long transfers of the K40 driver on a paced simulated line: a whole program
// read and a recording read, against the sum of their frames' wire times.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Figures.h"
#include "K40Device.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/CommunicationList.h"

namespace bench {
namespace {

using namespace Corvane::Controlers;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

constexpr double AllowanceMs = 2.5; // per exchange, as for a single one

// Frames the line carried for the exchanges since the last Reset.
struct Wire {
    // One byte sum is enough here, because transfer counts the bytes of this station at a single
    // rate, 19200 baud.
    std::atomic<std::uint64_t> bytes{0}, exchanges{0};
    void Reset() {
        bytes = 0;
        exchanges = 0;
    }
    void Observe(const ctlrsim::ReplyEvent& e) {
        // The request is known by its payload, so the overhead of its format is added; e.wire is
        // already the whole reply frame.
        const std::size_t request = e.request.size() + (e.kind == ctlrsim::FrameKind::P9 ? 5 : 6);
        bytes.fetch_add(request + e.wire.size());
        exchanges.fetch_add(1);
    }
};

class K40Station {
public:
    // The device and the observer are set before the line starts, and the channel is opened on the
    // running line. The base driver is made first, since the K40 driver is built from it.
    K40Station() : line_(options()) {
        ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
        setup.address = 1;
        line_.Add(ctlrsim::MakeK40Device(setup));
        line_.SetObserver([this](const ctlrsim::ReplyEvent& e) { wire_.Observe(e); });
        line_.Start();
        envelope_ = CommunicationList::Channel_Open(line_.SlavePath(), 1);
        base_ = std::make_unique<DeviceDriverBase>(envelope_, true);
        driver_ = std::make_unique<DeviceDriverK40>(*base_);
    }
    // Takes things down in the reverse order of their making: driver, base driver, channel, line.
    // The line is stopped while wire_, which its observer writes to, still exists.
    ~K40Station() {
        driver_.reset();
        base_.reset();
        CommunicationList::Channel_Close(envelope_);
        line_.Stop();
    }
    DeviceDriverK40& Driver() { return *driver_; }
    Wire& LineWire() { return wire_; }

private:
    static ctlrsim::LineOptions options() {
        ctlrsim::LineOptions o;
        // Pacing makes the line take the time its bytes would need, without which the wall time
        // could not be held against the wire time.
        o.faults.pace = true;
        return o;
    }
    ctlrsim::Line line_;
    Wire wire_;
    DeviceDriverBase::Envelope envelope_;
    std::unique_ptr<DeviceDriverBase> base_;
    std::unique_ptr<DeviceDriverK40> driver_;
};

// Each call builds its own station, outside the timed loop, so the setup is not measured and no
// state passes from one benchmark to the next. The operation returns true on success.
template <class F> void transfer(benchmark::State& state, const std::string& name, F&& operation) {
    K40Station station;
    std::vector<double> wall, wire;
    std::uint64_t exchanges = 0;
    int failures = 0;
    for (auto _ : state) {
        station.LineWire().Reset();
        const auto t0 = BenchClock::now();
        if (!operation(station.Driver())) ++failures;
        wall.push_back(MsSince(t0));
        // Overwritten in each iteration: the allowance and the row's name use the count of the
        // last one, which supposes that the iterations make equally many exchanges. For 40 of them
        // the median may exceed the wire time by 100 ms.
        exchanges = station.LineWire().exchanges.load();
        wire.push_back(WireMs(station.LineWire().bytes.load(), 19200));
    }
    const double medianWall = Median(wall), medianWire = Median(wire);
    state.counters["median_ms"] = medianWall;
    state.counters["wire_ms"] = medianWire;
    state.counters["exchanges"] = static_cast<double>(exchanges);
    const double allowance = AllowanceMs * static_cast<double>(exchanges);
    Record({name + " (" + std::to_string(exchanges) + " exchanges): median wall / wire",
            Fixed(medianWall, 1) + " ms / " + Fixed(medianWire, 1) + " ms = x" + Fixed(medianWall / medianWire, 3) +
                " (+" + Fixed((medianWall - medianWire) / static_cast<double>(exchanges), 2) + " ms per exchange" +
                (failures ? ", " + std::to_string(failures) + " failed" : "") + ")",
            "<= wire + " + Fixed(AllowanceMs, 1) + " ms per exchange",
            failures == 0 && medianWall <= medianWire + allowance});
}

void BM_K40ProgramRead(benchmark::State& state) {
    transfer(state, "K40 whole program read", [](DeviceDriverK40& k40) {
        K40::ProgramOne program;
        return k40.ProgramOne_Get(0, program) == Base::no_errors;
    });
}

void BM_K40RecordingRead(benchmark::State& state) {
    transfer(state, "K40 recording read", [](DeviceDriverK40& k40) {
        K40::ProgramRecord_Directory run;
        return k40.ProgramRecord_Directory_Get(0, run) == Base::no_errors;
    });
}

// The iteration count is also the number of samples behind the medians; with two, Median returns
// their mean.
BENCHMARK(BM_K40ProgramRead)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_K40RecordingRead)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
