#pragma once

// What the Windows tests share: the COM port that is wired to the device side
// (line_peer.py on the far end of a pseudo-terminal under wine, or any peer
// playing the same devices on real Windows), and the frames they send.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

namespace portlink_win_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The devices on the far end (see line_peer.py).
inline constexpr std::uint8_t kAnswering = 0x01;
inline constexpr std::uint8_t kSilent = 0x02;
inline constexpr std::uint8_t kLate = 0x03;
inline constexpr std::uint8_t kNoisy = 0x04;
inline constexpr std::uint8_t kControl = 0x7E;
inline constexpr std::uint8_t kReport = 0x01;
inline constexpr std::uint8_t kPattern = 0x02;

inline std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

// The port wired to the device side ("COM5").
inline std::optional<std::string> TestPort() { return Env("PORTLINK_TEST_COM"); }
// A port the system lists whose device is gone (optional).
inline std::optional<std::string> GonePort() { return Env("PORTLINK_TEST_COM_GONE"); }

#define PORTLINK_REQUIRE_TEST_PORT(var)                                                                   \
    const auto var##_env = ::portlink_win_test::TestPort();                                               \
    if (!var##_env) GTEST_SKIP() << "PORTLINK_TEST_COM names no COM port wired to the device side";        \
    const std::string var = *var##_env

// True under wine, where a few things differ from Windows (see the tests).
inline bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline Bytes MainRequest(std::uint8_t address, std::uint8_t command, const Bytes& payload) {
    Bytes f{0x02, static_cast<std::uint8_t>(payload.size() + 6), address, 0x00, command};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t sum = 0xA5;
    for (auto b : f) sum = static_cast<std::uint8_t>(sum ^ b);
    f.push_back(sum);
    return f;
}

inline long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace portlink_win_test
