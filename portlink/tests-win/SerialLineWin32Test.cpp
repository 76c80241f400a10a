// The Win32 layer under the serial transport, on a COM port whose far end
// plays the devices: names, line state, the saved state put back, the comm
// time-outs (also when a caller asks for others), the tick count and sleeps.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "WinTestLine.h"
#include "platform/SerialLine.h"

namespace {

using namespace portlink_win_test;
namespace platform = Telvik::IO::CommunicationInterfaces::platform;
using Telvik::IO::CommunicationInterfaces::EPortOpenFailure;
using Telvik::IO::CommunicationInterfaces::PortOpenFailure;

class LineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto port = TestPort();
        if (!port) GTEST_SKIP() << "PORTLINK_TEST_COM names no COM port wired to the device side";
        name_ = *port;
        line_ = platform::SerialLine::Open(name_);
        ASSERT_NE(line_, nullptr) << name_;
        ASSERT_TRUE(line_->Apply8N1(19200));
        line_->PurgeInput();
    }

    void Send(const Bytes& bytes) {
        ASSERT_EQ(line_->Write(bytes.data(), bytes.size(), platform::WriteTimeouts{}), bytes.size());
    }

    // Asks the far end to send `count` bytes after `delayMs`, for each pair.
    void Pattern(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> steps) {
        Bytes payload;
        for (const auto& [delay, count] : steps) {
            payload.push_back(delay);
            payload.push_back(count);
        }
        Send(MainRequest(kControl, kPattern, payload));
    }

    std::string name_;
    std::unique_ptr<platform::SerialLine> line_;
};

TEST(SerialLineOpen, TakesBothFormsOfTheName) {
    PORTLINK_REQUIRE_TEST_PORT(port);
    for (const std::string& name : {port, "\\\\.\\" + port}) {
        auto line = platform::SerialLine::Open(name);
        ASSERT_NE(line, nullptr) << name;
        EXPECT_TRUE(line->RestoreAndClose()) << name;
        EXPECT_TRUE(line->RestoreAndClose()) << "closing twice is harmless";
    }
}

