#include "P9Device.h"

#include <algorithm>
#include <chrono>
#include <cmath>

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

std::uint8_t Bcd(unsigned v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}
std::optional<unsigned> FromBcd(std::uint8_t b) {
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
    return (b >> 4) * 10u + (b & 0x0Fu);
}

// 2000-01-01 was a Saturday; day 0 is Monday.
std::uint8_t Weekday(std::uint32_t seconds) {
    return static_cast<std::uint8_t>((seconds / 86400 + 5) % 7);
}

} // namespace

P9Device::P9Device(DeviceSetup setup) : CommonDevice(std::move(setup)) {
    startedAt_ = measuredAt_ = Now();
    if (Equithermal()) {
        measured_ = 400;
        goal_ = 450;
        goalHighest_ = 900;
        signHigh_ = 900;
        limitHigh_ = 1000;
    }
    points_ = {{{0, -200, 700}, {1, 0, 500}, {2, 150, 300}, {3, 200, 250}}};
    // Monday to Friday share one program, the weekend another.
    const P9Record workdays[] = {{0, 210, 6 * 60, None, 1, 1},
                                 {1, 180, 8 * 60, 0, 2, 1},
                                 {2, 215, 16 * 60, 1, 3, 1},
                                 {3, 170, 22 * 60, 2, None, 1}};
    const P9Record weekend[] = {{10, 220, 7 * 60 + 30, None, 11, 1}, {11, 175, 23 * 60, 10, None, 1}};
    for (const auto& r : workdays)
        pool_[r.index] = r;
    for (const auto& r : weekend)
        pool_[r.index] = r;
    for (std::size_t d = 0; d < days_.size(); ++d)
        days_[d] = d <= 4 ? P9Day{0, 4, 0} : P9Day{5, 6, 10};
    install();
}

std::unique_ptr<Device> MakeP9Device(DeviceSetup setup) {
    return std::make_unique<P9Device>(std::move(setup));
}

std::uint16_t P9Device::GoalValue() const {
    auto lock = Lock();
    return goal_;
}

void P9Device::SetOutsideTemperature(std::int16_t tenths) {
    auto lock = Lock();
    outside_ = tenths;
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
    std::vector<P9Point> points(points_.begin(),
                                points_.begin() + std::min<std::size_t>(pointCount_, CurvePoints));
    if (points.empty()) return minWater_;
    std::sort(points.begin(), points.end(),
              [](const P9Point& a, const P9Point& b) { return a.outside < b.outside; });
    double water = points.back().water;
    if (outside_ <= points.front().outside) {
        water = points.front().water;
    } else {
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (outside_ > points[i].outside) continue;
            const auto& a = points[i - 1];
            const auto& b = points[i];
            const double span = b.outside - a.outside;
            water = span == 0 ? b.water : a.water + (b.water - a.water) * (outside_ - a.outside) / span;
            break;
        }
    }
    return static_cast<std::int16_t>(std::clamp<double>(std::round(water), minWater_, maxWater_));
}

void P9Device::advance() {
    const auto now = Now();
    const double dt = std::chrono::duration<double>(now - measuredAt_).count();
    measuredAt_ = now;
    if (dt <= 0) return;
    const double goal = Equithermal() ? curveTarget() : goal_;
    const double step = (Equithermal() ? 2.0 : 20.0) * dt;
    measured_ = measured_ < goal ? std::min(goal, measured_ + step) : std::max(goal, measured_ - step);
}

// A write must carry exactly its record.
std::uint8_t P9Device::writeStatus(const Request& request, std::size_t size) const {
    return request.payload.size() == size ? status::Ok : status::IncorrectOperation;
}

