// The channel registry: one port object per name, one channel per address,
// the broadcast channel, and closing a port with its last device channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include <termios.h>

#include "portlink/CommunicationList.h"
#include "portlink/Exceptions.h"
#include "portlink/SerialInterfaceWin32.h"
#include "support/FakePort.h"
#include "support/PtyDevice.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using namespace portlink_test;

// Reply record of a single data byte, which is what EchoAddress sends back.
struct OneByte : WireRecord<1> {};

// A controller that answers every main request with the address it was sent to.
FakeDevice::Responder EchoAddress() {
    // Byte 2 of a main request is the address and byte 4 the command. The address is returned as
    // data and as the source, so the channel accepts the frame and the caller can see which
    // address was really asked.
    return [](PtyPair& pty, const Bytes& request, int) { pty.Write(MainReply(request[4], {request[2]}, 0x00, request[2])); };
}

// Returns false and leaves answer untouched when the envelope is empty or closed. Otherwise answer
// is written even if the exchange fails, so callers have to check the result first.
bool AskAddress(const Envelope& e, std::uint8_t& answer) {
    if (!e || e->lpcChannel == nullptr) return false;
    OneByte reply{};
    const bool ok = e->lpcChannel->SendAndReceive_Data(0x31, &reply);
    answer = reply.bytes[0];
    return ok;
}

// True when nobody holds the tty: an exclusive open succeeds.
bool TtyIsFree(const std::string& path) {
    // The probe opens the path on its own, outside the registry, so it does not disturb the port
    // count. It is closed again at once, or it would itself keep the tty busy for the next open.
    SerialInterfaceWin32 probe(Serial, path);
    try {
        probe.open();
    } catch (const CExceptionCommunication_UnusableDevice&) {
        // Only an unusable device means the tty is taken. Any other exception passes through and
        // fails the calling test.
        return false;
    }
    probe.close();
    return true;
}

// ---- a factory of in-memory ports, for cases that need no line ----

int g_created = 0;

// Stands in for the real port factory. The start of the name selects the behaviour: "unusable" and
// "broken" produce ports whose open fails in two different ways. The counter rises before that is
// known, so it includes ports that never open.
std::unique_ptr<AbstractCommunicationInterfaces> FakeFactory(const std::string& name) {
    ++g_created;
    auto failure = FakePort::OpenFailure::None;
    if (name.rfind("unusable", 0) == 0) failure = FakePort::OpenFailure::Unusable;
    if (name.rfind("broken", 0) == 0) failure = FakePort::OpenFailure::Other;
    return std::make_unique<FakePort>(name, failure);
}

// Needs an envelope whose channel is still open, since lpcChannel is dereferenced without a check.
// A port that is not a FakePort makes the reference cast throw std::bad_cast.
FakePort& FakeOf(const Envelope& e) { return dynamic_cast<FakePort&>(*e->lpcChannel->Port()); }

class Registry : public ::testing::Test {
protected:
    // Members, so that the masters stay open until the registry has closed
    // its ports in TearDown: a closed master hangs the line up.
    PtyPair pty;
    // A second line, for the test that needs two real ports registered at once.
    PtyPair pty2;

    // The registry is static and outlives each test, so the factory, the open ports and the
    // counter are all reset here. With a null factory the registry goes back to opening real
    // serial ports.
    void SetUp() override {
        CommunicationList::SetPortFactory(nullptr);
        CommunicationList::Clear();
        g_created = 0;
    }
    // Clear has to come before the check on FakePort::alive, because it destroys the ports that a
    // test left registered. Envelopes a test held are gone by now, and the pseudo-terminals are
    // still open.
    void TearDown() override {
        CommunicationList::Clear();
        CommunicationList::SetPortFactory(nullptr);
        EXPECT_EQ(FakePort::alive, 0) << "every port object is destroyed with its port list";
    }
    // Must be called before the first open of a test; names opened afterwards go through
    // FakeFactory.
    void UseFakePorts() { CommunicationList::SetPortFactory(&FakeFactory); }
};

// ---- over pseudo-terminals ----

