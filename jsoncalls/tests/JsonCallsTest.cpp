// Operations by name with JSON, against simulated devices on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ctlrsim/ctlrsim.h"
#include "drivers/DeviceDrivers.h"
#include "jsoncalls/JsonCalls.h"
#include "portlink/CommunicationList.h"

using namespace Corvane::Controlers;
using JsonCalls::Json;
namespace Link = Telvik::IO::CommunicationInterfaces;

namespace {

// One simulated device of `model` at address 1, identified, with its driver.
class OnLine : public ::testing::Test {
protected:
    void Open(const std::string& model) {
        line.Add(ctlrsim::MakeDevice(model, 1));
        line.Start();
        channel = Link::CommunicationList::Channel_Open(line.SlavePath(), 1);
        base = std::make_unique<DeviceDriverBase>(channel, true);
        driver = DeviceDriver_Make(*base);
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override {
        driver.reset();
        base.reset();
        if (channel) Link::CommunicationList::Channel_Close(channel);
    }
    ctlrsim::Line line;
    Link::Envelope channel;
    std::unique_ptr<DeviceDriverBase> base, driver;
};

TEST(Catalogue, EveryModelListsItsOwnOperationsOverTheBaseOnesSorted) {
    for (const auto& model : DeviceDriver_Models()) {
        const auto& own = model.operations().All();
        EXPECT_FALSE(own.empty()) << model.name;
        for (const auto& [name, op] : own) {
            EXPECT_EQ(name, op.name);
            for (const auto& out : op.outputs)
                EXPECT_NE(std::find(op.parameters.begin(), op.parameters.end(), out), op.parameters.end()) << name;
        }
    }
    EXPECT_NE(Catalog::BaseOperations().Find("Info_DateTime_Get"), nullptr);
}

TEST_F(OnLine, AGetPrintsItsResultAndRecordsAndTheSameJsonGoesBackIn) {
    Open("k12");
    const auto names = JsonCalls::Operations(*driver);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](auto& a, auto& b) { return a.name < b.name; }));
    ASSERT_NE(JsonCalls::FindOperation(*driver, "Info_DateTime_Get"), nullptr); // a base one
    ASSERT_NE(JsonCalls::FindOperation(*driver, "ControlParam_Group_Settings_Set"), nullptr);
    // The base driver of the same device has only the base operations.
    EXPECT_EQ(JsonCalls::FindOperation(*base, "ControlParam_Group_Settings_Set"), nullptr);

    const Json got = JsonCalls::Call(*driver, "ControlParam_Group_Settings_Get", Json::object());
    EXPECT_EQ(got["result"], 0);
    EXPECT_EQ(got["result_name"], "no_errors");
    ASSERT_TRUE(got["ControlParam_Group_Settings"].is_object());
    // What a _Get printed is a valid _Set.
    const Json set = JsonCalls::Call(*driver, "ControlParam_Group_Settings_Set", got);
    EXPECT_EQ(set["result"], 0);
}

TEST_F(OnLine, ArgumentsThatCannotBeReadAreRefusedWithTheirPath) {
    Open("k12");
    struct Case {
        const char* operation;
        const char* json;
        const char* what;
    };
    const Case cases[] = {
        {"ControlParam_Group_Settings_Set", R"({"ControlParam_Group_Settings":{"nope":1}})",
         "ControlParam_Group_Settings.nope: no such field"},
        {"ControlParam_Group_Settings_Set", R"({"ControlParam_Group_Settings":{"bTimeConstant":300}})",
         "ControlParam_Group_Settings.bTimeConstant: out of range 0..255"},
        {"ControlParam_Group_Settings_Set", R"({"ControlParam_Group_Settings":{"bTimeConstant":"x"}})",
         "ControlParam_Group_Settings.bTimeConstant: expected an integer"},
        {"InputsAnalog_SensorParametersTable_Get", R"({"iIndex":-1})", "iIndex: out of range 0..2147483647"},
        {"ControlParam_Group_Settings_Set", R"({"other":1})",
         "operation ControlParam_Group_Settings_Set has no parameter other"},
    };
    for (const auto& c : cases) {
        try {
            JsonCalls::Call(*driver, c.operation, JsonCalls::Parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const JsonCalls::ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), c.what);
        }
    }
    EXPECT_THROW(JsonCalls::Call(*driver, "ControlParam_Group_Setings_Get", Json::object()),
                 JsonCalls::UnknownOperation);
    try {
        JsonCalls::Call(*driver, "ControlParam_Group_Setings_Get", Json::object());
    } catch (const JsonCalls::UnknownOperation& e) {
        EXPECT_NE(std::string(e.what()).find("ControlParam_Group_Settings_Get"), std::string::npos);
    }
}

