// Operations by name with JSON, against simulated devices on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PrintedJson.h"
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
    // The steps depend on each other: the slave path goes into the channel, the channel into the
    // base driver, and the model's driver is made from that base. The device is on the line before
    // the line starts, so it is there to be identified.
    void Open(const std::string& model) {
        line.Add(ctlrsim::MakeDevice(model, 1));
        line.Start();
        channel = Link::CommunicationList::Channel_Open(line.SlavePath(), 1);
        base = std::make_unique<DeviceDriverBase>(channel, true);
        driver = DeviceDriver_Make(*base);
        ASSERT_NE(driver, nullptr);
    }
    // Takes down in the reverse order of Open: the driver before the base it was made from, and
    // both before their channel is closed. The channel is tested because a test that stops before
    // opening it leaves it empty.
    void TearDown() override {
        driver.reset();
        base.reset();
        if (channel) Link::CommunicationList::Channel_Close(channel);
    }
    // Members are destroyed in reverse order of declaration, so the line, declared first, outlasts
    // the channel and both drivers even when TearDown has released nothing.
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
            // An output has to be one of the operation's own parameters; one listed under a
            // differing name fails here and is reported with its operation.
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
    // The JSON handed back still holds result and result_name beside the record. The write has to
    // pass over these two, although a key such as "other" is refused as an unknown parameter.
    EXPECT_EQ(set["result"], 0);
}

TEST_F(OnLine, ArgumentsThatCannotBeReadAreRefusedWithTheirPath) {
    Open("k12");
    struct Case {
        const char* operation;
        const char* json;
        const char* what;
    };
    // The expected text starts with the path to the value: record and field for a nested one, the
    // bare name for a plain parameter. 300 is refused because the field ends at 255, and -1
    // because the index starts at 0.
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
            // Reached only when the call returned without throwing. The failure is not fatal, so
            // the remaining cases still run.
            ADD_FAILURE() << c.json;
        } catch (const JsonCalls::ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), c.what);
        }
    }
    // The misspelt "Setings" is deliberate: with the right spelling the operation would be found
    // and nothing would be thrown.
    EXPECT_THROW(JsonCalls::Call(*driver, "ControlParam_Group_Setings_Get", Json::object()),
                 JsonCalls::UnknownOperation);
    // The call is repeated to get at the message, since EXPECT_THROW drops the exception it
    // catches. Should nothing be thrown here, the check below is skipped, and the expectation
    // above is what reports it.
    try {
        JsonCalls::Call(*driver, "ControlParam_Group_Setings_Get", Json::object());
    } catch (const JsonCalls::UnknownOperation& e) {
        // The message has to offer the correctly spelt operation, not just say that the given one
        // is unknown.
        EXPECT_NE(std::string(e.what()).find("ControlParam_Group_Settings_Get"), std::string::npos);
    }
}