TEST_F(Registry, TwoAddressesShareOnePortObjectAndReachTheirDevices) {
    const std::string P = pty.SlavePath();
    FakeDevice device(pty, FrameFormat::Main, EchoAddress());

    const Envelope e1 = CommunicationList::Channel_Open(P, 1);
    const Envelope e2 = CommunicationList::Channel_Open(P, 2);
    ASSERT_TRUE(e1 && e1->lpcChannel);
    ASSERT_TRUE(e2 && e2->lpcChannel);
    EXPECT_NE(e1, e2);
    // Comparing the port pointers shows that the second open reused the port and did not open the
    // tty again, which an exclusive open would refuse.
    EXPECT_EQ(e1->lpcChannel->Port(), e2->lpcChannel->Port());
    EXPECT_EQ(CommunicationList::PortCount(), 1u);
    ASSERT_NE(CommunicationList::Find(P), nullptr);
    EXPECT_EQ(CommunicationList::Find(P)->Port(), e1->lpcChannel->Port());
    EXPECT_EQ(CommunicationList::Find(P)->Channel(1), e1);
    EXPECT_EQ(CommunicationList::Find(P)->Channel(2), e2);
    // An address without a channel gives a null envelope, not an exception.
    EXPECT_EQ(CommunicationList::Find(P)->Channel(3), nullptr);
    EXPECT_EQ(e1->PortName(), P);
    EXPECT_EQ(e1->DeviceAddress(), 1);
    EXPECT_EQ(e2->DeviceAddress(), 2);
    EXPECT_EQ(e1->lpcChannel->get_PortName(), P) << "the name reaches the port unchanged";

    std::uint8_t answer = 0;
    // The two exchanges run over one line, so the echoed address proves that each channel puts its
    // own address into the request.
    ASSERT_TRUE(AskAddress(e1, answer));
    EXPECT_EQ(answer, 1);
    ASSERT_TRUE(AskAddress(e2, answer));
    EXPECT_EQ(answer, 2);
}

TEST_F(Registry, SameAddressTwiceRaisesAndTheFirstChannelKeepsWorking) {
    const std::string P = pty.SlavePath();
    FakeDevice device(pty, FrameFormat::Main, EchoAddress());

    const Envelope e1 = CommunicationList::Channel_Open(P, 1);
    // The try block is used instead of EXPECT_THROW so that the text of the exception can be
    // checked too.
    try {
        CommunicationList::Channel_Open(P, 1);
        ADD_FAILURE() << "a second channel for address 1 was opened";
    } catch (const ExceptionCommunication_AddressIsAlreadyUsed& e) {
        EXPECT_STREQ(e.what(), "ExceptionCommunication_AddressIsAlreadyUsed");
    }
    ASSERT_NE(e1->lpcChannel, nullptr);
    EXPECT_EQ(CommunicationList::Find(P)->Channel(1), e1);
    // The refused open must leave no trace: still one channel, and still the same envelope under
    // address 1.
    EXPECT_EQ(CommunicationList::Find(P)->ChannelCount(), 1u);
    std::uint8_t answer = 0;
    EXPECT_TRUE(AskAddress(e1, answer));
    EXPECT_EQ(answer, 1);
}

