/*
 * Stands in for a real port in tests. Both send_msg forms go through the private exchange, which
 * logs the call and lets the test's function decide the reply and the result. Opening and closing
 * touch no device: they keep counters, a flag and the speed, and a failure picked at construction
 * makes open throw instead. There is no locking, so use from several threads needs ordering by the
 * test.
 */
#pragma once

// An in-memory port: records every exchange and answers from a function.

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "portlink/AbstractCommunicationInterfaces.h"
#include "portlink/Exceptions.h"

namespace portlink_test {

class FakePort : public Telvik::IO::CommunicationInterfaces::AbstractCommunicationInterfaces {
public:
    struct Call {
        bool p9 = false;
        std::uint8_t address = 0;
        std::uint8_t command = 0;
        std::vector<std::uint8_t> request;
        std::uint32_t capacity = 0;
    };
    // Fills the reply (at most capacity bytes) and returns the exchange's result.
    using Answer = std::function<bool(const Call&, std::uint8_t* reply, std::uint32_t capacity)>;
    enum class OpenFailure { None, Unusable, Other };

    explicit FakePort(std::string name = "fake", OpenFailure failure = OpenFailure::None)
        : AbstractCommunicationInterfaces(Telvik::IO::CommunicationInterfaces::Serial, std::move(name)),
          failure_(failure) {
        // Paired with the destructor, so a test can compare the count before and after to see
        // whether a port was released.
        ++alive;
    }
    ~FakePort() override { --alive; }

    static inline int alive = 0; // FakePort objects in existence

    std::vector<Call> calls;
    Answer answer;
    bool isOpen = false;
    int opens = 0;
    int closes = 0;
    std::uint32_t speed = 0;

    bool Speed_Set(std::uint32_t baud) override {
        speed = baud;
        return true;
    }
    std::uint32_t Speed_Get() override { return speed; }
    bool open(std::uint32_t baud) override {
        // Counted before the failure checks: an attempt that throws still shows in opens, while
        // isOpen and speed keep their earlier values.
        ++opens;
        if (failure_ == OpenFailure::Unusable)
            throw Telvik::IO::CommunicationInterfaces::CExceptionCommunication_UnusableDevice();
        if (failure_ == OpenFailure::Other) throw std::logic_error("something else broke");
        isOpen = true;
        speed = baud;
        return true;
    }
    bool open() override { return open(9600); }
    // Raw reads and writes report failure and leave no entry in calls.
    bool read(std::uint8_t, void*, std::uint32_t) override { return false; }
    bool write(std::uint8_t, std::uint8_t, const void*, std::uint32_t) override { return false; }
    bool send_msg(std::uint8_t address, std::uint8_t command, const void* request, std::uint32_t length,
                  void* reply, std::uint32_t capacity) override {
        return exchange(false, address, command, request, length, reply, capacity);
    }
    bool send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request, std::uint32_t length,
                     void* reply, std::uint32_t capacity) override {
        return exchange(true, address, command, request, length, reply, capacity);
    }
    bool close() override {
        ++closes;
        isOpen = false;
        return true;
    }
    std::uint32_t Interfaces_Get(Telvik::IO::CommunicationInterfaces::PortNameList& names) override {
        names.clear();
        return 0;
    }

private:
    bool exchange(bool p9, std::uint8_t address, std::uint8_t command, const void* request, std::uint32_t length,
                  void* reply, std::uint32_t capacity) {
        Call c{p9, address, command, {}, capacity};
        // With length 0 the request pointer is not touched, so it may be null.
        if (length > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(request);
            c.request.assign(bytes, bytes + length);
        }
        // Logged before the answer runs, so the function finds the current call at the back of
        // calls. It is handed the local c, not the stored element. With no answer set the exchange
        // returns false and the reply buffer stays as it was.
        calls.push_back(c);
        return answer ? answer(c, static_cast<std::uint8_t*>(reply), capacity) : false;
    }

    OpenFailure failure_;
};

} // namespace portlink_test
