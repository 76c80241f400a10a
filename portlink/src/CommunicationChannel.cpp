/*
 * Sends one device's requests over a port it shares with other channels and keeps how the latest
 * exchange went. An exchange clears a per-thread note, calls the port, then takes the outcome from
 * this thread's record, so an exchange of another channel on another thread is not mistaken for
 * it. That outcome is copied under a mutex, from which LastExchange and FormatAnswered read it.
 */
#include "portlink/CommunicationChannel.h"

#include "ThreadExchange.h"
#include "portlink/Exceptions.h"

namespace Telvik::IO::CommunicationInterfaces {

namespace {
// Gives get_PortName something to refer to when there is no port; being static, it outlives the
// call.
const std::string& noName() {
    static const std::string empty;
    return empty;
}
} // namespace

// Counts only when called on the exchanging thread while the port call runs, because exchange
// clears the note before and after.
[[gnu::hot]] void ReplyLength_Note(std::uint32_t length) noexcept {
    ThisThreadExchange().noted = length;
}

CommunicationChannel::CommunicationChannel(AbstractCommunicationInterfaces* port,
                                           std::uint8_t address) noexcept
    : port_(port), address_(address) {}

CommunicationChannel::~CommunicationChannel() = default;

void CommunicationChannel::Endian_Set(std::uint8_t order) noexcept {
    endian_.set(static_cast<Telvik::Convertions::Endians::EndianTypes>(order));
}

const std::string& CommunicationChannel::get_PortName() const noexcept {
    return port_ ? port_->Name_Get() : noName();
}

bool CommunicationChannel::set_Speed(std::uint32_t baud) {
    return guarded([&] { return port_->Speed_Set(baud); });
}

// Returns 0 both without a port and when the port throws, so callers cannot tell the two apart.
std::uint32_t CommunicationChannel::get_Speed() {
    if (port_ == nullptr) return 0;
    try {
        return port_->Speed_Get();
    } catch (...) {
        return 0;
    }
}

[[gnu::hot]] bool CommunicationChannel::exchange(FrameFormat format, std::uint8_t command, const void* request,
                                    std::size_t requestLength, void* reply, std::size_t capacity,
                                    std::optional<std::uint32_t>* received) noexcept {
    const auto length = static_cast<std::uint32_t>(requestLength);
    const auto size = static_cast<std::uint32_t>(capacity);
    ThreadExchange& thread = ThisThreadExchange();
    thread.noted.reset();
    const bool answered = [&]() noexcept -> bool {
        if (port_ == nullptr) return false;
        ExchangeReport failed;
        try {
            // A failed call may leave an older failure of the same request in the thread's record.
            // With 4 failures before and 4 after, the port reported nothing, so a NoAnswer report
            // is made below; with 5 after, its own report is kept.
            const std::uint64_t before = thread.failures;
            const bool ok = format == FrameFormat::P9 ? port_->send_msg_P9(address_, command, request, length, reply, size)
                                                      : port_->send_msg(address_, command, request, length, reply, size);
            const ExchangeReport& last = thread.last;
            if (last.exchanged && last.address == address_ && last.command == command && last.format == format &&
                (ok ? !last.Failed() : thread.failures != before)) {
                keepReport(last);
                return ok;
            }
            // A port of another kind that reports nothing of its own.
            failed.failure = ok ? EExchangeFailure::None : EExchangeFailure::NoAnswer;
        } catch (const CExceptionCommunication_MessageIsToLong&) {
            failed.failure = EExchangeFailure::RequestTooLong;
        } catch (const CExceptionCommunication_UnusableDevice& e) {
            // With the system's reason: a port that was open and lost its device.
            failed.failure = e.Reason().kind == EPortOpenFailure::None ? EExchangeFailure::PortClosed
                                                                       : EExchangeFailure::PortLost;
        } catch (...) {
            failed.failure = EExchangeFailure::PortClosed;
        }
        failed.format = format;
        failed.address = address_;
        failed.command = command;
        // The lambda is noexcept, so an escaping exception would end the program. If recording
        // throws, the channel keeps its previous report and the result still stands.
        try {
            RecordExchangeReport(failed);
            keepReport(failed);
        } catch (...) {
        }
        return failed.failure == EExchangeFailure::None;
    }();
    // A length noted before a failure is withheld, and an answer without a note gives nullopt
    // rather than 0.
    if (received != nullptr) *received = answered ? thread.noted : std::nullopt;
    thread.noted.reset();
    return answered;
}

[[gnu::hot]] void CommunicationChannel::keepReport(const ExchangeReport& report) noexcept {
    try {
        std::lock_guard lock(kept_.mutex);
        kept_.report = report;
        // A failure leaves the format alone: after a P9 answer, a failed exchange still leaves P9
        // here.
        if (!report.Failed()) kept_.answered = report.format;
    } catch (...) {
    }
}

std::optional<FrameFormat> CommunicationChannel::FormatAnswered() const {
    std::lock_guard lock(kept_.mutex);
    return kept_.answered;
}

// Turns an answered exchange into an OtherItem failure. One that already failed keeps its first
// cause, and the answered format stays.
void CommunicationChannel::LastExchange_Refuse() noexcept {
    try {
        ExchangeReport report = LastExchange();
        if (report.Failed()) return;
        report.exchanged = true;
        report.failure = EExchangeFailure::OtherItem;
        RecordExchangeReport(report);
        std::lock_guard lock(kept_.mutex);
        kept_.report = std::move(report);
    } catch (...) {
    }
}

ExchangeReport CommunicationChannel::LastExchange() const {
    std::lock_guard lock(kept_.mutex);
    return kept_.report;
}

CommunicationChannel::Kept::Kept(const Kept& other) {
    std::lock_guard lock(other.mutex);
    report = other.report;
    answered = other.answered;
}

// Copies out under the other's lock and stores under its own, never holding both, so opposite
// assignments on two threads cannot deadlock.
CommunicationChannel::Kept& CommunicationChannel::Kept::operator=(const Kept& other) {
    if (this == &other) return *this;
    ExchangeReport copy;
    std::optional<FrameFormat> format;
    {
        std::lock_guard lock(other.mutex);
        copy = other.report;
        format = other.answered;
    }
    std::lock_guard lock(mutex);
    report = std::move(copy);
    answered = format;
    return *this;
}

// Closes the shared port itself, so its other channels lose it too.
bool CommunicationChannel::close() {
    return guarded([&] { return port_->close(); });
}

} // namespace Telvik::IO::CommunicationInterfaces
