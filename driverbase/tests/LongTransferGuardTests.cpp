/*
 * Checks that a LongTransferGuard keeps the driver's automatic refresh stopped and a progress
 * window open for as long as it lives. The fixture installs a sink factory that logs window calls
 * into one list, so the tests can compare their exact order. They cover normal scope exit, an
 * exception, early release and nesting.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverbase/LongTransferGuard.h"
#include "hostcontrols/KaControls.h"
#include "hostcontrols/KaTexts.h"
#include "testsupport/Printers.h"
#include "testsupport/ScriptedLine.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::KaControls;

namespace {

class RecordingSink final : public ProgressSink {
public:
    // Keeps a reference, so the list must outlive the sink. It belongs to the fixture, while the
    // guards live inside the test bodies.
    explicit RecordingSink(std::vector<std::string>& calls) : calls_(calls) {}
    void Show() override { calls_.push_back("show"); }
    void SetValue(std::int32_t v) override { calls_.push_back("value " + std::to_string(v)); }
    void SetValueMax(std::int32_t v) override { calls_.push_back("max " + std::to_string(v)); }
    void Close() override { calls_.push_back("close"); }

private:
    std::vector<std::string>& calls_;
};

class LongTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is set on the class and not on an object, and it captures this fixture.
        // TearDown therefore has to clear it before the fixture is destroyed.
        FKaRunningOperation::SetSinkFactory([this](const std::string& caption, std::int32_t first,
                                                   std::int32_t last) {
            calls.push_back("open " + caption + " " + std::to_string(first) + ".." + std::to_string(last));
            return std::make_unique<RecordingSink>(calls);
        });
    }
    void TearDown() override { FKaRunningOperation::SetSinkFactory({}); }

    TestSupport::ScriptedLine line;
    DeviceDriverBase driver{line.envelope(), false};
    std::vector<std::string> calls;
};

// The 17 given to the constructor is the upper end of the range in the open call; set_ValueMax
// later replaces it with 20. The closing entry comes from leaving the scope.
TEST_F(LongTransfer, HoldsTheRefreshOffAndTheWindowOpenForItsScope) {
    {
        LongTransferGuard guard(driver, TextBase_Program::szProgramReading, 17);
        EXPECT_TRUE(driver.AutoRefreash_Stop());
        EXPECT_FALSE(driver.AutoRefreash_IsActive());
        guard.set_ValueMax(20);
        guard.set_Value(1);
    }
    EXPECT_FALSE(driver.AutoRefreash_Stop());
    EXPECT_TRUE(driver.AutoRefreash_IsActive());
    const std::vector<std::string> expected{"open " + TextBase_Program::szProgramReading.ToString() +
                                                " 0..17",
                                            "show", "max 20", "value 1", "close"};
    EXPECT_EQ(calls, expected);
}

TEST_F(LongTransfer, RestoresBothWhenTheTransferThrows) {
    try {
        LongTransferGuard guard(driver, TextBase_Program::szRecordProgramReading, 3);
        guard.set_Value(1);
        // Unwinding destroys the guard before the handler runs, which restores the refresh and
        // closes the window without a call to Release.
        throw Exception_DeviceNotRespond();
    } catch (const Exception_DeviceNotRespond&) {
    }
    EXPECT_FALSE(driver.AutoRefreash_Stop());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "close");
}

// A guard restores the state it found rather than simply starting the refresh. The inner one found
// it stopped, so it stays stopped until the outer one ends.
TEST_F(LongTransfer, EarlyReleaseRestoresOnceAndNestedGuardsRestoreTheOuterState) {
    {
        LongTransferGuard outer(driver, TextBase_Program::szProgramWriting, 2, false); // not shown
        {
            LongTransferGuard inner(driver, TextBase_Program::szProgramReading, 1);
            inner.Release();
            EXPECT_TRUE(driver.AutoRefreash_Stop()); // still held by the outer transfer
            // A second Release, and the destructor after it, must do nothing: the log holds two
            // close entries, one for each guard.
            inner.Release();
        }
        EXPECT_TRUE(driver.AutoRefreash_Stop());
    }
    EXPECT_FALSE(driver.AutoRefreash_Stop());
    // The outer window was created with false, so it is opened and closed but never shown; the
    // single show belongs to the inner one.
    const std::vector<std::string> expected{"open " + TextBase_Program::szProgramWriting.ToString() + " 0..2",
                                            "open " + TextBase_Program::szProgramReading.ToString() + " 0..1",
                                            "show", "close", "close"};
    EXPECT_EQ(calls, expected);
}

} // namespace
