#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "portlink/AbstractCommunicationInterfaces.h"

namespace TestSupport {

enum class Format { Main, P9 };

// How the port answered one exchange.
enum class Outcome {
    Replied,        // the payload was copied into the reply record; send_msg returned true
    NoReply,        // the script said the device stays silent; false
    Threw,          // the script made send_msg throw
    ReplyTooLong,   // the scripted payload did not fit the reply record; false, as the transport does
    RequestTooLong, // the request would not fit a frame; the transport's exception was thrown
    Unexpected,     // nothing (or something else) was scripted; false, and a problem is noted
};

// One call of send_msg / send_msg_P9 as the driver made it.
struct Exchange {
    Format format = Format::Main;
    std::uint8_t address = 0;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> request; // the request payload bytes
    std::uint32_t capacity = 0;        // the reply record's size
    Outcome outcome = Outcome::Unexpected;
    std::vector<std::uint8_t> reply; // what was copied into the reply record
};

std::string Describe(const Exchange& exchange);

// One scripted exchange: what the driver is expected to send and how the
// device answers. Built by ScriptedPort::expect and refined by chaining:
//
//   port.expect(0x80, {0x05}).reply({0x00, 0x01});
//   port.expect(0x00).noReply();
//   port.expectP9(0x00).reply({51, 0, 2, 1});
class Expectation {
public:
    using Responder = std::function<std::optional<std::vector<std::uint8_t>>(const Exchange&)>;

    // Also require this destination address.
    Expectation& to(std::uint8_t address);
    // Also require exactly these request bytes.
    Expectation& withRequest(std::vector<std::uint8_t> request);
    // Any request bytes (the default of expect(command)).
    Expectation& anyRequest();

    // Answer with this payload (copied to the start of the reply record).
    Expectation& reply(std::vector<std::uint8_t> payload);
    // The device stays silent: send_msg returns false (the default).
    Expectation& noReply();
    // send_msg throws, as a vanished port would; the channel must turn it into false.
    Expectation& raise();
    // Answer computed from the request: a payload, or nullopt for no reply.
    Expectation& answer(Responder responder);
    // The same entry serves n consecutive exchanges.
    Expectation& times(std::size_t n);

    std::string Describe() const;

private:
    friend class ScriptedPort;
    enum class Kind { Reply, NoReply, Throw, Compute };

    Format format_ = Format::Main;
    std::uint8_t command_ = 0;
    bool anyExchange_ = false;
    std::optional<std::uint8_t> address_;
    std::optional<std::vector<std::uint8_t>> request_;
    Kind kind_ = Kind::NoReply;
    std::vector<std::uint8_t> payload_;
    Responder responder_;
    std::size_t remaining_ = 1;
};

// A port that plays a device from a script and records every exchange. The
// script is a queue consumed in order; exchanges that do not match it are
// answered with no reply and noted in problems().
//
// Typical test:
//   port.expect(0x60).reply(Bytes(Order::Big).u32(86400));
//   EXPECT_EQ(driver.Info_DateTime_Get(t), no_errors);
//   EXPECT_EQ(port.problems(), "");
class ScriptedPort : public Telvik::IO::CommunicationInterfaces::AbstractCommunicationInterfaces {
public:
    explicit ScriptedPort(std::string name = "scripted");
    ~ScriptedPort() override;

    // ---- the script ----
    Expectation& expect(std::uint8_t command);
    Expectation& expect(std::uint8_t command, std::vector<std::uint8_t> request);
    Expectation& expectP9(std::uint8_t command);
    Expectation& expectP9(std::uint8_t command, std::vector<std::uint8_t> request);
    // Whatever the driver sends next, in either format.
    Expectation& expectAny();
    // Scripted entries not yet used.
    std::size_t pending() const noexcept { return script_.size(); }
    // Forgets the script, the record and the problems.
    void reset();

    // ---- what happened ----
    const std::vector<Exchange>& exchanges() const noexcept { return exchanges_; }
    const Exchange& last() const;
    // Mismatches and unscripted exchanges, one text each.
    const std::vector<std::string>& unexpected() const noexcept { return unexpected_; }
    // Every mismatch and every scripted entry never used, one per line; empty
    // when the test went exactly as scripted.
    std::string problems() const;
    bool satisfied() const noexcept { return unexpected_.empty() && script_.empty(); }

    // ---- port state ----
    void failOpen(bool fail = true) noexcept { failOpen_ = fail; }
    bool isOpen() const noexcept { return open_; }
    int openCount() const noexcept { return openCount_; }
    int closeCount() const noexcept { return closeCount_; }

    // ---- AbstractCommunicationInterfaces ----
    bool Speed_Set(std::uint32_t baud) override;
    std::uint32_t Speed_Get() override { return speed_; }
    bool open(std::uint32_t baud) override;
    bool open() override { return open(9600); }
    bool read(std::uint8_t command, void* reply, std::uint32_t capacity) override;
    bool write(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length) override;
    bool send_msg(std::uint8_t address, std::uint8_t command, const void* request,
                  std::uint32_t requestLength, void* reply, std::uint32_t capacity) override;
    bool send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                     std::uint32_t requestLength, void* reply, std::uint32_t capacity) override;
    bool close() override;
    std::uint32_t Interfaces_Get(Telvik::IO::CommunicationInterfaces::PortNameList& names) override;

    // The largest request payloads the two frame formats carry.
    static constexpr std::uint32_t MaxMainRequest = 241;
    static constexpr std::uint32_t MaxP9Request = 10;

private:
    Expectation& add(Format format, std::uint8_t command, std::optional<std::vector<std::uint8_t>> request);
    bool exchange(Format format, std::uint8_t address, std::uint8_t command, const void* request,
                  std::uint32_t requestLength, void* reply, std::uint32_t capacity);

    std::deque<Expectation> script_;
    std::vector<Exchange> exchanges_;
    std::vector<std::string> unexpected_;
    bool failOpen_ = false;
    bool open_ = false;
    int openCount_ = 0;
    int closeCount_ = 0;
    std::uint32_t speed_ = 0;
};

} // namespace TestSupport
