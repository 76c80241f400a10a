// The bridge against a real mosquitto on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <nlohmann/json.hpp>
#include <thread>

#include "MqttTestSupport.h"

namespace ctlrd::mqtt::test {
namespace {

using nlohmann::json;

Settings SettingsFor(const Broker& broker, const std::string& clientId = "hall1") {
  Settings s;
  s.url = broker.Url();
  s.clientId = clientId;
  s.devices = {{"l1", "d1", {"ProcessValues_Get"}}, {"l1", "d2", {}}};
  s.reconnectMax = 1000ms;
  return s;
}

auto CountOn(const std::string& topic, std::size_t count) {
  return [=](const std::vector<Message>& ms) {
    std::set<std::string> distinct;
    for (auto& m : ms)
      if (m.topic == topic) distinct.insert(m.payload + m.correlation);
    return distinct.size() >= count;
  };
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

void Feed(FakeHistory& history, Bridge& bridge, const std::string& device, std::int64_t from, std::int64_t to) {
  for (auto seq = from; seq <= to; ++seq) {
    auto s = MakeSample("l1", device, seq, static_cast<int>(seq % 2));
    history.Add(s);
    bridge.OnSample(s);
  }
}

TEST(MqttUrl, Parts) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    bool tls;
  } cases[] = {{"mqtt://broker", "broker", 1883, false},
               {"mqtts://broker.plant", "broker.plant", 8883, true},
               {"mqtt://10.0.0.2:1884/", "10.0.0.2", 1884, false},
               {"mqtts://[::1]:9000", "::1", 9000, true}};
  for (auto& c : cases) {
    auto a = ParseUrl(c.url);
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_EQ(a.tls, c.tls) << c.url;
  }
  for (const char* bad : {"http://broker", "mqtt://", "mqtt://broker:0", "mqtt://broker:70000", "mqtt://broker:x",
                          "mqtt://user:secret@broker", "mqtt://broker/topic"})
    EXPECT_THROW(ParseUrl(bad), std::invalid_argument) << bad;
}

// Samples, states, events and the discovery configurations as a subscriber
// sees them; the retained topics as a late subscriber sees them; the
// service's state once it stops.
TEST(MqttBridge, PublishesWhatTheServiceHands) {
  Broker broker;
  Client sub(broker, {"ctlr/#"});
  FakeHistory history;
  Bridge bridge(SettingsFor(broker), history, {});
  bridge.Start();
  bridge.AnnounceDevice({"l1", "d1", "k40", "123", 2, "°C"});
  bridge.OnDeviceState("l1", "d1", "online");
  auto first = MakeSample("l1", "d1", 1);
  first.measured.reset();
  history.Add(first);
  bridge.OnSample(first);
  Feed(history, bridge, "d1", 2, 20);
  bridge.OnEvent({"l1", "d1", 7, "2027-01-03T10:00:00Z", "program_started", "program 3"});

  ASSERT_TRUE(sub.WaitFor(CountOn("ctlr/l1/d1/values", 20)));
  ASSERT_TRUE(sub.WaitFor(CountOn("ctlr/l1/d1/events", 1)));
  auto values = sub.On("ctlr/l1/d1/values");
  auto j = json::parse(values[0].payload);
  EXPECT_EQ(j, json::parse(R"({"line":"l1","device":"d1","seq":1,"time":"2027-01-03T10:00:11Z","channel":0,
                               "measured":null,"target":100.0,"state":"running"})"));
  EXPECT_DOUBLE_EQ(json::parse(values[5].payload).at("measured").get<double>(), 20.0 + 6.0 / 4);
  EXPECT_TRUE(EveryOnceInOrder(SeqsOn(values, "ctlr/l1/d1/values"), 20));
  auto event = json::parse(sub.On("ctlr/l1/d1/events").at(0).payload);
  EXPECT_EQ(event.at("kind"), "program_started");
  EXPECT_EQ(event.at("seq"), 7);

  Client late(broker, {"ctlr/#", "homeassistant/#"});
  std::string stateTopic = "ctlr/l1/d1/state", service = "ctlr/service/hall1/state";
  const std::string discovery = "homeassistant/sensor/hall1/hall1_l1_d1_";
  ASSERT_TRUE(late.WaitFor(CountOn(discovery + "state/config", 1)));
  EXPECT_EQ(late.On(stateTopic).at(0).payload, "online");
  EXPECT_TRUE(late.On(stateTopic).at(0).retain);
  EXPECT_EQ(late.On(service).at(0).payload, "online");
  for (const char* object : {"ch0_measured", "ch0_target", "ch1_measured", "ch1_target"}) {
    auto configs = late.On(discovery + object + "/config");
    ASSERT_EQ(configs.size(), 1u) << object;
    auto config = json::parse(configs[0].payload);
    EXPECT_EQ(config.at("state_topic"), "ctlr/l1/d1/values");
    EXPECT_EQ(config.at("unit_of_measurement"), "°C");
    EXPECT_EQ(config.at("availability").at(0).at("topic"), service);
    EXPECT_EQ(config.at("availability").at(1).at("topic"), stateTopic);
    EXPECT_EQ(config.at("device").at("model"), "k40");
  }
  auto state = json::parse(late.On(discovery + "state/config").at(0).payload);
  EXPECT_EQ(state.at("state_topic"), stateTopic);

  bridge.Stop();
  EXPECT_EQ(history.PublishedUpTo("l1", "d1"), 20);
  EXPECT_EQ(bridge.Stats().samplesAcknowledged, 20u);
  EXPECT_TRUE(late.WaitFor([&](const std::vector<Message>& ms) {
    return !ms.empty() && ms.back().topic == service && ms.back().payload == "offline";
  }));
}

// A queue of four: the rest come from History, each device's in order.
TEST(MqttBridge, OverflowIsSentFromHistoryInOrder) {
  Broker broker;
  Client sub(broker, {"ctlr/+/+/values"});
  FakeHistory history;
  auto settings = SettingsFor(broker);
  settings.queueLimit = 4;
  settings.inFlightLimit = 50;
  Bridge bridge(settings, history, {});
  bridge.Start();
  std::thread other([&] { Feed(history, bridge, "d2", 1, 1500); });
  Feed(history, bridge, "d1", 1, 1500);
  other.join();
  ASSERT_TRUE(sub.WaitFor(CountOn("ctlr/l1/d2/values", 1500), 60s));
  ASSERT_TRUE(sub.WaitFor(CountOn("ctlr/l1/d1/values", 1500), 60s));
  EXPECT_TRUE(EveryOnceInOrder(SeqsOn(sub.Messages(), "ctlr/l1/d1/values"), 1500));
  EXPECT_TRUE(EveryOnceInOrder(SeqsOn(sub.Messages(), "ctlr/l1/d2/values"), 1500));
  EXPECT_GT(bridge.Stats().queueOverflows, 0u);
}

// After a restart the bridge sends what the mark says was not acknowledged.
TEST(MqttBridge, StartsAfterThePersistedMark) {
  Broker broker;
  Client sub(broker, {"ctlr/+/+/values"});
  FakeHistory history;
  for (int seq = 1; seq <= 50; ++seq) history.Add(MakeSample("l1", "d1", seq));
  history.SetPublishedUpTo("l1", "d1", 30);
  Bridge bridge(SettingsFor(broker), history, {});
  bridge.Start();
  ASSERT_TRUE(sub.WaitFor(CountOn("ctlr/l1/d1/values", 20)));
  auto seqs = SeqsOn(sub.Messages(), "ctlr/l1/d1/values");
  EXPECT_EQ(seqs.front(), 31);
  EXPECT_EQ(seqs.back(), 50);
  bridge.Stop();
  EXPECT_EQ(history.PublishedUpTo("l1", "d1"), 50);
}

// Calls: an allowed one is run and answered on the response topic with the
// correlation data; others are refused unrun.
TEST(MqttBridge, CallsAnsweredOrRefused) {
  Broker broker;
  Client caller(broker, {"replies/#"});
  FakeHistory history;
  std::mutex mutex;
  std::vector<std::string> ran;
  Bridge bridge(SettingsFor(broker), history,
                [&](const std::string& line, const std::string& device, const std::string& op, const std::string& args) {
                  std::lock_guard lock(mutex);
                  ran.push_back(line + "/" + device + "/" + op + " " + args);
                  return std::string(R"({"result":0,"result_name":"no_errors"})");
                });
  bridge.Start();
  ASSERT_TRUE(WaitUntil([&] { return bridge.Stats().connected; }));
  struct Case {
    const char* topic;
    const char* correlation;
    int status;  // 0: answered by the device
  } cases[] = {{"ctlr/l1/d1/call/ProcessValues_Get", "c1", 0},
               {"ctlr/l1/d1/call/Identification_Address_Set", "c2", 403},
               {"ctlr/l1/d2/call/ProcessValues_Get", "c3", 403},
               {"ctlr/l9/d1/call/ProcessValues_Get", "c4", 403}};
  for (auto& c : cases) caller.Publish(c.topic, R"({"channel":0})", "replies/me", c.correlation);
  ASSERT_TRUE(caller.WaitFor(CountOn("replies/me", std::size(cases))));
  auto replies = caller.On("replies/me");
  for (auto& c : cases) {
    auto it = std::find_if(replies.begin(), replies.end(), [&](auto& m) { return m.correlation == c.correlation; });
    ASSERT_NE(it, replies.end()) << c.topic;
    auto j = json::parse(it->payload);
    if (c.status == 0) EXPECT_EQ(j.at("result"), 0) << c.topic;
    else EXPECT_EQ(j.at("status"), c.status) << c.topic;
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, std::vector<std::string>{R"(l1/d1/ProcessValues_Get {"channel":0})"});
}

// mqtts with a CA made here and a password file: samples go through with the
// right password; with a wrong one the connection is refused and the trace
// never shows either password.
TEST(MqttBridge, TlsAndPassword) {
  TempDir certs;
  auto p = [&](const char* name) { return certs.File(name); };
  certs.Write("san.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  ASSERT_TRUE(Shell("cd " + certs.Path() +
                  " && (openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout ca.key -out ca.pem"
                  " && openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout server.key -out server.csr"
                  " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
                  " -extfile san.cnf -out server.pem) >/dev/null 2>&1"));
  ASSERT_TRUE(Shell("mosquitto_passwd -b -c " + p("passwd") + " plant s3cret-word >/dev/null 2>&1"));
  Broker broker("allow_anonymous false\npassword_file " + p("passwd") + "\ncafile " + p("ca.pem") + "\ncertfile " +
                p("server.pem") + "\nkeyfile " + p("server.key") + "\n");
  Client sub(broker, {"ctlr/#"}, {"", false, "plant", "s3cret-word", p("ca.pem")});

