/*
 * Gives the MQTT tests a real broker process, a recording client and sample data to check against.
 * Broker writes its configuration into a TempDir, forks mosquitto and returns once the port
 * accepts connections. Client's callbacks run on libmosquitto's thread and hand messages and the
 * subscription state to the test thread through mutex_ and cv_. A test typically starts a Broker,
 * then a Client, waits with WaitFor, and checks the result with SeqsOn and EveryOnceInOrder.
 */
#include "MqttTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace ctlrd::mqtt::test {
namespace {

// Binding with port 0 lets the kernel pick a port, which getsockname reads back. The socket is
// closed so that mosquitto can bind the same number.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::string RandomId(const char* head) {
  static std::mt19937_64 random{std::random_device{}()};
  return head + std::to_string(random() % 1000000000);
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ctlrd-mqtt-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload taking ec reports a failed removal there instead of throwing from the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& text) const {
  std::ofstream(File(name)) << text;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

Broker::Broker(std::string listener) : port_(FreePort()), listener_(std::move(listener)) {
  // The listener text goes last because its options apply to the listener line above it. The
  // folder made by mkdtemp is open to its owner only, so mosquitto started as root has to stay
  // root to write there.
  dir_.Write("mosquitto.conf", "per_listener_settings true\n"
                               "persistence true\n"
                               "persistence_location " + dir_.Path() + "/\n"
                               "max_queued_messages 0\n"
                               "log_dest file " + dir_.File("mosquitto.log") + "\n"
                               "user root\n"
                               "listener " + std::to_string(port_) + " 127.0.0.1\n" + listener_);
  Start();
}

Broker::~Broker() { Stop(); }

// After Stop, a new Start uses the same port, configuration and persistence folder, so retained
// messages and persistent sessions can outlive a restart.
void Broker::Start() {
  if (pid_ > 0) return;
  auto conf = dir_.File("mosquitto.conf");
  pid_ = fork();
  if (pid_ == 0) {
    int log = open(dir_.File("stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(log, 2);
    execl("/usr/sbin/mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves the buffers and exit handlers copied from the
    // test process alone, and the parent sees the exit in its waitpid.
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!Accepts(port_)) {
    int status = 0;
    // Notices a broker that quit, for instance over a bad option, without using up the 10 seconds.
    // The child is reaped here, so pid_ is cleared and Stop won't signal it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("mosquitto stopped at start; see " + dir_.File("mosquitto.log"));
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("mosquitto did not listen");
    std::this_thread::sleep_for(20ms);
  }
}

void Broker::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Waiting for the exit means the port is released and the persistence file written before a
  // following Start.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// The broker is held by reference and must outlive the client. The constructor returns only when
// the subscriptions are acknowledged, and throws otherwise.
Client::Client(const Broker& broker, std::vector<std::string> subscriptions, ClientOptions options)
    : broker_(broker), subscriptions_(std::move(subscriptions)), options_(std::move(options)) {
  mosquitto_lib_init();
  // Chosen once, so a later Connect presents the same id and can resume a persistent session.
  if (options_.id.empty()) options_.id = RandomId("test-");
  Connect();
}

Client::~Client() { Disconnect(); }

// The callbacks are set before the network thread starts. From there the connect callback sends
// the subscriptions, and the subscribe callback wakes the wait at the end.
void Client::Connect() {
  Disconnect();
  mosq_ = mosquitto_new(options_.id.c_str(), !options_.persistentSession, this);
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  if (!options_.username.empty())
    mosquitto_username_pw_set(mosq_, options_.username.c_str(), options_.password.c_str());
  if (!options_.caFile.empty()) mosquitto_tls_set(mosq_, options_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
  // Runs on the network thread. The library frees the message after the callback, so topic and
  // payload are copied.
  mosquitto_message_v5_callback_set(
      mosq_, [](struct mosquitto*, void* self, const struct mosquitto_message* m, const mosquitto_property* props) {
        auto* c = static_cast<Client*>(self);
        Message msg{m->topic, std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                    "", m->retain};
        void* data = nullptr;
        std::uint16_t len = 0;
        // The library allocates this copy and the callback frees it; data stays null when the
        // property is absent.
        mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &len, false);
        if (data) {
          msg.correlation.assign(static_cast<const char*>(data), len);
          free(data);
        }
        std::lock_guard lock(c->mutex_);
        c->messages_.push_back(std::move(msg));
        c->cv_.notify_all();
      });
  mosquitto_subscribe_v5_callback_set(mosq_, [](struct mosquitto*, void* self, int, int, const int*,
                                                const mosquitto_property*) {
    auto* c = static_cast<Client*>(self);
    std::lock_guard lock(c->mutex_);
    c->subscribed_ = true;
    c->cv_.notify_all();
  });
  // Also runs when the network thread reconnects by itself, which renews the subscriptions.
  mosquitto_connect_v5_callback_set(mosq_, [](struct mosquitto* m, void* self, int rc, int, const mosquitto_property*) {
    auto* c = static_cast<Client*>(self);
    if (rc != 0) return;
    std::vector<char*> subs;
    for (auto& s : c->subscriptions_) subs.push_back(s.data());
    mosquitto_subscribe_multiple(m, nullptr, static_cast<int>(subs.size()), subs.data(), 1, 0, nullptr);
  });
  mosquitto_property* props = nullptr;
  // In MQTT 5 a session ends with its connection unless an expiry is given; this one is kept for
  // 3600 seconds.
  if (options_.persistentSession) mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 3600);
  {
    // Cleared before connecting, or the flag left by an earlier connection would end the wait too
    // soon.
    std::lock_guard lock(mutex_);
    subscribed_ = false;
  }
  int rc = mosquitto_connect_bind_v5(mosq_, "127.0.0.1", broker_.Port(), 30, nullptr, props);
  mosquitto_property_free_all(&props);
  if (rc != MOSQ_ERR_SUCCESS) throw std::runtime_error(std::string("test client: ") + mosquitto_strerror(rc));
  mosquitto_loop_start(mosq_);
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, 10s, [&] { return subscribed_; }))
    throw std::runtime_error("test client: not subscribed");
}

// The order matters: the disconnect lets the network thread finish, loop_stop joins it, and only
// then is the handle destroyed. Recorded messages are kept across a reconnect.
void Client::Disconnect() {
  if (!mosq_) return;
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
  mosq_ = nullptr;
}

void Client::Publish(const std::string& topic, const std::string& payload, const std::string& responseTopic,
                     const std::string& correlation) {
  mosquitto_property* props = nullptr;
  if (!responseTopic.empty()) mosquitto_property_add_string(&props, MQTT_PROP_RESPONSE_TOPIC, responseTopic.c_str());
  if (!correlation.empty())
    mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                  static_cast<std::uint16_t>(correlation.size()));
  // Sent with QoS 1 and not retained. The call returns without waiting for the broker's
  // acknowledgement.
  mosquitto_publish_v5(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false,
                       props);
  mosquitto_property_free_all(&props);
}