TEST_F(Registry, ClosingTheLastDeviceChannelClosesAndUnregistersThePort) {
    const std::string P = pty.SlavePath();
    // The line gets settings that differ from those of an open port, so that a restore at closing
    // can be told from settings that were simply left alone.
    pty.SetSlaveTermios(CookedAt38400(pty.SlaveTermios()));
    const termios found = pty.SlaveTermios();
    FakeDevice device(pty, FrameFormat::Main, EchoAddress());

    const Envelope e1 = CommunicationList::Channel_Open(P, 1);
    const Envelope e2 = CommunicationList::Channel_Open(P, 2);
    // A borrowed pointer, valid only as long as the registry keeps the port. It is used while
    // address 2 is open and not after e2 is closed, when the port object no longer exists.
    auto* port = dynamic_cast<SerialInterfaceWin32*>(e1->lpcChannel->Port());
    ASSERT_NE(port, nullptr);

    EXPECT_TRUE(CommunicationList::Channel_Close(e1));
    EXPECT_EQ(e1->lpcChannel, nullptr);
    // The port name disappears with the channel while the address stays, so a closed envelope can
    // still be identified by its address.
    EXPECT_EQ(e1->PortName(), std::nullopt);
    EXPECT_EQ(e1->DeviceAddress(), 1) << "a closed envelope keeps the address it was made for";
    ASSERT_NE(CommunicationList::Find(P), nullptr) << "address 2 still uses the port";
    EXPECT_TRUE(port->IsOpen());
    EXPECT_EQ(CommunicationList::Find(P)->Channel(1), nullptr);
    std::uint8_t answer = 0;
    EXPECT_TRUE(AskAddress(e2, answer));

    // This was the last device channel, so the same call also closes the port, restores the line
    // and removes the registry entry.
    EXPECT_TRUE(CommunicationList::Channel_Close(e2));
    EXPECT_EQ(e2->lpcChannel, nullptr);
    EXPECT_EQ(CommunicationList::Find(P), nullptr);
    EXPECT_EQ(CommunicationList::PortCount(), 0u);
    const termios after = pty.SlaveTermios();
    EXPECT_EQ(after.c_lflag, found.c_lflag) << "the settings found at opening are back";
    EXPECT_EQ(cfgetospeed(&after), B38400);
    EXPECT_TRUE(TtyIsFree(P)) << "the registry no longer holds the tty";

    // A following open starts afresh.
    const Envelope again = CommunicationList::Channel_Open(P, 1);
    ASSERT_NE(again->lpcChannel, nullptr);
    EXPECT_TRUE(AskAddress(again, answer));
    EXPECT_EQ(answer, 1);
}

TEST_F(Registry, NameThatIsNoTtyRaisesUnusableDeviceNamingItAndRegistersNothing) {
    // An open port gives the failures something to damage: the count must stay at 1 and this
    // envelope must stay registered.
    const Envelope existing = CommunicationList::Channel_Open(pty.SlavePath(), 1);
    TempDir dir;
    const std::string missing = dir.Path() + "/ttyMissing";
    const std::string plain = dir.Path() + "/plain";
    // Creates an empty regular file: a path that exists but is no serial device, in contrast to
    // the missing one.
    std::ofstream(plain).close();

    for (const std::string& name : {missing, plain}) {
        // Both ways of opening are tried for each name, four attempts in all, because either may
        // be the first to create the port.
        for (int broadcast = 0; broadcast < 2; ++broadcast) {
            try {
                if (broadcast) CommunicationList::Channel_OpenBroadBand(name);
                else CommunicationList::Channel_Open(name, 1);
                ADD_FAILURE() << name << " was opened";
            } catch (const ExceptionCommunication_UnusableDevice& e) {
                EXPECT_EQ(std::string(e.what()), name);
                // The missing path and the plain file must give different reasons, although both
                // surface as the same exception type.
                EXPECT_EQ(e.Reason().kind, name == missing ? EPortOpenFailure::NotFound : EPortOpenFailure::NotSerial)
                    << "the system's reason comes through the registry";
            }
            EXPECT_EQ(CommunicationList::Find(name), nullptr);
            EXPECT_EQ(CommunicationList::PortCount(), 1u);
        }
    }
    EXPECT_FALSE(PathExists(missing)) << "no file is created";
    EXPECT_EQ(CommunicationList::Find(pty.SlavePath())->Channel(1), existing);
}

TEST_F(Registry, BroadcastEnvelopeEmptiesWhenItsPortCloses) {
    const std::string P = pty.SlavePath();
    const Envelope broadcast = CommunicationList::Channel_OpenBroadBand(P);
    const Envelope device = CommunicationList::Channel_Open(P, 1);
    ASSERT_NE(broadcast->lpcChannel, nullptr);
    EXPECT_EQ(broadcast->DeviceAddress(), 0xFF);
    EXPECT_EQ(broadcast->PortName(), P);
    EXPECT_EQ(CommunicationList::Channel_OpenBroadBand(P), broadcast) << "one broadcast channel per port";

    // The broadcast channel does not keep a port open. Once device 1 is closed no device channel
    // is left, and the port goes together with the broadcast channel.
    EXPECT_TRUE(CommunicationList::Channel_Close(device));
    EXPECT_EQ(CommunicationList::Find(P), nullptr);
    EXPECT_EQ(broadcast->lpcChannel, nullptr) << "no envelope refers to the destroyed port";
    EXPECT_EQ(broadcast->PortName(), std::nullopt);
    EXPECT_EQ(broadcast->DeviceAddress(), 0xFF);
    // The envelope was already emptied by the port's closing, so closing it again reports false
    // and changes nothing.
    EXPECT_FALSE(CommunicationList::Channel_Close(broadcast));
    EXPECT_EQ(CommunicationList::PortCount(), 0u);
    EXPECT_TRUE(TtyIsFree(P));
}

