// The port as its callers see it: opening and closing the line by its name,
// the rate in force and the timing that follows from it. The exchanges
// themselves are in ExchangeEngine.cpp; the answers kept from one opening to
// the next in OwedNote.cpp.

#include "portlink/SerialInterfaceWin32.h"

#include <utility>

#include "platform/SerialLine.h"
#include "portlink/Exceptions.h"

namespace Telvik::IO::CommunicationInterfaces {

using platform::Clock;

namespace {

// Longest wait for the rest of a frame; keeps a corrupt rate from producing
// absurd sleeps.
constexpr std::uint32_t kMaxFrameWaitMs = 1000;

} // namespace

bool StopWatch::IsTimeElapsed(std::uint32_t limitMs) const noexcept {
    return Clock::now() - start_ > std::chrono::milliseconds(limitMs);
}

SerialInterfaceWin32::SerialInterfaceWin32(CommunicationInterfacesTypes type, std::string name)
    : AbstractCommunicationInterfaces(type, std::move(name)) {}

SerialInterfaceWin32::SerialInterfaceWin32(CommunicationInterfacesTypes type, std::string name,
                                           SerialInterfaceWin32Values values)
    : AbstractCommunicationInterfaces(type, std::move(name)), values_(values) {}

SerialInterfaceWin32::~SerialInterfaceWin32() {
    try {
        close();
    } catch (...) {
    }
}

// The waiter counts itself before it looks at the turn served, and the one
// leaving moves the turn on before it looks for waiters: one of the two sees
// the other, so no wake-up is lost.
[[gnu::hot]] void SerialInterfaceWin32::Turns::Enter() {
    const std::uint64_t mine = issued_.fetch_add(1);
    if (serving_.load() == mine) return;
    std::unique_lock lock(mutex_);
    waiting_.fetch_add(1);
    next_.wait(lock, [&] { return serving_.load() == mine; });
    waiting_.fetch_sub(1);
}

[[gnu::hot]] void SerialInterfaceWin32::Turns::Leave() {
    serving_.fetch_add(1);
    if (waiting_.load() == 0) return;
    // Taken and let go so that a waiter between its look and its wait has
    // gone to sleep before it is woken.
    { std::lock_guard lock(mutex_); }
    next_.notify_all();
}

PortOpenFailure SerialInterfaceWin32::OpenFailure_Get() const {
    std::lock_guard guard(lock_);
    return openFailure_;
}

bool SerialInterfaceWin32::IsOpen() const noexcept {
    std::lock_guard guard(lock_);
    return line_ != nullptr;
}

void SerialInterfaceWin32::requireOpen() const {
    if (line_ == nullptr) throw CExceptionCommunication_UnusableDevice();
}

void SerialInterfaceWin32::recomputeTiming() {
    const platform::LineFormat f = line_->FormatInForce();
    if (f.baud == 0) return; // keep the previous timing rather than divide by zero
    baudInForce_ = f.baud;
    secondsPerChar_ = platform::SecondsPerCharacter(f);
    minSecondsPerChar_ = platform::LeastSecondsPerCharacter(f);
}

float SerialInterfaceWin32::SecondsPerCharacter() const noexcept {
    std::lock_guard guard(lock_);
    return secondsPerChar_;
}

Clock::time_point SerialInterfaceWin32::LineFreeAt() const noexcept {
    std::lock_guard guard(lock_);
    return lineFreeAt_;
}

std::uint32_t SerialInterfaceWin32::Speed_TimeMsToSend(std::uint32_t characters) const noexcept {
    std::lock_guard guard(lock_);
    return timeMsToSend(characters);
}

[[gnu::hot]] std::uint32_t SerialInterfaceWin32::timeMsToSend(std::uint32_t characters) const noexcept {
    const float ms = secondsPerChar_ * 1000.0f * static_cast<float>(characters) + 1.0f;
    return ms >= static_cast<float>(kMaxFrameWaitMs) ? kMaxFrameWaitMs : static_cast<std::uint32_t>(ms);
}

std::uint32_t SerialInterfaceWin32::Speed_TimeUsToSend(std::uint32_t characters) const noexcept {
    std::lock_guard guard(lock_);
    const float us = secondsPerChar_ * 1000000.0f * static_cast<float>(characters) + 1.0f;
    return us >= static_cast<float>(kMaxFrameWaitMs) * 1000.0f ? kMaxFrameWaitMs * 1000u
                                                                : static_cast<std::uint32_t>(us);
}

// Both waits happen under the lock: while one thread waits for the line, no
// other may put a frame on it.
void SerialInterfaceWin32::Wait_IfMustThenWait() const {
    std::lock_guard guard(lock_);
    platform::SleepUntil(lineFreeAt_);
}

void SerialInterfaceWin32::Wait_OnDone(std::uint32_t characters) const {
    platform::SleepUntil(Clock::now() + std::chrono::milliseconds(Speed_TimeMsToSend(characters)));
}

bool SerialInterfaceWin32::Speed_Set(std::uint32_t baud) {
    std::lock_guard guard(lock_);
    return applyRate(baud);
}

[[gnu::hot]] bool SerialInterfaceWin32::applyRate(std::uint32_t baud) {
    if (line_ == nullptr) return false; // nothing is in force on a closed port
    // Every exchange asks for its format's rate: the line is touched only
    // when that rate is not the one read back last time.
    if (baudConfirmed_ && baud == baudInForce_) return true;
    const bool ok = line_->Apply8N1(baud);
    // Either way, the timing follows what the line really runs at.
    recomputeTiming();
    baudConfirmed_ = ok && baudInForce_ == baud;
    return ok;
}

std::uint32_t SerialInterfaceWin32::Speed_Get() {
    std::lock_guard guard(lock_);
    return baudInForce_;
}

bool SerialInterfaceWin32::open() { return open(DefaultBaud); }

bool SerialInterfaceWin32::open(std::uint32_t baud) {
    std::lock_guard guard(lock_);
    if (line_ != nullptr) close();
    baudConfirmed_ = false;
    openFailure_ = {};
    auto line = platform::OpenLineByName(Name_Get(), &openFailure_);
    if (line == nullptr) throw CExceptionCommunication_UnusableDevice(openFailure_);
    line_ = std::move(line);
    recomputeTiming();
    if (!line_->Apply8N1(baud)) {
        // An unknown rate still leaves a usable raw line at the rate found.
        const std::uint32_t found = line_->FormatInForce().baud;
        if (found == 0 || !line_->Apply8N1(found)) {
            line_->RestoreAndClose();
            line_.reset();
            openFailure_.kind = EPortOpenFailure::Other;
            openFailure_.systemText = "the line cannot be set to raw 8N1";
            throw CExceptionCommunication_UnusableDevice(openFailure_);
        }
    }
    recomputeTiming();
    baudConfirmed_ = baudInForce_ == baud;
    line_->ClearErrorsAndBreak();
    purgeIn(); // late replies must survive between attempts: exchanges purge only after a doubt
    lineFreeAt_ = {};
    owed_.clear();
    takeNotedOwed();
    return true;
}

bool SerialInterfaceWin32::close() {
    std::lock_guard guard(lock_);
    if (line_ == nullptr) return true;
    Wait_IfMustThenWait();
    // A local device that went away answers nothing of what went out to it.
    if (line_->Lost() && !line_->IsNetwork()) owed_.clear();
    noteOwed();
    const bool ok = line_->RestoreAndClose();
    line_.reset();
    baudConfirmed_ = false;
    owed_.clear();
    aheadAt_ = aheadEnd_ = 0;
    return ok;
}

std::uint32_t SerialInterfaceWin32::Interfaces_Get(PortNameList& names) {
    names = platform::ListSerialPorts();
    return static_cast<std::uint32_t>(names.size());
}

} // namespace Telvik::IO::CommunicationInterfaces
