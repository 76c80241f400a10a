// The same short exchange done by a well-known serial master: libmodbus as a
// Modbus RTU master against a paced Modbus slave, side by side with our own
// short read on a paced simulated line.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "BenchDevice.h"
#include "Figures.h"
#include "ModbusSlave.h"
#include "PacedLine.h"
#include "portlink/FieldCodec.h"

namespace bench {
namespace {

using Telvik::IO::CommunicationInterfaces::CommunicationChannel;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Shared by both sides, so the two wire times subtracted from the medians are worked out for the
// same line speed.
constexpr std::uint32_t Baud = 19200;
constexpr int Coils = 264;                        // 33 data bytes: a reply frame of 38 bytes
constexpr std::size_t ModbusRequestBytes = 8;     // address, function, start, count, CRC
constexpr std::size_t ModbusReplyBytes = 5 + 33;  // address, function, byte count, data, CRC

struct SIndex : WireRecord<1> {};
struct SShortReply : WireRecord<ShortReadPayload> {};

// unique_ptr calls this only for a context that is not null, so a failed modbus_new_rtu needs no
// check here. The close comes first because modbus_free releases the context that modbus_close
// works on.
struct ModbusDeleter {
    void operator()(modbus_t* ctx) const noexcept {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};

struct Side {
    std::vector<double> wall;
    double cpuPer = 0, wakesPer = 0;
    int failures = 0;
};

// Calls exchange(i) count times on the calling thread and keeps a wall time for every call, failed
// ones included, so failures also weigh on the median. count must be above zero, because the CPU
// time and wake-ups are divided by it.
template <class F> Side run(int count, F&& exchange) {
    Side s;
    const double cpu0 = ThreadCpuMicros(), wakes0 = ThreadWakeups();
    for (int i = 0; i < count; ++i) {
        const auto t0 = BenchClock::now();
        if (!exchange(i)) ++s.failures;
        s.wall.push_back(MsSince(t0));
    }
    s.cpuPer = (ThreadCpuMicros() - cpu0) / count;
    s.wakesPer = (ThreadWakeups() - wakes0) / count;
    return s;
}

// Both masters under the same delivery of the reply bytes, one after the
// other in the same run.
void BM_ModbusSideBySide(benchmark::State& state) {
    constexpr int Exchanges = 150;
    // DenseRange(0, 2) at the registration supplies 0, 1 and 2: batches, byte by byte, and bursts
    // of 16.
    const Delivery delivery = state.range(0) == 0 ? Delivery::Batches()
                              : state.range(0) == 1 ? Delivery::ByteByByte()
                                                    : Delivery::Fifo(16);
    Side modbus, ours;
    for (auto _ : state) {
        // Address 1 has to match modbus_set_slave below, or the slave drops the requests. Being
        // declared before ctx, the slave is destroyed after it, so libmodbus closes its port while
        // the pseudo-terminal still exists.
        ModbusSlave slave(1, Baud, delivery);
        std::unique_ptr<modbus_t, ModbusDeleter> ctx(modbus_new_rtu(slave.SlavePath().c_str(), Baud, 'N', 8, 1));
        if (!ctx || modbus_set_slave(ctx.get(), 1) != 0 || modbus_connect(ctx.get()) != 0) {
            state.SkipWithError("libmodbus cannot open the slave's pseudo-terminal");
            return;
        }
        std::vector<std::uint8_t> bits(Coils);
        // modbus_read_bits returns the number of coils read, or -1 on failure, so the one
        // comparison covers errors and short answers alike.
        auto modbusExchange = [&](int) { return modbus_read_bits(ctx.get(), 0, Coils, bits.data()) == Coils; };
        // These exchanges are left out of the figures, so the cost of the first ones does not
        // count.
        for (int i = 0; i < 3; ++i) modbusExchange(i);
        modbus = run(Exchanges, modbusExchange);

        PacedLine line(delivery);
        CommunicationChannel& channel = line.Channel();
        auto ourExchange = [&](int i) {
            SIndex request{};
            request.bytes[0] = static_cast<std::uint8_t>(i);
            SShortReply reply{};
            return channel.SendAndReceive_Data(ShortReadCommand, &reply, &request);
        };
        for (int i = 0; i < 5; ++i) ourExchange(i);
        ours = run(Exchanges, ourExchange);
    }
    const double modbusWire = WireMs(ModbusRequestBytes + ModbusReplyBytes, Baud);
    const double oursWire = WireMs(MainFrameLength(1) + MainFrameLength(ShortReadPayload), Baud);
    state.counters["modbus_cpu_us"] = modbus.cpuPer;
    state.counters["ours_cpu_us"] = ours.cpuPer;
    auto failed = [](const Side& s) { return s.failures ? ", " + std::to_string(s.failures) + " failed" : std::string(); };
    auto describe = [](const Side& s, double wire) {
        return "+" + Fixed(Median(s.wall) - wire, 2) + " ms over " + Fixed(wire, 2) + " ms, " + Fixed(s.wakesPer, 1) +
               " wake-ups, CPU " + Fixed(s.cpuPer, 1) + " us";
    };
    // Our CPU time is raised to at least 1 us before dividing, which rules out a division by zero:
    // 50 us against 0.4 us is shown as x50.0, not x125.0.
    Record({"libmodbus RTU master against ours (8 + 38 and 7 + 38 bytes, 19200), " + delivery.name,
            "libmodbus " + describe(modbus, modbusWire) + failed(modbus) + "; ours " + describe(ours, oursWire) +
                failed(ours) + "; CPU ratio libmodbus / ours x" + Fixed(modbus.cpuPer / std::max(ours.cpuPer, 1.0), 1),
            "", std::nullopt});
}

// One iteration is enough, as it already holds 150 measured exchanges per master; a further one
// would overwrite the results, not add to them.
BENCHMARK(BM_ModbusSideBySide)->DenseRange(0, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
