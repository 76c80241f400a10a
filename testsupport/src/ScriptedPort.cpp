#include "testsupport/ScriptedPort.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "portlink/Exceptions.h"
#include "testsupport/Bytes.h"

namespace TestSupport {

using Telvik::IO::CommunicationInterfaces::CExceptionCommunication_MessageIsToLong;
using Telvik::IO::CommunicationInterfaces::CExceptionCommunication_OperationFail;
using Telvik::IO::CommunicationInterfaces::PortNameList;

namespace {
std::string hex8(std::uint8_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}
const char* formatName(Format f) {
    return f == Format::Main ? "main" : "P9";
}
const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::Replied:
        return "replied";
    case Outcome::NoReply:
        return "no reply";
    case Outcome::Threw:
        return "threw";
    case Outcome::ReplyTooLong:
        return "reply too long";
    case Outcome::RequestTooLong:
        return "request too long";
    case Outcome::Unexpected:
        return "unexpected";
    }
    // Reached for a value that is none of the enumerators.
    return "?";
}
} // namespace

// Gives one line such as "main cmd 0x80 to 0x07 request [05] capacity 2 -> replied [AA]". The
// reply bytes appear for the outcome Replied alone.
std::string Describe(const Exchange& e) {
    std::string s = std::string(formatName(e.format)) + " cmd " + hex8(e.command) + " to " + hex8(e.address) +
                    " request [" + Hex(e.request) + "] capacity " + std::to_string(e.capacity) + " -> " +
                    outcomeName(e.outcome);
    if (e.outcome == Outcome::Replied) s += " [" + Hex(e.reply) + "]";
    return s;
}

// ---- Expectation ----

Expectation& Expectation::to(std::uint8_t address) {
    // An entry whose address is unset accepts every address.
    address_ = address;
    return *this;
}
Expectation& Expectation::withRequest(std::vector<std::uint8_t> request) {
    request_ = std::move(request);
    return *this;
}
// Clears the expected bytes, which makes exchange() skip the comparison. This differs from an
// empty vector, which demands an empty request.
Expectation& Expectation::anyRequest() {
    request_.reset();
    return *this;
}
Expectation& Expectation::reply(std::vector<std::uint8_t> payload) {
    kind_ = Kind::Reply;
    payload_ = std::move(payload);
    return *this;
}
Expectation& Expectation::noReply() {
    kind_ = Kind::NoReply;
    return *this;
}
// Nothing is thrown here; exchange() throws when the entry's turn comes.
Expectation& Expectation::raise() {
    kind_ = Kind::Throw;
    return *this;
}
// The responder runs at the time of the exchange and receives its record, so the reply can depend
// on the request.
Expectation& Expectation::answer(Responder responder) {
    kind_ = Kind::Compute;
    responder_ = std::move(responder);
    return *this;
}
// The entry serves n matching exchanges before it leaves the queue. n has to be at least 1, since
// exchange() decrements the count before comparing it with zero.
Expectation& Expectation::times(std::size_t n) {
    remaining_ = n;
    return *this;
}

std::string Expectation::Describe() const {
    std::string s = anyExchange_ ? std::string("any exchange")
                                 : std::string(formatName(format_)) + " cmd " + hex8(command_);
    if (address_) s += " to " + hex8(*address_);
    s += request_ ? " request [" + Hex(*request_) + "]" : std::string(" any request");
    if (remaining_ != 1) s += " x" + std::to_string(remaining_);
    return s;
}

// ---- ScriptedPort ----

ScriptedPort::ScriptedPort(std::string name)
    : AbstractCommunicationInterfaces(Telvik::IO::CommunicationInterfaces::Serial, std::move(name)) {}

ScriptedPort::~ScriptedPort() = default;

// The reference returned points into script_, so it may be used to refine the entry until that
// entry is consumed or reset() is called.
Expectation& ScriptedPort::add(Format format, std::uint8_t command,
                               std::optional<std::vector<std::uint8_t>> request) {
    Expectation& e = script_.emplace_back();
    e.format_ = format;
    e.command_ = command;
    e.request_ = std::move(request);
    return e;
}

Expectation& ScriptedPort::expect(std::uint8_t command) {
    return add(Format::Main, command, std::nullopt);
}
Expectation& ScriptedPort::expect(std::uint8_t command, std::vector<std::uint8_t> request) {
    return add(Format::Main, command, std::move(request));
}
Expectation& ScriptedPort::expectAny() {
    // The format and command given here are placeholders that anyExchange_ overrides. An address
    // or request set on the entry afterwards is still compared.
    Expectation& e = add(Format::Main, 0, std::nullopt);
    e.anyExchange_ = true;
    return e;
}
Expectation& ScriptedPort::expectP9(std::uint8_t command) {
    return add(Format::P9, command, std::nullopt);
}
Expectation& ScriptedPort::expectP9(std::uint8_t command, std::vector<std::uint8_t> request) {
    return add(Format::P9, command, std::move(request));
}

