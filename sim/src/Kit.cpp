/*
 * Supplies the building blocks from which a controller model is assembled: tables of fixed-size
 * records, lists, programs with their own locks, recordings and password levels. Record stores and
 * lists are set up by chained calls, and Install registers their handlers with the ModelDevice. A
 * record write passes size, index, access level and checks before anything is stored.
 * ModelDevice::Handle wraps the handlers so that an expired login falls back before the command
 * runs and the idle time restarts after it. The handlers refer to their part directly, so a part
 * must not move or die while its commands are registered.
 */
#include "ctlrsim/Kit.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace ctlrsim {

// ---- RecordStore ----

RecordStore::RecordStore(ModelDevice& device, std::size_t size)
    : Part(device), size_(size), records_(1, Bytes(size, 0)) {}

RecordStore& RecordStore::Axis(std::uint8_t count, std::size_t at, std::size_t requestAt) {
    if (at >= size_) throw std::invalid_argument("an index outside its record");
    axes_.push_back({count, at, requestAt});
    // This rebuilds the table with zeroed records, so axes have to be declared before records are
    // filled. Without axes there is a single record.
    resize();
    return *this;
}

RecordStore& RecordStore::StatusAt(std::optional<std::size_t> at) {
    statusAt_ = at;
    return *this;
}

RecordStore& RecordStore::TimeAt(std::size_t at) {
    if (at + 4 > size_) throw std::invalid_argument("a time of change outside its record");
    timeAt_ = at;
    return *this;
}

RecordStore& RecordStore::Level(std::uint8_t level) {
    level_ = [level](const Index&) { return level; };
    return *this;
}

RecordStore& RecordStore::Level(std::function<std::uint8_t(const Index&)> level) {
    level_ = std::move(level);
    return *this;
}

RecordStore& RecordStore::Refusal(std::uint8_t status) {
    refusal_ = status;
    return *this;
}

RecordStore& RecordStore::Valid(Check check) {
    checks_.push_back(std::move(check));
    return *this;
}

RecordStore& RecordStore::Takes(std::size_t from, std::size_t to) {
    if (from > to || to > size_) throw std::invalid_argument("a range outside its record");
    takes_.emplace_back(from, to);
    return *this;
}

RecordStore& RecordStore::Keeps(std::size_t at) {
    kept_.push_back(at);
    return *this;
}

