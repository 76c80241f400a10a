// The same short exchange done by a well-known serial master: libmodbus as a
// Modbus RTU master against a paced Modbus slave, side by side with our own
// short read on a paced simulated line.

#include <benchmark/benchmark.h>
#include <modbus.h>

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

constexpr std::uint32_t Baud = 19200;
constexpr int Coils = 264;                        // 33 data bytes: a reply frame of 38 bytes
constexpr std::size_t ModbusRequestBytes = 8;     // address, function, start, count, CRC
constexpr std::size_t ModbusReplyBytes = 5 + 33;  // address, function, byte count, data, CRC

struct SIndex : WireRecord<1> {};
struct SShortReply : WireRecord<ShortReadPayload> {};

struct ModbusDeleter {
    void operator()(modbus_t* ctx) const noexcept {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};

struct Side {
    std::vector<double> wall;
    double cpuPer = 0;
    int failures = 0;
};

template <class F> Side run(int count, F&& exchange) {
    Side s;
    const double cpu0 = ThreadCpuMicros();
    for (int i = 0; i < count; ++i) {
        const auto t0 = BenchClock::now();
        if (!exchange(i)) ++s.failures;
        s.wall.push_back(MsSince(t0));
    }
    s.cpuPer = (ThreadCpuMicros() - cpu0) / count;
    return s;
}

void BM_ModbusSideBySide(benchmark::State& state) {
    constexpr int Exchanges = 200;
    Side modbus, ours;
    for (auto _ : state) {
        ModbusSlave slave(1, Baud);
        std::unique_ptr<modbus_t, ModbusDeleter> ctx(modbus_new_rtu(slave.SlavePath().c_str(), Baud, 'N', 8, 1));
        if (!ctx || modbus_set_slave(ctx.get(), 1) != 0 || modbus_connect(ctx.get()) != 0) {
            state.SkipWithError("libmodbus cannot open the slave's pseudo-terminal");
            return;
        }
        std::vector<std::uint8_t> bits(Coils);
        auto modbusExchange = [&](int) { return modbus_read_bits(ctx.get(), 0, Coils, bits.data()) == Coils; };
        for (int i = 0; i < 3; ++i) modbusExchange(i);
        modbus = run(Exchanges, modbusExchange);

        PacedLine line;
        CommunicationChannel& channel = line.Channel();
        auto ourExchange = [&](int i) {
            SIndex request{};
            request.bytes[0] = static_cast<std::uint8_t>(i);
            SShortReply reply{};
            return channel.SendAndReceive_Data(ShortReadCommand, &reply, &request);
        };
        for (int i = 0; i < 3; ++i) ourExchange(i);
        ours = run(Exchanges, ourExchange);
    }
    const double modbusWire = WireMs(ModbusRequestBytes + ModbusReplyBytes, Baud);
    const double oursWire = WireMs(MainFrameLength(1) + MainFrameLength(ShortReadPayload), Baud);
    const double modbusRatio = Median(modbus.wall) / modbusWire;
    const double oursRatio = Median(ours.wall) / oursWire;
    state.counters["modbus_ratio"] = modbusRatio;
    state.counters["ours_ratio"] = oursRatio;
    state.counters["modbus_cpu_us"] = modbus.cpuPer;
    state.counters["ours_cpu_us"] = ours.cpuPer;
    auto failed = [](const Side& s) { return s.failures ? ", " + std::to_string(s.failures) + " failed" : std::string(); };
    Record({"libmodbus RTU master, paced slave (8 + 38 bytes, 19200): median wall / wire",
            Fixed(Median(modbus.wall), 2) + " ms / " + Fixed(modbusWire, 2) + " ms = x" + Fixed(modbusRatio, 3) +
                ", CPU " + Fixed(modbus.cpuPer, 1) + " us" + failed(modbus),
            "", std::nullopt});
    Record({"ours, same run (7 + 38 bytes, 19200): median wall / wire",
            Fixed(Median(ours.wall), 2) + " ms / " + Fixed(oursWire, 2) + " ms = x" + Fixed(oursRatio, 3) + ", CPU " +
                Fixed(ours.cpuPer, 1) + " us" + failed(ours),
            "", std::nullopt});
}

BENCHMARK(BM_ModbusSideBySide)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
