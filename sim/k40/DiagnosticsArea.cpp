// The simulated K40's diagnostics: the error snapshot and the self test, the
// tracked values with their clearing, power-supply monitoring, and the state
// values of the running program (taken from the common process).

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "K40Device.h"

namespace ctlrsim {

namespace {

constexpr std::uint8_t LevelTechnology = 3;
constexpr std::uint8_t LevelService = 4;
constexpr std::uint8_t ReadNone = 0, ReadCurrentStep = 3;

struct Monitored {
    std::int16_t envMin = 0, envMax = 0; // tenths of a degree
    std::array<std::int16_t, 4> channelMin{}, channelMax{};
    std::uint32_t runningSeconds = 0; // up to `since`
    SimClock::clock::time_point since{};
    std::uint32_t clearedAt = 0; // device time of the last clearing
    std::array<std::uint32_t, 8> relaySeconds{};
};

struct DiagnosticsState {
    std::array<std::uint8_t, 81> errorStates{};
    std::array<Monitored, 3> monitored{}; // last cycle, monitoring, at production
    std::uint8_t ringIndex = 2;
    std::uint32_t turnOnCount = 187, programRunCount = 942;
    std::array<std::pair<std::uint32_t, std::uint32_t>, 4> ring{}; // switch-on, switch-off
    Bytes& power; // the power-supply monitoring settings (0xA8/0xA9)
    std::array<std::uint8_t, 3> phaseCounters{50, 50, 50};
    std::uint8_t powerWarning = 0;
    std::array<std::uint8_t, 10> testResults{};

    DiagnosticsState(K40Device& device, Bytes& powerSettings) : power(powerSettings) {
        const std::uint32_t now = device.DeviceTime();
        const auto start = device.Clock().Now();
        // A past dip of the second phase: a power warning, 3 s off, 3 s back.
        errorStates[36] = 1;
        errorStates[38] = 3;
        errorStates[41] = 3;

        const std::uint32_t hour = 3600, day = 86400;
        monitored[0] = {215,
                        238,
                        {195, 201, 0, 0},
                        {1024, 1019, 0, 0},
                        2 * hour + 640,
                        start,
                        now - 3 * hour,
                        {2 * hour, 1800, 600, 0, 0, 0, 0, 0}};
        monitored[1] = {182,
                        312,
                        {190, 188, 0, 0},
                        {1250, 1246, 0, 0},
                        41 * day + 5 * hour,
                        start,
                        now - 42 * day,
                        {30 * day, 9 * day, 2 * day, 4 * hour, 0, 0, 0, 0}};
        monitored[2] = {
            150,       355,   {180, 176, 0, 0}, {1300, 1297, 0, 0},
            400 * day, start, now - 401 * day,  {260 * day, 80 * day, 21 * day, 2 * day, 0, 0, 0, 0}};
        for (std::uint32_t i = 0; i < 4; ++i) {
            // The newest entry (ringIndex) is the present switch-on, still running.
            const std::uint32_t age = ((ringIndex - i) & 3u) * 9 * day;
            ring[i] = {now - age - 2 * hour, ((ringIndex - i) & 3u) == 0 ? 0 : now - age + 8 * day};
        }
        power[1] = 3;
        power[2] = power[3] = power[4] = 1;
        testResults.fill(0x07);
    }

