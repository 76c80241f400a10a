// ctlrd --demo publishing to a real mosquitto: what the subscriber receives
// against what the HTTP API has.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "MqttTestSupport.h"

namespace ctlrd::mqtt::test {
namespace {

using nlohmann::json;

// One ctlrd --demo on a line of its own, with its API on a free port.
class Demo {
 public:
  Demo(const Broker& broker, const std::string& line) : line_(line) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::string data = dir_.File("data");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      int log = open(dir_.File("stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(log, 2);
      close(out[0]);
      auto url = broker.Url();
      execl(CTLRD_BINARY, "ctlrd", "--demo", "--demo-line", line.c_str(), "--listen", "127.0.0.1:0", "--data",
            data.c_str(), "--mqtt", url.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char first[256] = {};
    if (!std::fgets(first, sizeof first, in)) throw std::runtime_error("ctlrd did not start; see " + dir_.Path());
    std::fclose(in);
    std::string text = first;  // listening on http://127.0.0.1:PORT
    port_ = std::stoi(text.substr(text.rfind(':') + 1));
  }
  ~Demo() { Stop(); }
  // SIGTERM; the exit status (0: it stopped cleanly).
  int Stop() {
    if (pid_ <= 0) return 0;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  json Get(const std::string& path) {
    httplib::Client http("127.0.0.1", port_);
    http.set_read_timeout(10, 0);
    auto res = http.Get(path.c_str());
    if (!res || res->status != 200) throw std::runtime_error("GET " + path + " failed");
    return json::parse(res->body);
  }
  const std::string& Line() const { return line_; }

 private:
  TempDir dir_;
  std::string line_;
  int pid_ = -1;
  int port_ = 0;
};

const char* const kDevices[] = {"k40", "k12x", "k12", "p9", "p9gk"};

// Seq -> payload of the samples received on one values topic; false when a
// seq came twice with different contents.
bool Distinct(const std::vector<Message>& messages, const std::string& topic, std::map<std::int64_t, json>& out) {
  for (auto& m : messages) {
    if (m.topic != topic) continue;
    auto j = json::parse(m.payload);
    auto [it, added] = out.emplace(j.at("seq").get<std::int64_t>(), j);
    if (!added && it->second != j) return false;
  }
  return true;
}

// Every sample the API has up to the last one received came exactly once
// (duplicates by seq dropped), with the same fields, in order.
void ExpectSameAsApi(Demo& demo, Client& sub, const std::string& device) {
  auto topic = "ctlr/" + demo.Line() + "/" + device + "/values";
  auto messages = sub.Messages();
  std::map<std::int64_t, json> received;
  ASSERT_TRUE(Distinct(messages, topic, received)) << topic;
  ASSERT_FALSE(received.empty()) << topic;
  EXPECT_TRUE(EveryOnceInOrder(SeqsOn(messages, topic), static_cast<std::int64_t>(received.rbegin()->first)))
      << topic;
  auto api = demo.Get("/api/v1/devices/" + device + "/samples?limit=100000").at("samples");
  std::size_t compared = 0;
  for (auto& s : api) {
    auto seq = s.at("seq").get<std::int64_t>();
    if (seq > received.rbegin()->first) break;
    auto it = received.find(seq);
    ASSERT_NE(it, received.end()) << topic << " seq " << seq;
    for (const char* field : {"time", "channel", "measured", "target", "state"})
      EXPECT_EQ(it->second.at(field), s.at(field)) << topic << " seq " << seq << " " << field;
    ++compared;
  }
  EXPECT_EQ(compared, received.size()) << topic;
}

bool EachHasSamples(Client& sub, const std::vector<std::string>& lines, std::size_t count) {
  return sub.WaitFor(
      [&](const std::vector<Message>& ms) {
        std::map<std::string, std::size_t> n;
        for (auto& m : ms) ++n[m.topic];
        for (auto& line : lines)
          for (auto* d : kDevices)
            if (n["ctlr/" + line + "/" + d + "/values"] < count) return false;
        return true;
      },
      60s);
}

// The demo's samples as the API has them; its state and discovery
// retained; a call its configuration allows answered, another refused.
TEST(CtlrdMqtt, DemoPublishesWhatTheApiHas) {
  Broker broker;
  Client sub(broker, {"ctlr/#", "homeassistant/#", "replies/#"});
  Demo demo(broker, "demo");
  ASSERT_TRUE(EachHasSamples(sub, {"demo"}, 3));
  for (auto* d : kDevices) ExpectSameAsApi(demo, sub, d);
  auto states = sub.On("ctlr/demo/k40/state");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().payload, "online");
  bool discovery = false;
  for (auto& m : sub.Messages()) discovery = discovery || (m.topic.starts_with("homeassistant/sensor/") &&
                                                           m.topic.find("_demo_k40_ch0_measured") != std::string::npos);
  EXPECT_TRUE(discovery);

  sub.Publish("ctlr/demo/k40/call/Identification_Version_Get", "{}", "replies/e2e", "allowed");
  sub.Publish("ctlr/demo/k40/call/Identification_Address_Set", R"({"address":9})", "replies/e2e", "refused");
  ASSERT_TRUE(sub.WaitFor([](const std::vector<Message>& ms) {
    std::set<std::string> got;
    for (auto& m : ms)
      if (m.topic == "replies/e2e") got.insert(m.correlation);
    return got.size() == 2;
  }));
  for (auto& m : sub.On("replies/e2e")) {
    auto j = json::parse(m.payload);
    if (m.correlation == "refused") EXPECT_EQ(j.at("status"), 403) << m.payload;
    // Answered by the device through the service's call path.
    else EXPECT_EQ(j.at("result"), 0) << m.payload;
  }
  EXPECT_EQ(demo.Stop(), 0);
}

// Three services on three lines and one broker: one subscriber sees every
// device of each, every sample once after duplicates are dropped.
TEST(CtlrdMqtt, ThreeServicesOneBroker) {
  Broker broker;
  Client sub(broker, {"ctlr/+/+/values"});
  std::vector<std::unique_ptr<Demo>> demos;
  for (const char* line : {"hall1", "hall2", "hall3"}) demos.push_back(std::make_unique<Demo>(broker, line));
  ASSERT_TRUE(EachHasSamples(sub, {"hall1", "hall2", "hall3"}, 4));
  for (auto& demo : demos)
    for (auto* d : kDevices) ExpectSameAsApi(*demo, sub, d);
  // The delay from the line's reading (the sample's time) to the subscriber,
  // reported, not judged.
  std::vector<double> delays;
  for (auto& m : sub.Messages()) {
    auto time = json::parse(m.payload).at("time").get<std::string>();
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(time.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &ms) != 7)
      continue;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    auto taken = std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(ms);
    delays.push_back(std::chrono::duration<double, std::milli>(m.received - taken).count());
  }
  ASSERT_FALSE(delays.empty());
  std::sort(delays.begin(), delays.end());
  std::printf("line to subscriber over %zu samples: median %.0f ms, max %.0f ms\n", delays.size(),
              delays[delays.size() / 2], delays.back());
  for (auto& demo : demos) EXPECT_EQ(demo->Stop(), 0);
}

}  // namespace
}  // namespace ctlrd::mqtt::test