// Forgets the script and the records, but leaves the open state, speed and open and close counts
// as they are.
void ScriptedPort::reset() {
    script_.clear();
    exchanges_.clear();
    unexpected_.clear();
}

const Exchange& ScriptedPort::last() const {
    if (exchanges_.empty()) throw std::logic_error("ScriptedPort: no exchange has been made");
    return exchanges_.back();
}

// An empty result means that nothing deviated and no entry is left. Deviations come first, then
// the unsent entries in script order.
std::string ScriptedPort::problems() const {
    std::string out;
    for (const auto& u : unexpected_)
        out += u + "\n";
    for (const auto& e : script_)
        out += "scripted but never sent: " + e.Describe() + "\n";
    return out;
}

bool ScriptedPort::Speed_Set(std::uint32_t baud) {
    speed_ = baud;
    return true;
}

bool ScriptedPort::open(std::uint32_t baud) {
    // A refused open leaves the state, the count and the speed unchanged.
    if (failOpen_) return false;
    open_ = true;
    ++openCount_;
    speed_ = baud;
    return true;
}

bool ScriptedPort::close() {
    // Closing a closed port succeeds too but is not counted, so closeCount_ tells how often an
    // open port was closed.
    if (open_) ++closeCount_;
    open_ = false;
    return true;
}

// A lone read or write has no place in a script of whole exchanges, so both are noted and fail.
bool ScriptedPort::read(std::uint8_t command, void*, std::uint32_t capacity) {
    unexpected_.push_back("a single read (cmd " + hex8(command) + ", capacity " + std::to_string(capacity) +
                          ") outside an exchange");
    return false;
}

bool ScriptedPort::write(std::uint8_t address, std::uint8_t command, const void*, std::uint32_t length) {
    unexpected_.push_back("a single write (cmd " + hex8(command) + " to " + hex8(address) + ", " +
                          std::to_string(length) + " bytes) outside an exchange");
    return false;
}

std::uint32_t ScriptedPort::Interfaces_Get(PortNameList& names) {
    names.clear();
    return 0;
}

bool ScriptedPort::send_msg(std::uint8_t address, std::uint8_t command, const void* request,
                            std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange(Format::Main, address, command, request, requestLength, reply, capacity);
}

bool ScriptedPort::send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                               std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange(Format::P9, address, command, request, requestLength, reply, capacity);
}

bool ScriptedPort::exchange(Format format, std::uint8_t address, std::uint8_t command, const void* request,
                            std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    Exchange& x = exchanges_.emplace_back();
    x.format = format;
    x.address = address;
    x.command = command;
    x.capacity = capacity;
    if (requestLength > 0 && request != nullptr) {
        const auto* p = static_cast<const std::uint8_t*>(request);
        x.request.assign(p, p + requestLength);
    }

    // The frame formats' own limit comes first, as in the transport.
    const std::uint32_t maxRequest = format == Format::Main ? MaxMainRequest : MaxP9Request;
    if (requestLength > maxRequest) {
        x.outcome = Outcome::RequestTooLong;
        unexpected_.push_back("request too long for a frame: " + Describe(x));
        throw CExceptionCommunication_MessageIsToLong();
    }

    if (script_.empty()) {
        x.outcome = Outcome::Unexpected;
        unexpected_.push_back("not scripted: " + Describe(x));
        return false;
    }
    Expectation& e = script_.front();
    const bool sameExchange = e.anyExchange_ || (e.format_ == format && e.command_ == command);
    if (!sameExchange || (e.address_ && *e.address_ != address)) {
        // Most likely an extra or a missing exchange: leave the script where it is.
        x.outcome = Outcome::Unexpected;
        unexpected_.push_back("expected " + e.Describe() + ", got " + Describe(x));
        return false;
    }
    if (e.request_ && *e.request_ != x.request)
        unexpected_.push_back("request bytes differ: expected [" + Hex(*e.request_) + "], got " +
                              Describe(x));

    // Consume the entry (or one of its repetitions) before answering.
    Expectation entry = e;
    if (--e.remaining_ == 0) script_.pop_front();

    std::optional<std::vector<std::uint8_t>> payload;
    switch (entry.kind_) {
    case Expectation::Kind::Reply:
        payload = entry.payload_;
        break;
    case Expectation::Kind::NoReply:
        break;
    case Expectation::Kind::Throw:
        x.outcome = Outcome::Threw;
        throw CExceptionCommunication_OperationFail();
    case Expectation::Kind::Compute:
        payload = entry.responder_(x);
        break;
    }
    if (!payload) {
        x.outcome = Outcome::NoReply;
        return false;
    }
    if (payload->size() > capacity) {
        x.outcome = Outcome::ReplyTooLong;
        return false;
    }
    if (!payload->empty()) std::memcpy(reply, payload->data(), payload->size());
    Telvik::IO::CommunicationInterfaces::ReplyLength_Note(static_cast<std::uint32_t>(payload->size()));
    x.outcome = Outcome::Replied;
    x.reply = std::move(*payload);
    return true;
}

} // namespace TestSupport