TEST_F(Registry, Address255DeviceChannelIsDistinctFromBroadcast) {
    const std::string P = pty.SlavePath();
    const Envelope broadcast = CommunicationList::Channel_OpenBroadBand(P);
    // 255 equals 0xFF, the address that the broadcast envelope reports. The registry must keep the
    // two apart by kind of channel and not by number.
    const Envelope d255 = CommunicationList::Channel_Open(P, 255);
    EXPECT_NE(d255, broadcast);
    ASSERT_NE(d255->lpcChannel, nullptr);
    EXPECT_NE(d255->lpcChannel, broadcast->lpcChannel);
    EXPECT_EQ(d255->DeviceAddress(), 255);
    EXPECT_EQ(CommunicationList::Find(P)->Channel(255), d255);
    EXPECT_EQ(CommunicationList::Find(P)->ChannelCount(), 1u) << "the broadcast channel is not a device channel";
    // The duplicate check covers address 255 like any other, even though a broadcast channel with
    // that number exists as well.
    EXPECT_THROW(CommunicationList::Channel_Open(P, 255), ExceptionCommunication_AddressIsAlreadyUsed);

    EXPECT_TRUE(CommunicationList::Channel_Close(d255));
    EXPECT_EQ(CommunicationList::Find(P), nullptr) << "address 255 was the last device channel";
    EXPECT_EQ(broadcast->lpcChannel, nullptr);
}

TEST_F(Registry, ClearClosesEveryPortAndEmptiesEveryEnvelope) {
    PtyPair& a = pty;
    PtyPair& b = pty2;
    a.SetSlaveTermios(CookedAt38400(a.SlaveTermios()));
    const Envelope a1 = CommunicationList::Channel_Open(a.SlavePath(), 1);
    const Envelope a2 = CommunicationList::Channel_Open(a.SlavePath(), 2);
    // Two device channels, a broadcast channel and a second port, so that Clear meets both kinds
    // of channel and more than one port.
    const Envelope ab = CommunicationList::Channel_OpenBroadBand(a.SlavePath());
    const Envelope b1 = CommunicationList::Channel_Open(b.SlavePath(), 1);
    EXPECT_EQ(CommunicationList::PortCount(), 2u);

    CommunicationList::Clear();
    EXPECT_EQ(CommunicationList::PortCount(), 0u);
    for (const auto& e : {a1, a2, ab, b1}) {
        EXPECT_EQ(e->lpcChannel, nullptr);
        // The envelope still exists but has no channel. Closing it must give false without opening
        // the port again just to look it up; the port count below confirms that.
        EXPECT_FALSE(CommunicationList::Channel_Close(e)) << "closing after Clear opens nothing";
    }
    EXPECT_EQ(CommunicationList::PortCount(), 0u);
    EXPECT_TRUE(TtyIsFree(a.SlavePath()));
    EXPECT_TRUE(TtyIsFree(b.SlavePath()));
    const termios t = a.SlaveTermios();
    // Canonical mode was on before the port was opened, so finding it on again shows that Clear
    // restores the line just as a normal close does.
    EXPECT_NE(t.c_lflag & ICANON, 0u);
    EXPECT_EQ(cfgetospeed(&t), B38400);
}

TEST_F(Registry, DevicesListIsSortedWithoutEmptyEntries) {
    // The list depends on the machine and may be empty, so only its order and its entries are
    // checked. Repeated names would pass, as is_sorted accepts equal neighbours.
    const auto names = CommunicationList::DevicesList();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const auto& n : names) EXPECT_FALSE(n.empty());
}

// ---- over in-memory ports ----

