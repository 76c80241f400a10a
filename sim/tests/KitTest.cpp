// The parts a model's simulated device is built from, asked directly (no
// line): what a read answers, the order of a write's checks, what a write
// keeps, lists, programs, and the registered models.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "ctlrsim/ctlrsim.h"

using namespace ctlrsim;

namespace {

constexpr std::uint32_t Start = 800000000; // device seconds at start

DeviceSetup setupOf(ByteOrder order = ByteOrder::Little) {
    DeviceSetup s;
    s.address = 1;
    s.order = order;
    s.clock = Start;
    return s;
}

// A device with one of each part and two access levels (password "1" and "2").
class KitDevice : public ::testing::Test {
protected:
    // Entry 0 has no password set here. The lockout test depends on the 3 and the 60: three wrong
    // passwords, then refusal until a minute has passed.
    KitDevice() : device(setupOf()) {
        std::vector<AccessLevels::Level> levels(3);
        levels[1].password = {'1'};
        levels[2].password = {'2'};
        device.UseAccessLevels(levels, 3, 60);
    }

    // Goes straight to Dispatch, without a line, checksum or timing. The reply is optional: an
    // empty one means the device stays silent, which differs from answering with a status.
    Reply Send(std::uint8_t command, Bytes payload, FrameKind kind = FrameKind::Main) {
        Request r;
        r.kind = kind;
        r.destination = device.Address();
        r.command = command;
        r.payload = std::move(payload);
        return device.Dispatch(r);
    }
    // The password is the level's own digit, '2' for level 2. This bypasses Dispatch, so it takes
    // the device's lock itself and gives it back on return.
    std::uint8_t Login(std::uint8_t level) {
        const std::uint8_t password = static_cast<std::uint8_t>('0' + level);
        auto lock = device.Lock();
        return device.Access()->Login(level, std::span(&password, 1));
    }
    // Decodes in the device's byte order, so the tests can compare times as plain numbers.
    std::uint32_t Time(const Bytes& b, std::size_t at) const { return Reader(b, device.Order()).u32(at); }

