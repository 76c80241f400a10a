#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "portlink/AbstractCommunicationInterfaces.h"
#include "portlink/Export.h"
#include "portlink/PortOpenFailure.h"

namespace Telvik::IO::CommunicationInterfaces {

namespace platform {
class SerialLine; // the operating system's serial device, see the platform layer
}

// Fixed settings of one port object.
struct SerialInterfaceWin32Values {
    std::uint8_t ownAddress = 0;        // sent as source, expected as reply destination
    std::uint8_t reserved = 100;        // no operation reads it
    std::uint32_t responseTimeoutMs = 300;
    std::uint32_t attempts = 3;
};

// Elapsed-time check on the monotonic clock.
class PORTLINK_API StopWatch {
public:
    StopWatch() noexcept : start_(std::chrono::steady_clock::now()) {}
    // True when strictly more than limitMs milliseconds have passed.
    bool IsTimeElapsed(std::uint32_t limitMs) const noexcept;

private:
    std::chrono::steady_clock::time_point start_;
};

// The serial port: the master's side of the half-duplex exchange with the
// retry pattern of the line protocol. The name is kept for the callers'
// sake; the operating-system layer below it is chosen when the library is built.
class PORTLINK_API SerialInterfaceWin32 : public AbstractCommunicationInterfaces {
public:
    static constexpr std::uint32_t MainFormatBaud = 19200;
    static constexpr std::uint32_t P9FormatBaud = 9600;
    static constexpr std::uint32_t DefaultBaud = 9600;

    explicit SerialInterfaceWin32(CommunicationInterfacesTypes type, std::string name = {});
    ~SerialInterfaceWin32() override;

    bool Speed_Set(std::uint32_t baud) override;
    std::uint32_t Speed_Get() override;
    bool open(std::uint32_t baud) override;
    bool open() override;
    bool read(std::uint8_t command, void* reply, std::uint32_t capacity) override;
    bool write(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length) override;
    bool send_msg(std::uint8_t address, std::uint8_t command, const void* request, std::uint32_t requestLength,
                  void* reply, std::uint32_t capacity) override;
    bool send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                     std::uint32_t requestLength, void* reply, std::uint32_t capacity) override;
    bool close() override;
    std::uint32_t Interfaces_Get(PortNameList& names) override;

    virtual bool read_P9(std::uint8_t command, void* reply, std::uint32_t capacity);
    virtual bool write_P9(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length);

    bool IsOpen() const noexcept;
    // Why the last open failed (kind None after an open that succeeded).
    PortOpenFailure OpenFailure_Get() const;
    const SerialInterfaceWin32Values& Values() const noexcept { return values_; }

    // Timing of the current line settings.
    float SecondsPerCharacter() const noexcept { return secondsPerChar_; }
    std::uint32_t Speed_TimeMsToSend(std::uint32_t characters) const noexcept;
    std::uint32_t Speed_TimeUsToSend(std::uint32_t characters) const noexcept;
    std::chrono::steady_clock::time_point LineFreeAt() const noexcept { return lineFreeAt_; }

protected:
    void Wait_IfMustThenWait() const;
    void Wait_OnDone(std::uint32_t characters) const;

private:
    template <class Frame>
    bool writeFrame(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length);
    template <class Frame> bool readFrame(std::uint8_t command, void* reply, std::uint32_t capacity);
    template <class Write, class Read>
    bool exchange(std::uint32_t baud, Write&& write, Read&& read);
    void requireOpen() const;
    void recomputeTiming();

    SerialInterfaceWin32Values values_;
    PortOpenFailure openFailure_;
    std::unique_ptr<platform::SerialLine> line_; // null while closed
    mutable std::recursive_mutex lock_;
    float secondsPerChar_ = 11.0f / 9600.0f;    // the time the timing rules allow a character
    float minSecondsPerChar_ = 10.0f / 9600.0f; // the least a character can take on the wire
    std::uint32_t baudInForce_ = 0;              // last rate really in force; 0 before the first open
    std::chrono::steady_clock::time_point lineFreeAt_{};
    // Set when an exchange fails: before then a late answer to it may still come.
    std::chrono::steady_clock::time_point quietAfter_{};
};

} // namespace Telvik::IO::CommunicationInterfaces
