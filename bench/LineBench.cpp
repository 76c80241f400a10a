// Exchanges on a paced simulated line: wall time against the wire time of the
// two frames, CPU and wake-ups per exchange, the same under other ways of
// handing the reply on and other device turnarounds, a silent device, many
// lines at once, and many devices on one line.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "BenchDevice.h"
#include "Figures.h"
#include "Floor.h"
#include "PacedLine.h"
#include "portlink/FieldCodec.h"
#include "portlink/Frames.h"

namespace bench {
namespace {

using Telvik::IO::CommunicationInterfaces::CommunicationChannel;
using Telvik::IO::CommunicationInterfaces::WireRecord;
using Telvik::IO::CommunicationInterfaces::SCommunicationProtocol;
using Telvik::IO::CommunicationInterfaces::SCommunicationProtocol_P9;

struct SIndex : WireRecord<1> {};
struct SShortReply : WireRecord<ShortReadPayload> {};
struct SLongReply : WireRecord<LongReadPayload> {};
struct SP9Reply : WireRecord<P9ReplyPayload> {};
// No length goes with a record when exchange hands it to the channel, so each type must be exactly
// as large as the payload BenchDevice answers with; padding would break that.
static_assert(sizeof(SIndex) == 1 && sizeof(SShortReply) == 32 && sizeof(SLongReply) == 194 && sizeof(SP9Reply) == 10);

constexpr double AllowanceMs = 0.5; // what the master may add to the wire time
constexpr double CpuTargetUs = 100.0;
constexpr double WakeTarget = 1.2;       // one wake-up per exchange, and a few more
constexpr double FloorCpuTarget = 1.2;   // CPU against the floor master's
// Also the divisor that turns an exchange count into a block size in measure.
constexpr int Blocks = 10;
constexpr int FloorLateUs = 100;                // ours and the floor in turn

enum class Kind : std::int32_t { Short, Long, P9 };

struct Shape {
    const char* name;
    std::size_t requestBytes, replyBytes;
    std::uint32_t baud;
    std::uint8_t command;
};

// The lengths are whole frames: a short read sends 1 + 6 = 7 bytes and gets 32 + 6 = 38, which at
// 11 bits and 19200 baud take 45 * 11 * 1000 / 19200 = 25.78 ms. The names repeat these numbers as
// text and have to be changed along with the constants.
Shape shapeOf(Kind kind) {
    switch (kind) {
    case Kind::Short: return {"short read (7 + 38 bytes, 19200)", MainFrameLength(1), MainFrameLength(ShortReadPayload), 19200, ShortReadCommand};
    case Kind::Long: return {"long read (7 + 200 bytes, 19200)", MainFrameLength(1), MainFrameLength(LongReadPayload), 19200, LongReadCommand};
    case Kind::P9: return {"P9 exchange (6 + 15 bytes, 9600)", P9FrameLength(1), P9FrameLength(P9ReplyPayload), 9600, P9Command};
    }
    return {};
}

// One exchange of the kind; true when the reply came back and is the one asked for.
bool exchange(CommunicationChannel& channel, Kind kind, std::uint8_t seed) {
    SIndex request{};
    // The device builds its whole reply from this byte: reply byte i is seed + 7 * i, modulo 256.
    // Checking one byte is therefore enough to tell this reply from that of the exchange before,
    // which had another seed.
    request.bytes[0] = seed;
    switch (kind) {
    case Kind::Short: {
        SShortReply reply{};
        // The cast brings the int sum back to the device's 8-bit arithmetic: seed 250 gives 257,
        // which must compare as 1.
        return channel.SendAndReceive_Data(ShortReadCommand, &reply, &request) && reply.bytes[1] == std::uint8_t(seed + 7);
    }
    case Kind::Long: {
        // The last byte is the one checked here, so a reply cut short does not pass: 193 * 7 =
        // 1351 is 71 modulo 256, and seed 200 expects 15.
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

// The floor master's exchange of the kind: the same frames, the sleep to the
// reply's last byte at the line's pace and the simulator's own latency after
// it, so that it wakes once.
bool floorExchange(FloorMaster& floor, Kind kind, std::uint8_t seed, const Delivery& delivery) {
    const Shape shape = shapeOf(kind);
    std::uint8_t reply[SCommunicationProtocol::BufferSize];
    // WireMs gives milliseconds, hence the factor 1e6 to nanoseconds. The rate is the delivery's
    // own bits per character, not a fixed 11, or the sleep would end late on a 10-bit line. A
    // short read at 11 bits gives 25.78 ms, plus the turnaround once and FloorLate.
    const auto untilEnd = std::chrono::nanoseconds(static_cast<std::int64_t>(
                              WireMs(shape.requestBytes + shape.replyBytes, shape.baud, delivery.bits) * 1e6)) +
                          delivery.turnaround + FloorLate;
    // The frame is built anew in each call, so the cost of framing counts in the floor's CPU too.
    // It is a local that outlives the Exchange call, which reads its bytes in place.
    if (kind == Kind::P9) {
        const SCommunicationProtocol_P9 frame(shape.command, &seed, 1, 0, DeviceAddress);
        return floor.Exchange(frame.frame().data(), frame.frame().size(), reply, shape.replyBytes, untilEnd);
    }
    const SCommunicationProtocol frame(shape.command, &seed, 1, 0, DeviceAddress);
    return floor.Exchange(frame.frame().data(), frame.frame().size(), reply, shape.replyBytes, untilEnd);
}

struct Run {
    Side ours, floor;
    double cpuRatio = 0; // median of the blocks' ours / floor
};

// `count` exchanges of ours and as many of the floor master, in turn in
// blocks, each on its own line with the same delivery, after a few that let
// the port settle at the format's rate and learn the device.
Run measure(Kind kind, int count, const Delivery& delivery = {}) {
    // Being declared first it is also destroyed last, so the lines are gone before the earlier
    // mask is put back.
    const OneCpu pinned; // before the lines, whose threads it holds too
    PacedLine oursLine(delivery), floorLine(delivery);
    CommunicationChannel& channel = oursLine.Channel();
    FloorMaster floor(floorLine.Line().SlavePath(), shapeOf(kind).baud);
    // The results are ignored, as the first exchanges may fail while the port settles. They all
    // use seed 0 and the measured ones start at 1, so a leftover warm-up reply would not match the
    // first measured request.
    for (int i = 0; i < 10; ++i) {
        exchange(channel, kind, 0);
        floorExchange(floor, kind, 0, delivery);
    }
    // The order of the two masters fixes what sides[0] and sides[1] mean below. The count is
    // rounded down to whole blocks: 200 gives 20 exchanges per block, 25 gives 2 and so 20 in all,
    // and anything under 10 still gives one per block.
    const auto sides = Interleaved(
        {[&](int i) { return exchange(channel, kind, static_cast<std::uint8_t>(i + 1)); },
         [&](int i) { return floorExchange(floor, kind, static_cast<std::uint8_t>(i + 1), delivery); }},
        Blocks, std::max(1, count / Blocks));
    return {sides[0], sides[1], MedianBlockRatio(sides[0], sides[1])};
}

// The ratio is the median over the blocks, so it need not equal the quotient of the two average
// CPU figures printed beside each other.
std::string floorText(const Run& r) {
    return "floor " + Fixed(r.floor.cpuPer, 1) + " us, " + Fixed(r.floor.wakesPer, 2) + " wake-ups; CPU x" +
           Fixed(r.cpuRatio, 2) + " the floor's (median of " + std::to_string(Blocks) + " blocks)";
}

std::string failed(int failures) { return failures ? ", " + std::to_string(failures) + " failed" : std::string(); }

void BM_Exchange(benchmark::State& state, Kind kind) {
    const Shape shape = shapeOf(kind);
    Run r;
    // The repeating is done inside measure, and a further iteration would replace r, not add to
    // it. The time the library itself reports includes the set-up and the floor's exchanges; the
    // counters hold the figures for ours.
    for (auto _ : state) r = measure(kind, static_cast<int>(state.range(0)));
    const Side& o = r.ours;
    // The target is set against the 11-bit time, and the 10-bit one is only shown. For a short
    // read these are 25.78 and 23.44 ms, so the median may reach 26.28 ms.
    const double wire = WireMs(shape.requestBytes + shape.replyBytes, shape.baud);
    const double wire10 = WireMs(shape.requestBytes + shape.replyBytes, shape.baud, 10);
    const double median = Median(o.wall);
    state.counters["median_ms"] = median;
    state.counters["wire_ms"] = wire;
    state.counters["cpu_us"] = o.cpuPer;
    state.counters["floor_cpu_us"] = r.floor.cpuPer;
    state.counters["wakeups"] = o.wakesPer;
    state.counters["failures"] = o.failures;

    // Failures of the floor master spoil the rows as well, since its figures are what ours are
    // compared with.
    const bool ok = o.failures == 0 && r.floor.failures == 0;
    Record({std::string(shape.name) + ": median wall / wire (11-bit; 10-bit)",
            Fixed(median, 2) + " ms / " + Fixed(wire, 2) + " ms = x" + Fixed(median / wire, 3) + " (+" +
                Fixed(median - wire, 2) + " ms, p90 +" + Fixed(Percentile(o.wall, 0.9) - wire, 2) + " ms; 10-bit wire " +
                Fixed(wire10, 2) + " ms; floor +" + Fixed(Median(r.floor.wall) - wire, 2) + " ms" + failed(o.failures) +
                ")",
            "<= wire + " + Fixed(AllowanceMs, 1) + " ms", ok && median <= wire + AllowanceMs});
    Record({std::string(shape.name) + ": wake-ups per exchange",
            Fixed(o.wakesPer, 2) + " (floor " + Fixed(r.floor.wakesPer, 2) + ")", "<= " + Fixed(WakeTarget, 1),
            ok && o.wakesPer <= WakeTarget});
    // Both limits must hold: 65 us is below 100 us, but with a block median of x1.3 the row is
    // still missed.
    Record({std::string(shape.name) + ": CPU per exchange",
            Fixed(o.cpuPer, 1) + " us; " + floorText(r) + failed(r.floor.failures),
            "< " + Fixed(CpuTargetUs, 0) + " us and <= x" + Fixed(FloorCpuTarget, 1) + " the floor's",
            ok && o.cpuPer < CpuTargetUs && r.cpuRatio <= FloorCpuTarget});
}

// The same exchanges with the reply handed on otherwise, at the physical
// line's 10 bits per character, and with a device that takes its time.
std::vector<Delivery> deliveries() {
    using std::chrono::milliseconds;
    // The order matters, because BM_Delivery picks an entry by its index. Entries 0 to 5 are
    // batches, byte by byte and FIFO, each at 11 and then 10 bits; 6 and 7 are batches after 5 and
    // 20 ms, and 8 and 9 the same at 10 bits.
    std::vector<Delivery> out;
    for (const Delivery& d : {Delivery::Batches(), Delivery::ByteByByte(), Delivery::Fifo(16)})
        for (unsigned bits : {11u, 10u}) out.push_back(d.At(bits));
    for (int t : {5, 20}) out.push_back(Delivery::Batches().After(milliseconds(t)));
    for (int t : {5, 20}) out.push_back(Delivery::Batches().At(10).After(milliseconds(t)));
    return out;
}

void BM_Delivery(benchmark::State& state, Kind kind) {
    const Shape shape = shapeOf(kind);
    // The index is not checked, so the ranges registered below have to stay within the ten
    // entries.
    const Delivery delivery = deliveries()[static_cast<std::size_t>(state.range(0))];
    Run r;
    for (auto _ : state) r = measure(kind, static_cast<int>(state.range(1)), delivery);
    const Side& o = r.ours;
    // The bare count is added to millisecond figures, which holds only while the turnaround is
    // kept in milliseconds. With 5 ms a short read's 25.78 ms becomes 30.78 ms.
    const double turnaround = static_cast<double>(delivery.turnaround.count());
    const double wire = WireMs(shape.requestBytes + shape.replyBytes, shape.baud) + turnaround;
    const double wire10 = WireMs(shape.requestBytes + shape.replyBytes, shape.baud, 10) + turnaround;
    // Here the wall time is judged against the pace the line really runs at, so a 10-bit delivery
    // gets no spare time from the slower 11-bit figure.
    const double line = delivery.bits == 10 ? wire10 : wire;
    const double median = Median(o.wall);
    state.counters["median_ms"] = median;
    state.counters["cpu_us"] = o.cpuPer;
    state.counters["wakeups"] = o.wakesPer;
    Record({std::string(shape.name) + ", " + delivery.Describe(),
            "+" + Fixed(median - line, 2) + " ms over the paced line's " + Fixed(line, 2) + " ms (11-bit wire " +
                Fixed(wire, 2) + ", 10-bit " + Fixed(wire10, 2) + "); " + Fixed(o.wakesPer, 2) + " wake-ups, CPU " +
                Fixed(o.cpuPer, 1) + " us; " + floorText(r) + failed(o.failures),
            "<= " + Fixed(WakeTarget, 1) + " wake-ups, <= +" + Fixed(AllowanceMs, 1) + " ms",
            o.failures == 0 && o.wakesPer <= WakeTarget && median <= line + AllowanceMs});
}

// A device that never answers: two requests, three windows of 300 ms, and the
// wait for the answers it may still owe before the next request.
void BM_SilentDevice(benchmark::State& state) {
    PacedLine line;
    CommunicationChannel& channel = line.Channel(SilentAddress);
    std::vector<double> wall;
    int accepted = 0;
    // Readings taken before the loop are subtracted afterwards, so that only the requests, CPU and
    // wake-ups of the exchanges count. Dividing by wall.size() then gives the share of one
    // exchange.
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
    // An accepted reply would mean that something answered at the silent address, so a single one
    // misses the target. cpuPer is in microseconds, and 2000 is the 2 ms of the text.
    Record({"silent device: CPU per failed exchange",
            Fixed(cpuPer / 1000.0, 3) + " ms (" + Fixed(wakesPer, 0) + " wake-ups; wall " + Fixed(Median(wall), 1) +
                " ms, " + Fixed(requestsPer, 1) + " requests each)",
            "< 2 ms", accepted == 0 && cpuPer < 2000.0});
}

// Lines each driven from its own thread by its own channel, against as many
// times what one line does alone.
void BM_Lines(benchmark::State& state) {
    constexpr int Exchanges = 100;
    const int lines = static_cast<int>(state.range(0));
    // It is static so that it outlasts this call: the later runs with more lines read it. If no
    // run with one line came first it is 0, the ratio becomes 0 and the rows with a target are
    // missed.
    static double single = 0; // one line alone, measured by the first run
    double total = 0, cpuPer = 0;
    int failures = 0;
    for (auto _ : state) {
        // The lines are held by pointer, so that growing the vector does not move a line whose
        // channel has already been handed out.
        std::vector<std::unique_ptr<PacedLine>> owned;
        std::vector<CommunicationChannel*> channels;
        for (int l = 0; l < lines; ++l) {
            owned.push_back(std::make_unique<PacedLine>());
            channels.push_back(&owned.back()->Channel());
            exchange(*channels.back(), Kind::Short, 0);
        }
        // The threads report in through ready and wait for go, so the clock starts with all of
        // them running and their creation is not timed.
        std::atomic<int> failed{0}, ready{0};
        std::atomic<bool> go{false};
        std::atomic<long long> cpu{0};
        std::vector<std::thread> threads;
        // The index is captured by value, since the loop moves on while the thread runs. Each
        // thread keeps to its own channel and shares only the atomics.
        for (int l = 0; l < lines; ++l)
            threads.emplace_back([&, l] {
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                // Read after the gate, so the spinning before go is not charged to the exchanges.
                const double cpu0 = ThreadCpuMicros();
                for (int i = 0; i < Exchanges; ++i)
                    if (!exchange(*channels[static_cast<std::size_t>(l)], Kind::Short, static_cast<std::uint8_t>(i)))
                        failed.fetch_add(1);
                cpu.fetch_add(static_cast<long long>(ThreadCpuMicros() - cpu0));
            });
        while (ready.load() < lines) std::this_thread::yield();
        const auto t0 = BenchClock::now();
        go.store(true);
        for (auto& t : threads) t.join();
        // Four lines make 400 exchanges; done in 2.6 s they give 153.8 per second.
        total = lines * Exchanges / (MsSince(t0) / 1000.0);
        cpuPer = static_cast<double>(cpu.load()) / (lines * Exchanges);
        failures += failed.load();
    }
    if (lines == 1) single = total;
    // With 38 per second for one line, four lines at 140 give 140 / 152 = 0.92 and pass the 0.9
    // limit.
    const double ratio = single > 0 ? total / (lines * single) : 0.0;
    state.counters["per_s"] = total;
    state.counters["ratio"] = ratio;
    Record({std::to_string(lines) + (lines == 1 ? " line" : " lines") + ", one thread each: short reads/s",
            Fixed(total, 1) + "/s" + (lines > 1 ? " against " + std::to_string(lines) + " x " + Fixed(single, 1) + "/s = x" + Fixed(ratio, 3) : "") +
                ", CPU " + Fixed(cpuPer, 1) + " us per exchange" + failed(failures),
            lines > 1 ? ">= 0.9 x " + std::to_string(lines) + " times one line" : "",
            lines > 1 ? std::optional<bool>(failures == 0 && ratio >= 0.9) : std::nullopt});
}

// Sixteen devices on one line, asked in turn from one thread; then the same
// with the sixteenth silent.
void BM_RoundRobin(benchmark::State& state) {
    constexpr int Devices = 16;
    const bool oneSilent = state.range(0) != 0;
    const int rounds = oneSilent ? 2 : 10;
    double perSecond = 0;
    int failures = 0;
    for (auto _ : state) {
        // When one is to be silent, the line gets 15 devices while 16 channels are still opened,
        // which leaves the last channel with nobody to answer it.
        PacedLine line(Delivery::Batches(), oneSilent ? Devices - 1 : Devices);
        std::vector<CommunicationChannel*> channels;
        for (int a = 1; a <= Devices; ++a) channels.push_back(&line.Channel(static_cast<std::uint8_t>(a)));
        // The last channel is left out in both cases, so no time goes into waiting for a silent
        // device before the clock starts.
        for (int a = 0; a < Devices - 1; ++a) exchange(*channels[static_cast<std::size_t>(a)], Kind::Short, 0);
        const auto t0 = BenchClock::now();
        for (int r = 0; r < rounds; ++r)
            for (int a = 0; a < Devices; ++a)
                if (!exchange(*channels[static_cast<std::size_t>(a)], Kind::Short, static_cast<std::uint8_t>(r)))
                    ++failures;
        // Failed exchanges count in the rate too: two rounds are 32 exchanges, two of them waiting
        // out the silent device.
        perSecond = rounds * Devices / (MsSince(t0) / 1000.0);
    }
    // The silent device must fail once per round, and no other exchange may. Fewer failures are an
    // error as well as more. The expected count covers one iteration, while failures adds up over
    // all of them, so the registration has to keep Iterations(1).
    const int expected = oneSilent ? rounds : 0;
    Record({oneSilent ? "16 devices on one line, the 16th silent, in turn: exchanges/s"
                      : "16 devices on one line, in turn: exchanges/s",
            Fixed(perSecond, 1) + "/s (" + std::to_string(failures) + " failed exchanges)", "",
            std::nullopt});
    state.counters["per_s"] = perSecond;
    if (failures != expected) state.SkipWithError("unexpected failures");
}

// The argument is the number of exchanges measure makes, within a single iteration. Real time is
// used because a master sleeps through most of an exchange, which CPU time would not show.
BENCHMARK_CAPTURE(BM_Exchange, ShortRead, Kind::Short)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Exchange, LongRead, Kind::Long)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Exchange, P9, Kind::P9)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// The first range is the index into deliveries() and must follow its length; the second is the
// exchange count, here 8 per block.
BENCHMARK_CAPTURE(BM_Delivery, ShortRead, Kind::Short)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {80}})
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// A selection of the deliveries: the three ways of handing on at 11 bits, and the 20 ms turnaround
// without and with the 10-bit pace.
BENCHMARK_CAPTURE(BM_Delivery, LongRead, Kind::Long)
    ->ArgsProduct({{0, 2, 4, 7, 9}, {20}})
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Delivery, P9, Kind::P9)
    ->ArgsProduct({{0, 2, 4, 7, 9}, {60}})
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentDevice)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
// The run with one line has to stay first, as the others are measured against its result.
BENCHMARK(BM_Lines)->Arg(1)->Arg(4)->Arg(16)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundRobin)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