TEST_F(Registry, BroadcastOnlyPortClosesWithItsEnvelope) {
    UseFakePorts();
    const Envelope b = CommunicationList::Channel_OpenBroadBand("fake:A");
    EXPECT_EQ(CommunicationList::PortCount(), 1u);
    // ChannelCount leaves the broadcast channel out, so a port opened for broadcast only counts 0
    // channels and is still registered.
    EXPECT_EQ(CommunicationList::Find("fake:A")->ChannelCount(), 0u);
    EXPECT_TRUE(FakeOf(b).isOpen);
    // With no device channel present, closing the broadcast channel is what ends the port. In the
    // next test a device channel keeps it alive.
    EXPECT_TRUE(CommunicationList::Channel_Close(b));
    EXPECT_EQ(CommunicationList::Find("fake:A"), nullptr);
    EXPECT_EQ(b->lpcChannel, nullptr);
    EXPECT_EQ(FakePort::alive, 0);
}

TEST_F(Registry, ClosedBroadcastChannelIsNotRecreatedWhileThePortStays) {
    UseFakePorts();
    const Envelope d = CommunicationList::Channel_Open("fake:A", 4);
    const Envelope b = CommunicationList::Channel_OpenBroadBand("fake:A");
    EXPECT_TRUE(CommunicationList::Channel_Close(b));
    ASSERT_NE(CommunicationList::Find("fake:A"), nullptr) << "a device channel remains";
    EXPECT_EQ(b->lpcChannel, nullptr);
    // The call returns an envelope, not null, but its channel is empty. Callers therefore have to
    // check lpcChannel and not just the envelope. The broadcast channel comes back only with a new
    // port list.
    const Envelope b2 = CommunicationList::Channel_OpenBroadBand("fake:A");
    EXPECT_EQ(b2->lpcChannel, nullptr);
    EXPECT_NE(d->lpcChannel, nullptr);
    // One port was created for all three opens, so the empty result was not caused by a replaced
    // port.
    EXPECT_EQ(g_created, 1);
}

TEST_F(Registry, StaleEnvelopesCloseToFalseAndOpenNothing) {
    UseFakePorts();
    const Envelope e = CommunicationList::Channel_Open("fake:A", 1);
    EXPECT_TRUE(CommunicationList::Channel_Close(e));
    // The count is taken as a baseline: none of the closes below may create a port, even though
    // some of them name one.
    EXPECT_EQ(g_created, 1);

    EXPECT_FALSE(CommunicationList::Channel_Close(e)) << "already closed";
    // Carries a plausible name and address but no channel, like an envelope that has been closed.
    const auto handMade = std::make_shared<CommunicationOnChannelEnvelope>(nullptr, "fake:A", 1);
    EXPECT_FALSE(CommunicationList::Channel_Close(handMade));
    EXPECT_FALSE(CommunicationList::Channel_Close(std::make_shared<CommunicationOnChannelEnvelope>()));
    // This port lives on the stack and was never registered. It is declared before the channel
    // that points to it, so it is destroyed after that channel.
    FakePort loose("fake:B");
    CommunicationChannel looseChannel(&loose, 9);
    EXPECT_FALSE(CommunicationList::Channel_Close(
        std::make_shared<CommunicationOnChannelEnvelope>(&looseChannel, "fake:B", 9)))
        << "a channel the registry never made";
    EXPECT_EQ(g_created, 1) << "no port was created on the way";
    EXPECT_EQ(CommunicationList::PortCount(), 0u);
    // The registry must not close a port it does not own, even when it is handed an envelope with
    // a working channel on it.
    EXPECT_EQ(loose.closes, 0);

    // An envelope that merely carries a registered name and address is not the registered one.
    const Envelope live = CommunicationList::Channel_Open("fake:C", 9);
    // Name and address both match the registered channel, so only the identity of the envelope can
    // tell them apart.
    EXPECT_FALSE(CommunicationList::Channel_Close(
        std::make_shared<CommunicationOnChannelEnvelope>(&looseChannel, "fake:C", 9)));
    EXPECT_EQ(CommunicationList::Find("fake:C")->Channel(9), live);
    EXPECT_NE(live->lpcChannel, nullptr);
}

