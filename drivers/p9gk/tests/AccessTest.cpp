// Access levels: login and logout with the level the device reports, the
// password's bytes in both byte orders and its masking, the login states
// and the level settings.

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "P9GKFixture.h"
#include "portlink/Trace.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;
using namespace TestSupport;
using P9GKTest::ByteVector;
using Telvik::IO::CommunicationInterfaces::ScopedTraceSecret;

namespace {

// Checks the driver's access-level calls against a scripted port: a test queues the frame it
// expects and the bytes to answer, makes the call, then compares the returned code, the record and
// LevelActive(). The active level is state the driver keeps between calls, and login, logout and
// the login states can each replace it, so a test that depends on it starts with LoggedInAt.
// P9GK_BOTH_ORDERS runs the suite in both byte orders, which is why 16-bit values go through
// bytes() and plain byte lists hold only single-byte fields or zeros.
class P9GKAccess : public P9GKTest::P9GKDriver {
protected:
    void LoggedInAt(EAccessLevels level) {
        // No request bytes are given here, so the password used below does not matter; the level
        // in the reply is what the driver adopts.
        port.expect(0xF0).reply({0x00, static_cast<std::uint8_t>(level)});
        AccessLevelOne_Password p{level, 1};
        AccessLevel_LogResult r;
        // A failing ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(driver->AccessLevel_Login(p, r), no_errors);
        ASSERT_EQ(driver->LevelActive(), level);
    }
};
P9GK_BOTH_ORDERS(P9GKAccess);

TEST_P(P9GKAccess, LoginSendsTheLevelAndThePasswordInTheDevicesOrder) {
    // 0x1234 has two different bytes, so a swapped order would show; 0xFFFF and 0 are the ends of
    // the 16-bit range.
    const std::pair<EAccessLevels, std::uint16_t> cases[] = {
        {level_staff, 0x1234}, {level_producer, 0xFFFF}, {level_programs, 0}, {level_service, 9999}};
    for (const auto& [level, password] : cases) {
        SCOPED_TRACE(password);
        // The level goes first and the password follows at byte 1: level 1 with 0x1234 travels as
        // 01 34 12 or 01 12 34. The reply reports level 2 for every case, whichever level was
        // asked for.
        port.expect(0xF0, bytes().u8(static_cast<std::uint8_t>(level)).u16(password)).reply({0x00, 2});
        AccessLevelOne_Password p{level, password};
        AccessLevel_LogResult result;
        EXPECT_EQ(driver->AccessLevel_Login(p, result), no_errors);
        EXPECT_EQ(port.last().capacity, 2u);
        EXPECT_EQ(p, (AccessLevelOne_Password{level, password})); // the caller's record is only read
    }
}

// The reply's second byte becomes the active level even when its status is a failure: {0xCC, 1}
// returns the wrong-password code and still moves the driver from level_programs to level_staff.
TEST_P(P9GKAccess, TheLevelReportedIsKeptWhateverTheResultButNotWhenNothingAnswers) {
    struct Case {
        const char* name;
        std::optional<ByteVector> reply;
        KaErrors result;
        EAccessLevels levelAfter; // starting from level_programs
    };
    const Case cases[] = {
        {"granted", ByteVector{0x00, 3}, no_errors, level_technology},
        {"wrong password", ByteVector{0xCC, 1}, access_login_incorect_password, level_staff},
        {"locked out", ByteVector{0xBB, 0}, access_login_time_out, level_logout},
        {"refused", ByteVector{0xFE, 2}, write_access_denied, level_programs},
        {"level byte above the members", ByteVector{0x00, 9}, no_errors, static_cast<EAccessLevels>(9)},
        {"no answer", std::nullopt, write_data_fail, level_programs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedInAt(level_programs);
        auto& e = port.expect(0xF0);
        // An expectation left without a reply plays a silent device, which login reports as
        // write_data_fail.
        if (c.reply) e.reply(*c.reply);
        AccessLevelOne_Password password{level_technology, 3333};
        // No case returns operation_fail, so finding c.result in errors proves it was written,
        // also when nothing answers. The level preset must survive in that one case, because no
        // level byte arrived.
        AccessLevel_LogResult result{operation_fail, level_max_index};
        EXPECT_EQ(driver->AccessLevel_Login(password, result), c.result);
        EXPECT_EQ(result.errors, c.result);
        EXPECT_EQ(driver->LevelActive(), c.levelAfter);
        if (c.reply) {
            EXPECT_EQ(result.level, c.levelAfter);
        } else {
            EXPECT_EQ(result.level, level_max_index);
        }
    }
}

TEST_P(P9GKAccess, LogoutIsALoginAtLevelZeroWithPasswordZero) {
    LoggedInAt(level_service);
    // Three zero bytes, the level and the two password bytes, are the same in either order, so a
    // plain list will do.
    port.expect(0xF0, {0, 0, 0}).reply({0x00, 0});
    EXPECT_EQ(driver->AccessLevel_Logout(), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_logout);

    // The device's answer decides, even when it keeps a level.
    LoggedInAt(level_service);
    port.expect(0xF0, {0, 0, 0}).reply({0xFE, 1});
    EXPECT_EQ(driver->AccessLevel_Logout(), write_access_denied);
    EXPECT_EQ(driver->LevelActive(), level_staff);
}

// Unlike login, this request begins with two zero bytes, so 0xBEEF for level 3 travels as 00 00 03
// EF BE or 00 00 03 BE EF. The reply is a status alone, hence the capacity of 1.
TEST_P(P9GKAccess, PasswordChangeSendsTheLevelAtTwoAndThePasswordAtThree) {
    port.expect(0xF1, bytes().u8(0).u8(0).u8(3).u16(0xBEEF)).reply({0x00});
    AccessLevelOne_Password password{level_technology, 0xBEEF};
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(password), no_errors);
    EXPECT_EQ(port.last().capacity, 1u);
    EXPECT_EQ(password, (AccessLevelOne_Password{level_technology, 0xBEEF}));
    port.expect(0xF1).reply({0xFE});
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(password), write_access_denied);
}