TEST(Parse, DuplicateKeysHugeNumbersAndBadSyntaxAreOurOwnErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"a":1,"a":2})", "a: given twice"},
        {R"({"a":{"b":1,"b":2}})", "b: given twice"},
        {R"({"a":1e400})", "a number is too large for any field"},
        {R"({"a":)", "not valid JSON (syntax error at byte 6)"},
    };
    for (const auto& [text, what] : cases) {
        try {
            JsonCalls::Parse(text);
            ADD_FAILURE() << text;
        } catch (const JsonCalls::ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), what) << text;
        }
    }
    // The same key in two records is no duplicate.
    EXPECT_NO_THROW(JsonCalls::Parse(R"({"a":{"b":1},"c":{"b":2},"d":[{"b":1},{"b":2}]})"));
}

TEST_F(OnLine, ASetTakesWhatItLeavesOutFromAFreshReadWhenAsked) {
    Open("k12");
    const Json before = JsonCalls::Call(*driver, "ControlParam_Group_Settings_Get", Json::object());
    const auto record = before["ControlParam_Group_Settings"];
    const int changed = record["bTimeConstant"].get<int>() == 7 ? 8 : 7;
    Json partial = {{"ControlParam_Group_Settings", {{"bTimeConstant", changed}}}};

    std::vector<std::string> taken;
    JsonCalls::CallOptions options;
    options.readBeforeWrite = true;
    options.takenFromRead = [&](const std::vector<std::string>& paths) { taken = paths; };
    const Json set = JsonCalls::Call(*driver, "ControlParam_Group_Settings_Set", partial, options);
    EXPECT_EQ(set["result"], 0);
    EXPECT_FALSE(taken.empty());
    EXPECT_EQ(std::find(taken.begin(), taken.end(), "ControlParam_Group_Settings.bTimeConstant"), taken.end());

    Json after = JsonCalls::Call(*driver, "ControlParam_Group_Settings_Get", Json::object());
    auto expected = record;
    expected["bTimeConstant"] = changed;
    EXPECT_EQ(after["ControlParam_Group_Settings"], expected);

    // Without the option the same call sends the rest as zero, and says so.
    std::vector<std::string> zero;
    options = {};
    options.leftOut = [&](const std::vector<std::string>& paths) { zero = paths; };
    JsonCalls::Call(*driver, "ControlParam_Group_Settings_Set", partial, options);
    EXPECT_EQ(zero, taken);
}

TEST_F(OnLine, AWriteWhoseRecordCannotBeReadFirstIsRefused) {
    Open("k40");
    JsonCalls::CallOptions options;
    options.readBeforeWrite = true;
    // The calibration's read takes other parameters than its write.
    EXPECT_THROW(JsonCalls::Call(*driver, "InputsAnalog_ChannelCalibration_Set",
                                 Json{{"InputsAnalog_ChannelCalibration", Json::object()}}, options),
                 JsonCalls::ArgumentError);
}

} // namespace

namespace {
struct Printed {
    float single = 23.7f;
    double twice = 23.7;
    std::string padded = std::string("oven\0\0\0", 7);
};
DRIVERBASE_FIELDS(Printed, single, twice, padded);

TEST(ToJson, AFloatInItsShortestFormAndATextWithoutItsPadding) {
    const Json j = JsonCalls::ToJson(Printed{});
    EXPECT_EQ(j.dump(), R"({"single":23.7,"twice":23.7,"padded":"oven"})");
    // And back: the same float.
    Printed back{0.0f, 0.0, ""};
    JsonCalls::FromJson(j, back);
    EXPECT_EQ(back.single, 23.7f);
    EXPECT_EQ(back.padded, "oven");
}
} // namespace
