// Access levels: login and logout with the level the device grants, the
// password's bytes and its masking, the login states and the level settings.

#include <gtest/gtest.h>

#include <string>

#include "K40Fixture.h"
#include "portlink/Trace.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K40;
using namespace TestSupport;
using K40Test::ByteVector;
using Telvik::IO::CommunicationInterfaces::ScopedTraceSecret;

namespace {

// Plays the driver's login, logout, password and level-settings calls against a scripted port that
// checks requests and supplies replies. A test queues what the device expects and answers, calls
// the driver, then compares the returned status, the decoded record or LevelActive(). The driver
// keeps that level between calls, so a login, a logout or a read of the login states carries over
// into later steps; LoggedInAt sets a known start through an ordinary login exchange. The suite
// runs once per byte order.
class K40Access : public K40Test::K40Driver {
protected:
    // Logs in at a level so that the tests start from a level other than 0.
    void LoggedInAt(EAccessLevels level) {
        // The reply grants the wanted level with status 0, so the driver reaches it by its normal
        // path. A failing ASSERT below leaves only this helper; the calling test goes on.
        port.expect(0xF0).reply({0x00, static_cast<std::uint8_t>(level)});
        AccessLevelOne_Password p{level, "x"};
        AccessLevel_LogResult r;
        ASSERT_EQ(driver->AccessLevel_Login(p, r), no_errors);
        ASSERT_EQ(driver->LevelActive(), level);
    }
};
INSTANTIATE_TEST_SUITE_P(ByteOrders, K40Access, ::testing::Values(Order::Little, Order::Big),
                         K40Test::OrderName);

// The request is ten bytes: the level, eight password bytes padded with zeros, and a last byte
// that stays 0. "0123456789" is therefore cut after '7', while "12345678" fits whole. The accented
// text takes five bytes in the host string but travels as three.
TEST_P(K40Access, LoginSendsTheLevelAndAtMostEightPasswordCharacters) {
    struct Case {
        EAccessLevels level;
        std::string password;
        ByteVector request;
    };
    const Case cases[] = {
        {level_staff, "abc", {1, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0}},
        {level_service, "0123456789", {4, '0', '1', '2', '3', '4', '5', '6', '7', 0}},
        {level_programs, "12345678", {2, '1', '2', '3', '4', '5', '6', '7', '8', 0}},
        {level_producer, "", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {level_staff,
         "\xC3\xA9t\xC3\xA9",
         {1, 0xE9, 't', 0xE9, 0, 0, 0, 0, 0, 0}}, // "été", one byte per character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        port.expect(0xF0, c.request).reply({0x00, static_cast<std::uint8_t>(c.level)});
        AccessLevelOne_Password password{c.level, c.password};
        AccessLevel_LogResult result;
        EXPECT_EQ(driver->AccessLevel_Login(password, result), no_errors);
        // Two bytes are enough for the reply: the status and the granted level.
        EXPECT_EQ(port.last().capacity, 2u);
    }
}

// The level is taken from the reply's second byte even if the first reports an error: {0xCC, 1}
// returns the wrong-password result and still moves the driver from level 2 to 1. A level byte of
// 9 is kept as it is, with no range check.
TEST_P(K40Access, TheLevelGrantedIsKeptWhateverTheStatusButNotWhenNothingAnswers) {
    struct Case {
        const char* name;
        std::optional<ByteVector> reply;
        KaErrors result;
        EAccessLevels levelAfter; // starting from level_programs
    };
    const Case cases[] = {
        {"granted", ByteVector{0x00, 3}, no_errors, level_technology},
        {"wrong password", ByteVector{0xCC, 1}, access_login_incorect_password, level_staff},
        {"login timed out", ByteVector{0xBB, 0}, access_login_time_out, level_logout},
        {"level byte above the members", ByteVector{0x00, 9}, no_errors, static_cast<EAccessLevels>(9)},
        {"no answer", std::nullopt, write_data_fail, level_programs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have moved the level, so each case logs in again to start from
        // level 2.
        LoggedInAt(level_programs);
        auto& e = port.expect(0xF0);
        if (c.reply) e.reply(*c.reply);
        AccessLevelOne_Password password{level_technology, "secret"};
        // Both fields start with values that none of the cases expects, so a field the driver
        // leaves unwritten shows up.
        AccessLevel_LogResult result{operation_fail, level_max_index};
        EXPECT_EQ(driver->AccessLevel_Login(password, result), c.result);
        EXPECT_EQ(result.errors, c.result);
        EXPECT_EQ(driver->LevelActive(), c.levelAfter);
        if (c.reply) {
            EXPECT_EQ(result.level, c.levelAfter);
        }
    }
}

TEST_P(K40Access, LogoutIsALoginAtLevelZeroWithAnEmptyPassword) {
    LoggedInAt(level_service);
    // The parentheses matter: ByteVector(10, 0) is ten zero bytes, while braces would make the two
    // bytes 10 and 0.
    port.expect(0xF0, ByteVector(10, 0)).reply({0x00, 0});
    EXPECT_EQ(driver->AccessLevel_Logout(), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_logout);

    // The device's answer decides, even when it keeps a level.
    LoggedInAt(level_service);
    port.expect(0xF0, ByteVector(10, 0)).reply({0xFE, 1});
    EXPECT_EQ(driver->AccessLevel_Logout(), write_access_denied);
    EXPECT_EQ(driver->LevelActive(), level_staff);
}

TEST_P(K40Access, PasswordChangeSendsTheLevelAtOneAndThePasswordAtTwo) {
    // The request is 16 bytes, and only eight password characters fit: "newpassword" goes out as
    // "newpassw", followed by six zeros.
    port.expect(0xF1, {0, 3, 'n', 'e', 'w', 'p', 'a', 's', 's', 'w', 0, 0, 0, 0, 0, 0}).reply({0x00});
    AccessLevelOne_Password password{level_technology, "newpassword"};
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(password), no_errors);
    port.expect(0xF1).reply({0xFE});
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(password), write_access_denied);
}

TEST_P(K40Access, PasswordsTravelOnlyWhileTheTraceIsMasked) {
    // The trace hook masks the payload of every frame sent while a
    // ScopedTraceSecret lives; the scripted device checks it is alive exactly
    // for the exchanges that carry a password.
    std::vector<std::pair<std::uint8_t, bool>> seen;
    auto record = [&](ByteVector reply) {
        // The inner lambda outlives the call that made it, so it holds its own copy of the reply;
        // seen is held by reference and has to outlive the exchanges.
        return [&seen, reply](const Exchange& x) -> std::optional<ByteVector> {
            seen.emplace_back(x.command, ScopedTraceSecret::Active());
            return reply;
        };
    };
    port.expect(0xF0).answer(record({0x00, 2}));
    port.expect(0xF1).answer(record({0x00}));
    port.expect(0xF0).answer(record({0x00, 0}));
    port.expect(0xF4).answer(record(ByteVector(12, 0)));

    AccessLevelOne_Password password{level_programs, "hunter22"};
    AccessLevel_LogResult result;
    driver->AccessLevel_Login(password, result);
    driver->AccessLevelOne_Password_Set(password);
    driver->AccessLevel_Logout();
    AccessLevelOne_Settings settings;
    driver->AccessLevelOne_Settings_Get(level_programs, settings);

    // Logout counts as carrying a password, since it sends the login command. The settings read
    // does not, so the masking has to end with each call and not last for the session.
    const std::vector<std::pair<std::uint8_t, bool>> expected{
        {0xF0, true}, {0xF1, true}, {0xF0, true}, {0xF4, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(ScopedTraceSecret::Active());
    EXPECT_EQ(password.szPassword, "hunter22"); // the caller's record is only read
}

TEST_P(K40Access, LoginStatesTakeTheActiveLevelFromTheSerialSide) {
    // Starting at level 5 makes the change visible: the reply names level 1 for the user and 3 for
    // the serial side, and the driver has to end at 3.
    LoggedInAt(level_producer);
    //               user: active, minimal, validity, invalid logins, clearing, last command
    port.expect(0xF2, {}).reply({1, 2, 30, 4, 50, 60, /* serial: */ 3, 1, 31, 0, 51, 61});
    AccessLevel_LogsStates states;
    EXPECT_EQ(driver->AccessLevel_LogsStates_Get(states), no_errors);
    // Validity is third in each six-byte half of the reply but last in the record, so 30 moves
    // behind 60.
    EXPECT_EQ(states.user, (AccessLevel_LogState{level_staff, level_programs, 4, 50, 60, 30}));
    EXPECT_EQ(states.serial, (AccessLevel_LogState{level_technology, level_staff, 0, 51, 61, 31}));
    EXPECT_EQ(driver->LevelActive(), level_technology);

    port.expect(0xF2).noReply();
    EXPECT_EQ(driver->AccessLevel_LogsStates_Get(states), read_data_fail);
    EXPECT_EQ(driver->LevelActive(), level_technology);
}

TEST_P(K40Access, LevelSettingsReadTheLevelAsIndexAndWriteWithoutTheTimeStamp) {
    // Any non-zero byte reads as true, shown by the 1 and the 7. The bytes 0xAA and 0xBB must not
    // reach the record.
    port.expect(0xF4, {2}).reply(
        bytes().u8(0x00).u8(2).u8(0xAA).u8(0xBB).u8(1).u8(7).u8(30).u8(40).u32(0x11223344));
    AccessLevelOne_Settings s;
    EXPECT_EQ(driver->AccessLevelOne_Settings_Get(level_programs, s), no_errors);
    EXPECT_EQ(s, (AccessLevelOne_Settings{no_errors, level_programs, true, true, 30, 40, 0x11223344}));

    // An error status is stored and the fields are decoded all the same.
    port.expect(0xF4, {9}).reply(bytes().u8(0xFD).u8(9).zeros(2).u8(0).u8(0).u8(1).u8(2).u32(5));
    // Level 9 is sent to the device unchecked; the index error comes from the reply's status 0xFD.
    EXPECT_EQ(driver->AccessLevelOne_Settings_Get(static_cast<EAccessLevels>(9), s), index_out_of_range);
    EXPECT_EQ(s, (AccessLevelOne_Settings{index_out_of_range, static_cast<EAccessLevels>(9), false, false, 1,
                                          2, 5}));

    // The record's error and time stamp are set to non-zero values to show that neither is sent:
    // byte 0 and the last four bytes of the request stay 0.
    AccessLevelOne_Settings w{data_record_corrupted, level_service, true, false, 15, 99, 0xDEADBEEF};
    port.expect(0xF5, {0, 4, 0, 0, 1, 0, 15, 99, 0, 0, 0, 0}).reply({0x00});
    EXPECT_EQ(driver->AccessLevelOne_Settings_Set(w), no_errors);
    port.expect(0xF5).reply({0xFE});
    EXPECT_EQ(driver->AccessLevelOne_Settings_Set(w), write_access_denied);
}

} // namespace