TEST(SerialLineOpen, RefusesWhatIsNoSerialPort) {
    // A port the system does not have, an empty name, an ordinary file, and a
    // path that does not exist (which must not be created).
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::filesystem::path file = dir / "portlink-not-a-port.txt";
    const std::filesystem::path missing = dir / "portlink-no-such-file.txt";
    { std::ofstream(file) << "text"; }
    std::filesystem::remove(missing);
    struct Case {
        std::string name;
        EPortOpenFailure kind;
    };
    const Case cases[] = {{"COM97", EPortOpenFailure::NotFound},
                          {"\\\\.\\COM98", EPortOpenFailure::NotFound},
                          {std::string(), EPortOpenFailure::NotFound},
                          {file.string(), EPortOpenFailure::NotSerial},
                          {missing.string(), EPortOpenFailure::NotFound}};
    for (const auto& c : cases) {
        PortOpenFailure why;
        EXPECT_EQ(platform::SerialLine::Open(c.name, &why), nullptr) << c.name;
        EXPECT_EQ(why.kind, c.kind) << c.name << ": " << why.systemText;
        if (c.kind == EPortOpenFailure::NotFound) {
            EXPECT_FALSE(why.systemText.empty()) << c.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(std::filesystem::file_size(file), 4u);
    std::filesystem::remove(file);
}

TEST(SerialLineOpen, RefusesAListedPortWhoseDeviceIsGone) {
    // Under wine such a port opens, but has no comm state; on Windows the open
    // itself fails. Either way it is no usable line.
    const auto gone = GonePort();
    if (!gone) GTEST_SKIP() << "PORTLINK_TEST_COM_GONE names no such port";
    EXPECT_EQ(platform::SerialLine::Open(*gone), nullptr) << *gone;
}

TEST_F(LineTest, AppliesRawEightNOneAndReadsItBack) {
    for (std::uint32_t baud : {9600u, 19200u, 4800u, 19200u}) {
        ASSERT_TRUE(line_->Apply8N1(baud)) << baud;
        const platform::LineFormat f = line_->FormatInForce();
        EXPECT_EQ(f.baud, baud);
        EXPECT_EQ(f.dataBits, 8u);
        EXPECT_EQ(f.stopBits, 1u);
    }
    EXPECT_TRUE(line_->Apply8N1(19200)) << "applying the state in force again";
    EXPECT_FALSE(line_->Apply8N1(0));
}

TEST_F(LineTest, PutsTheStateFoundBackAtClose) {
    ASSERT_TRUE(line_->RestoreAndClose());
    line_.reset();

    // Leave the port at 4800 baud, 7 data bits, 2 stop bits, through the API.
    const HANDLE h = CreateFileA(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DCB before{};
    before.DCBlength = sizeof before;
    ASSERT_TRUE(GetCommState(h, &before));
    DCB odd = before;
    odd.BaudRate = 4800;
    odd.ByteSize = 7;
    odd.Parity = NOPARITY;
    odd.StopBits = TWOSTOPBITS;
    ASSERT_TRUE(SetCommState(h, &odd));
    // What the device really keeps of it (a pty under wine keeps 8 data bits).
    DCB found{};
    found.DCBlength = sizeof found;
    ASSERT_TRUE(GetCommState(h, &found));
    ASSERT_EQ(found.BaudRate, 4800u);
    CloseHandle(h);

    auto line = platform::SerialLine::Open(name_);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->Apply8N1(19200));
    EXPECT_EQ(line->FormatInForce().baud, 19200u);
    ASSERT_TRUE(line->RestoreAndClose());

    const HANDLE again = CreateFileA(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    DCB after{};
    after.DCBlength = sizeof after;
    ASSERT_TRUE(GetCommState(again, &after));
    EXPECT_EQ(after.BaudRate, found.BaudRate);
    EXPECT_EQ(after.ByteSize, found.ByteSize);
    EXPECT_EQ(after.StopBits, found.StopBits);
    EXPECT_EQ(after.Parity, found.Parity);
    // Leave the port as the other tests expect to find it.
    SetCommState(again, &before);
    CloseHandle(again);
}

TEST_F(LineTest, ReadOnASilentLineWaitsOutItsTotalTimeout) {
    struct Case {
        std::size_t count;
        platform::ReadTimeouts timeouts;
        long long expectMs; // constant + perChar * count
    };
    const std::array<Case, 4> cases{{
        {1, {}, 10},
        {64, {}, 325},
        {1, {25, 5, 250}, 255}, // a caller that raises the constant gets it
        {1, {}, 10},            // and the next plain read is back to the default
    }};
    for (const auto& c : cases) {
        std::array<std::uint8_t, 64> buf{};
        const auto start = Clock::now();
        EXPECT_EQ(line_->Read(buf.data(), c.count, c.timeouts), 0u);
        const auto took = MsSince(start);
        EXPECT_GE(took, c.expectMs - 5) << c.count << " bytes, constant " << c.timeouts.constantMs;
        EXPECT_LT(took, c.expectMs + 120) << c.count << " bytes, constant " << c.timeouts.constantMs;
    }
}

TEST_F(LineTest, ReadEndsAtAGapLongerThanTheIntervalTimeout) {
    // 3 bytes, 3 more 10 ms later, then 3 after a gap of 150 ms.
    Pattern({{30, 3}, {10, 3}, {150, 3}});
    std::array<std::uint8_t, 20> buf{};
    // Long enough a total time-out to see the interval end the read.
    const platform::ReadTimeouts wait{25, 5, 400};
    const auto start = Clock::now();
    const std::size_t first = line_->Read(buf.data(), buf.size(), wait);
    const auto took = MsSince(start);
    EXPECT_EQ(first, 6u);
    EXPECT_LT(took, 150) << "ended by the gap, not by the total time-out";
    EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + 6, [](std::uint8_t b) { return b == 0x55; }));
    EXPECT_EQ(line_->Read(buf.data(), buf.size(), wait), 3u);
}

TEST_F(LineTest, ReadReturnsAsSoonAsTheCountHasArrived) {
    Pattern({{20, 5}});
    std::array<std::uint8_t, 5> buf{};
    const auto start = Clock::now();
    EXPECT_EQ(line_->Read(buf.data(), buf.size(), platform::ReadTimeouts{25, 5, 500}), 5u);
    EXPECT_LT(MsSince(start), 300);
}

TEST_F(LineTest, PurgeDropsWhatHasArrived) {
    Pattern({{0, 4}});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    line_->PurgeInput();
    line_->ClearErrorsAndBreak();
    std::array<std::uint8_t, 4> buf{};
    EXPECT_EQ(line_->Read(buf.data(), buf.size(), platform::ReadTimeouts{}), 0u);
}

TEST(Ticks, SteadyClockKeepsStepWithTheSystemTickCount) {
    const auto steady0 = Clock::now();
    const ULONGLONG tick0 = GetTickCount64();
    platform::SleepUntil(steady0 + std::chrono::milliseconds(200));
    const auto steadyMs = MsSince(steady0);
    const auto tickMs = static_cast<long long>(GetTickCount64() - tick0);
    EXPECT_GE(steadyMs, 200);
    EXPECT_LT(steadyMs, 320);
    EXPECT_GE(tickMs, 180); // the tick count moves in steps of up to ~16 ms
    EXPECT_LT(tickMs, 340);
    // A time already past does not sleep.
    const auto start = Clock::now();
    platform::SleepUntil(start - std::chrono::seconds(5));
    EXPECT_LT(MsSince(start), 20);
}

} // namespace