RecordStore& RecordStore::AfterWrite(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

RecordStore& RecordStore::IndexRequired() {
    indexRequired_ = true;
    return *this;
}

void RecordStore::Install(std::uint8_t read, std::uint8_t write) {
    device_.Command(read, [this](const Request& r) { return Read(r); });
    if (write != 0) device_.Command(write, [this](const Request& r) { return Write(r); });
}

void RecordStore::resize() {
    std::size_t n = 1;
    for (const auto& a : axes_)
        n *= a.count;
    records_.assign(n, Bytes(size_, 0));
}

std::optional<std::size_t> RecordStore::flat(const Index& index) const {
    if (index.size() != axes_.size()) return std::nullopt;
    std::size_t at = 0;
    for (std::size_t k = 0; k < axes_.size(); ++k) {
        if (index[k] >= axes_[k].count) return std::nullopt;
        // The last axis runs fastest: with axes of 4 and 3, index {2, 1} gives 2 * 3 + 1 = 7 of 12
        // records.
        at = at * axes_[k].count + index[k];
    }
    return at;
}

Bytes& RecordStore::At(const Index& index) {
    const auto at = flat(index);
    if (!at) throw std::out_of_range("no such record");
    return records_[*at];
}

const Bytes& RecordStore::At(const Index& index) const {
    const auto at = flat(index);
    if (!at) throw std::out_of_range("no such record");
    return records_[*at];
}

void RecordStore::Put(const Index& index, Writer writer) {
    Bytes& record = At(index);
    const auto& bytes = writer.view();
    // A shorter writer replaces only the front of the record and a longer one is cut, so the
    // record keeps its size.
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
}

void RecordStore::Stamp(const Index& index, std::uint32_t seconds) {
    if (!timeAt_) return;
    Writer w = device_.ReplyOf(4);
    w.u32(0, seconds);
    std::copy_n(w.view().begin(), 4, At(index).begin() + static_cast<std::ptrdiff_t>(*timeAt_));
}

Reply RecordStore::Read(const Request& request) const {
    Index index;
    for (const auto& a : axes_) {
        if (request.payload.size() > a.requestAt)
            index.push_back(request.payload[a.requestAt]);
        else if (indexRequired_)
            return ModelDevice::StatusReply(status::IncorrectOperation);
        else
            index.push_back(0xFF);
    }
    // 0xFF marks an index the request left out. An axis count is at most 255, so 0xFF lies outside
    // it, and the reply becomes a zeroed record with the index echoed and, if there is a status
    // byte, IndexOutOfRange.
    const auto at = flat(index);
    Bytes reply = at ? records_[*at] : Bytes(size_, 0);
    if (statusAt_) reply[*statusAt_] = at ? status::Ok : status::IndexOutOfRange;
    for (std::size_t k = 0; k < axes_.size(); ++k)
        reply[axes_[k].at] = index[k];
    return reply;
}

Reply RecordStore::Write(const Request& request) {
    const auto& p = request.payload;
    if (p.size() < size_) return ModelDevice::StatusReply(status::IncorrectOperation);
    Index index;
    for (const auto& a : axes_)
        index.push_back(p[a.at]);
    const auto at = flat(index);
    if (!at) return ModelDevice::StatusReply(status::IndexOutOfRange);
    // The index has to be settled before the level, as level_ may use it to look up a record,
    // which would throw for an unknown index.
    if (const std::uint8_t level = level_ ? level_(index) : 0; level != 0)
        if (const auto denied = device_.Require(level))
            return ModelDevice::StatusReply(refusal_.value_or(denied));
    const Reader values(p, device_.Order());
    // Nothing has been stored yet, so a failed check leaves the record unchanged.
    for (const auto& check : checks_)
        if (!check(values)) return ModelDevice::StatusReply(status::IncorrectOperation);

    Bytes& stored = records_[*at];
    // Old bytes are saved before the copy and put back after it, so a kept byte survives even when
    // it lies inside a written range.
    Bytes kept;
    for (const auto k : kept_)
        kept.push_back(stored[k]);
    // Without ranges the whole record is taken; payload bytes beyond size_ are ignored.
    if (takes_.empty()) std::copy_n(p.begin(), size_, stored.begin());
    for (const auto& [from, to] : takes_)
        std::copy(p.begin() + static_cast<std::ptrdiff_t>(from), p.begin() + static_cast<std::ptrdiff_t>(to),
                  stored.begin() + static_cast<std::ptrdiff_t>(from));
    for (std::size_t k = 0; k < kept_.size(); ++k)
        stored[kept_[k]] = kept[k];
    if (statusAt_) stored[*statusAt_] = 0;
    for (const auto& step : steps_)
        step(stored, values, index);
    // The stamp comes last, so the time field holds the moment of the write whatever the payload
    // or a step put there.
    if (timeAt_) Stamp(index, device_.DeviceTime());
    return ModelDevice::StatusReply(status::Ok);
}

// ---- ListResponder ----

ListResponder::ListResponder(ModelDevice& device, std::size_t size, std::function<std::uint8_t()> count,
                             Entry entry)
    : Part(device), size_(size), count_(std::move(count)), entry_(std::move(entry)) {}

ListResponder& ListResponder::IndexAt(std::size_t at) {
    indexAt_ = at;
    return *this;
}

ListResponder& ListResponder::StatusAt(std::optional<std::size_t> at) {
    statusAt_ = at;
    return *this;
}

ListResponder& ListResponder::PastTheEnd(PastEnd answer) {
    pastEnd_ = answer;
    return *this;
}

void ListResponder::Install(std::uint8_t read) {
    device_.Command(read, [this](const Request& r) { return Answer(r); });
}

Reply ListResponder::Answer(const Request& request) const {
    // An empty request counts as 0xFF, which asks for the number of entries instead of an entry.
    // Since the count is a byte, 0xFF can never be a valid index.
    const std::uint8_t index = request.payload.empty() ? 0xFF : request.payload[0];
    const std::uint8_t count = count_();
    Writer w = device_.ReplyOf(size_);
    auto withStatus = [&] {
        if (statusAt_) w.u8(*statusAt_, status::IndexOutOfRange);
    };
    if (index == 0xFF) {
        w.u8(indexAt_, count);
        withStatus();
        return w.take();
    }
    if (index >= count) {
        // Past the end, EchoWithStatus returns the index asked for, otherwise 0xFF goes out;
        // Marker leaves the status byte alone. With 5 entries, index 7 comes back as 7 or as 0xFF.
        w.u8(indexAt_, pastEnd_ == PastEnd::EchoWithStatus ? index : std::uint8_t{0xFF});
        if (pastEnd_ != PastEnd::Marker) withStatus();
        return w.take();
    }
    w.u8(indexAt_, index);
    entry_(w, index);
    return w.take();
}

// ---- ProgramStore ----

ProgramStore::ProgramStore(ModelDevice& device, std::uint8_t programs, std::size_t headerSize,
                           ProgramLayout layout)
    : Part(device), programs_(programs), layout_(layout) {
    auto header = std::make_unique<RecordStore>(device, headerSize);
    header->Axis(programs, layout.numberAt, layout.requestAt);
    // The lock is looked up at each write, so a changed lock takes effect at once. The header is
    // protected by the lock byte it holds itself.
    header->Level([this](const Index& index) { return Lock(index[0]); });
    // Unless the layout lets the master write the lock, the old byte is restored after a header
    // write.
    if (layout.lockAt && !layout.lockWritten) header->Keeps(*layout.lockAt);
    if (layout.lockedStatus) header->Refusal(*layout.lockedStatus);
    if (layout.modifiedAt) header->TimeAt(*layout.modifiedAt);
    // parts_ owns the header. The plain pointer must be taken before the move and stays valid
    // after it, since the record store itself does not move.
    header_ = header.get();
    parts_.push_back(std::move(header));
}

RecordStore& ProgramStore::AddPart(std::size_t size, std::size_t programAt, std::size_t requestAt) {
    auto part = std::make_unique<RecordStore>(device_, size);
    // The program number is the first axis, so index[0] is the program for the lock and the time
    // stamp even if more axes are added to the returned part.
    part->Axis(programs_, programAt, requestAt);
    part->Level([this](const Index& index) { return Lock(index[0]); });
    part->AfterWrite([this](Bytes&, const Reader&, const Index& index) { Touch(index[0]); });
    if (layout_.lockedStatus) part->Refusal(*layout_.lockedStatus);
    RecordStore& ref = *part;
    parts_.push_back(std::move(part));
    return ref;
}

std::uint8_t ProgramStore::Lock(std::uint8_t program) const {
    // Level 0 means no lock: RecordStore::Write does not call Require then.
    return layout_.lockAt ? header_->At(Index{program})[*layout_.lockAt] : std::uint8_t{0};
}

void ProgramStore::SetLock(std::uint8_t program, std::uint8_t level) {
    if (layout_.lockAt) header_->At(Index{program})[*layout_.lockAt] = level;
}

void ProgramStore::Touch(std::uint8_t program) {
    header_->Stamp(Index{program}, device_.DeviceTime());
}

// ---- RecordingStore ----

RecordingStore::RecordingStore(ModelDevice& device, std::uint8_t entries, std::size_t entrySize,
                               std::size_t indexAt, std::size_t memoryBytes)
    : Part(device), directory_(device, entrySize), memory_(memoryBytes, 0) {
    directory_.Axis(entries, indexAt, 0);
}

Bytes RecordingStore::Read(std::size_t address, std::size_t n) const {
    Bytes out(n);
    // The memory is read as a ring: with 100 bytes, 4 from address 98 are bytes 98, 99, 0 and 1.
    for (std::size_t j = 0; j < n; ++j)
        out[j] = memory_[(address + j) % memory_.size()];
    return out;
}

// ---- AccessLevels ----

namespace {
std::uint8_t CappedSeconds(SimClock::clock::duration d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    // Whole seconds are limited to one byte: 300 s reads 255, a negative span 0.
    return static_cast<std::uint8_t>(std::clamp<long long>(s, 0, 255));
}
} // namespace

AccessLevels::AccessLevels(ModelDevice& device, std::vector<Level> levels, std::uint8_t invalidLoginsAllowed,
                           std::uint8_t lockoutSeconds)
    : Part(device), levels_(std::move(levels)), invalidLoginsAllowed_(invalidLoginsAllowed),
      lockoutSeconds_(lockoutSeconds) {
    if (levels_.empty()) levels_.resize(1);
    // Level 0 is the logged-out level and needs no password, whatever the caller passed for it.
    levels_[0] = Level{{}, false, false, 0, 0, 0};
    serial_.lastCommand = user_.lastCommand = device_.Clock().Now();
}

void AccessLevels::expire(Side& side, std::uint8_t validityMinutes) {
    // A validity of 0 minutes keeps the login without a time limit; otherwise it falls back once
    // more than that time has passed.
    if (side.level == side.minimal || validityMinutes == 0) return;
    if (device_.Clock().Now() - side.lastCommand > std::chrono::minutes(validityMinutes))
        side.level = side.minimal;
}

std::uint8_t AccessLevels::SerialLevel() {
    auto lock = device_.Lock();
    expire(serial_, SerialValidity());
    return serial_.level;
}

std::uint8_t AccessLevels::Login(std::uint8_t level, std::span<const std::uint8_t> password) {
    if (level == 0) {
        serial_.level = serial_.minimal;
        return status::Ok;
    }
    if (level >= Count()) return status::IncorrectOperation;
    const auto now = device_.Clock().Now();
    if (now < serial_.lockedUntil) return status::LoginTimeOut;
    const auto& stored = levels_[level];
    const bool match = password.size() >= stored.password.size() &&
                       std::equal(stored.password.begin(), stored.password.end(), password.begin());
    if (stored.serialUsesPassword && !match) {
        // With 3 allowed, the third wrong password without a successful login in between starts
        // the lockout and clears the count. With 0 nothing is counted and there is no lockout.
        if (invalidLoginsAllowed_ != 0 && ++serial_.invalidLogins >= invalidLoginsAllowed_) {
            serial_.lockedUntil = now + std::chrono::seconds(lockoutSeconds_);
            serial_.invalidLogins = 0;
        }
        return status::WrongPassword;
    }
    serial_.invalidLogins = 0;
    serial_.level = level;
    return status::Ok;
}

void AccessLevels::SetPassword(std::uint8_t level, std::span<const std::uint8_t> password) {
    auto& l = levels_.at(level);
    std::copy_n(password.begin(), std::min(password.size(), l.password.size()), l.password.begin());
    l.timeOfChange = device_.DeviceTime();
}

std::uint8_t AccessLevels::SecondsLocked(const Side& side) const {
    const auto now = device_.Clock().Now();
    return side.lockedUntil > now ? CappedSeconds(side.lockedUntil - now) : 0;
}

std::uint8_t AccessLevels::SecondsIdle(const Side& side) const {
    return CappedSeconds(device_.Clock().Now() - side.lastCommand);
}

void AccessLevels::BeforeCommand() {
    expire(serial_, SerialValidity());
}

void AccessLevels::AfterCommand() {
    serial_.lastCommand = device_.Clock().Now();
}

// ---- ModelDevice ----

ModelDevice::ModelDevice(DeviceSetup setup) : CommonDevice(std::move(setup)) {}

FrameKind ModelDevice::Format() const noexcept {
    return Setup().speaksMain ? FrameKind::Main : FrameKind::P9;
}

void ModelDevice::Command(std::uint8_t code, Handler handler) {
    On(Format(), code, std::move(handler));
}

Reply ModelDevice::Handle(const Request& request) {
    // Broadcasts and frames of the other format do not touch the login or its idle time.
    const bool serialCommand = access_ && request.kind == Format() && !request.IsBroadcast();
    // The order matters: the login is judged by the time since the previous command, and a command
    // that reports the idle time sees it before it restarts.
    if (serialCommand) access_->BeforeCommand();
    Reply reply = CommonDevice::Handle(request);
    if (serialCommand) access_->AfterCommand();
    return reply;
}

AccessLevels& ModelDevice::UseAccessLevels(std::vector<AccessLevels::Level> levels,
                                           std::uint8_t invalidLoginsAllowed, std::uint8_t lockoutSeconds) {
    access_ = &Add<AccessLevels>(std::move(levels), invalidLoginsAllowed, lockoutSeconds);
    return *access_;
}

std::uint8_t ModelDevice::Require(std::uint8_t level) {
    // A device without access levels grants whatever level is asked for.
    if (!access_) return status::Ok;
    return access_->SerialLevel() >= level ? status::Ok : status::AccessDenied;
}

} // namespace ctlrsim