    std::uint32_t Running(const Monitored& m, SimClock::clock::time_point now) const {
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(now - m.since).count();
        return m.runningSeconds + static_cast<std::uint32_t>(std::max<long long>(s, 0));
    }
};

Reply MonitoredRead(K40Device& device, DiagnosticsState& s, const Request& request) {
    const std::uint8_t type = request.payload.empty() ? 0xFF : request.payload[0];
    Writer w = device.ReplyOf(64);
    if (type >= s.monitored.size()) return w.u8(0, status::IndexOutOfRange).take();
    const auto& m = s.monitored[type];
    w.i16(4, m.envMin).i16(6, m.envMax);
    for (std::size_t i = 0; i < 4; ++i)
        w.i16(8 + 2 * i, m.channelMin[i]).i16(16 + 2 * i, m.channelMax[i]);
    w.u32(24, s.Running(m, device.Clock().Now())).u32(28, m.clearedAt);
    for (std::size_t i = 0; i < 8; ++i)
        w.u32(32 + 4 * i, m.relaySeconds[i]);
    return w.take();
}

Reply GlobalRead(K40Device& device, DiagnosticsState& s) {
    Writer w = device.ReplyOf(80);
    w.u8(1, s.ringIndex).u32(4, s.turnOnCount).u32(8, s.programRunCount);
    for (std::size_t i = 0; i < 4; ++i)
        w.u32(16 + 16 * i + 4, s.ring[i].first).u32(16 + 16 * i + 8, s.ring[i].second);
    return w.take();
}

// 0x65: 0..2 clear one set of monitored values, 3 the global counters. The
// production values and the global counters want the service level.
Reply Clear(K40Device& device, DiagnosticsState& s, const Request& request) {
    const std::uint8_t type = request.payload.empty() ? 0xFF : request.payload[0];
    if (type > 3) return K40Device::StatusReply(status::IndexOutOfRange);
    if (type >= 2)
        if (const auto denied = device.Require(LevelService)) return K40Device::StatusReply(denied);
    if (type == 3) {
        s.turnOnCount = 1; // the present switch-on
        s.programRunCount = 0;
        return K40Device::StatusReply(status::Ok);
    }
    auto& m = s.monitored[type];
    m.envMin = m.envMax = 221;
    for (std::size_t i = 0; i < 4; ++i)
        m.channelMin[i] = m.channelMax[i] = 0;
    m.runningSeconds = 0;
    m.since = device.Clock().Now();
    m.clearedAt = device.DeviceTime();
    m.relaySeconds.fill(0);
    return K40Device::StatusReply(status::Ok);
}

// 0x51: the self test clears the runtime warnings and samples the phases anew.
Reply SelfTest(DiagnosticsState& s) {
    s.errorStates[33] = 0;
    s.errorStates[36] = 0;
    for (std::size_t i = 0; i < 3; ++i)
        s.errorStates[37 + i] = s.errorStates[40 + i] = 0;
    for (std::size_t i = 0; i < s.testResults.size(); ++i)
        s.testResults[i] = static_cast<std::uint8_t>(s.power[2] | s.power[3] << 1 | s.power[4] << 2);
    s.powerWarning = 0;
    return K40Device::StatusReply(status::Ok);
}

// 0x76 from the common process: read flag, step period and stop time, four
// goal values, four reached flags, last rising and first falling step, the
// signal flag, then step time and program time.
Reply RunningState(K40Device& device) {
    const ProcessSnapshot p = device.Process();
    const auto& setup = device.Setup().process;
    Writer w = device.ReplyOf(33);
    w.u8(0, p.running ? ReadCurrentStep : ReadNone);
    if (p.running) {
        w.u32(1, setup.stageSeconds).u32(5, setup.stageSeconds * setup.stages);
        for (std::size_t i = 0; i < 4 && i < setup.bands.size(); ++i) {
            w.i16(9 + 2 * i, setup.bands[i].target);
            const bool reached = i < p.measured.size() && p.measured[i] >= setup.bands[i].target;
            w.u8(17 + i, reached ? 1 : 0);
        }
        w.u8(21, static_cast<std::uint8_t>(setup.stages / 2))
            .u8(22, static_cast<std::uint8_t>(setup.stages / 2 + 1));
        w.u8(23, p.stage == 0 ? 1 : 0);
        w.u32(25, p.stageSeconds).u32(29, p.totalSeconds);
    }
    return w.take();
}

} // namespace

void InstallK40DiagnosticsArea(K40Device& device) {
    // 0xA8/0xA9: power-supply monitoring: the phases watched and what a dip does.
    auto& power = device.Add<SettingsBlock>(16);
    power.TimeAt(12).Level(LevelTechnology).Takes(1, 5).Valid([](const Reader& v) {
        return v[1] <= 3 && v[2] <= 1 && v[3] <= 1 && v[4] <= 1;
    });
    power.Stamp({}, device.DeviceTime() - 200 * 86400);
    power.Install(0xA8, 0xA9);

    auto s = std::make_shared<DiagnosticsState>(device, power.At());
    K40Device* d = &device;
    device.Command(0x50, [s](const Request&) {
        return Reply{std::vector<std::uint8_t>(s->errorStates.begin(), s->errorStates.end())};
    });
    device.Command(0x51, [s](const Request&) { return SelfTest(*s); });
    device.Command(0x62, [d, s](const Request&) { return GlobalRead(*d, *s); });
    device.Command(0x64, [d, s](const Request& r) { return MonitoredRead(*d, *s, r); });
    device.Command(0x65, [d, s](const Request& r) { return Clear(*d, *s, r); });
    device.Command(0x76, [d](const Request&) { return RunningState(*d); });
    device.Command(0xAA, [d, s](const Request&) {
        Writer w = d->ReplyOf(16);
        w.bytes(0, s->phaseCounters).u8(3, s->powerWarning).bytes(4, s->testResults);
        return w.take();
    });
}

} // namespace ctlrsim
