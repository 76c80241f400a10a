// A K40 whose line is unplugged in the middle of a whole-program read: the
// read ends with Exception_DeviceNotRespond within a few seconds, the
// automatic refresh is back on and the progress window closed, the process
// stays idle meanwhile; once the line is back, the channel closed and opened
// again through the registry works.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "K40Device.h"
#include "RunQueue.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"
#include "driverk40/DeviceDriverK40.h"
#include "hostcontrols/KaControls.h"
#include "portlink/CommunicationList.h"

namespace soak {
namespace {

using namespace std::chrono_literals;
using namespace Corvane::Controlers;
using Corvane::KaControls::FKaRunningOperation;
using Corvane::KaControls::ProgressSink;
using Telvik::IO::CommunicationInterfaces::CommunicationList;
using Clock = std::chrono::steady_clock;

std::chrono::microseconds processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return std::chrono::seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           std::chrono::microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Counts the progress windows the host was asked to open and close.
struct Windows {
    std::atomic<int> opened{0}, shown{0}, closed{0};
};

class CountingSink final : public ProgressSink {
public:
    explicit CountingSink(Windows& w) : w_(w) { w_.opened.fetch_add(1); }
    void Show() override { w_.shown.fetch_add(1); }
    void SetValue(std::int32_t) override {}
    void SetValueMax(std::int32_t) override {}
    void Close() override { w_.closed.fetch_add(1); }

private:
    Windows& w_;
};

// A K40 on a paced line reached through the registry by a link that follows
// the line across a reconnect.
struct K40OnLink {
    explicit K40OnLink(const std::string& link) {
        envelope = CommunicationList::Channel_Open(link, 1);
        base = std::make_unique<DeviceDriverBase>(envelope, true);
        k40 = std::make_unique<DeviceDriverK40>(*base);
    }
    ~K40OnLink() {
        k40.reset();
        base.reset();
        if (envelope && envelope->lpcChannel) CommunicationList::Channel_Close(envelope);
    }
    DeviceDriverBase::Envelope envelope;
    std::unique_ptr<DeviceDriverBase> base;
    std::unique_ptr<DeviceDriverK40> k40;
};

TEST(FaultSoak, UnpluggedLineEndsAK40ProgramRead) {
    Windows windows;
    FKaRunningOperation::SetSinkFactory(
        [&windows](const std::string&, std::int32_t, std::int32_t) { return std::make_unique<CountingSink>(windows); });

    ctlrsim::LineOptions o;
    o.faults.pace = true; // a program read takes about 0.4 s: time to pull the plug in the middle
    o.linkPath = ::testing::TempDir() + "soak-k40-" + std::to_string(::getpid());
    ctlrsim::Line line(o);
    ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
    setup.address = 1;
    line.Add(ctlrsim::MakeK40Device(setup));
    line.Start();

    auto station = std::make_unique<K40OnLink>(o.linkPath);
    K40::ProgramOne program;
    ASSERT_EQ(station->k40->ProgramOne_Get(0, program), Base::no_errors);
    ASSERT_FALSE(station->k40->AutoRefreash_Stop());

    std::thread unplug([&line] {
        std::this_thread::sleep_for(150ms);
        line.HangUp();
    });
    const auto cpu0 = processCpu();
    const auto waited0 = runQueueWait();
    const auto t0 = Clock::now();
    EXPECT_THROW(station->k40->ProgramOne_Get(0, program), Base::Exception_DeviceNotRespond);
    const auto took = Clock::now() - t0;
    const auto waited = runQueueWait() - waited0;
    const auto cpu = processCpu() - cpu0;
    unplug.join();
    std::printf("K40 program read on an unplugged line: Exception_DeviceNotRespond after %.0f ms, process CPU %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count(), static_cast<double>(cpu.count()) / 1000.0);
    EXPECT_LT(took - std::min<Clock::duration>(took, waited), 5s);
    EXPECT_LT(cpu, 100ms) << "spinning while the line is gone";
    EXPECT_FALSE(station->k40->AutoRefreash_Stop()) << "automatic refresh not restored";
    EXPECT_EQ(windows.opened.load(), 2);
    EXPECT_EQ(windows.closed.load(), windows.opened.load()) << "a progress window left open";

    // The line comes back; the channel closed and opened again through the
    // registry reaches the device.
    line.Reconnect();
    ASSERT_TRUE(line.Connected());
    station->k40->ComChannel_Close();
    EXPECT_EQ(CommunicationList::Find(o.linkPath), nullptr);
    station.reset();
    station = std::make_unique<K40OnLink>(o.linkPath);
    EXPECT_EQ(station->k40->ProgramOne_Get(0, program), Base::no_errors);
    station.reset();
    line.Stop();
    FKaRunningOperation::SetSinkFactory({});
}

} // namespace
} // namespace soak
