#include "portlink/ExchangeReport.h"

#include <cstdio>

#include "ThreadExchange.h"

namespace Telvik::IO::CommunicationInterfaces {

namespace {
// A plain pointer per thread, so that a look-up is one access; the record
// itself is made on the thread's first exchange and goes with the thread.
thread_local ThreadExchange* thisThread PORTLINK_THREAD_VALUE = nullptr;
struct ThreadExchangeOwner {
    ThreadExchange* owned = nullptr;
    ~ThreadExchangeOwner() {
        if (thisThread == owned) thisThread = nullptr;
        delete owned;
        owned = nullptr;
    }
};
ThreadExchange& madeForThisThread() noexcept {
    thread_local ThreadExchangeOwner owner;
    if (owner.owned == nullptr) owner.owned = new ThreadExchange;
    thisThread = owner.owned;
    return *thisThread;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    constexpr std::size_t kShown = 24;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, i == 0 ? "%02x" : " %02x", bytes[i]);
        s += b;
    }
    if (bytes.size() > kShown) s += " ...";
    return s;
}
} // namespace

const char* ExchangeFailure_Name(EExchangeFailure failure) noexcept {
    switch (failure) {
    case EExchangeFailure::None: return "none";
    case EExchangeFailure::NoAnswer: return "no_answer";
    case EExchangeFailure::BadChecksum: return "bad_checksum";
    case EExchangeFailure::BadFrame: return "bad_frame";
    case EExchangeFailure::OtherSource: return "other_source";
    case EExchangeFailure::WrongCommand: return "wrong_command";
    case EExchangeFailure::WrongDestination: return "wrong_destination";
    case EExchangeFailure::TooLong: return "too_long";
    case EExchangeFailure::PortLost: return "port_lost";
    case EExchangeFailure::PortClosed: return "port_closed";
    case EExchangeFailure::RequestTooLong: return "request_too_long";
    case EExchangeFailure::WriteFailed: return "write_failed";
    case EExchangeFailure::OtherItem: return "other_item";
    }
    return "unknown";
}

const char* ExchangeFailure_Text(EExchangeFailure failure) noexcept {
    switch (failure) {
    case EExchangeFailure::None: return "answered";
    case EExchangeFailure::NoAnswer: return "no answer";
    case EExchangeFailure::BadChecksum: return "a reply with a bad checksum";
    case EExchangeFailure::BadFrame: return "bytes that make no frame";
    case EExchangeFailure::OtherSource: return "a reply from another device";
    case EExchangeFailure::WrongCommand: return "a reply to another command";
    case EExchangeFailure::WrongDestination: return "a reply addressed to another master";
    case EExchangeFailure::TooLong: return "a reply longer than expected";
    case EExchangeFailure::PortLost: return "the port was lost";
    case EExchangeFailure::PortClosed: return "the port is closed";
    case EExchangeFailure::RequestTooLong: return "the request is too long for a frame";
    case EExchangeFailure::WriteFailed: return "the request could not be written";
    case EExchangeFailure::OtherItem: return "a reply for another item than the one asked";
    }
    return "unknown";
}

std::string ExchangeReport::Describe() const {
    char head[96];
    std::snprintf(head, sizeof head, "%s command 0x%02x to address %u: ", format == FrameFormat::P9 ? "P9" : "main",
                  command, address);
    std::string s = head;
    s += ExchangeFailure_Text(failure);
    if (!sent.empty() || !received.empty()) {
        s += " (sent ";
        s += sent.empty() ? "nothing" : hex(sent);
        s += "; received ";
        s += received.empty() ? "nothing" : hex(received);
        s += ")";
    }
    return s;
}

[[gnu::hot]] ThreadExchange& ThisThreadExchange() noexcept {
    return thisThread != nullptr ? *thisThread : madeForThisThread();
}

const ExchangeReport& LastExchangeReport() noexcept { return ThisThreadExchange().last; }
const ExchangeReport& LastFailedExchangeReport() noexcept { return ThisThreadExchange().lastFailed; }
std::uint64_t FailedExchangeCount() noexcept { return ThisThreadExchange().failures; }

[[gnu::hot]] void RecordExchangeReport(const ExchangeReport& report) {
    auto& r = ThisThreadExchange();
    r.last = report;
    r.last.exchanged = true;
    if (report.failure != EExchangeFailure::None) {
        r.lastFailed = r.last;
        ++r.failures;
    }
}

} // namespace Telvik::IO::CommunicationInterfaces