  struct Case {
    const char* password;
    bool connects;
  } cases[] = {{"s3cret-word", true}, {"wrong-word", false}};
  for (auto& c : cases) {
    certs.Write("mqtt-password", std::string(c.password) + "\n");
    FakeHistory history;
    auto settings = SettingsFor(broker, c.connects ? "good" : "bad");
    settings.url = broker.Url(true);
    settings.username = "plant";
    settings.passwordFile = p("mqtt-password");
    settings.caFile = p("ca.pem");
    std::mutex mutex;
    std::string traced;
    settings.trace = [&](const std::string& t) {
      std::lock_guard lock(mutex);
      traced += t + "\n";
    };
    Bridge bridge(settings, history, {});
    bridge.Start();
    Feed(history, bridge, "d1", 1, 5);
    if (c.connects) {
      EXPECT_TRUE(sub.WaitFor(CountOn("ctlr/l1/d1/values", 5)));
    } else {
      EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return traced.find("refused") != std::string::npos;
      }));
      EXPECT_EQ(bridge.Stats().connects, 0u) << traced;
      std::lock_guard lock(mutex);
      EXPECT_NE(traced.find("refused"), std::string::npos) << traced;
    }
    bridge.Stop();
    EXPECT_EQ(history.PublishedUpTo("l1", "d1"), c.connects ? 5 : 0);
    std::lock_guard lock(mutex);
    EXPECT_EQ(traced.find("s3cret"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("wrong-word"), std::string::npos) << traced;
  }
  EXPECT_THROW(
      {
        auto settings = SettingsFor(broker);
        settings.passwordFile = p("missing");
        FakeHistory history;
        Bridge(settings, history, {}).Start();
      },
      std::runtime_error);
}