TEST(Parse, DuplicateKeysHugeNumbersAndBadSyntaxAreOurOwnErrors) {
    // A nested duplicate is reported by its own key, "b", without the path to it. 1e400 is beyond
    // the range of a double (about 1.8e308). The unfinished text is five characters long, so its
    // error is at byte 6, just past the end.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"a":1,"a":2})", "a: given twice"},
        {R"({"a":{"b":1,"b":2}})", "b: given twice"},
        {R"({"a":1e400})", "a number is too large for any field"},
        {R"({"a":)", "not valid JSON (syntax error at byte 6)"},
    };
    for (const auto& [text, what] : cases) {
        // Only ArgumentError is caught, so an exception of the JSON library's own that got out of
        // Parse would fail the test.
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
    // Picks a value that differs from the current one, so that the write really changes something:
    // 7 becomes 8, and any other value becomes 7.
    const int changed = record["bTimeConstant"].get<int>() == 7 ? 8 : 7;
    Json partial = {{"ControlParam_Group_Settings", {{"bTimeConstant", changed}}}};

    std::vector<std::string> taken;
    JsonCalls::CallOptions options;
    options.readBeforeWrite = true;
    // The callback fills a local by reference, so that local has to outlive the call that uses
    // these options.
    options.takenFromRead = [&](const std::vector<std::string>& paths) { taken = paths; };
    const Json set = JsonCalls::Call(*driver, "ControlParam_Group_Settings_Set", partial, options);
    EXPECT_EQ(set["result"], 0);
    EXPECT_FALSE(taken.empty());
    // The field the caller gave must not be reported as taken from the read.
    EXPECT_EQ(std::find(taken.begin(), taken.end(), "ControlParam_Group_Settings.bTimeConstant"), taken.end());

    Json after = JsonCalls::Call(*driver, "ControlParam_Group_Settings_Get", Json::object());
    auto expected = record;
    expected["bTimeConstant"] = changed;
    // The whole record is compared, so a field that was left out and written as zero instead of
    // its read value shows up here as a difference.
    EXPECT_EQ(after["ControlParam_Group_Settings"], expected);

    // Without the option the same call sends the rest as zero, and says so.
    std::vector<std::string> zero;
    // Clears both the read before the write and the earlier callback, so "taken" keeps its paths
    // for the comparison below.
    options = {};
    options.leftOut = [&](const std::vector<std::string>& paths) { zero = paths; };
    JsonCalls::Call(*driver, "ControlParam_Group_Settings_Set", partial, options);
    // Both ways have to name the same left-out fields in the same order, as comparing vectors also
    // compares order.
    EXPECT_EQ(zero, taken);
}

TEST_F(OnLine, AWriteWhoseRecordCannotBeReadFirstIsRefused) {
    Open("k40");
    JsonCalls::CallOptions options;
    // Without this option the empty record below would go out as zeros. With it the call has to
    // throw when the read cannot be made, not fall back to zeros.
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
    // The length is given because a plain C string would end at the first NUL. Seven characters
    // are the four letters and three NULs of padding.
    std::string padded = std::string("oven\0\0\0", 7);
};
DRIVERBASE_FIELDS(Printed, single, twice, padded);

TEST(ToJson, AFloatInItsShortestFormAndATextWithoutItsPadding) {
    const Json j = JsonCalls::ToJson(Printed{});
    // The exact text also fixes the key order: the fields come as they are listed, where sorted
    // keys would put "padded" first. A float merely widened to double would print as
    // 23.700000762939453.
    EXPECT_EQ(j.dump(), R"({"single":23.7,"twice":23.7,"padded":"oven"})");
    // And back: the same float.
    Printed back{0.0f, 0.0, ""};
    // The target starts with zeros and an empty text, so the values checked next can only have
    // come from the JSON.
    JsonCalls::FromJson(j, back);
    EXPECT_EQ(back.single, 23.7f);
    EXPECT_EQ(back.padded, "oven");
}
} // namespace

namespace {

// The raw fields without what the device sets itself at a write.
Json Comparable(Json j) {
    if (j.is_object()) {
        // The derived "_utc" dates go together with their raw fields; left in, they would still
        // differ after a write. Erasing a key that is not there does nothing, so any object may
        // pass through.
        for (const char* set : {"dwLastModify", "dwLastModify_utc", "dwTimeOfChange", "dwTimeOfChange_utc"})
            j.erase(set);
        for (auto& [key, value] : j.items())
            value = Comparable(value);
    } else if (j.is_array()) {
        for (auto& value : j)
            value = Comparable(value);
    }
    return j;
}

} // namespace

