// Exchanges on a paced simulated line: wall time against the wire time of the
// two frames, CPU per exchange, a silent device, and four lines at once.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "BenchDevice.h"
#include "Figures.h"
#include "PacedLine.h"
#include "portlink/FieldCodec.h"

namespace bench {
namespace {

using Telvik::IO::CommunicationInterfaces::CommunicationChannel;
using Telvik::IO::CommunicationInterfaces::WireRecord;

struct SIndex : WireRecord<1> {};
struct SShortReply : WireRecord<ShortReadPayload> {};
struct SLongReply : WireRecord<LongReadPayload> {};
struct SP9Reply : WireRecord<P9ReplyPayload> {};
static_assert(sizeof(SIndex) == 1 && sizeof(SShortReply) == 32 && sizeof(SLongReply) == 194 && sizeof(SP9Reply) == 10);

constexpr double AllowanceMs = 2.5; // what the specified waits may add to the wire time
constexpr double CpuTargetUs = 100.0;

enum class Kind : std::int32_t { Short, Long, P9 };

struct Shape {
    const char* name;
    std::size_t requestBytes, replyBytes;
    std::uint32_t baud;
};

Shape shapeOf(Kind kind) {
    switch (kind) {
    case Kind::Short: return {"short read (7 + 38 bytes, 19200)", MainFrameLength(1), MainFrameLength(ShortReadPayload), 19200};
    case Kind::Long: return {"long read (7 + 200 bytes, 19200)", MainFrameLength(1), MainFrameLength(LongReadPayload), 19200};
    case Kind::P9: return {"P9 exchange (6 + 15 bytes, 9600)", P9FrameLength(1), P9FrameLength(P9ReplyPayload), 9600};
    }
    return {};
}

// One exchange of the kind; true when the reply came back and is the one asked for.
bool exchange(CommunicationChannel& channel, Kind kind, std::uint8_t seed) {
    SIndex request{};
    request.bytes[0] = seed;
    switch (kind) {
    case Kind::Short: {
        SShortReply reply{};
        return channel.SendAndReceive_Data(ShortReadCommand, &reply, &request) && reply.bytes[1] == std::uint8_t(seed + 7);
    }
    case Kind::Long: {
        SLongReply reply{};
        return channel.SendAndReceive_Data(LongReadCommand, &reply, &request) &&
               reply.bytes[193] == std::uint8_t(seed + 193 * 7);
    }
    case Kind::P9: {
        SP9Reply reply{};
        return channel.SendAndReceive_Data_P9(P9Command, &reply, &request) && reply.bytes[9] == std::uint8_t(seed + 63);
    }
    }
    return false;
}

void BM_Exchange(benchmark::State& state, Kind kind) {
    const Shape shape = shapeOf(kind);
    PacedLine line;
    CommunicationChannel& channel = line.Channel();
    for (int i = 0; i < 3; ++i) exchange(channel, kind, 0); // the port settles at the format's rate

    std::vector<double> wall;
    wall.reserve(static_cast<std::size_t>(state.max_iterations));
    int failures = 0;
    std::uint8_t seed = 1;
    const double cpu0 = ThreadCpuMicros(), wakes0 = ThreadWakeups();
    for (auto _ : state) {
        const auto t0 = BenchClock::now();
        if (!exchange(channel, kind, seed++)) ++failures;
        wall.push_back(MsSince(t0));
    }
    const double cpuPer = (ThreadCpuMicros() - cpu0) / static_cast<double>(wall.size());
    const double wakesPer = (ThreadWakeups() - wakes0) / static_cast<double>(wall.size());

    const double wire = WireMs(shape.requestBytes + shape.replyBytes, shape.baud);
    const double median = Median(wall);
    state.counters["median_ms"] = median;
    state.counters["wire_ms"] = wire;
    state.counters["ratio"] = median / wire;
    state.counters["cpu_us"] = cpuPer;
    state.counters["wakeups"] = wakesPer;
    state.counters["failures"] = failures;

    const std::string fail = failures ? ", " + std::to_string(failures) + " failed" : "";
    Record({std::string(shape.name) + ": median wall / wire",
            Fixed(median, 2) + " ms / " + Fixed(wire, 2) + " ms = x" + Fixed(median / wire, 3) + " (+" +
                Fixed(median - wire, 2) + " ms, p90 +" + Fixed(Percentile(wall, 0.9) - wire, 2) + " ms" + fail + ")",
            "<= wire + " + Fixed(AllowanceMs, 1) + " ms", failures == 0 && median <= wire + AllowanceMs});
    Record({std::string(shape.name) + ": CPU per exchange",
            Fixed(cpuPer, 1) + " us (" + Fixed(wakesPer, 1) + " wake-ups)",
            "< " + Fixed(CpuTargetUs, 0) + " us", failures == 0 && cpuPer < CpuTargetUs});
}

// A device that never answers: two requests, three windows of 300 ms.
void BM_SilentDevice(benchmark::State& state) {
    PacedLine line;
    CommunicationChannel& channel = line.Channel(SilentAddress);
    std::vector<double> wall;
    int accepted = 0;
    const auto requests0 = line.Line().Counters().requests;
    const double cpu0 = ThreadCpuMicros(), wakes0 = ThreadWakeups();
    for (auto _ : state) {
        const auto t0 = BenchClock::now();
        SIndex request{};
        SShortReply reply{};
        if (channel.SendAndReceive_Data(ShortReadCommand, &reply, &request)) ++accepted;
        wall.push_back(MsSince(t0));
    }
    const double cpuPer = (ThreadCpuMicros() - cpu0) / static_cast<double>(wall.size());
    const double wakesPer = (ThreadWakeups() - wakes0) / static_cast<double>(wall.size());
    const double requestsPer =
        static_cast<double>(line.Line().Counters().requests - requests0) / static_cast<double>(wall.size());
    state.counters["median_ms"] = Median(wall);
    state.counters["cpu_us"] = cpuPer;
    state.counters["requests"] = requestsPer;
    Record({"silent device: CPU per failed exchange",
            Fixed(cpuPer / 1000.0, 3) + " ms (" + Fixed(wakesPer, 0) + " wake-ups; wall " + Fixed(Median(wall), 1) +
                " ms, " + Fixed(requestsPer, 1) + " requests each)",
            "< 2 ms", accepted == 0 && cpuPer < 2000.0});
}

// Four lines, each driven from its own thread by its own channel, against four
// times what one line does alone.
void BM_FourLines(benchmark::State& state) {
    constexpr int Exchanges = 100;
    constexpr int Lines = 4;
    double single = 0, total = 0;
    int failures = 0;
    for (auto _ : state) {
        {
            PacedLine line;
            CommunicationChannel& channel = line.Channel();
            exchange(channel, Kind::Short, 0);
            const auto t0 = BenchClock::now();
            for (int i = 0; i < Exchanges; ++i)
                if (!exchange(channel, Kind::Short, static_cast<std::uint8_t>(i))) ++failures;
            single = Exchanges / (MsSince(t0) / 1000.0);
        }
        std::vector<std::unique_ptr<PacedLine>> lines;
        std::vector<CommunicationChannel*> channels;
        for (int l = 0; l < Lines; ++l) {
            lines.push_back(std::make_unique<PacedLine>());
            channels.push_back(&lines.back()->Channel());
            exchange(*channels.back(), Kind::Short, 0);
        }
        std::atomic<int> failed{0};
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int l = 0; l < Lines; ++l)
            threads.emplace_back([&, l] {
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < Exchanges; ++i)
                    if (!exchange(*channels[static_cast<std::size_t>(l)], Kind::Short, static_cast<std::uint8_t>(i)))
                        failed.fetch_add(1);
            });
        while (ready.load() < Lines) std::this_thread::yield();
        const auto t0 = BenchClock::now();
        go.store(true);
        for (auto& t : threads) t.join();
        total = Lines * Exchanges / (MsSince(t0) / 1000.0);
        failures += failed.load();
    }
    const double ratio = total / (Lines * single);
    state.counters["one_line_per_s"] = single;
    state.counters["four_lines_per_s"] = total;
    state.counters["ratio"] = ratio;
    Record({"four lines, one thread each: exchanges/s",
            Fixed(total, 1) + "/s against 4 x " + Fixed(single, 1) + "/s = x" + Fixed(ratio, 3) +
                (failures ? ", " + std::to_string(failures) + " failed" : ""),
            ">= 0.9 x four times one line", failures == 0 && ratio >= 0.9});
}

BENCHMARK_CAPTURE(BM_Exchange, ShortRead, Kind::Short)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Exchange, LongRead, Kind::Long)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Exchange, P9, Kind::P9)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentDevice)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourLines)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