// The broker stopped for thirty seconds while samples keep coming: each one
// of that time reaches the subscriber once it is back, in order.
TEST(MqttBridgeLong, BrokerAwayThirtySeconds) {
  Broker broker;
  Client sub(broker, {"ctlr/+/+/values"}, {"long-subscriber", true, "", "", ""});
  FakeHistory history;
  Bridge bridge(SettingsFor(broker), history, {});
  bridge.Start();
  Feed(history, bridge, "d1", 1, 10);
  ASSERT_TRUE(sub.WaitFor(CountOn("ctlr/l1/d1/values", 10)));

  sub.Disconnect();
  broker.Stop();
  std::int64_t seq = 10;
  auto until = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < until) {
    ++seq;
    Feed(history, bridge, "d1", seq, seq);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(bridge.Stats().connected);
  broker.Start();
  sub.Connect();
  Feed(history, bridge, "d1", seq + 1, seq + 10);
  seq += 10;
  ASSERT_TRUE(sub.WaitFor(CountOn("ctlr/l1/d1/values", static_cast<std::size_t>(seq)), 60s));
  EXPECT_TRUE(EveryOnceInOrder(SeqsOn(sub.Messages(), "ctlr/l1/d1/values"), seq));
  bridge.Stop();
  EXPECT_EQ(history.PublishedUpTo("l1", "d1"), seq);
}

}  // namespace
}  // namespace ctlrd::mqtt::test
