// The Telnet stream of a serial device server, as the port takes it from the
// network: any bytes decode the same in one piece as cut in two, data escaped
// for the stream comes back unchanged, and any text is a port name or a
// reason why not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/NetworkName.h"
#include "portlink/Telnet.h"

namespace tn = Telvik::IO::CommunicationInterfaces::platform::telnet;
namespace platform = Telvik::IO::CommunicationInterfaces::platform;

namespace {

struct Decoded {
    std::vector<std::uint8_t> data;
    std::vector<std::uint16_t> options;
    std::vector<std::vector<std::uint8_t>> subs;
    bool operator==(const Decoded&) const = default;
};

tn::Decoder::Sink sinkInto(Decoded& d) {
    return {
        [&d](std::uint8_t b) { d.data.push_back(b); },
        [&d](std::uint8_t verb, std::uint8_t option) { d.options.push_back(static_cast<std::uint16_t>(verb << 8 | option)); },
        [&d](std::span<const std::uint8_t> s) { d.subs.emplace_back(s.begin(), s.end()); },
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    Decoded whole, cut;
    tn::Decoder a, b;
    a.Feed(bytes, sinkInto(whole));
    const std::size_t at = size == 0 ? 0 : data[0] % (size + 1);
    const auto sinkCut = sinkInto(cut);
    b.Feed(bytes.first(at), sinkCut);
    b.Feed(bytes.subspan(at), sinkCut);
    if (!(whole == cut)) std::abort();
    for (const auto& s : whole.subs)
        if (s.size() > 64) std::abort();

    std::vector<std::uint8_t> stream;
    tn::AppendEscaped(bytes, stream);
    Decoded back;
    tn::Decoder c;
    c.Feed(stream, sinkInto(back));
    if (back.data != std::vector<std::uint8_t>(bytes.begin(), bytes.end()) || !back.options.empty() || !back.subs.empty())
        std::abort();

    std::string error;
    const std::string name(reinterpret_cast<const char*>(data), size);
    const auto parsed = platform::ParseNetworkName(name, &error);
    if (!parsed && error.empty()) std::abort();
    return 0;
}