TEST_F(Registry, StaleEnvelopeDoesNotCloseTheChannelThatNowHasItsAddress) {
    UseFakePorts();
    const Envelope old = CommunicationList::Channel_Open("fake:A", 1);
    ASSERT_TRUE(CommunicationList::Channel_Close(old));
    const Envelope fresh = CommunicationList::Channel_Open("fake:A", 1);
    // Closing the only channel destroyed the first port, so the second open had to create another
    // one.
    EXPECT_EQ(g_created, 2);
    // The old envelope has the same name and address as the fresh one. Going by these alone would
    // close a channel that now belongs to someone else.
    EXPECT_FALSE(CommunicationList::Channel_Close(old));
    ASSERT_NE(fresh->lpcChannel, nullptr);
    EXPECT_EQ(CommunicationList::Find("fake:A")->Channel(1), fresh);
    EXPECT_TRUE(FakeOf(fresh).isOpen);
}

TEST_F(Registry, PortOpenFailuresLeaveTheRegistryAsItWas) {
    UseFakePorts();
    // Keeps one good port registered, so the counts below can show that failed opens neither add
    // to the registry nor disturb it.
    const Envelope keep = CommunicationList::Channel_Open("fake:A", 1);
    try {
        CommunicationList::Channel_Open("unusable:X", 1);
        ADD_FAILURE() << "opened";
    } catch (const ExceptionCommunication_UnusableDevice& e) {
        EXPECT_STREQ(e.what(), "unusable:X");
    }
    // Any other failure below comes up as a general error, never as one of the transport's own types.
    try {
        // Handlers are tried in order, so the two unwanted types come before std::exception, which
        // accepts the rest. Something not derived from std::exception would escape and fail the
        // test.
        CommunicationList::Channel_Open("broken:Y", 1);
        ADD_FAILURE() << "opened";
    } catch (const ExceptionCommunication_UnusableDevice&) {
        ADD_FAILURE() << "reported as an unusable device";
    } catch (const CExceptionBase&) {
        ADD_FAILURE() << "a transport exception left the library";
    } catch (const std::exception&) {
    }
    // The three are fake:A and the two ports whose open failed: both were really created, and only
    // one object is still alive.
    EXPECT_EQ(g_created, 3);
    EXPECT_EQ(FakePort::alive, 1) << "the failed ports were destroyed";
    EXPECT_EQ(CommunicationList::PortCount(), 1u);
    EXPECT_EQ(CommunicationList::Find("unusable:X"), nullptr);
    EXPECT_EQ(CommunicationList::Find("broken:Y"), nullptr);
    EXPECT_NE(keep->lpcChannel, nullptr);
}

TEST_F(Registry, PortNamesAreExactCaseSensitiveKeys) {
    UseFakePorts();
    const std::string utf8Name = "fake:\xC5\xBE\xE2\x82\xAC"; // "fake:ž€", beyond one byte per character
    const Envelope lower = CommunicationList::Channel_Open("fake:x", 1);
    // Differs from the name above in case only, and must still get a port of its own.
    const Envelope upper = CommunicationList::Channel_Open("FAKE:x", 1);
    const Envelope wide = CommunicationList::Channel_Open(utf8Name, 1);
    EXPECT_EQ(CommunicationList::PortCount(), 3u);
    EXPECT_NE(lower->lpcChannel->Port(), upper->lpcChannel->Port());
    EXPECT_EQ(wide->lpcChannel->Port()->Name_Get(), utf8Name);
    EXPECT_EQ(wide->PortName(), utf8Name);
    // Closing looks the port up by the name in the envelope, so the bytes must have survived
    // unchanged; otherwise the entry would not be found and would stay registered.
    EXPECT_TRUE(CommunicationList::Channel_Close(wide));
    EXPECT_EQ(CommunicationList::Find(utf8Name), nullptr) << "closed under the key it was opened with";
    EXPECT_EQ(CommunicationList::PortCount(), 2u);
}