void P9Device::install() {
    const auto on = [this](std::uint8_t code, Handler h) {
        On(FrameKind::P9, code, [this, code, h = std::move(h)](const Request& r) {
            // The week's day records are written in day order: a run of 0xA6
            // writes starts again at day 0 after any other command.
            if (code != DaySet) lastWasDayWrite_ = false;
            return h(r);
        });
    };
    const auto le = [](const Request& r) { return Reader(r.payload, ByteOrder::Little); };
    const auto outLE = [](std::size_t n) { return Writer(n, ByteOrder::Little); };

    on(SerialNumberGet, [this](const Request&) {
        return Out(4).u16(0, static_cast<std::uint16_t>(Device::SerialNumber() & 0xFFFF)).take();
    });
    on(MeasuredValues, [this](const Request&) {
        advance();
        const auto measured = static_cast<std::int16_t>(std::lround(measured_));
        if (!Equithermal()) return Out(5).i16(1, measured).i16(3, static_cast<std::int16_t>(goal_)).take();
        const std::int16_t target = curveTarget();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Now() - startedAt_).count();
        Writer w = Out(8);
        w.i16(1, measured).i16(3, target).u8(5, measured < target - 5 ? 1 : 0);
        Writer time(2, ByteOrder::Little);
        time.u16(0, static_cast<std::uint16_t>(seconds & 0xFFFF));
        w.bytes(6, time.view());
        return w.take();
    });

    // ---- regulation constants ----
    on(ConstantsGet, [this](const Request&) {
        return Reply(std::vector<std::uint8_t>(constants_.begin(), constants_.end()));
    });
    on(ConstantsSet, [this](const Request& r) {
        const auto s = writeStatus(r, 4);
        if (s == status::Ok) std::copy(r.payload.begin(), r.payload.end(), constants_.begin());
        return Status(s);
    });
    on(TypeGet, [this](const Request&) { return Status(regulationType_); });
    on(TypeSet, [this](const Request& r) {
        const auto s = writeStatus(r, 1);
        if (s != status::Ok) return Status(s);
        if (r.payload[0] > 6) return Status(status::IndexOutOfRange);
        regulationType_ = r.payload[0];
        return Status(status::Ok);
    });
    on(DeviationGet, [this, outLE](const Request&) {
        return outLE(5).u8(0, symmetric_).u16(1, deviationUp_).u16(3, deviationDown_).take();
    });
    on(DeviationSet, [this, le](const Request& r) {
        const auto s = writeStatus(r, 5);
        if (s != status::Ok) return Status(s);
        symmetric_ = le(r).u8(0);
        deviationUp_ = le(r).u16(1);
        deviationDown_ = le(r).u16(3);
        return Status(status::Ok);
    });

    // ---- service settings ----
    on(ServiceGet, [this, outLE](const Request&) {
        return outLE(5)
            .u8(1, static_cast<std::uint8_t>(inputType_ | (cellType_ & 0x0F)))
            .u8(2, controlType_)
            .i16(3, shift_)
            .take();
    });
    on(ServiceSet, [this, le](const Request& r) {
        const auto s = writeStatus(r, 5);
        if (s != status::Ok || r.payload[0] != RequestMarker) return Status(status::IncorrectOperation);
        // The input type is the fitted hardware: the write changes the cell type only.
        cellType_ = static_cast<std::uint8_t>(r.payload[1] & 0x0F);
        controlType_ = r.payload[2];
        shift_ = le(r).i16(3);
        return Status(status::Ok);
    });
    on(SignGet, [this](const Request&) { return Out(5).i16(1, signLow_).i16(3, signHigh_).take(); });
    on(SignSet, [this](const Request& r) {
        const auto s = writeStatus(r, 5);
        if (s != status::Ok) return Status(s);
        signLow_ = In(r).i16(1);
        signHigh_ = In(r).i16(3);
        return Status(status::Ok);
    });
    on(LimitsGet, [this](const Request&) { return Out(4).i16(0, limitHigh_).i16(2, limitLow_).take(); });
    on(LimitsSet, [this](const Request& r) {
        const auto s = writeStatus(r, 4);
        if (s != status::Ok) return Status(s);
        limitHigh_ = In(r).i16(0);
        limitLow_ = In(r).i16(2);
        return Status(status::Ok);
    });

    // ---- goal value ----
    on(GoalLimitsGet,
       [this, outLE](const Request&) { return outLE(7).u16(1, goalLowest_).u16(3, goalHighest_).take(); });
    on(GoalGet, [this](const Request&) { return Out(3).u16(1, goal_).take(); });
    on(GoalSet, [this](const Request& r) {
        const auto s = writeStatus(r, 3);
        if (s != status::Ok || r.payload[0] != RequestMarker) return Status(status::IncorrectOperation);
        const std::uint16_t v = In(r).u16(1);
        if (v < goalLowest_ || v > goalHighest_) return Status(status::IndexOutOfRange);
        advance();
        goal_ = v;
        return Status(status::Ok);
    });

    if (!Equithermal()) return;

    // ---- heating curve ----
    on(CurveGet, [this, outLE](const Request&) {
        return outLE(6).u8(0, pointCount_).u8(1, season_).i16(2, minWater_).i16(4, maxWater_).take();
    });
    on(CurveSet, [this, le](const Request& r) {
        const auto s = writeStatus(r, 6);
        if (s != status::Ok) return Status(s);
        if (r.payload[0] > CurvePoints) return Status(status::IndexOutOfRange);
        advance();
        pointCount_ = r.payload[0];
        season_ = r.payload[1];
        minWater_ = le(r).i16(2);
        maxWater_ = le(r).i16(4);
        return Status(status::Ok);
    });
    on(PointGet, [this, outLE](const Request& r) -> Reply {
        if (r.payload.size() != 1 || r.payload[0] >= CurvePoints) return std::nullopt;
        const auto& p = points_[r.payload[0]];
        return outLE(5).u8(0, p.index).i16(1, p.outside).i16(3, p.water).take();
    });
    on(PointSet, [this, le](const Request& r) {
        const auto s = writeStatus(r, 5);
        if (s != status::Ok) return Status(s);
        if (r.payload[0] >= CurvePoints) return Status(status::IndexOutOfRange);
        advance();
        points_[r.payload[0]] = P9Point{r.payload[0], le(r).i16(1), le(r).i16(3)};
        return Status(status::Ok);
    });
    on(OutsideGet, [this, outLE](const Request&) { return outLE(2).i16(0, outside_).take(); });

    // ---- day programs ----
    on(DayGet, [this](const Request& r) -> Reply {
        if (r.payload.size() != 1 || r.payload[0] >= days_.size()) return std::nullopt;
        const auto& d = days_[r.payload[0]];
        return std::vector<std::uint8_t>{d.first, d.last, d.index};
    });
    on(DaySet, [this](const Request& r) {
        if (!lastWasDayWrite_) dayCursor_ = 0;
        lastWasDayWrite_ = true;
        const auto s = writeStatus(r, 3);
        if (s != status::Ok) return Status(s);
        const std::uint8_t day = static_cast<std::uint8_t>(dayCursor_);
        dayCursor_ = (dayCursor_ + 1) % days_.size();
        const std::uint8_t first = r.payload[0], last = r.payload[1];
        if (first > day || last < day || last >= days_.size()) return Status(status::IncorrectOperation);
        days_[day] = P9Day{first, last, r.payload[2]};
        return Status(status::Ok);
    });
    on(RecordGet, [this, outLE](const Request& r) -> Reply {
        if (r.payload.size() != 1) return std::nullopt;
        // Outside the pool (0xFF: a day without a program) an empty record ends the chain.
        const P9Record e = r.payload[0] < PoolSize ? pool_[r.payload[0]] : P9Record{};
        return outLE(8)
            .u8(0, r.payload[0])
            .u16(1, e.temperature)
            .u16(3, e.time)
            .u8(5, e.prev)
            .u8(6, e.next)
            .u8(7, e.regulation)
            .take();
    });
    on(RecordSet, [this, le](const Request& r) {
        const auto s = writeStatus(r, 8);
        if (s != status::Ok) return Status(s);
        const std::uint8_t index = r.payload[0];
        if (index >= PoolSize) return Status(status::IndexOutOfRange);
        pool_[index] = P9Record{index, le(r).u16(1), le(r).u16(3), r.payload[5], r.payload[6], r.payload[7]};
        return Status(status::Ok);
    });

    // ---- clock: packed decimal, day 0 = Monday ----
    on(ClockGet, [this](const Request&) {
        const std::uint32_t now = DeviceTime();
        const DeviceDate d = DeviceDateOf(now);
        return Reply(std::vector<std::uint8_t>{Bcd(d.minute), Bcd(d.hour), Weekday(now), Bcd(d.day),
                                               Bcd(d.month), Bcd(static_cast<unsigned>(d.year % 100))});
    });
    on(ClockSet, [this](const Request& r) {
        const auto s = writeStatus(r, 6);
        if (s != status::Ok) return Status(s);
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
        // The day of the week follows from the date; the one sent is not kept.
        SetDeviceTime(*seconds);
        return Status(status::Ok);
    });
}

} // namespace ctlrsim