TEST_P(P9GKAccess, PasswordsTravelOnlyWhileTheTraceIsMasked) {
    // The trace hook masks the payload of every frame sent while a
    // ScopedTraceSecret lives; the scripted device checks it is alive exactly
    // for the exchanges that carry a password.
    std::vector<std::pair<std::uint8_t, bool>> seen;
    // The returned callback runs during the exchange, so Active() is sampled while the frame is on
    // its way. The reply is captured by value because the parameter is gone by then; seen is
    // captured by reference and has to outlive the calls below.
    auto record = [&](ByteVector reply) {
        return [&seen, reply](const Exchange& x) -> std::optional<ByteVector> {
            seen.emplace_back(x.command, ScopedTraceSecret::Active());
            return reply;
        };
    };
    // The five answers are queued in the order of the calls below: login, password change, logout,
    // login states, level settings.
    port.expect(0xF0).answer(record({0x00, 2}));
    port.expect(0xF1).answer(record({0x00}));
    port.expect(0xF0).answer(record({0x00, 0}));
    port.expect(0xF2).answer(record(ByteVector(8, 0)));
    port.expect(0xF4).answer(record(ByteVector(8, 0)));
    AccessLevelOne_Password password{level_programs, 2222};
    AccessLevel_LogResult result;
    driver->AccessLevel_Login(password, result);
    driver->AccessLevelOne_Password_Set(password);
    driver->AccessLevel_Logout();
    AccessLevel_LogsStates states;
    driver->AccessLevel_LogsStates_Get(states);
    AccessLevelOne_Settings settings;
    driver->AccessLevelOne_Settings_Get(level_programs, settings);

    // Logout is masked too, since it is a login frame with a password field, even though that
    // field is 0. The two reads carry no password and stay unmasked.
    const std::vector<std::pair<std::uint8_t, bool>> expected{
        {0xF0, true}, {0xF1, true}, {0xF0, true}, {0xF2, false}, {0xF4, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(ScopedTraceSecret::Active());
}

// The login at level_producer makes the change visible: the active level must become 3, from byte
// 4 of the reply, and not 1, from byte 0.
TEST_P(P9GKAccess, LoginStatesTakeTheActiveLevelFromTheSerialLine) {
    LoggedInAt(level_producer);
    //            front panel: active, minimal, last command, validity; then the serial line
    port.expect(0xF2, {}).reply({1, 2, 30, 40, 3, 1, 31, 41});
    AccessLevel_LogsStates states;
    EXPECT_EQ(driver->AccessLevel_LogsStates_Get(states), no_errors);
    EXPECT_EQ(port.last().capacity, 8u);
    EXPECT_EQ(states.user, (AccessLevel_LogState{level_staff, level_programs, 30, 40}));
    EXPECT_EQ(states.serial, (AccessLevel_LogState{level_technology, level_staff, 31, 41}));
    EXPECT_EQ(driver->LevelActive(), level_technology);

    // Without an answer the level taken from the previous reply stays.
    port.expect(0xF2).noReply();
    EXPECT_EQ(driver->AccessLevel_LogsStates_Get(states), read_data_fail);
    EXPECT_EQ(driver->LevelActive(), level_technology);
}

TEST_P(P9GKAccess, LevelSettingsCarryTheFlagsAndTheValidityTimesOfBothSides) {
    // Any byte other than 0 reads as true; 6 and 7 are not used.
    port.expect(0xF4, {2}).reply({0x00, 2, 0xAA, 15, 0x77, 25, 0x55, 0x44});
    // Each preset differs from the value expected after the read, so a field that was not decoded
    // would show.
    AccessLevelOne_Settings s{operation_fail, level_staff, false, false, 30, 40};
    EXPECT_EQ(driver->AccessLevelOne_Settings_Get(level_programs, s), no_errors);
    EXPECT_EQ(port.last().capacity, 8u);
    // On the wire each side's flag is followed by its time (0xAA, 15, then 0x77, 25), while the
    // record holds both flags first and then both times.
    EXPECT_EQ(s, (AccessLevelOne_Settings{no_errors, level_programs, true, true, 15, 25}));

    // A status is stored and the fields are decoded all the same.
    port.expect(0xF4, {9}).reply({0xFD, 9, 0, 1, 0, 2, 0, 0});
    EXPECT_EQ(driver->AccessLevelOne_Settings_Get(static_cast<EAccessLevels>(9), s), index_out_of_range);
    EXPECT_EQ(
        s, (AccessLevelOne_Settings{index_out_of_range, static_cast<EAccessLevels>(9), false, false, 1, 2}));

    // The status position of the write is 0 whatever errors holds.
    AccessLevelOne_Settings w{data_record_corrupted, level_service, true, false, 15, 99};
    port.expect(0xF5, {0, 4, 1, 15, 0, 99, 0, 0}).reply({0x00});
    EXPECT_EQ(driver->AccessLevelOne_Settings_Set(w), no_errors);
    // Swapping the flags shows that the user's travels at 2 and the serial line's at 4; with equal
    // values a mix-up would pass.
    w.user_bfUsePassword = false;
    w.serial_bfUsePassword = true;
    port.expect(0xF5, {0, 4, 0, 15, 1, 99, 0, 0}).reply({0xFE});
    EXPECT_EQ(driver->AccessLevelOne_Settings_Set(w), write_access_denied);
    EXPECT_EQ(w, (AccessLevelOne_Settings{data_record_corrupted, level_service, false, true, 15, 99}));
}

} // namespace
