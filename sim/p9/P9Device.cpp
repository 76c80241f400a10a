#include "P9Device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "ctlrsim/Calendar.h"

namespace ctlrsim {

namespace {

// Command codes; a reply carries the code plus one.
enum : std::uint8_t {
    SerialNumberGet = 0x06,
    MeasuredValues = 0x32,
    CurveGet = 0x70,
    CurveSet = 0x72,
    PointGet = 0x74,
    PointSet = 0x76,
    OutsideGet = 0x78,
    ConstantsGet = 0x80,
    ConstantsSet = 0x82,
    TypeGet = 0x84,
    TypeSet = 0x86,
    DeviationGet = 0x88,
    DeviationSet = 0x8A,
    GoalLimitsGet = 0x90,
    ServiceGet = 0x94,
    ServiceSet = 0x96,
    SignGet = 0x98,
    SignSet = 0x9A,
    LimitsGet = 0x9C,
    LimitsSet = 0x9E,
    GoalGet = 0xA0,
    GoalSet = 0xA2,
    DayGet = 0xA4,
    DaySet = 0xA6,
    RecordGet = 0xA8,
    RecordSet = 0xAA,
    ClockGet = 0xB0,
    ClockSet = 0xB2,
};

constexpr std::uint8_t None = 0xFF;
constexpr std::uint8_t RequestMarker = 1; // byte 0 of the service settings and goal value writes
constexpr std::uint8_t HighestRegulationType = 6;

// The P9's fixed-order fields travel least significant byte first, whatever
// the device's order.
Reader LE(const Bytes& b) { return Reader(b, ByteOrder::Little); }
Writer LEOut(std::size_t n) { return Writer(n, ByteOrder::Little); }

std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }
std::optional<unsigned> FromBcd(std::uint8_t b) {
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
    return (b >> 4) * 10u + (b & 0x0Fu);
}

// 2000-01-01 was a Saturday; day 0 is Monday.
std::uint8_t Weekday(std::uint32_t seconds) { return static_cast<std::uint8_t>((seconds / 86400 + 5) % 7); }

} // namespace

P9Device::P9Device(DeviceSetup setup) : ModelDevice(std::move(setup)) {
    startedAt_ = measuredAt_ = Now();
    install();
    if (Equithermal()) installEquithermal();
}

std::unique_ptr<Device> MakeP9Device(DeviceSetup setup) { return std::make_unique<P9Device>(std::move(setup)); }

Reply P9Device::Handle(const Request& request) {
    // The week's day records are written in day order: a run of 0xA6 writes
    // starts again at day 0 after any other command.
    if (request.kind == FrameKind::P9 && request.command != DaySet) lastWasDayWrite_ = false;
    return ModelDevice::Handle(request);
}

// ---- state ----

std::uint16_t P9Device::GoalValue() const {
    auto lock = Lock();
    return Reader(goal_->At(), Order()).u16(1);
}

void P9Device::SetOutsideTemperature(std::int16_t tenths) {
    auto lock = Lock();
    if (outside_ != nullptr) outside_->Put({}, std::move(LEOut(2).i16(0, tenths)));
}

P9Day P9Device::Day(std::size_t day) const {
    auto lock = Lock();
    return days_.at(day);
}

P9Record P9Device::PoolRecord(std::uint8_t index) const {
    auto lock = Lock();
    return index < PoolSize ? pool_[index] : P9Record{};
}

// The water temperature for the outside temperature: the curve's points in
// order of outside temperature, straight between them, flat beyond them,
// within the limits.
std::int16_t P9Device::curveTarget() const {
    const Reader curve = LE(curve_->At());
    const std::int16_t minWater = curve.i16(2), maxWater = curve.i16(4);
    const std::int16_t outside = LE(outside_->At()).i16(0);
    std::vector<P9Point> points;
    for (std::uint8_t i = 0; i < std::min<std::size_t>(curve.u8(0), CurvePoints); ++i) {
        const Reader p = LE(points_->At(i));
        points.push_back({i, p.i16(1), p.i16(3)});
    }
    if (points.empty()) return minWater;
    std::sort(points.begin(), points.end(), [](const P9Point& a, const P9Point& b) { return a.outside < b.outside; });
    double water = points.back().water;
    if (outside <= points.front().outside) {
        water = points.front().water;
    } else {
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (outside > points[i].outside) continue;
            const auto& a = points[i - 1];
            const auto& b = points[i];
            const double span = b.outside - a.outside;
            water = span == 0 ? b.water : a.water + (b.water - a.water) * (outside - a.outside) / span;
            break;
        }
    }
    return static_cast<std::int16_t>(std::clamp<double>(std::round(water), minWater, std::max(minWater, maxWater)));
}

void P9Device::advance() {
    const auto now = Now();
    const double dt = std::chrono::duration<double>(now - measuredAt_).count();
    measuredAt_ = now;
    if (dt <= 0) return;
    const double goal = Equithermal() ? curveTarget() : Reader(goal_->At(), Order()).u16(1);
    const double step = (Equithermal() ? 2.0 : 20.0) * dt;
    measured_ = measured_ < goal ? std::min(goal, measured_ + step) : std::max(goal, measured_ - step);
}