    ModelDevice device;
};

TEST_F(KitDevice, ASettingsBlockChecksAWriteInTheControllersOrder) {
    auto& block = device.Add<SettingsBlock>(16);
    // The end of Takes is exclusive: a write keeps bytes 1 to 3 of the payload and ignores the
    // rest, and only with a byte 1 of at most 9.
    block.TimeAt(12).Level(2).Takes(1, 4).Valid([](const Reader& v) { return v[1] <= 9; });
    block.At()[5] = 0x55; // not taken by a write
    block.Install(0xA0, 0xA1);

    struct Case {
        const char* what;
        std::uint8_t level; // logged in at
        Bytes payload;
        std::uint8_t status;
    };
    const Bytes good{0, 7, 8, 9, 0xEE, 0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes bad = good;
    bad[1] = 10;
    // Each case would fail a later check too, so its status shows the order: length, then level,
    // then value. Fifteen bytes at level 0 give IncorrectOperation rather than AccessDenied, and
    // the value 10 at level 1 gives AccessDenied.
    const Case cases[] = {
        {"short, below the level", 0, Bytes(15, 0), status::IncorrectOperation},
        {"invalid, below the level", 1, bad, status::AccessDenied},
        {"invalid at the level", 2, bad, status::IncorrectOperation},
        {"valid at the level", 2, good, status::Ok},
    };
    for (const auto& c : cases) {
        Login(c.level);
        EXPECT_EQ(Send(0xA1, c.payload), Bytes{c.status}) << c.what;
    }
    device.Clock().Advance(std::chrono::seconds(30));
    const auto read = Send(0xA0, {});
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[0], status::Ok);
    // The reply has its status in byte 0 and the record's own bytes after it. Byte 4 was sent as
    // 0xEE but reads 0, and byte 5 keeps 0x55, since neither is taken.
    EXPECT_EQ(Bytes(read->begin() + 1, read->begin() + 6), (Bytes{7, 8, 9, 0, 0x55}));
    EXPECT_GE(Time(*read, 12), Start);
    EXPECT_LT(Time(*read, 12), Start + 30); // stamped when written, not when read
}

TEST_F(KitDevice, ChannelsEchoTheirIndexAndAnswerPastTheLastOne) {
    // Records of 8 bytes for three channels, with the index in byte 1 of both the answer and the
    // write; channel 3 is the first one refused.
    auto& relays = device.Add<ChannelStore>(8, 3, 1);
    relays.Takes(2, 8).Install(0x40, 0x41);
    relays.At(2)[4] = 0x44;
    // Two indexes deep: channel (request byte 0, record byte 2) and point (1, 3).
    auto& points = device.Add<RecordStore>(8);
    // Each axis gives its count, its place in the record and its place in the request. With 2
    // channels and 4 points, {1, 3} is the last valid pair and {1, 4} is out of range.
    points.Axis(2, 2, 0).Axis(4, 3, 1).IndexRequired().Install(0x34);

    EXPECT_EQ(Send(0x40, {2}), (Bytes{0, 2, 0, 0, 0x44, 0, 0, 0}));
    EXPECT_EQ(Send(0x40, {3}), (Bytes{status::IndexOutOfRange, 3, 0, 0, 0, 0, 0, 0}));
    // Without an index the store answers a full record marked 0xFF. Where IndexRequired is set, as
    // for 0x34 below, a short request gets the bare status instead.
    EXPECT_EQ(Send(0x40, {}), (Bytes{status::IndexOutOfRange, 0xFF, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Send(0x41, {0, 3, 1, 1, 1, 1, 1, 1}), Bytes{status::IndexOutOfRange});
    EXPECT_EQ(Send(0x41, {0, 1, 1, 2, 3, 4, 5, 6}), Bytes{status::Ok});
    EXPECT_EQ(Send(0x40, {1}), (Bytes{0, 1, 1, 2, 3, 4, 5, 6}));

    EXPECT_EQ(Send(0x34, {1, 3}), (Bytes{0, 0, 1, 3, 0, 0, 0, 0}));
    EXPECT_EQ(Send(0x34, {1, 4}), (Bytes{status::IndexOutOfRange, 0, 1, 4, 0, 0, 0, 0}));
    EXPECT_EQ(Send(0x34, {1}), Bytes{status::IncorrectOperation});
}

TEST_F(KitDevice, AListAnswersItsCountEntriesAndWhatLiesPastTheEnd) {
    static const char* const Names[] = {"one", "two"};
    struct Case {
        ListResponder::PastEnd pastEnd;
        Bytes past; // the answer to index 5
    };
    // The two names occupy indexes 0 and 1, so index 5 lies past the end. The variants differ in
    // whether byte 0 echoes the index or holds 0xFF, and in whether byte 1 carries a status.
    const Case cases[] = {
        {ListResponder::PastEnd::EchoWithStatus, {5, status::IndexOutOfRange, 0, 0, 0}},
        {ListResponder::PastEnd::MarkerWithStatus, {0xFF, status::IndexOutOfRange, 0, 0, 0}},
        {ListResponder::PastEnd::Marker, {0xFF, 0, 0, 0, 0}},
    };
    std::uint8_t code = 0x30;
    for (const auto& c : cases) {
        device.List(5, Names, [](Writer& w, const char* name) { w.text(2, 3, name); })
            .PastTheEnd(c.pastEnd)
            .Install(code);
        // Index 0xFF asks for the count, which comes back in byte 0, here 2, together with an
        // out-of-range status. This holds for all three variants.
        EXPECT_EQ(Send(code, {0xFF}), (Bytes{2, status::IndexOutOfRange, 0, 0, 0}));
        EXPECT_EQ(Send(code, {1}), (Bytes{1, 0, 't', 'w', 'o'}));
        EXPECT_EQ(Send(code, {5}), c.past);
        // The lists are installed on the same device, so each needs a command of its own: 0x30,
        // 0x31 and 0x32.
        ++code;
    }
}

TEST_F(KitDevice, AProgramChangesOnlyAtItsLockLevelAndStampsItsHeader) {
    auto& programs = device.Add<ProgramStore>(
        4, 16, ProgramLayout{.numberAt = 1, .lockAt = 2, .modifiedAt = 4, .requestAt = 0});
    programs.Header().Install(0x80, 0x81);
    auto& steps = programs.AddPart(6, 1);
    // Three steps per program, the step number being byte 2 of the record and byte 1 of the
    // request. So {1, 2} reads step 2 of program 1, which is what the record in step names.
    steps.Axis(3, 2, 1).Install(0x84, 0x85);
    programs.SetLock(1, 2);

    const Bytes step{0, 1, 2, 0xAB, 0xCD, 0xEF};
    Login(1);
    EXPECT_EQ(Send(0x85, step), Bytes{status::AccessDenied});
    Login(2);
    // Moves the clock on before the write, so that a header stamp of at least Start + 100 can only
    // come from it.
    device.Clock().Advance(std::chrono::seconds(100));
    EXPECT_EQ(Send(0x85, step), Bytes{status::Ok});
    EXPECT_EQ(Send(0x84, {1, 2}), step);
    const auto header = Send(0x80, {1});
    ASSERT_TRUE(header);
    EXPECT_GE(Time(*header, 4), Start + 100); // the step's write changed the program

    // A header write leaves the lock alone; the other programs need no level.
    Bytes write(16, 0);
    write[1] = 1;
    // Byte 2 is the lock's place in the header. This layout does not set lockWritten, so the 0 is
    // ignored and the lock stays at 2.
    write[2] = 0;
    write[3] = 0x33;
    EXPECT_EQ(Send(0x81, write), Bytes{status::Ok});
    EXPECT_EQ(programs.Lock(1), 2);
    Login(0);
    write[1] = 3;
    EXPECT_EQ(Send(0x81, write), Bytes{status::Ok});
    // Four programs are numbered 0 to 3, so 4 is the first number refused.
    EXPECT_EQ(Send(0x80, {4})->at(0), status::IndexOutOfRange);
}

TEST_F(KitDevice, AProgramWhoseHeaderCarriesItsLockAnswersAChangeOfALockedOneAsTheModelSays) {
    auto& programs = device.Add<ProgramStore>(
        2, 8,
        ProgramLayout{.numberAt = 0, .lockAt = 4, .lockWritten = true, .lockedStatus = status::LockedItem});
    programs.Header().Install(0x80, 0x81);
    programs.AddPart(4, 1).Install(0x86, 0x87);

    EXPECT_EQ(Send(0x81, {1, 0, 0, 0, 2, 0, 0, 0}), Bytes{status::Ok}); // locks itself at level 2
    EXPECT_EQ(programs.Lock(1), 2);
    EXPECT_EQ(Send(0x87, {0, 1, 7, 7}), Bytes{status::LockedItem});
    // The write is judged by the lock in force, not by the one it brings, so a locked program
    // cannot be unlocked from below its level.
    EXPECT_EQ(Send(0x81, {1, 0, 0, 0, 0, 0, 0, 0}), Bytes{status::LockedItem});
    Login(2);
    EXPECT_EQ(Send(0x87, {0, 1, 7, 7}), Bytes{status::Ok});
}

TEST_F(KitDevice, ALoginLastsAsLongAsItsLevelAllowsAndWrongPasswordsLockItOut) {
    device.Access()->At(2).serialValidity = 5;
    EXPECT_EQ(Login(2), status::Ok);
    EXPECT_EQ(device.Require(2), status::Ok);
    device.Clock().Advance(std::chrono::minutes(6));
    // Six minutes outlast the validity of 5 set above. Level 1 is refused as well, so the login
    // has ended altogether rather than dropped by one level.
    EXPECT_EQ(device.Require(1), status::AccessDenied);

    // Three wrong passwords in a row: logins are refused for a minute.
    auto lock = device.Lock();
    // The lock is held from here to the end, so the test calls Login on the access object and not
    // the fixture's helper, which would take the lock again.
    auto& access = *device.Access();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(access.Login(1, Bytes{'x'}), status::WrongPassword);
    // The right password is refused too while the lockout lasts.
    EXPECT_EQ(access.Login(1, Bytes{'1'}), status::LoginTimeOut);
    EXPECT_GT(access.SecondsLocked(access.Serial()), 0);
    device.Clock().Advance(std::chrono::seconds(61));
    EXPECT_EQ(access.Login(1, Bytes{'1'}), status::Ok);
    // The fixture defines levels 0 to 2, so level 3 is an incorrect operation and not a wrong
    // password.
    EXPECT_EQ(access.Login(3, Bytes{'3'}), status::IncorrectOperation);
}

TEST(KitFormat, AP9DeviceTakesItsCommandsInP9Frames) {
    DeviceSetup s = setupOf();
    s.speaksMain = false;
    s.speaksP9 = true;
    ModelDevice device(s);
    // Without a status position, a read answers the three record bytes alone; the write still
    // answers a status.
    device.Add<SettingsBlock>(3).StatusAt(std::nullopt).Install(0xA0, 0xA2);
    Request r;
    r.destination = 1;
    r.command = 0xA2;
    r.kind = FrameKind::P9;
    r.payload = {1, 0x34, 0x12};
    EXPECT_EQ(device.Dispatch(r), Bytes{status::Ok});
    r.command = 0xA0;
    r.payload.clear();
    EXPECT_EQ(device.Dispatch(r), (Bytes{1, 0x34, 0x12}));
    r.kind = FrameKind::Main;
    // The same command in a main frame gets no reply at all, not even an error status.
    EXPECT_FALSE(device.Dispatch(r));
}

TEST(KitModels, TheRegisteredModelsAreMadeByName) {
    // Other models may be registered as well; only these two, and "base" in first place, are
    // required.
    bool k40 = false, p9 = false;
    for (const auto& m : Models()) {
        k40 = k40 || m.name == "k40";
        p9 = p9 || m.name == "p9";
    }
    EXPECT_TRUE(k40 && p9);
    EXPECT_EQ(Models().front().name, "base");
    auto device = MakeDevice("p9", 5);
    EXPECT_TRUE(device->Speaks(FrameKind::P9));
    EXPECT_FALSE(device->Speaks(FrameKind::Main));
    EXPECT_EQ(device->Family(), family::P9);
    EXPECT_THROW(MakeDevice("k99", 1), std::invalid_argument);
}

} // namespace
