/*
 * Tells network port names from others by their prefix and splits them into host, port and
 * options. Both entry points use the same prefix lookup, so a malformed name with a known prefix
 * ends in a parse error and is not tried as a local device. Parsing cuts off the prefix, then the
 * options, then parts host from port; the first fault ends it with a reason and no partial result.
 */
#include "NetworkName.h"

#include <charconv>
#include <string_view>

namespace Telvik::IO::CommunicationInterfaces::platform {

namespace {

struct Scheme {
    std::string_view prefix;
    NetworkKind kind;
};

constexpr Scheme kSchemes[] = {
    {"tcp://", NetworkKind::RawTcp},
    {"socket://", NetworkKind::RawTcp},
    {"rfc2217://", NetworkKind::Rfc2217},
};

const Scheme* schemeOf(std::string_view name) {
    for (const auto& s : kSchemes)
        if (name.substr(0, s.prefix.size()) == s.prefix) return &s;
    return nullptr;
}

// Nine digits at most fit 32 bits without overflow. A sign, a blank or trailing text ("80x") is
// refused, and `out` changes only on success, so defaults survive a failure.
bool number(std::string_view text, std::uint32_t low, std::uint32_t high, std::uint32_t& out) {
    if (text.empty() || text.size() > 9) return false;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

} // namespace

bool IsNetworkName(const std::string& name) { return schemeOf(name) != nullptr; }

std::optional<NetworkName> ParseNetworkName(const std::string& name, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<NetworkName> {
        if (error != nullptr) *error = std::move(why);
        return std::nullopt;
    };
    const Scheme* scheme = schemeOf(name);
    if (scheme == nullptr) return fail("not a network port name (tcp://, socket:// or rfc2217://)");
    NetworkName n;
    n.kind = scheme->kind;
    std::string_view rest = std::string_view(name).substr(scheme->prefix.size());
    std::string_view options;
    // Options go first, so that a colon inside them cannot be taken for the one before the port.
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        options = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string_view host, port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return fail("expected [address]:port");
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) return fail("expected host:port");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        // "::1:4001" splits at its last colon into "::1" and "4001"; the colons left in the host
        // show that brackets are missing.
        if (host.find(':') != std::string_view::npos) return fail("an IPv6 address goes in brackets: [address]:port");
    }
    std::uint32_t portNumber = 0;
    if (host.empty()) return fail("no host");
    if (!number(port, 1, 65535, portNumber)) return fail("the port is not a number from 1 to 65535");
    n.host = std::string(host);
    // Written back from the number, so "0080" becomes "80".
    n.port = std::to_string(portNumber);
    // A repeated option overrides the earlier one. One trailing '&' is harmless, but an empty
    // option before another '&' fails as an unknown key.
    while (!options.empty()) {
        const auto amp = options.find('&');
        const std::string_view option = options.substr(0, amp);
        options = amp == std::string_view::npos ? std::string_view{} : options.substr(amp + 1);
        const auto eq = option.find('=');
        const std::string_view key = option.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : option.substr(eq + 1);
        if (key == "allowance") {
            if (!number(value, 0, 10000, n.allowanceMs)) return fail("allowance: milliseconds from 0 to 10000");
            n.allowanceFixed = true;
        } else if (key == "connect") {
            if (!number(value, 1, 60000, n.connectMs)) return fail("connect: milliseconds from 1 to 60000");
        } else {
            return fail("unknown option \"" + std::string(key) + "\" (allowance, connect)");
        }
    }
    return n;
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
