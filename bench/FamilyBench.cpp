// Long transfers of every model on one paced simulated line of all five, each
// against the sum of its frames' wire times (main frames at 19200 baud, P9
// frames at 9600), and the throughput of the mixed line.

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Figures.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"
#include "driverk12/DeviceDriverK12.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "driverp9/DeviceDriverP9.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/CommunicationList.h"

namespace bench {
namespace {

using namespace Corvane::Controlers;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

constexpr double AllowanceMs = 2.5; // per exchange, as for a single one
constexpr std::uint32_t MainBaud = 19200, P9Baud = 9600;

// The wire time of the frames the line carried since the last Reset, each at
// its format's rate.
struct Wire {
    // Atomics let the line's observer add to the counts on a thread other than the one that resets
    // and reads them.
    std::atomic<std::uint64_t> mainBytes{0}, p9Bytes{0}, exchanges{0};
    // The three stores are separate, so an exchange observed between them would be counted only in
    // part. Callers reset while no operation of theirs is running.
    void Reset() {
        mainBytes = 0;
        p9Bytes = 0;
        exchanges = 0;
    }
    // Adds both frames of one exchange to the sum of its format. The request is counted by its
    // payload plus the format's overhead, while the reply in e.wire is taken at its full length: a
    // main request with one payload byte and a 38-byte reply adds 1 + 6 + 38 = 45.
    void Observe(const ctlrsim::ReplyEvent& e) {
        const bool p9 = e.kind == ctlrsim::FrameKind::P9;
        const std::size_t bytes = e.request.size() + (p9 ? 5 : 6) + e.wire.size();
        (p9 ? p9Bytes : mainBytes).fetch_add(bytes);
        exchanges.fetch_add(1);
    }
    // The sums are kept apart because a P9 byte takes twice as long as a main one. With 45 main
    // bytes and 21 P9 bytes this gives 25.78 + 24.06 = 49.84 ms, at the 11 bits per byte that
    // WireMs assumes by default.
    double Ms() const { return WireMs(mainBytes.load(), MainBaud) + WireMs(p9Bytes.load(), P9Baud); }
};

// The line of the examples: K40 at 1, big-endian K12X at 2, K12 at 3, p9j at
// 4, P9GK at 5, each with the driver its family calls for.
class MixedStation {
public:
    // The devices and the observer are in place before the line starts, and the channels are
    // opened after that, so the first exchange of the identification already finds its device.
    MixedStation() : line_(options()) {
        const struct {
            const char* model;
            ctlrsim::ByteOrder order;
        } members[] = {{"k40", ctlrsim::ByteOrder::Little},
                       {"k12x", ctlrsim::ByteOrder::Big},
                       {"k12", ctlrsim::ByteOrder::Little},
                       {"p9j", ctlrsim::ByteOrder::Little},
                       {"p9gk", ctlrsim::ByteOrder::Little}};
        // Addresses follow the order of members. After the loop this is one past the last device,
        // 6 for five members, which is the end the loop over the drivers needs.
        std::uint8_t address = 1;
        for (const auto& m : members) line_.Add(ctlrsim::MakeDevice(m.model, address++, m.order));
        line_.SetObserver([this](const ctlrsim::ReplyEvent& e) { wire_.Observe(e); });
        line_.Start();
        for (std::uint8_t a = 1; a < address; ++a) {
            envelopes_.push_back(CommunicationList::Channel_Open(line_.SlavePath(), a));
            // This base driver lives for one pass of the loop only; what is kept is the driver
            // DeviceDriver_Make chooses from it. Pushing in address order puts the driver of
            // address a at index a - 1, which At relies on.
            DeviceDriverBase identified(envelopes_.back(), true);
            drivers_.push_back(DeviceDriver_Make(identified));
        }
    }
    // The drivers go before the channels they were made on are closed, and the line stops last.
    // Members are destroyed in reverse order, wire_ before line_, so stopping the line here
    // happens while the counters its observer writes to still exist.
    ~MixedStation() {
        drivers_.clear();
        for (auto& e : envelopes_) CommunicationList::Channel_Close(e);
        line_.Stop();
    }
    // The driver at an address, as its model's class (nullptr when it is another).
    template <class D> D* At(std::uint8_t address) {
        // An address past the last driver makes at() throw std::out_of_range, and so does address
        // 0, because 0 - 1u wraps to a huge index. The pointer is borrowed from drivers_.
        return dynamic_cast<D*>(drivers_.at(address - 1u).get());
    }
    DeviceDriverBase* At(std::uint8_t address) { return drivers_.at(address - 1u).get(); }
    std::size_t Count() const { return drivers_.size(); }
    Wire& LineWire() { return wire_; }
    // Read from the line's own counters, which Wire::Reset does not touch.
    std::uint64_t WrongRate() const { return line_.Counters().wrongRate; }

private:
    // Static, since it runs in the initializer of line_, before the other members exist. Pacing is
    // what makes wall time comparable with wire time.
    static ctlrsim::LineOptions options() {
        ctlrsim::LineOptions o;
        o.faults.pace = true;
        return o;
    }
    ctlrsim::Line line_;
    Wire wire_;
    std::vector<DeviceDriverBase::Envelope> envelopes_;
    std::vector<std::unique_ptr<DeviceDriverBase>> drivers_;
};

// Built at the first call and shared by the benchmarks of this file, so the five devices are set
// up and identified once. The callers fetch it ahead of their timed loops, which keeps that cost
// out of the figures.
MixedStation& Station() {
    static MixedStation station;
    return station;
}

// Times one operation per iteration and compares the median wall time with the median wire time,
// each median taken on its own. The exchange count is that of the last iteration, so the allowance
// supposes that the iterations make equally many: 10 exchanges may add 25 ms to the wire time.
void transfer(benchmark::State& state, const std::string& name, const std::function<bool(MixedStation&)>& operation) {
    MixedStation& station = Station();
    std::vector<double> wall, wire;
    std::uint64_t exchanges = 0;
    int failures = 0;
    for (auto _ : state) {
        station.LineWire().Reset();
        const auto t0 = BenchClock::now();
        // A failed operation still leaves its times in the medians, but a single one is enough to
        // miss the target.
        if (!operation(station)) ++failures;
        wall.push_back(MsSince(t0));
        exchanges = station.LineWire().exchanges.load();
        wire.push_back(station.LineWire().Ms());
    }
    const double medianWall = Median(wall), medianWire = Median(wire);
    state.counters["median_ms"] = medianWall;
    state.counters["wire_ms"] = medianWire;
    state.counters["exchanges"] = static_cast<double>(exchanges);
    const double allowance = AllowanceMs * static_cast<double>(exchanges);
    // Without exchanges there is nothing to divide by, and the figure is shown as 0. The condition
    // exchanges > 0 in the row then keeps such a run from meeting the target with 0 <= 0.
    const double perExchange = exchanges ? (medianWall - medianWire) / static_cast<double>(exchanges) : 0.0;
    Record({name + " (" + std::to_string(exchanges) + (exchanges == 1 ? " exchange" : " exchanges") +
                "): median wall / wire",
            Fixed(medianWall, 1) + " ms / " + Fixed(medianWire, 1) + " ms = x" +
                Fixed(medianWire > 0 ? medianWall / medianWire : 0.0, 3) + " (+" + Fixed(perExchange, 2) +
                " ms per exchange" + (failures ? ", " + std::to_string(failures) + " failed" : "") + ")",
            "<= wire + " + Fixed(AllowanceMs, 1) + " ms per exchange",
            failures == 0 && exchanges > 0 && medianWall <= medianWire + allowance});
}

void BM_K12XProgramRead(benchmark::State& state) {
    transfer(state, "K12X whole program read", [](MixedStation& s) {
        // A null pointer, when the driver made for this address is of another class, counts as a
        // failed operation instead of ending the run.
        auto* d = s.At<DeviceDriverK12X>(2);
        K12X::ProgramOne program;
        return d && d->ProgramOne_Get(1, program) == Base::no_errors;
    });
}

void BM_K12XRecordingRead(benchmark::State& state) {
    transfer(state, "K12X recording read", [](MixedStation& s) {
        auto* d = s.At<DeviceDriverK12X>(2);
        K12X::ProgramRecords records;
        return d && d->ProgramRecord_Get(0, records) == Base::no_errors;
    });
}

void BM_K12ProgramRead(benchmark::State& state) {
    transfer(state, "K12 whole program read, one record", [](MixedStation& s) {
        auto* d = s.At<DeviceDriverK12>(3);
        K12::ProgramOne program;
        return d && d->ProgramOne_Get(1, program) == Base::no_errors;
    });
}

void BM_P9jWeekProgramRead(benchmark::State& state) {
    transfer(state, "P9j week program read (9600 baud)", [](MixedStation& s) {
        // The frames of this device count at 9600 baud as far as they are P9 frames; Observe
        // decides that frame by frame, so transfer needs no rate from here.
        auto* d = s.At<DeviceDriverP9>(4);
        P9::equiterm::Equiterm_TempCorrection week;
        return d && d->Equiterm_TempCorrection_Get(week) == Base::no_errors;
    });
}

void BM_P9GKCalendarTableRead(benchmark::State& state) {
    transfer(state, "P9GK calendar table read", [](MixedStation& s) {
        auto* d = s.At<DeviceDriverP9GK>(5);
        P9GK::CalendarTable table;
        return d && d->CalendarTable_Get(table) == Base::no_errors;
    });
}

// Round after round over the whole line, one short read from each device
// (the P9's in its own format): exchanges per second against what the wire
// allows for the same frames.
void BM_MixedLineThroughput(benchmark::State& state) {
    MixedStation& s = Station();
    std::uint64_t exchanges = 0;
    double wall = 0, wire = 0;
    int failures = 0;
    for (auto _ : state) {
        s.LineWire().Reset();
        const auto t0 = BenchClock::now();
        for (std::uint8_t a = 1; a <= s.Count(); ++a) {
            Base::KaErrors r;
            // The class of the driver picks the request: a DeviceDriverP9 is asked for its process
            // values, the others for their serial number.
            if (auto* p9 = s.At<DeviceDriverP9>(a)) {
                P9::Interoperability_ProcesValues_P9 values;
                r = p9->Interoperability_ProcesValues_Get(values);
            } else {
                Base::Identification_SerialNumber serial;
                r = s.At(a)->Identification_SerialNumber_Get(serial);
            }
            // Success is judged by the decoder here, while the transfers above ask for exactly
            // no_errors.
            if (!Base::KaErrors_Decoder::IsSuccess(r)) ++failures;
        }
        // Times and exchanges add up over all iterations, unlike in transfer, so the rates below
        // are means over the whole run and not medians.
        wall += MsSince(t0);
        wire += s.LineWire().Ms();
        exchanges += s.LineWire().exchanges.load();
    }
    // Both rates share the same exchange count, so their ratio is simply wire / wall. With 100 ms
    // of wire time, a wall time of 110 ms gives x0.909 and meets the target, 112 ms gives x0.893
    // and misses it.
    const double rate = 1000.0 * static_cast<double>(exchanges) / wall;
    const double wireRate = 1000.0 * static_cast<double>(exchanges) / wire;
    state.counters["exchanges_per_s"] = rate;
    Record({"mixed line, five models, one thread: exchanges/s",
            Fixed(rate, 1) + "/s against " + Fixed(wireRate, 1) + "/s on the wire = x" + Fixed(rate / wireRate, 3) +
                (failures ? ", " + std::to_string(failures) + " failed" : "") + ", " +
                std::to_string(s.WrongRate()) + " frames at the wrong rate",
            ">= 0.9 x the wire's", failures == 0 && s.WrongRate() == 0 && rate >= 0.9 * wireRate});
}

// The iteration counts are fixed, so the library does not repeat these slow transfers until a
// minimum time is reached. Real time is reported because the thread mostly waits for the line.
BENCHMARK(BM_K12XProgramRead)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_K12XRecordingRead)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_K12ProgramRead)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_P9jWeekProgramRead)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_P9GKCalendarTableRead)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedLineThroughput)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