bool Client::WaitFor(const std::function<bool(const std::vector<Message>&)>& done,
                     std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // done runs with mutex_ held, so it must not call Messages or On. Messages received earlier
  // count too.
  return cv_.wait_for(lock, timeout, [&] { return done(messages_); });
}

std::vector<Message> Client::Messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<Message> Client::On(const std::string& topic) {
  std::vector<Message> out;
  for (auto& m : Messages())
    if (m.topic == topic) out.push_back(m);
  return out;
}

void FakeHistory::Add(const Sample& s) {
  std::lock_guard lock(mutex_);
  samples_[{s.line, s.device}].push_back(s);
}

std::vector<Sample> FakeHistory::SamplesAfter(const std::string& line, const std::string& device,
                                              std::int64_t after, std::size_t limit) {
  std::lock_guard lock(mutex_);
  std::vector<Sample> out;
  // Samples come back in the order they were added. With seqs 1 to 5, after 2 and limit 2, the
  // result is 3 and 4.
  for (auto& s : samples_[{line, device}])
    if (s.seq > after && out.size() < limit) out.push_back(s);
  return out;
}

std::int64_t FakeHistory::PublishedUpTo(const std::string& line, const std::string& device) {
  std::lock_guard lock(mutex_);
  // A device with no mark yet reads as 0, which lies before seq 1.
  return marks_[{line, device}];
}

void FakeHistory::SetPublishedUpTo(const std::string& line, const std::string& device, std::int64_t seq) {
  std::lock_guard lock(mutex_);
  marks_[{line, device}] = seq;
}

Sample MakeSample(const std::string& line, const std::string& device, std::int64_t seq, int channel) {
  Sample s;
  s.line = line;
  s.device = device;
  s.seq = seq;
  // Adding 10 keeps the seconds at two digits: seq 8 gives 10:00:18Z and a measured value of 22.
  // The times repeat after 50 seqs.
  s.time = "2027-01-03T10:00:" + std::to_string(10 + seq % 50) + "Z";
  s.channel = channel;
  s.measured = 20.0 + static_cast<double>(seq) / 4;
  s.target = 100.0;
  s.state = "running";
  return s;
}

std::vector<std::int64_t> SeqsOn(const std::vector<Message>& messages, const std::string& topic) {
  std::vector<std::int64_t> out;
  for (auto& m : messages)
    if (m.topic == topic) out.push_back(nlohmann::json::parse(m.payload).at("seq").get<std::int64_t>());
  return out;
}

// 1, 2, 1, 3 passes for count 3, since the second 1 is skipped; 1, 3, 2 fails at the 2.
bool EveryOnceInOrder(const std::vector<std::int64_t>& seqs, std::int64_t count) {
  std::set<std::int64_t> seen;
  std::int64_t last = 0;
  for (auto seq : seqs) {
    if (seen.contains(seq)) continue;
    if (seq <= last) return false;
    last = seq;
    seen.insert(seq);
  }
  // The first copies strictly ascend, so the right size, a first of 1 and a last of count leave no
  // room for a gap.
  return static_cast<std::int64_t>(seen.size()) == count && (count == 0 || (*seen.begin() == 1 && last == count));
}

}  // namespace ctlrd::mqtt::test
