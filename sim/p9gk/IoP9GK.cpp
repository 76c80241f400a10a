// The simulated P9GK's inputs and outputs (0x30 to 0x4D): the sensor table,
// the analog input with its three calibration points, the binary input, four
// relays, the analog output with its calibration, and the function lists of
// the binary input, the relays and the analog output. Each channel keeps the
// bytes the device sends; settings writes want the technology level,
// calibration writes the service level.

#include <bit>
#include <cstdint>

#include "P9GKDevice.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelTechnology = 3, LevelService = 4;

struct Sensor {
    const char* name; // 6 characters at most
    std::uint8_t conversion;
    std::int16_t min, max;
    // type, table, unipolar, gain, calibration point, resistance multiplier, conversion, decimals
    std::uint8_t table[8];
};
constexpr Sensor Sensors[] = {
    {"Pt100", 4, -2000, 8500, {0, 0, 1, 1, 0, 1, 0, 1}},
    {"Pt1000", 4, -2000, 8500, {0, 1, 1, 1, 0, 10, 0, 1}},
    {"Ni1000", 4, -600, 1800, {0, 2, 1, 1, 0, 10, 1, 1}},
    {"TC K", 4, -2000, 13700, {1, 3, 0, 8, 1, 1, 2, 1}},
    {"0-10V", 1, 0, 10000, {2, 0, 1, 2, 2, 1, 3, 2}},
    {"4-20mA", 1, 0, 10000, {3, 0, 1, 2, 2, 1, 3, 2}},
};
constexpr std::uint8_t ConversionLastChangeable = 4;
constexpr std::uint8_t CalibrationPoints = 3;

// 5 characters at most.
constexpr const char* BinaryInputFunctions[] = {"none", "start", "stop", "pause", "block"};
// 6 characters at most; the P9GK numbers no program functions, so each code is 0.
constexpr const char* RelayFunctions[] = {"none", "heat", "cool", "alarm", "Lo-Al", "Hi-Al", "event"};
constexpr const char* AnalogOutputFunctions[] = {"none", "0-10V", "4-20mA", "0-20mA"};

template <class T, std::size_t N> constexpr std::uint8_t CountOf(const T (&)[N]) noexcept {
    return static_cast<std::uint8_t>(N);
}

std::uint32_t FloatBits(float v) noexcept {
    return std::bit_cast<std::uint32_t>(v);
}

// Function and logic of a binary input, relay or analog output (bytes 2 and 3).
RecordStore::Check FunctionAndLogic(std::uint8_t functions) {
    return [functions](const Reader& v) { return v[2] < functions && v[3] <= 1; };
}

} // namespace

void P9GKDevice::installIo() {
    const auto order = Order();

    // The sensor table: no status byte; 0xFD at byte 1 for the count and past the table.
    List(21, Sensors, [](Writer& w, const Sensor& s) {
        w.text(2, 6, s.name).u8(8, s.conversion).i16(9, s.min).i16(11, s.max).bytes(13, s.table);
    }).Install(0x30);

    // The analog input: a Pt100 by its table, allowed -200.0 to 850.0, the
    // defined bounds 0.0 to 300.0. A write wants a sensor of the table, a
    // conversion the host may choose and each range in order.
    auto& analogIn = Add<ChannelStore>(16, 1, 1);
    analogIn.Put({0},
                 Writer(16, order).u8(2, 0).u8(3, 4).i16(8, -2000).i16(10, 8500).i16(12, 0).i16(14, 3000));
    analogIn.Level(LevelTechnology)
        .Valid([](const Reader& v) {
            return v[2] < CountOf(Sensors) && v[3] <= ConversionLastChangeable && v.i16(8) <= v.i16(10) &&
                   v.i16(12) <= v.i16(14);
        })
        .Install(0x32, 0x33);

    // Its calibration points 0 to 2: valid at 1, channel at 2 and point at 3
    // (request: 0 and 1), offset and reference at 4 and 8; bytes 12 to 15
    // stay 0.
    auto& calibration = Add<RecordStore>(16);
    calibration.Axis(1, 2, 0).Axis(CalibrationPoints, 3, 1);
    calibration.Put({0, 0}, Writer(16, order).u8(1, 1).u32(4, FloatBits(0.0f)).u32(8, FloatBits(100.0f)));
    calibration.Put({0, 1},
                    Writer(16, order).u8(1, 1).u8(3, 1).u32(4, FloatBits(-0.5f)).u32(8, FloatBits(138.5f)));
    calibration.Put({0, 2}, Writer(16, order).u8(3, 2).u32(4, FloatBits(0.0f)).u32(8, FloatBits(1.0f)));
    calibration.Level(LevelService)
        .Takes(1, 2)
        .Takes(4, 12)
        .Valid([](const Reader& v) { return v[1] <= 1; })
        .Install(0x34, 0x35);

    // The binary input (start) and its functions, each with a result byte at 1.
    auto& binaryIn = Add<ChannelStore>(4, 1, 1);
    binaryIn.At(0) = {0, 0, 1, 0};
    binaryIn.Level(LevelTechnology)
        .Valid(FunctionAndLogic(CountOf(BinaryInputFunctions)))
        .Install(0x38, 0x39);
    List(8, BinaryInputFunctions, [](Writer& w, const char* name) {
        w.u8(1, status::Ok).text(2, 5, name);
    }).Install(0x3A);

    // Four relays: heat, alarm, high alarm, event; their functions' names
    // are zero-terminated in 6 characters.
    auto& relays = Add<ChannelStore>(4, 4, 1);
    const std::uint8_t relayFunctions[] = {1, 3, 5, 6};
    for (std::uint8_t i = 0; i < 4; ++i)
        relays.At(i) = {0, i, relayFunctions[i], 0};
    relays.Level(LevelTechnology).Valid(FunctionAndLogic(CountOf(RelayFunctions))).Install(0x40, 0x41);
    List(8, RelayFunctions, [](Writer& w, const char* name) { w.u8(1, 0).text(2, 6, name); })
        .StatusAt(std::nullopt)
        .PastTheEnd(ListResponder::PastEnd::Marker)
        .Install(0x42);

    // The analog output (0-10 V), its functions and its calibration
    // (reference at 4, offset at 8).
    auto& analogOut = Add<ChannelStore>(4, 1, 1);
    analogOut.At(0) = {0, 0, 1, 0};
    analogOut.Level(LevelTechnology)
        .Valid(FunctionAndLogic(CountOf(AnalogOutputFunctions)))
        .Install(0x48, 0x49);
    List(7, AnalogOutputFunctions, [](Writer& w, const char* name) { w.text(1, 6, name); })
        .StatusAt(std::nullopt)
        .PastTheEnd(ListResponder::PastEnd::Marker)
        .Install(0x4A);
    auto& outCalibration = Add<ChannelStore>(16, 1, 1);
    outCalibration.Put({0}, Writer(16, order).u32(4, FloatBits(10.0f)).i16(8, 0));
    outCalibration.Level(LevelService).Takes(4, 10).Install(0x4C, 0x4D);
}

} // namespace ctlrsim