// ---- the plain P9's commands ----

void P9Device::install() {
    const bool eq = Equithermal();
    // Values of the plain P9 in hundredths, of the equithermal one in tenths.
    const std::uint16_t goal = eq ? 450 : 2500, goalHighest = eq ? 900 : 9000;
    measured_ = eq ? 400 : 2000;

    Command(SerialNumberGet, [this](const Request&) {
        return Out(4).u16(0, static_cast<std::uint16_t>(SerialNumber() & 0xFFFF)).take();
    });
    Command(MeasuredValues, [this](const Request&) {
        advance();
        const auto measured = static_cast<std::int16_t>(std::lround(measured_));
        if (!Equithermal()) return Out(5).i16(1, measured).i16(3, static_cast<std::int16_t>(GoalValue())).take();
        const std::int16_t target = curveTarget();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Now() - startedAt_).count();
        Writer w = Out(8);
        w.i16(1, measured).i16(3, target).u8(5, measured < target - 5 ? 1 : 0);
        w.bytes(6, LEOut(2).u16(0, static_cast<std::uint16_t>(seconds & 0xFFFF)).view());
        return w.take();
    });

    // Regulation: time, proportional, derivative and integration constants;
    // the regulation type; the allowed deviations (symmetric flag, up, down).
    constants_ = &Add<SettingsBlock>(4);
    constants_->StatusAt(std::nullopt);
    constants_->Put({}, std::move(Out(4).u8(0, 20).u8(1, 10).u8(2, 5).u8(3, 30)));
    constants_->Install(ConstantsGet, ConstantsSet);
    regulationType_ = &Add<SettingsBlock>(1);
    regulationType_->StatusAt(std::nullopt).Valid([](const Reader& v) { return v.u8(0) <= HighestRegulationType; });
    regulationType_->Put({}, std::move(Out(1).u8(0, 5)));
    regulationType_->Install(TypeGet, TypeSet);
    deviation_ = &Add<SettingsBlock>(5);
    deviation_->StatusAt(std::nullopt);
    deviation_->Put({}, std::move(LEOut(5).u8(0, 1).u16(1, 50).u16(3, 50)));
    deviation_->Install(DeviationGet, DeviationSet);

    // Service settings: byte 1 holds the fitted input type (high nibble) and
    // the cell type; a write changes the cell type only, and starts with 1.
    service_ = &Add<SettingsBlock>(5);
    service_->StatusAt(std::nullopt)
        .Valid([](const Reader& v) { return v.u8(0) == RequestMarker; })
        .Takes(2, 5)
        .AfterWrite([](Bytes& stored, const Reader& request, const Index&) {
            stored[1] = static_cast<std::uint8_t>((stored[1] & 0xF0) | (request.u8(1) & 0x0F));
        });
    service_->Put({}, std::move(LEOut(5).u8(1, 0x20 | 3).u8(2, 5).i16(3, 0)));
    service_->Install(ServiceGet, ServiceSet);
    sign_ = &Add<SettingsBlock>(5);
    sign_->StatusAt(std::nullopt).Takes(1, 5);
    sign_->Put({}, std::move(Out(5).i16(1, 0).i16(3, eq ? 900 : 9000)));
    sign_->Install(SignGet, SignSet);
    limits_ = &Add<SettingsBlock>(4);
    limits_->StatusAt(std::nullopt);
    limits_->Put({}, std::move(Out(4).i16(0, eq ? 1000 : 10000).i16(2, 0)));
    limits_->Install(LimitsGet, LimitsSet);

    // The goal value and the range the device accepts.
    goalLimits_ = &Add<SettingsBlock>(7);
    goalLimits_->StatusAt(std::nullopt);
    goalLimits_->Put({}, std::move(LEOut(7).u16(1, 0).u16(3, goalHighest)));
    goalLimits_->Install(GoalLimitsGet);
    goal_ = &Add<SettingsBlock>(3);
    goal_->StatusAt(std::nullopt)
        .Takes(1, 3)
        .Valid([](const Reader& v) { return v.u8(0) == RequestMarker; })
        .Valid([this](const Reader& v) {
            const Reader range = LE(goalLimits_->At());
            return v.u16(1) >= range.u16(1) && v.u16(1) <= range.u16(3);
        });
    goal_->Put({}, std::move(Out(3).u16(1, goal)));
    goal_->Install(GoalGet, GoalSet);
}

// ---- the equithermal variant ----

