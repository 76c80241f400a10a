// A mosquitto broker on loopback started by the test, a client that records
// what it receives, and a History kept in memory.
#pragma once

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <chrono>
#include <condition_variable>
#include <ctlrdmqtt/Bridge.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ctlrd::mqtt::test {

using namespace std::chrono_literals;

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// Runs a command through /bin/sh; true when it exits 0.
bool Shell(const std::string& command);

// mosquitto on 127.0.0.1 on a free port, with persistence in its own folder.
class Broker {
 public:
  // `listener` holds the options of the listener (TLS, passwords); anonymous
  // clients are let in when it is empty.
  explicit Broker(std::string listener = "allow_anonymous true\n");
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;
  void Start();
  void Stop();
  int Port() const { return port_; }
  std::string Url(bool tls = false) const {
    return (tls ? "mqtts://127.0.0.1:" : "mqtt://127.0.0.1:") + std::to_string(port_);
  }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
  int port_;
  std::string listener_;
  int pid_ = -1;
};

struct Message {
  std::string topic, payload, correlation;
  bool retain = false;
  std::chrono::system_clock::time_point received = std::chrono::system_clock::now();
};

struct ClientOptions {
  std::string id;  // empty: a random one
  bool persistentSession = false;
  std::string username, password, caFile;
};

// An MQTT 5 client on its own thread that keeps every message it receives.
class Client {
 public:
  Client(const Broker&, std::vector<std::string> subscriptions, ClientOptions = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  // Connects (again, with the same id) and subscribes; waits for the
  // broker's SUBACK.
  void Connect();
  void Disconnect();
  // Publishes a call with a response topic and correlation data.
  void Publish(const std::string& topic, const std::string& payload, const std::string& responseTopic = "",
               const std::string& correlation = "");
  // Waits until `done` holds over the messages received (at most `timeout`).
  bool WaitFor(const std::function<bool(const std::vector<Message>&)>& done,
               std::chrono::milliseconds timeout = 20s);
  std::vector<Message> Messages();
  std::vector<Message> On(const std::string& topic);

 private:
  const Broker& broker_;
  std::vector<std::string> subscriptions_;
  ClientOptions options_;
  struct mosquitto* mosq_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Message> messages_;
  bool subscribed_ = false;
};

// History in memory: what the service's store would hold.
class FakeHistory : public History {
 public:
  void Add(const Sample&);
  std::vector<Sample> SamplesAfter(const std::string& line, const std::string& device, std::int64_t after,
                                   std::size_t limit) override;
  std::int64_t PublishedUpTo(const std::string& line, const std::string& device) override;
  void SetPublishedUpTo(const std::string& line, const std::string& device, std::int64_t seq) override;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<Sample>> samples_;
  std::map<std::pair<std::string, std::string>, std::int64_t> marks_;
};

Sample MakeSample(const std::string& line, const std::string& device, std::int64_t seq, int channel = 0);

// The seqs of the samples of one device received on its values topic, in
// the order they came, and whether they are 1..count once duplicates are
// dropped, each first copy after the one before.
std::vector<std::int64_t> SeqsOn(const std::vector<Message>&, const std::string& topic);
bool EveryOnceInOrder(const std::vector<std::int64_t>& seqs, std::int64_t count);

}  // namespace ctlrd::mqtt::test
