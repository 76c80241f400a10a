/*
 * Builds reply frames in the main and P9 formats and cuts requests of both formats out of an
 * unaligned stream of bytes. Feed appends bytes with their arrival time; Next skips what cannot
 * begin a frame, checks length and checksum and returns one request at a time, so one Feed may
 * need several calls. While the frame at the front is incomplete Next returns nothing, and those
 * bytes stay buffered until more arrive or Abandon or Reset removes them.
 */
#include "ctlrsim/Framing.h"

#include <algorithm>
#include <stdexcept>

namespace ctlrsim {

namespace framing {

std::uint8_t Xor(std::span<const std::uint8_t> bytes, std::uint8_t seed) noexcept {
    std::uint8_t sum = seed;
    for (auto b : bytes) sum = static_cast<std::uint8_t>(sum ^ b);
    return sum;
}

std::vector<std::uint8_t> MainFrame(std::uint8_t destination, std::uint8_t source, std::uint8_t command,
                                    std::span<const std::uint8_t> payload) {
    if (payload.size() > MainMaxPayload) throw std::length_error("main frame payload too long");
    std::vector<std::uint8_t> f;
    f.reserve(payload.size() + MainMinLength);
    f.push_back(MainStart);
    f.push_back(static_cast<std::uint8_t>(payload.size() + MainMinLength));
    f.push_back(destination);
    f.push_back(source);
    f.push_back(command);
    f.insert(f.end(), payload.begin(), payload.end());
    // The checksum is the XOR of the seed and the bytes before it, so XOR over the whole frame
    // with the same seed gives 0, which is what Next tests.
    f.push_back(Xor(f, MainChecksumSeed));
    return f;
}

std::vector<std::uint8_t> P9Reply(std::uint8_t destination, std::uint8_t source, std::uint8_t command,
                                  std::span<const std::uint8_t> payload) {
    if (payload.size() > P9MaxPayload) throw std::length_error("P9 frame payload too long");
    std::vector<std::uint8_t> f;
    f.reserve(payload.size() + P9MinLength);
    // Kind and length share the first byte, with the length of the whole frame in the low four
    // bits, so it must not exceed 15.
    f.push_back(static_cast<std::uint8_t>(P9ReplyKind | (payload.size() + P9MinLength)));
    f.push_back(destination);
    f.push_back(static_cast<std::uint8_t>(0xF0 | source));
    f.push_back(command);
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(Xor(f, 0));
    return f;
}

} // namespace framing

bool Request::IsBroadcast() const noexcept {
    if (kind == FrameKind::P9) return destination == framing::P9Broadcast || destination == framing::MainBroadcast;
    return destination == framing::MainBroadcast;
}

namespace {

bool isMainStart(std::uint8_t b) noexcept { return b == framing::MainStart; }

bool isP9Start(std::uint8_t b) noexcept {
    return (b & 0xF0) == framing::P9RequestKind && (b & 0x0F) >= framing::P9MinLength;
}

} // namespace

void FrameHunter::Feed(std::span<const std::uint8_t> bytes, SteadyClock::time_point at) {
    if (bytes.empty()) return;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // at_ holds one arrival time per buffered byte. Both must grow and shrink together, or
    // firstByteAt would belong to another byte.
    at_.insert(at_.end(), bytes.size(), at);
    lastByteAt_ = at;
}

void FrameHunter::dropFront(std::size_t n) {
    n = std::min(n, buffer_.size());
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
    at_.erase(at_.begin(), at_.begin() + static_cast<std::ptrdiff_t>(n));
}

void FrameHunter::Abandon() {
    if (buffer_.empty()) return;
    // Only one byte goes, because a real frame may begin inside what looked like a longer one.
    dropFront(1);
    ++discarded_;
}

void FrameHunter::Reset() noexcept {
    buffer_.clear();
    at_.clear();
}

std::optional<Request> FrameHunter::Next() {
    for (;;) {
        // Skip everything that cannot begin a request.
        std::size_t skip = 0;
        while (skip < buffer_.size() && !isMainStart(buffer_[skip]) && !isP9Start(buffer_[skip])) ++skip;
        if (skip > 0) {
            dropFront(skip);
            discarded_ += skip;
        }
        if (buffer_.empty()) return std::nullopt;

        const std::span<const std::uint8_t> buf(buffer_);
        if (isMainStart(buf[0])) {
            if (buf.size() < 2) return std::nullopt;
            const std::size_t n = buf[1];
            if (n < framing::MainMinLength || n > framing::MainMaxLength) {
                Abandon();
                continue;
            }
            if (buf.size() < n) return std::nullopt;
            if (framing::Xor(buf.first(n), framing::MainChecksumSeed) != 0) {
                Abandon();
                continue;
            }
            Request r;
            r.kind = FrameKind::Main;
            r.destination = buf[2];
            r.source = buf[3];
            r.command = buf[4];
            // The payload lies between the five header bytes and the checksum: a length of 8 gives
            // bytes 5 and 6.
            r.payload.assign(buf.begin() + 5, buf.begin() + static_cast<std::ptrdiff_t>(n - 1));
            r.frame.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
            r.firstByteAt = at_.front();
            // buf looks into buffer_, so the copies above have to be made before the bytes are
            // dropped.
            dropFront(n);
            return r;
        }

        const std::size_t l = buf[0] & 0x0F;
        if (buf.size() < l) return std::nullopt;
        // A P9 request also has to carry 0xF in the high half of its source byte; only the low
        // half is the source number.
        if (framing::Xor(buf.first(l), 0) != 0 || (buf[2] & 0xF0) != 0xF0) {
            Abandon();
            continue;
        }
        Request r;
        r.kind = FrameKind::P9;
        r.destination = buf[1];
        r.source = static_cast<std::uint8_t>(buf[2] & 0x0F);
        r.command = buf[3];
        r.payload.assign(buf.begin() + 4, buf.begin() + static_cast<std::ptrdiff_t>(l - 1));
        r.frame.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(l));
        r.firstByteAt = at_.front();
        dropFront(l);
        return r;
    }
}

} // namespace ctlrsim
