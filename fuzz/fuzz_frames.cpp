// Fuzz target: frame validation and frame building in both formats.
//
// The input is taken (a) as bytes received from the line, copied into a frame
// buffer and examined with every accessor, and (b) as a request to build:
// command, source, destination, then the payload.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "portlink/Exceptions.h"
#include "portlink/Frames.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;

// Puts one input through three independent checks: as a received main frame, as a received P9
// frame, and as a request built in both formats. Every property goes through this function, which
// traps when a condition is false, so a broken rule ends the run at once. The received checks call
// the accessors on unvalidated bytes first and apply the stricter rules only to frames that
// IsValid accepts. The build check works the other way round, from known fields to a frame that
// must read back the same.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Reads every byte a span claims, so that the sanitizers see any overrun.
std::uint8_t touch(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (auto b : bytes) x = static_cast<std::uint8_t>(x ^ b);
    return x;
}

void receivedMain(const std::uint8_t* data, std::size_t size) {
    SCommunicationProtocol f;
    // Input beyond BufferSize is dropped; a shorter one overwrites only the front of the frame.
    std::memcpy(f.data(), data, std::min(size, SCommunicationProtocol::BufferSize));
    const std::uint8_t* begin = f.data();
    const std::uint8_t* end = f.data() + SCommunicationProtocol::BufferSize;

    const auto payload = f.payload();
    const auto frame = f.frame();
    // These bounds must hold before validation: even a nonsensical length byte has to give a
    // payload span inside the buffer.
    require(payload.size() == f.GetLength());
    require(payload.empty() || (payload.data() >= begin + 5 && payload.data() + payload.size() <= end));
    require(frame.size() <= SCommunicationProtocol::BufferSize);
    (void)touch(payload);
    (void)touch(frame);
    (void)f.CalculateChkSUM();

    // Taking the awaited command from the frame itself means a mismatch there never hides the
    // other checks.
    const std::uint8_t command = f.data()[4];
    for (std::uint8_t own : {std::uint8_t{0x00}, f.data()[2]}) {
        if (!f.IsValid(command, own)) continue;
        const std::uint32_t n = f.GetNormalLength();
        require(n >= SCommunicationProtocol::MinFrameLength && n <= SCommunicationProtocol::MaxFrameLength);
        // Computed over a frame that includes its own checksum byte, the result cancels to zero.
        require(f.CalculateChkSUM() == 0);
        // Five header bytes and the checksum make up the 6: a 10-byte frame carries 4 payload
        // bytes.
        require(f.GetLength() == n - 6);
        // A destination of 0xFF is accepted whatever the own address is.
        require(f.data()[2] == own || f.data()[2] == 0xFF);
    }
}

void receivedP9(const std::uint8_t* data, std::size_t size) {
    SCommunicationProtocol_P9 f;
    std::memcpy(f.data(), data, std::min(size, SCommunicationProtocol_P9::BufferSize));
    const std::uint8_t* begin = f.data();
    const std::uint8_t* end = f.data() + SCommunicationProtocol_P9::BufferSize;

    const auto payload = f.payload();
    require(payload.size() == f.GetLength());
    require(payload.empty() || (payload.data() >= begin + 4 && payload.data() + payload.size() <= end));
    (void)touch(payload);
    (void)touch(f.frame());
    (void)f.CalculateChkSUM();

    // The reply's command is the request's plus one; try the request that fits.
    const std::uint8_t replyCommand = f.data()[3];
    // The cast wraps, so a reply command of 0x00 gives request 0xFF, a pair that IsValid must
    // refuse.
    const std::uint8_t request = static_cast<std::uint8_t>(replyCommand - 1);
    if (f.IsValid(request, 0x00)) {
        const std::uint32_t l = f.GetNormalLength();
        require(l >= SCommunicationProtocol_P9::MinFrameLength && l <= SCommunicationProtocol_P9::MaxFrameLength);
        require(f.CalculateChkSUM() == 0);
        require(replyCommand != 0x00); // 0xFF + 1 never matches
        // The P9 header is one byte shorter, so the overhead is 5 instead of 6.
        require(f.GetLength() == l - 5);
    }
}

void built(const std::uint8_t* data, std::size_t size) {
    // The three leading bytes are command, source and destination; with exactly three, an empty
    // payload is built.
    if (size < 3) return;
    const std::uint8_t command = data[0];
    const std::uint8_t source = data[1];
    const std::uint8_t destination = data[2];
    const std::uint8_t* payload = data + 3;
    // The length is not clamped, so long inputs reach the refusal. The check after construction
    // and the one in the handler together pin the limit from both sides.
    const auto length = static_cast<std::uint32_t>(size - 3);

    try {
        const SCommunicationProtocol f(command, payload, length, source, destination);
        require(length <= SCommunicationProtocol::MaxPayload);
        require(f.GetNormalLength() == length + 6);
        require(f.CalculateChkSUM() == 0);
        require(f.IsValid(command, destination));
        require(f.GetLength() == length);
        // An empty span may have a null data pointer, which memcmp must not be given, so length 0
        // is tested first.
        require(length == 0 || std::memcmp(f.payload().data(), payload, length) == 0);
    } catch (const CExceptionCommunication_MessageIsToLong&) {
        require(length > SCommunicationProtocol::MaxPayload);
    }

    // A separate try block, so a payload refused by the main format is still tried in this one,
    // against its own limit.
    try {
        const SCommunicationProtocol_P9 f(command, payload, length, source, destination);
        require(length <= SCommunicationProtocol_P9::MaxPayload);
        // The first byte carries the length: 3 payload bytes give 0x28.
        require(f.data()[0] == 0x25 + length);
        // The source's high four bits are forced to ones, so 0x12 is sent as 0xF2 and its upper
        // half is lost.
        require(f.data()[2] == (source | 0xF0));
        require(f.GetNormalLength() == length + 5);
        require(f.CalculateChkSUM() == 0);
        require(f.GetLength() == length);
        require(length == 0 || std::memcmp(f.payload().data(), payload, length) == 0);
        // A request for command c reads like a reply to c - 1.
        if (command > 0) require(f.IsValid(static_cast<std::uint8_t>(command - 1), destination));
    } catch (const CExceptionCommunication_MessageIsToLong&) {
        require(length > SCommunicationProtocol_P9::MaxPayload);
    }
}

} // namespace

// An empty input still runs both received checks, on frames as their constructors left them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    receivedMain(data, size);
    receivedP9(data, size);
    built(data, size);
    return 0;
}