TEST_F(Registry, ReplacingAPortListEmptiesItsEnvelopes) {
    UseFakePorts();
    const Envelope e = CommunicationList::Channel_Open("fake:A", 1);
    const Envelope b = CommunicationList::Channel_OpenBroadBand("fake:A");
    // Replaces the whole entry under an existing key. The old port list is destroyed with its port
    // and has to empty the envelopes that callers still hold, or their channels would point to a
    // destroyed port.
    CommunicationList::Item("fake:A", std::make_unique<CommunicationChannelsOnPortList>(
                                          std::make_unique<FakePort>("fake:A")));
    EXPECT_EQ(e->lpcChannel, nullptr);
    EXPECT_EQ(b->lpcChannel, nullptr);
    // The old port is gone, so the one left is the port of the new list.
    EXPECT_EQ(FakePort::alive, 1);
    EXPECT_EQ(CommunicationList::Item("fake:A").ChannelCount(), 0u);
    // Address 1 is free again because the new list began without channels.
    EXPECT_NE(CommunicationList::Channel_Open("fake:A", 1)->lpcChannel, nullptr);
}

TEST_F(Registry, RegistryEnvelopesExchangeWithTheirOwnAddress) {
    UseFakePorts();
    const Envelope e = CommunicationList::Channel_Open("fake:A", 12);
    const Envelope b = CommunicationList::Channel_OpenBroadBand("fake:A");
    OneByte reply{};
    // The results are ignored on purpose: only what reached the port matters here.
    e->lpcChannel->SendAndReceive_Data(0x10, &reply);
    b->lpcChannel->SendAndReceive_Data(0x11, &reply);
    // Both channels share one port, so its call list holds both exchanges in the order they were
    // made. The reference is valid while that port stays registered.
    const auto& calls = FakeOf(e).calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].address, 12);
    EXPECT_EQ(calls[1].address, 0xFF);
}

// ---- the port list itself ----

TEST(PortList, ClosesEveryChannelAndThenItsPort) {
    auto owned = std::make_unique<FakePort>("fake:L");
    // Moving the unique_ptr hands over ownership but does not move the object, so this reference
    // stays valid after the move. It ends with list.Close(), which destroys the port.
    FakePort& port = *owned;
    {
        CommunicationChannelsOnPortList list(std::move(owned));
        EXPECT_TRUE(port.isOpen) << "the port list opens its port";
        EXPECT_EQ(port.speed, 9600u) << "at the default rate";
        const Envelope a = list.ChannelAdd(1);
        const Envelope b = list.ChannelAdd(2);
        const Envelope c = list.ChannelAdd(3);
        const Envelope bc = list.BroadBandChannel();
        // The list itself refuses a duplicate address, without any help from the registry.
        EXPECT_THROW(list.ChannelAdd(2), ExceptionCommunication_AddressIsAlreadyUsed);

        // A null envelope counts as nothing to do and gives true, whereas the registry answers
        // false for envelopes it does not know.
        EXPECT_TRUE(list.Channel_Close(nullptr));
        EXPECT_TRUE(list.Channel_Close(a)) << "two device channels remain";
        EXPECT_EQ(list.Channel(1), nullptr);
        EXPECT_EQ(list.ChannelCount(), 2u);

        // The port must outlast its channels, since they point to it. After this call the
        // envelopes are empty, Port() is null and the reference named port must not be used any
        // more.
        list.Close();
        for (const auto& e : {b, c, bc}) EXPECT_EQ(e->lpcChannel, nullptr);
        EXPECT_EQ(list.ChannelCount(), 0u);
        EXPECT_EQ(list.Port(), nullptr);
        EXPECT_EQ(FakePort::alive, 0) << "the port is destroyed with Close";
    }
    // The list's destructor has run after an explicit Close. The count must still be 0, so the
    // port was not destroyed a second time.
    EXPECT_EQ(FakePort::alive, 0);
}

TEST(PortList, ConstructionRaisesWhenThePortCannotBeOpened) {
    // At this level the transport's own CExceptionCommunication_UnusableDevice comes out; through
    // the registry the same failure arrives as ExceptionCommunication_UnusableDevice.
    EXPECT_THROW(CommunicationChannelsOnPortList(std::make_unique<FakePort>("x", FakePort::OpenFailure::Unusable)),
                 CExceptionCommunication_UnusableDevice);
    // The constructor threw, so no list exists whose destructor could run. The port is freed all
    // the same because a unique_ptr owned it throughout.
    EXPECT_EQ(FakePort::alive, 0);
}

} // namespace
