// The same short exchange done by a well-known serial master: libmodbus as a
// Modbus RTU master against a paced Modbus slave, at its defaults and as a
// careful caller who sleeps to the reply's end, in turn with our own short
// read on a paced simulated line.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BenchDevice.h"
#include "Figures.h"
#include "Floor.h"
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

// Both masters under the same delivery of the reply bytes, in turn in blocks
// in the same run: libmodbus at its defaults, libmodbus sleeping to the
// reply's known end before it reads, and ours.
void BM_ModbusSideBySide(benchmark::State& state) {
    constexpr int Blocks = 10, PerBlock = 15;
    const Delivery delivery = state.range(0) == 0 ? Delivery::Batches()
                              : state.range(0) == 1 ? Delivery::ByteByByte()
                                                    : Delivery::Fifo(16);
    std::vector<Side> sides;
    for (auto _ : state) {
        const OneCpu pinned; // before the slaves and the line, whose threads it holds too
        ModbusSlave slave(1, Baud, delivery), sleeperSlave(1, Baud, delivery);
        auto open = [&](const ModbusSlave& s) {
            std::unique_ptr<modbus_t, ModbusDeleter> ctx(modbus_new_rtu(s.SlavePath().c_str(), Baud, 'N', 8, 1));
            if (ctx && (modbus_set_slave(ctx.get(), 1) != 0 || modbus_connect(ctx.get()) != 0)) ctx.reset();
            return ctx;
        };
        auto ctx = open(slave), sleeper = open(sleeperSlave);
        if (!ctx || !sleeper) {
            state.SkipWithError("libmodbus cannot open the slave's pseudo-terminal");
            return;
        }
        std::vector<std::uint8_t> bits(Coils);
        auto modbusExchange = [&](int) { return modbus_read_bits(ctx.get(), 0, Coils, bits.data()) == Coils; };
        // The request without its CRC, which libmodbus appends.
        const std::uint8_t raw[] = {1, 0x01, 0, 0, Coils >> 8, Coils & 0xFF};
        const auto untilEnd = std::chrono::nanoseconds(static_cast<std::int64_t>(
                                  WireMs(ModbusRequestBytes + ModbusReplyBytes, Baud, delivery.bits) * 1e6)) +
                              delivery.turnaround + FloorLate;
        auto sleeperExchange = [&](int) {
            std::uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
            if (modbus_send_raw_request(sleeper.get(), raw, sizeof raw) != static_cast<int>(ModbusRequestBytes))
                return false;
            std::this_thread::sleep_until(BenchClock::now() + untilEnd);
            return modbus_receive_confirmation(sleeper.get(), rsp) == static_cast<int>(ModbusReplyBytes);
        };

        PacedLine line(delivery);
        CommunicationChannel& channel = line.Channel();
        auto ourExchange = [&](int i) {
            SIndex request{};
            request.bytes[0] = static_cast<std::uint8_t>(i);
            SShortReply reply{};
            return channel.SendAndReceive_Data(ShortReadCommand, &reply, &request);
        };
        for (int i = 0; i < 5; ++i) {
            modbusExchange(i);
            sleeperExchange(i);
            ourExchange(i);
        }
        sides = Interleaved({modbusExchange, sleeperExchange, ourExchange}, Blocks, PerBlock);
    }
    if (sides.size() != 3) return;
    const Side &modbus = sides[0], &sleeper = sides[1], &ours = sides[2];
    const double modbusWire = WireMs(ModbusRequestBytes + ModbusReplyBytes, Baud, delivery.bits);
    const double oursWire = WireMs(MainFrameLength(1) + MainFrameLength(ShortReadPayload), Baud, delivery.bits);
    state.counters["modbus_cpu_us"] = modbus.cpuPer;
    state.counters["sleeper_cpu_us"] = sleeper.cpuPer;
    state.counters["ours_cpu_us"] = ours.cpuPer;
    auto failed = [](const Side& s) { return s.failures ? ", " + std::to_string(s.failures) + " failed" : std::string(); };
    auto describe = [&](const Side& s, double wire) {
        return "+" + Fixed(Median(s.wall) - wire, 2) + " ms over " + Fixed(wire, 2) + " ms, " + Fixed(s.wakesPer, 2) +
               " wake-ups, CPU " + Fixed(s.cpuPer, 1) + " us" + failed(s);
    };
    const double defaultsRatio = MedianBlockRatio(modbus, ours), sleeperRatio = MedianBlockRatio(sleeper, ours);
    const std::string name = "libmodbus RTU master against ours (8 + 38 and 7 + 38 bytes, 19200), " + delivery.name;
    Record({name, "libmodbus " + describe(modbus, modbusWire) + "; ours " + describe(ours, oursWire) +
                      "; CPU libmodbus / ours x" + Fixed(defaultsRatio, 2) + " (median of " + std::to_string(Blocks) +
                      " blocks)",
            "", std::nullopt});
    Record({name + ", libmodbus sleeping to the reply's end (raw request, sleep, confirmation)",
            "libmodbus " + describe(sleeper, modbusWire) + "; CPU libmodbus / ours x" + Fixed(sleeperRatio, 2) +
                " (median of " + std::to_string(Blocks) + " blocks)",
            "ours below it: > x1.00", ours.failures == 0 && sleeper.failures == 0 && sleeperRatio > 1.0});
}

// One iteration is enough, as it already holds 150 measured exchanges per master; a further one
// would overwrite the results, not add to them.
BENCHMARK(BM_ModbusSideBySide)->DenseRange(0, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
