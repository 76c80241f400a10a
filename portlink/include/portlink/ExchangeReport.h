#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "portlink/Export.h"

namespace Telvik::IO::CommunicationInterfaces {

// The two frame formats of the line: the main frame and the compact P9 frame.
enum class FrameFormat : std::uint8_t { Main, P9 };

// Why an exchange got no usable reply. When several things went wrong, the
// most telling one: the port first, then the last frame heard, then stray bytes.
enum class EExchangeFailure : std::uint8_t {
    None = 0,         // the exchange succeeded
    NoAnswer,         // nothing came back in any window
    BadChecksum,      // a frame came back with a checksum that does not add up
    BadFrame,         // bytes came back that make no frame (noise, a cut frame)
    OtherSource,      // a valid frame came, from another device than the one asked
    WrongCommand,     // a valid frame from the device, answering another command
    WrongDestination, // a valid frame addressed to another master
    TooLong,          // a valid answer longer than the reply record
    PortLost,         // the device under the port went away (hang-up, unplugged, connection dropped)
    PortClosed,       // the port is closed or could not be opened
    RequestTooLong,   // the request does not fit a frame; nothing was sent
    WriteFailed,      // the request could not be written whole
    OtherItem,        // a reply from the device for another item than the one asked (found by the driver)
};

// "no_answer", "bad_checksum", ... (stable names for scripts and JSON).
PORTLINK_API const char* ExchangeFailure_Name(EExchangeFailure failure) noexcept;
// The same in words: "no answer", "a reply from another device", ...
PORTLINK_API const char* ExchangeFailure_Text(EExchangeFailure failure) noexcept;

// What one exchange did on the line.
struct PORTLINK_API ExchangeReport {
    FrameFormat format = FrameFormat::Main;
    std::uint8_t address = 0;
    std::uint8_t command = 0;
    EExchangeFailure failure = EExchangeFailure::None;
    std::vector<std::uint8_t> sent;     // the last request frame written
    std::vector<std::uint8_t> received; // the accepted reply, or the last frame (or bytes) refused
    std::uint32_t requestsSent = 0;
    std::uint32_t framesRefused = 0; // complete frames heard and refused
    std::uint32_t foreign = 0;       // of those, valid frames from another source
    bool exchanged = false;          // false until an exchange has been made

    bool Failed() const noexcept { return exchanged && failure != EExchangeFailure::None; }
    // One line: "P9 command 0x10 to address 3: a reply from another device
    // (sent 25 03 f0 10 e6; received 45 00 f1 11 ...)".
    std::string Describe() const;
};

// The last exchange made by the calling thread on any port, and its last one
// that failed. A host reads them right after an operation that failed, on the
// thread that called it.
PORTLINK_API const ExchangeReport& LastExchangeReport() noexcept;
PORTLINK_API const ExchangeReport& LastFailedExchangeReport() noexcept;
// Failed exchanges of the calling thread so far: compare before and after an
// operation to learn whether the line failed under it.
PORTLINK_API std::uint64_t FailedExchangeCount() noexcept;

// For the transport: records the calling thread's exchange.
PORTLINK_API void RecordExchangeReport(const ExchangeReport& report);

} // namespace Telvik::IO::CommunicationInterfaces
