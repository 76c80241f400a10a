// Figures of the bridge on a mosquitto on loopback: samples per second from
// OnSample to a subscriber, and the delay of each at a steady pace.
// ctlrd_mqtt_bench [samples]
#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "MqttTestSupport.h"

using namespace ctlrd::mqtt;
using namespace ctlrd::mqtt::test;
using SteadyClock = std::chrono::steady_clock;

namespace {

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Distinct seqs received, looked at once as many messages as `want` came.
std::size_t Distinct(Client& sub, std::size_t want) {
  sub.WaitFor([&](const std::vector<Message>& ms) { return ms.size() >= want; }, 60s);
  std::set<std::int64_t> seqs;
  for (auto seq : SeqsOn(sub.Messages(), "ctlr/l1/d1/values")) seqs.insert(seq);
  return seqs.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t count = argc > 1 ? std::stoll(argv[1]) : 50000;
  {
    Broker broker;
    Client sub(broker, {"ctlr/+/+/values"});
    FakeHistory history;
    Settings settings;
    settings.url = broker.Url();
    Bridge bridge(settings, history, {});
    bridge.Start();
    while (!bridge.Stats().connected) std::this_thread::sleep_for(1ms);
    auto start = SteadyClock::now();
    for (std::int64_t seq = 1; seq <= count; ++seq) {
      auto s = MakeSample("l1", "d1", seq);
      history.Add(s);
      bridge.OnSample(s);
    }
    auto handed = SteadyClock::now();
    if (Distinct(sub, static_cast<std::size_t>(count)) < static_cast<std::size_t>(count))
      std::printf("burst: not every sample arrived\n");
    auto done = SteadyClock::now();
    std::printf("burst: %lld samples handed over in %.1f ms (%.2f us each, caller side); through the broker in %.1f ms: "
                "%.0f samples/s; %llu from history (queue overflow)\n",
                static_cast<long long>(count), Ms(handed - start), Ms(handed - start) * 1000 / static_cast<double>(count),
                Ms(done - start), static_cast<double>(count) / (Ms(done - start) / 1000),
                static_cast<unsigned long long>(bridge.Stats().samplesFromHistory));
  }
  {
    Broker broker;
    Client sub(broker, {"ctlr/+/+/values"});
    FakeHistory history;
    Settings settings;
    settings.url = broker.Url();
    Bridge bridge(settings, history, {});
    bridge.Start();
    std::this_thread::sleep_for(300ms);
    const std::size_t paced = 2000;
    std::map<std::int64_t, std::chrono::system_clock::time_point> sent;
    for (std::int64_t seq = 1; seq <= static_cast<std::int64_t>(paced); ++seq) {
      auto s = MakeSample("l1", "d1", seq);
      history.Add(s);
      sent[seq] = std::chrono::system_clock::now();
      bridge.OnSample(s);
      std::this_thread::sleep_for(1ms);
    }
    if (Distinct(sub, paced) < paced) std::printf("paced: not every sample arrived\n");
    std::vector<double> delays;
    for (auto& m : sub.Messages()) {
      auto seq = nlohmann::json::parse(m.payload).at("seq").get<std::int64_t>();
      delays.push_back(std::chrono::duration<double, std::milli>(m.received - sent[seq]).count());
    }
    std::sort(delays.begin(), delays.end());
    std::printf("paced (%zu samples, ~1 per ms): delay OnSample -> subscriber median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                paced, delays[delays.size() / 2], delays[delays.size() * 99 / 100], delays.back());
  }
  return 0;
}