void P9Device::installEquithermal() {
    // The curve: point count, season, lowest and highest water temperature.
    curve_ = &Add<SettingsBlock>(6);
    curve_->StatusAt(std::nullopt).Valid([](const Reader& v) { return v.u8(0) <= CurvePoints; });
    curve_->Put({}, std::move(LEOut(6).u8(0, 3).u8(1, 1).i16(2, 250).i16(4, 750)));
    curve_->Install(CurveGet, CurveSet);
    // Its points, by number: number, outside and water temperature.
    points_ = &Add<ChannelStore>(5, static_cast<std::uint8_t>(CurvePoints), 0, 0);
    points_->StatusAt(std::nullopt);
    const P9Point defaults[] = {{0, -200, 700}, {1, 0, 500}, {2, 150, 300}, {3, 200, 250}};
    for (const auto& p : defaults) points_->Put({p.index}, std::move(LEOut(5).u8(0, p.index).i16(1, p.outside).i16(3, p.water)));
    points_->Install(PointGet, PointSet);
    outside_ = &Add<SettingsBlock>(2);
    outside_->StatusAt(std::nullopt);
    outside_->Put({}, std::move(LEOut(2).i16(0, 35)));
    outside_->Install(OutsideGet);

    // Monday to Friday share one program, the weekend another.
    const P9Record workdays[] = {{0, 210, 6 * 60, None, 1, 1},
                                 {1, 180, 8 * 60, 0, 2, 1},
                                 {2, 215, 16 * 60, 1, 3, 1},
                                 {3, 170, 22 * 60, 2, None, 1}};
    const P9Record weekend[] = {{10, 220, 7 * 60 + 30, None, 11, 1}, {11, 175, 23 * 60, 10, None, 1}};
    for (const auto& r : workdays) pool_[r.index] = r;
    for (const auto& r : weekend) pool_[r.index] = r;
    for (std::size_t d = 0; d < days_.size(); ++d) days_[d] = d <= 4 ? P9Day{0, 4, 0} : P9Day{5, 6, 10};

    Command(DayGet, [this](const Request& r) -> Reply {
        if (r.payload.size() != 1 || r.payload[0] >= days_.size()) return std::nullopt;
        const auto& d = days_[r.payload[0]];
        return Bytes{d.first, d.last, d.index};
    });
    // No day number: the day records come in day order. A run must hold the
    // day it is written for and end within the week.
    Command(DaySet, [this](const Request& r) {
        if (!lastWasDayWrite_) dayCursor_ = 0;
        lastWasDayWrite_ = true;
        if (r.payload.size() != 3) return Status(status::IncorrectOperation);
        const auto day = static_cast<std::uint8_t>(dayCursor_);
        dayCursor_ = (dayCursor_ + 1) % days_.size();
        const std::uint8_t first = r.payload[0], last = r.payload[1];
        if (first > day || last < day || last >= days_.size()) return Status(status::IncorrectOperation);
        days_[day] = P9Day{first, last, r.payload[2]};
        return Status(status::Ok);
    });
    // Outside the pool (0xFF: a day without a program) an empty record ends the chain.
    Command(RecordGet, [this](const Request& r) -> Reply {
        if (r.payload.size() != 1) return std::nullopt;
        const P9Record e = r.payload[0] < PoolSize ? pool_[r.payload[0]] : P9Record{};
        return LEOut(8)
            .u8(0, r.payload[0])
            .u16(1, e.temperature)
            .u16(3, e.time)
            .u8(5, e.prev)
            .u8(6, e.next)
            .u8(7, e.regulation)
            .take();
    });
    Command(RecordSet, [this](const Request& r) {
        if (r.payload.size() != 8) return Status(status::IncorrectOperation);
        const std::uint8_t index = r.payload[0];
        if (index >= PoolSize) return Status(status::IndexOutOfRange);
        const Reader in = LE(r.payload);
        pool_[index] = P9Record{index, in.u16(1), in.u16(3), r.payload[5], r.payload[6], r.payload[7]};
        return Status(status::Ok);
    });

    // The clock: minute, hour, day of the week, date, month, year, packed
    // decimal but the day; the day follows from the date and is not taken.
    Command(ClockGet, [this](const Request&) {
        const std::uint32_t now = DeviceTime();
        const DeviceDate d = DeviceDateOf(now);
        return Reply(Bytes{Bcd(d.minute), Bcd(d.hour), Weekday(now), Bcd(d.day), Bcd(d.month),
                           Bcd(static_cast<unsigned>(d.year % 100))});
    });
    Command(ClockSet, [this](const Request& r) {
        if (r.payload.size() != 6) return Status(status::IncorrectOperation);
        const auto minute = FromBcd(r.payload[0]), hour = FromBcd(r.payload[1]), date = FromBcd(r.payload[3]),
                   month = FromBcd(r.payload[4]), year = FromBcd(r.payload[5]);
        if (!minute || !hour || !date || !month || !year) return Status(status::IncorrectOperation);
        DeviceDate d;
        d.minute = static_cast<std::uint8_t>(*minute);
        d.hour = static_cast<std::uint8_t>(*hour);
        d.day = static_cast<std::uint8_t>(*date);
        d.month = static_cast<std::uint8_t>(*month);
        d.year = static_cast<std::uint16_t>(2000 + *year);
        const auto seconds = DeviceSeconds(d);
        if (!seconds) return Status(status::IncorrectOperation);
        SetDeviceTime(*seconds);
        return Status(status::Ok);
    });
}

} // namespace ctlrsim
