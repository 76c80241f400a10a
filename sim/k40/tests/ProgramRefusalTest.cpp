// The K40 driver's whole-program write against a simulated K40 that refuses
// some of the writes: what the driver does with each refusal, part by part.
// A refused header write that is not an access refusal is not the transfer's
// result: the steps and relays are written all the same, and the result is
// the relay write's.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "K40Device.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/CommunicationList.h"

namespace {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K40;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

constexpr std::uint8_t HeaderSet = 0x81, StepSet = 0x85, RelaysSet = 0x87;

struct RefusalCase {
    const char* name;
    std::uint8_t command;
    ctlrsim::FaultRule rule;
    std::uint8_t status;
    // What the transfer does: its result, or Exception_DeviceNotRespond.
    bool raises;
    Base::KaErrors result;
    // Writes the device carried out, and writes it refused.
    int stepsWritten, relaysWritten, refused;
};

const RefusalCase kCases[] = {
    // Access denied to the header: nothing else is sent.
    {"HeaderAccessDenied", HeaderSet, ctlrsim::FaultRule::Always(), 0xFE, false, Base::write_access_denied, 0, 0, 1},
    // Any other refusal of the header: the rest is written, the relay
    // write's result is returned.
    {"HeaderLockedItem", HeaderSet, ctlrsim::FaultRule::Always(), 0xFA, false, Base::no_errors, 16, 1, 1},
    {"HeaderRecordCorrupted", HeaderSet, ctlrsim::FaultRule::Always(), 0xFF, false, Base::no_errors, 16, 1, 1},
    // A step refused once is written on the second try (every fifth step
    // write is refused: three of the nineteen).
    {"StepsRefusedOnce", StepSet, ctlrsim::FaultRule::Every(5), 0xFA, false, Base::no_errors, 16, 1, 3},
    // A step refused twice ends the transfer: no relay write follows.
    {"EveryStepRefused", StepSet, ctlrsim::FaultRule::Always(), 0xFE, true, Base::no_errors, 0, 0, 2},
    // The relays refused twice: the steps stay written.
    {"RelaysRefused", RelaysSet, ctlrsim::FaultRule::Always(), 0xFA, true, Base::no_errors, 16, 0, 2},
};

class K40ProgramRefusals : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override {
        ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
        device = &line.Add(ctlrsim::MakeK40Device(setup));
        line.SetObserver([this](const ctlrsim::ReplyEvent& e) {
            if (ctlrsim::Has(e.faults, ctlrsim::Fault::Refused)) {
                std::lock_guard lock(mutex);
                refusedCommands.push_back(e.command);
            }
        });
        line.Start();
        envelope = CommunicationList::Channel_Open(line.SlavePath(), 1);
        base = std::make_unique<DeviceDriverBase>(envelope, true);
        ASSERT_EQ(base->Device_Get(), k40);
        driver = std::make_unique<DeviceDriverK40>(*base);
    }
    void TearDown() override {
        driver.reset();
        base.reset();
        CommunicationList::Channel_Close(envelope);
        line.Stop();
    }

    ctlrsim::Line line;
    ctlrsim::Device* device = nullptr;
    DeviceDriverBase::Envelope envelope;
    std::unique_ptr<DeviceDriverBase> base;
    std::unique_ptr<DeviceDriverK40> driver;
    std::mutex mutex;
    std::vector<std::uint8_t> refusedCommands;
};

TEST_P(K40ProgramRefusals, EachRefusalIsHandledAsThePartSays) {
    const auto& c = GetParam();
    ProgramOne program;
    ASSERT_EQ(driver->ProgramOne_Get(0, program), Base::no_errors);
    program.steps[1].wStepTime = static_cast<std::uint16_t>(program.steps[1].wStepTime + 7);

    ctlrsim::Faults f;
    f.refusals.push_back({c.command, c.rule, c.status});
    line.SetFaults(f);
    Base::KaErrors result = Base::no_errors;
    bool raised = false;
    try {
        result = driver->ProgramOne_Set(0, program);
    } catch (const Base::Exception_DeviceNotRespond&) {
        raised = true;
    }
    line.SetFaults({});

    EXPECT_EQ(raised, c.raises);
    if (!c.raises) {
        EXPECT_EQ(result, c.result) << Base::KaErrors_Name(result);
    }
    EXPECT_EQ(device->Received(StepSet), static_cast<std::uint64_t>(c.stepsWritten));
    EXPECT_EQ(device->Received(RelaysSet), static_cast<std::uint64_t>(c.relaysWritten));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(refusedCommands, std::vector<std::uint8_t>(static_cast<std::size_t>(c.refused), c.command));
    }
    EXPECT_TRUE(driver->AutoRefreash_IsActive()) << "the refresh is restored on every way out";

    // What was carried out is on the device.
    ProgramOne back;
    ASSERT_EQ(driver->ProgramOne_Get(0, back), Base::no_errors);
    EXPECT_EQ(back.steps[1].wStepTime == program.steps[1].wStepTime, c.stepsWritten == 16);
}

INSTANTIATE_TEST_SUITE_P(Cases, K40ProgramRefusals, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// The switch as the simulator's command line takes it.
TEST(Refusal, ParsesCommandRateAndStatus) {
    const auto a = ctlrsim::Refusal::Parse("0x81:every:1");
    EXPECT_EQ(a.command, 0x81);
    EXPECT_EQ(a.rule.everyNth, 1u);
    EXPECT_EQ(a.status, 0xFE);
    const auto b = ctlrsim::Refusal::Parse("133:0.5:0xFA");
    EXPECT_EQ(b.command, 0x85);
    EXPECT_DOUBLE_EQ(b.rule.share, 0.5);
    EXPECT_EQ(b.status, 0xFA);
    const auto c = ctlrsim::Refusal::Parse("0x87:every:3:250");
    EXPECT_EQ(c.rule.everyNth, 3u);
    EXPECT_EQ(c.status, 250);
    for (const char* bad : {"", "0x81", "0x181:every:1", "0x81:often", "0x81:every:1:0x100", "x:0.1"})
        EXPECT_THROW(ctlrsim::Refusal::Parse(bad), std::invalid_argument) << bad;
}

} // namespace