// Every read of every model: what it prints is clean JSON, and fed back as it
// stands to the model's write of the same record it is taken (the names and
// dates beside the raw fields ignored) and writes the same record again.
TEST(Annotated, NamesAndDatesFollowTheirRawFieldsAndAreReadOver) {
    const Json raw = JsonCalls::Parse(R"({"result": 0, "lpsValue": {"header": {"dwSecTime": 86400, "errors": -13,
        "bProcessState": 1}, "bands": [{"bfActive": 1}]}, "steps": [{"validity": 174, "recValidity": 7}],
        "inBounds": {"dwTime": 60, "qwQuantum": 2}})");
    const Json printed = JsonCalls::Annotated(raw);
    const auto& header = printed["lpsValue"]["header"];
    // The seconds count from the start of 2000 in UTC: 86400 is exactly one day, which gives 2
    // January.
    EXPECT_EQ(header["dwSecTime_utc"], "2000-01-02T00:00:00Z");
    EXPECT_EQ(header["errors_name"], "read_data_fail");
    EXPECT_FALSE(header.contains("bProcessState_name")); // no names known for it
    EXPECT_EQ(printed["steps"][0]["validity_name"], "valid");
    // A field whose values have names gets its "_name" key even for a value without one, with the
    // number in the text. A field with no names at all, like bProcessState, gets no extra key.
    EXPECT_EQ(printed["steps"][0]["recValidity_name"], "unknown 7");
    EXPECT_FALSE(printed["inBounds"].contains("dwTime_utc")); // a time count, not a date
    // Each right after its raw field.
    std::vector<std::string> keys;
    for (const auto& [key, value] : header.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"dwSecTime", "dwSecTime_utc", "errors", "errors_name", "bProcessState"}));
    // Read back, the added keys are passed over and the raw fields read.
    Base::Interoperability_ProcesValue_Header back;
    JsonCalls::FromJson(header, back);
    EXPECT_EQ(back.dwSecTime, 86400u);
    EXPECT_EQ(back.errors, Base::read_data_fail);
    // The suffix alone does not excuse a key: there is no raw field "nope" in this record, so
    // "nope_name" is refused.
    EXPECT_THROW(JsonCalls::FromJson(JsonCalls::Parse(R"({"nope_name": "x"})"), back), JsonCalls::ArgumentError);
}

TEST(EveryModel, EveryReadPrintsCleanJsonThatGoesBackInToItsWrite) {
    for (const std::string model : {"k40", "k12x", "k12", "p9j", "p9gk"}) {
        SCOPED_TRACE(model);
        ctlrsim::Line line;
        line.Add(ctlrsim::MakeDevice(model, 1));
        line.Start();
        const auto channel = Link::CommunicationList::Channel_Open(line.SlavePath(), 1);
        auto base = std::make_unique<DeviceDriverBase>(channel, true);
        auto driver = DeviceDriver_Make(*base);
        ASSERT_NE(driver, nullptr);
        std::size_t reads = 0, written = 0;
        for (const auto& op : JsonCalls::Operations(*driver)) {
            if (!op.name.ends_with("_Get")) continue;
            // The address is asked of the device with a serial number (the simulator's are 10000 + address).
            const Json args = op.name == "Identification_Address_Get" ? Json{{"serial", {{"dwNumber", 10001}}}}
                                                                      : Json::object();
            const Json got = JsonCalls::Annotated(JsonCalls::Call(*driver, op.name, args));
            // Checked before the result is looked at, so the JSON of a read that failed has to be
            // clean too.
            jsontest::CheckPrinted(got, op.name);
            if (got["result"] != 0) continue; // what this device does not answer at its defaults
            ++reads;
            // Swaps the four characters of "_Get" for "_Set": ControlParam_Group_Settings_Get
            // becomes ControlParam_Group_Settings_Set. A read without such a partner counts as a
            // read only.
            const std::string setName = op.name.substr(0, op.name.size() - 4) + "_Set";
            if (JsonCalls::FindOperation(*driver, setName) == nullptr) continue;
            Json set;
            try {
                set = JsonCalls::Call(*driver, setName, got);
            } catch (const JsonCalls::ArgumentError& e) {
                ADD_FAILURE() << setName << " refused what " << op.name << " printed: " << e.what();
                continue;
            }
            if (set["result"] != 0) continue; // refused at the level logged in
            ++written;
            const Json again = JsonCalls::Annotated(JsonCalls::Call(*driver, op.name, args));
            EXPECT_EQ(Comparable(again), Comparable(got)) << op.name;
        }
        // The loop skips whatever the device does not answer or accept, so these floors keep a
        // model from passing with hardly anything checked: at least six reads and one write must
        // have succeeded.
        EXPECT_GT(reads, 5u);
        EXPECT_GT(written, 0u);
        // The same order as in the fixture: driver, base, channel. The line itself goes at the end
        // of the pass, and the next model gets a new one.
        driver.reset();
        base.reset();
        Link::CommunicationList::Channel_Close(channel);
    }
}
