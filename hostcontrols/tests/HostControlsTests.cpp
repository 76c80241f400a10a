#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hostcontrols/KaControls.h"
#include "hostcontrols/KaTexts.h"
#include "hostcontrols/KaTypes.h"

using namespace Corvane::KaControls;
using namespace Corvane::KaTypes;

namespace {

// A sink that writes down every call it gets.
struct Recorder {
    std::vector<std::string> calls;
    bool throwOnClose = false;
};

class RecordingSink final : public ProgressSink {
public:
    explicit RecordingSink(Recorder& r) : r_(r) {}
    void Show() override { r_.calls.push_back("show"); }
    void SetValue(std::int32_t v) override { r_.calls.push_back("value " + std::to_string(v)); }
    void SetValueMax(std::int32_t v) override { r_.calls.push_back("max " + std::to_string(v)); }
    void Close() override {
        // Logged before the throw, so the list shows the attempt to close even when closing fails.
        r_.calls.push_back("close");
        if (r_.throwOnClose) throw std::runtime_error("window gone");
    }

private:
    // A reference, because the operation destroys its sink on closing while the log must remain
    // for the checks.
    Recorder& r_;
};

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures the fixture, so it must not stay installed after the fixture is
        // gone; TearDown removes it.
        FKaRunningOperation::SetSinkFactory(
            [this](const std::string& caption, std::int32_t first, std::int32_t last) {
                rec.calls.push_back("open " + caption + " " + std::to_string(first) + ".." +
                                    std::to_string(last));
                return std::make_unique<RecordingSink>(rec);
            });
    }
    void TearDown() override { FKaRunningOperation::SetSinkFactory({}); }

    Recorder rec;
};

// The inner block ends the operation's life before the comparison, so a second "close" coming from
// the destructor after CloseMe would make the lists differ.
TEST_F(ProgressTest, ForwardsEveryCallToTheInstalledSinkInOrder) {
    {
        FKaRunningOperation op(TextBase_Program::szProgramReading.ToString(), 0, 17);
        op.show();
        op.set_Value(1);
        op.set_ValueMax(40);
        op.set_Value(2);
        op.CloseMe();
    }
    const std::vector<std::string> expected{"open " + TextBase_Program::szProgramReading.ToString() +
                                                " 0..17",
                                            "show",
                                            "value 1",
                                            "max 40",
                                            "value 2",
                                            "close"};
    EXPECT_EQ(rec.calls, expected);
}

// The second CloseMe, the value and the second show must leave no trace: the log ends at the first
// "close".
TEST_F(ProgressTest, CloseIsIdempotentAndCallsAfterCloseAreIgnored) {
    FKaRunningOperation op("x", 0, 3);
    op.show();
    op.CloseMe();
    op.CloseMe();
    op.set_Value(3);
    op.show();
    EXPECT_TRUE(op.IsClosed());
    const std::vector<std::string> expected{"open x 0..3", "show", "close"};
    EXPECT_EQ(rec.calls, expected);
}

TEST_F(ProgressTest, DestructionClosesAWindowThatWasNotClosed) {
    try {
        FKaRunningOperation op("x", 0, 3);
        op.show();
        // Unwinding destroys op before the handler runs, so its destructor is the one place the
        // final "close" can come from.
        throw std::runtime_error("transfer failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls.back(), "close");
}

TEST_F(ProgressTest, ASinkFailingToCloseDoesNotEscapeCloseMe) {
    // Must be set before the close; the operation's destructor later finds it already closed and
    // does not reach the throwing sink again.
    rec.throwOnClose = true;
    FKaRunningOperation op("x", 0, 1);
    EXPECT_NO_THROW(op.CloseMe());
    EXPECT_TRUE(op.IsClosed());
}

// Uses no fixture, so it empties the slot itself rather than rely on what ran before.
TEST(Progress, WithoutAFactoryEveryCallDoesNothing) {
    FKaRunningOperation::SetSinkFactory({});
    EXPECT_FALSE(FKaRunningOperation::HasSinkFactory());
    FKaRunningOperation op("x", 0, 5);
    op.show();
    op.set_Value(2);
    op.set_ValueMax(9);
    op.CloseMe();
    EXPECT_TRUE(op.IsClosed());
}

TEST(Captions, AreDistinctAndNonEmpty) {
    const std::string a = TextBase_Program::szProgramReading.ToString();
    const std::string b = TextBase_Program::szProgramWriting.ToString();
    const std::string c = TextBase_Program::szRecordProgramReading.ToString();
    EXPECT_FALSE(a.empty());
    EXPECT_FALSE(b.empty());
    EXPECT_FALSE(c.empty());
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
}

TEST(Ranges, ConstructorAndSettersKeepTheirValues) {
    constexpr MinMaxBYTE addresses(0, 240);
    // Evaluated by the compiler, which also proves that the constructor works in constant
    // expressions.
    static_assert(addresses.Min == 0 && addresses.Max == 240);
    EXPECT_TRUE(addresses.Contains(240));
    EXPECT_FALSE(addresses.Contains(241));

    MinMaxSHORT s(-5, 5);
    // Both ends of the 16-bit signed type, to show that the setters neither clip nor wrap the
    // extremes.
    s.set_Min(-32768);
    s.set_Max(32767);
    EXPECT_EQ(s, MinMaxSHORT(-32768, 32767));

    constexpr MinMaxWORD w(1, 65535);
    EXPECT_EQ(w.Max, 65535);
    // With Min at 1, zero lies just below the range although it is the type's smallest value.
    EXPECT_FALSE(w.Contains(0));
}

} // namespace

namespace {

// A scoped sink takes the calls of its own thread while it lives, nested
// scopes included; the process-wide factory stays everyone else's.
TEST_F(ProgressTest, AScopedSinkServesOnlyItsThreadAndItsScope) {
    Recorder mine, inner;
    const auto into = [](Recorder& r) {
        return [&r](const std::string& caption, std::int32_t, std::int32_t) {
            r.calls.push_back("open " + caption);
            return std::make_unique<RecordingSink>(r);
        };
    };
    {
        const ScopedProgressSink scope(into(mine));
        FKaRunningOperation("a", 0, 1).set_Value(1);
        {
            const ScopedProgressSink nested(into(inner));
            FKaRunningOperation("b", 0, 1).set_Value(1);
            const ScopedProgressSink none({}); // no progress for these calls
            FKaRunningOperation("c", 0, 1).set_Value(1);
        }
        FKaRunningOperation("d", 0, 1).set_Value(1);
        std::thread([] { FKaRunningOperation("other thread", 0, 1).set_Value(1); }).join();
    }
    FKaRunningOperation("after", 0, 1).set_Value(1);
    EXPECT_EQ(mine.calls,
              (std::vector<std::string>{"open a", "value 1", "close", "open d", "value 1", "close"}));
    EXPECT_EQ(inner.calls, (std::vector<std::string>{"open b", "value 1", "close"}));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"open other thread 0..1", "value 1", "close",
                                                   "open after 0..1", "value 1", "close"}));
}

} // namespace
