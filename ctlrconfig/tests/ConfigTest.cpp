/*
 * Checks the configuration reader from both sides: the example files must load with the expected
 * values, and a table of faulty texts must each be refused with the right line and key. The faulty
 * texts go through Parse under a made-up file name, so they need no files on disk. The last test
 * covers the helpers for addresses and durations directly.
 */
#include "ctlrconfig/Config.h"

#include <gtest/gtest.h>

using namespace ctlrd::config;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLine = "[[lines]]\nname = \"l\"\nport = \"/dev/null\"\n";

TEST(Config, ExamplesLoad) {
    // CTLRD_EXAMPLES_DIR is a macro holding a string literal, which the compiler joins with the
    // file name after it.
    Config full = Load(CTLRD_EXAMPLES_DIR "/ctlrd.toml");
    EXPECT_EQ(full.service.listen, "127.0.0.1:8470");
    EXPECT_EQ(full.service.retentionDays, 30);
    ASSERT_TRUE(full.mqtt);
    EXPECT_EQ(full.mqtt->passwordFile, "/etc/ctlrd/mqtt-password");
    ASSERT_EQ(full.lines.size(), 2u);
    ASSERT_EQ(full.devices.size(), 3u);
    const Device* oven = FindDevice(full, "oven1");
    ASSERT_NE(oven, nullptr);
    EXPECT_EQ(oven->line, "hall1");
    EXPECT_EQ(oven->address, 1);
    EXPECT_EQ(oven->model, "k40");
    EXPECT_EQ(oven->poll.values, 2s);
    EXPECT_EQ(oven->poll.clock, 1h);
    EXPECT_EQ(oven->mqttCalls, std::vector<std::string>{"ProcessValues_Get"});
    EXPECT_EQ(FindDevice(full, "boiler")->poll.values, 10s);
    // A default: Poll sets recordings to 60000 ms.
    EXPECT_EQ(FindDevice(full, "boiler")->poll.recordings, 1min);
    EXPECT_FALSE(FindDevice(full, "boiler")->model);
    EXPECT_EQ(FindDevice(full, "nope"), nullptr);

    Config minimal = Load(CTLRD_EXAMPLES_DIR "/minimal.toml");
    EXPECT_FALSE(minimal.mqtt);
    ASSERT_EQ(minimal.devices.size(), 2u);
    EXPECT_EQ(minimal.devices[0].line, "bench"); // the only line
}

// One faulty text and the message it must give.
struct Bad {
    std::string text;
    // Only the beginning of the message, so that the wording at its end can change without
    // touching the test.
    const char* message; // after "FILE:"
};

TEST(Config, MistakesNameLineAndKey) {
    const std::string line(kLine);
    const Bad cases[] = {
        {"[service]\nlisten = \"127.0.0.1:8470\"\nlisetn = 1\n", "3: service.lisetn: unknown key"},
        {"[service]\nlisten = \"0.0.0.0:8470\"\n", "2: service.listen: \"0.0.0.0:8470\" is not a loopback address"},
        {"[service]\nlisten = \"localhost\"\n", "2: service.listen: \"localhost\": expected HOST:PORT"},
        {"[service]\nretention_days = 0\n", "2: service.retention_days: out of range"},
        {"[service]\nretention_days = \"30\"\n", "2: service.retention_days: expected an integer"},
        {"[mqtt]\nurl = \"http://x\"\n", "2: mqtt.url: \"http://x\": expected mqtt://"},
        {"[mqtt]\nurl = \"mqtt://x\"\npassword = \"secret\"\n", "3: mqtt.password: unknown key (put the password in a file"},
        {"a = 1\nb = = 2\n", "2: syntax: "},
        {"[[lines]]\nname = \"a b\"\nport = \"p\"\n", "2: lines[0].name: \"a b\": use letters"},
        {"[[lines]]\nname = \"a\"\n", "1: lines[0].port: missing"},
        {(line + "[[lines]]\nname = \"l\"\nport = \"q\"\n"), "5: lines[1].name: \"l\" already names the line at line 1"},
        {(line + "[[devices]]\nname = \"d\"\nline = \"m\"\naddress = 1\n"), "6: devices[0].line: \"m\": no such line"},
        {(line + "[[devices]]\nname = \"d\"\naddress = 255\n"), "6: devices[0].address: out of range (1 to 254)"},
        {(line + "[[devices]]\nname = \"d\"\n"), "4: devices[0].address: missing"},
        {(line + "[[devices]]\nname = \"d\"\naddress = 1\n[[devices]]\nname = \"e\"\naddress = 1\n"),
         "9: devices[1].address: address 1 on line \"l\" is already used by \"d\""},
        {(line + "[[devices]]\nname = \"d\"\naddress = 1\n[[devices]]\nname = \"d\"\naddress = 2\n"),
         "8: devices[1].name: \"d\" already names the device at line 4"},
        {(line + "[[devices]]\nname = \"d\"\naddress = 1\nmodel = \"k41\"\n"), "7: devices[0].model: \"k41\": expected one of"},
        {(line + "[[devices]]\nname = \"d\"\naddress = 1\npoll = { values = \"2 s\" }\n"),
         "7: devices[0].poll.values: expected a duration"},
        {(line + "[[devices]]\nname = \"d\"\naddress = 1\npoll = { values = \"50ms\" }\n"),
         "7: devices[0].poll.values: 100ms at least"},
        {(line + "[[devices]]\nname = \"d\"\naddress = 1\npoll = { value = \"2s\" }\n"),
         "7: devices[0].poll.value: unknown key"},
        {(line + "[[devices]]\nname = \"d\"\naddress = 1\nmqtt_calls = [\"A\", 2]\n"),
         "7: devices[0].mqtt_calls: expected an operation name"},
        {"[[devices]]\nname = \"d\"\naddress = 1\n", "1: devices[0].line: missing"},
        {"lines = 3\n", "1: lines: expected an array of tables"},
    };
    for (const Bad& bad : cases) {
        // Shows the faulty text with a failure, as all cases share the same checks.
        SCOPED_TRACE(bad.text);
        try {
            Parse(bad.text, "plant.toml");
            // Reached only when Parse returned, that is, when it let the mistake through.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& error) {
            // rfind with position 0 can match only at the start, so the result 0 means that the
            // message begins with the expected text.
            EXPECT_EQ(std::string(error.what()).rfind(std::string("plant.toml:") + bad.message, 0), 0u) << error.what();
        }
    }
}

TEST(Config, MissingFileIsAnError) {
    EXPECT_THROW(Load("/nonexistent/ctlrd.toml"), ConfigError);
}

// Holds the edges: port 0 is valid, 70000 is beyond 65535, an IPv6 address needs brackets, and a
// duration needs a number above zero and a known unit.
TEST(Config, ListenAddressesAndDurations) {
    EXPECT_EQ(SplitListen("[::1]:80")->host, "::1");
    EXPECT_EQ(SplitListen("127.0.0.1:0")->port, 0);
    EXPECT_FALSE(SplitListen("::1:80"));
    EXPECT_FALSE(SplitListen("host:70000"));
    EXPECT_TRUE(IsLoopback("127.0.0.2"));
    EXPECT_FALSE(IsLoopback("10.0.0.1"));
    EXPECT_EQ(ParseDuration("500ms"), 500ms);
    EXPECT_EQ(ParseDuration("1d"), 24h);
    EXPECT_FALSE(ParseDuration("0s"));
    EXPECT_FALSE(ParseDuration("s"));
    EXPECT_FALSE(ParseDuration("3x"));
}

} // namespace
