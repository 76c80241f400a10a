/*
 * Runs an MQTT 5 client over libmosquitto on one network thread, and calls from the broker on a
 * second one. The public methods append to queues under `mutex` and wake the network thread, where
 * Process takes the queues and publishes. Each device has a mark, the seq up to which its samples
 * are acknowledged; after a lost connection, sending resumes from the mark by reading History.
 * Library callbacks report a failure through `lost`, and Lose destroys the client after the
 * library call has returned. A call passes from OnMessage to RunCalls, and its reply through
 * `replies` back to Process.
 */
#include "ctlrdmqtt/Bridge.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

namespace ctlrd::mqtt {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// OnConnack splits the key at the first newline, so a line name must not contain one.
std::string Key(const std::string& line, const std::string& device) { return line + '\n' + device; }

// Home Assistant's ids take letters, digits, '_' and '-' only.
std::string IdPart(std::string_view text) {
  std::string out;
  for (char c : text) {
    // An underscore fails this test but is replaced by itself. Bytes are judged singly: "psu 2"
    // becomes psu_2, and a two-byte UTF-8 letter becomes two underscores.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += ok ? c : '_';
  }
  return out;
}

struct LibInit {
  LibInit() { mosquitto_lib_init(); }
};

struct Reply {
  std::string topic, correlation, payload;
};

struct CallRequest {
  std::string line, device, operation, args;
  Reply reply;  // topic and correlation; payload filled by the call
};

std::string ErrorJson(const std::string& text, int status) {
  return Json{{"error", text}, {"status", status}}.dump();
}

}  // namespace

BrokerAddress ParseUrl(const std::string& url) {
  BrokerAddress a;
  std::string rest;
  if (url.starts_with("mqtt://")) {
    rest = url.substr(7);
  } else if (url.starts_with("mqtts://")) {
    rest = url.substr(8);
    a.tls = true;
    a.port = 8883;
  } else {
    throw std::invalid_argument("MQTT URL \"" + url + "\": the scheme must be mqtt:// or mqtts://");
  }
  // One trailing slash is tolerated; a second one is found below and rejected as a path.
  if (rest.ends_with('/')) rest.pop_back();
  if (rest.find('@') != std::string::npos)
    throw std::invalid_argument("MQTT URL \"" + url +
                                "\": credentials go in username and password_file, not in the URL");
  if (rest.find('/') != std::string::npos)
    throw std::invalid_argument("MQTT URL \"" + url + "\": a broker URL has no path");
  std::string port;
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    if (close == std::string::npos) throw std::invalid_argument("MQTT URL \"" + url + "\": unclosed [");
    a.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') throw std::invalid_argument("MQTT URL \"" + url + "\": bad host");
      port = rest.substr(close + 2);
    }
  } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
    a.host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  } else {
    a.host = rest;
  }
  if (a.host.empty()) throw std::invalid_argument("MQTT URL \"" + url + "\": no host");
  // The second test catches "broker:", where no digits follow the colon: p stays 0 and is rejected
  // after the loop.
  if (!port.empty() || rest.ends_with(':')) {
    int p = 0;
    for (char c : port) {
      // Testing p before it grows keeps int from overflowing: 99999 passes the loop and is
      // rejected after it, while a sixth digit throws here.
      if (c < '0' || c > '9' || p > 65535) throw std::invalid_argument("MQTT URL \"" + url + "\": bad port");
      p = p * 10 + (c - '0');
    }
    if (p < 1 || p > 65535) throw std::invalid_argument("MQTT URL \"" + url + "\": bad port");
    a.port = p;
  }
  return a;
}

struct Bridge::Impl {
  Settings settings;
  History& history;
  CallHandler handler;
  BrokerAddress address;
  std::string password;
  std::string clientId;
  std::map<std::string, std::set<std::string>> allowed;  // read-only once built

  // Shared with the callers and the call thread, under `mutex`.
  mutable std::mutex mutex;
  // At most queueLimit long; for a sample that does not fit, OnSample notes the device in
  // `overflowed`.
  std::deque<Sample> samples;
  std::set<std::pair<std::string, std::string>> overflowed;
  std::deque<Event> events;
  std::deque<std::tuple<std::string, std::string, std::string>> states;
  std::deque<DeviceInfo> announcements;
  std::deque<Reply> replies;
  bool stopping = false;
  BridgeStats stats;
  int wakeFd = -1;

  // The call thread's queue.
  std::mutex callMutex;
  std::condition_variable callCv;
  std::deque<CallRequest> calls;
  bool callsStopping = false;
  std::thread callThread;

  std::thread thread;
  bool started = false;

  // The network thread's own.
  struct Device {
    std::string line, device;
    std::int64_t acked = 0;  // the mark: every seq up to it acknowledged
    std::int64_t sent = 0;   // the last seq handed to the broker on this connection
    bool catchUp = true;     // samples after `sent` are to be read from History
    bool dirty = false;      // `acked` not yet written to History
    // Seq and whether it is acknowledged, in sending order. The front is the oldest one still
    // open, which holds `acked` back.
    std::deque<std::pair<std::int64_t, bool>> unacked;
  };
  std::map<std::string, Device> devices;
  std::map<int, std::pair<std::string, std::int64_t>> inFlight;  // mid -> device key, seq
  std::map<std::string, std::string> knownStates;               // key -> state
  std::map<std::string, DeviceInfo> knownDevices;                // key -> announcement
  // Events taken from the callers and not yet accepted by the library; they survive a lost
  // connection.
  std::deque<Event> pendingEvents;
  struct mosquitto* mosq = nullptr;
  bool connected = false;
  // Asks Run or Io to call Lose. A flag is needed because a failure can show inside a library
  // callback, where destroying the client would free it while the library is still using it.
  bool lost = false;
  std::string lostReason;
  std::string lastTrace;
  Clock::time_point nextAttempt{};
  std::chrono::milliseconds backoff{};
  Clock::time_point lastMarkWrite{};

  // The address is parsed from the member, as the parameter has been moved from; this relies on
  // `settings` being declared before `address`.
  Impl(Settings s, History& h, CallHandler c)
      : settings(std::move(s)), history(h), handler(std::move(c)), address(ParseUrl(settings.url)) {
    clientId = settings.clientId.empty() ? "ctlrd" : settings.clientId;
    for (const auto& d : settings.devices)
      allowed[Key(d.line, d.device)].insert(d.calls.begin(), d.calls.end());
    backoff = settings.reconnectMin;
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) throw std::runtime_error(std::string("MQTT bridge: eventfd: ") + std::strerror(errno));
  }
  ~Impl() { close(wakeFd); }

  void Trace(const std::string& text) {
    // A text equal to the last one is not passed on, so a broker that stays away for the same
    // reason gives one message, not one per attempt.
    if (settings.trace && text != lastTrace) settings.trace(text);
    lastTrace = text;
  }

  void Wake() const {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd, &one, sizeof one);
  }

  std::string Topic(const std::string& line, const std::string& device, const char* leaf) const {
    return settings.prefix + "/" + line + "/" + device + "/" + leaf;
  }
  std::string ServiceTopic() const { return settings.prefix + "/service/" + clientId + "/state"; }

  // Creates the record on first use from the mark in History, with catchUp set, so samples stored
  // in an earlier run go out before new ones.
  Device& DeviceOf(const std::string& line, const std::string& device) {
    auto key = Key(line, device);
    auto it = devices.find(key);
    if (it == devices.end()) {
      Device d;
      d.line = line;
      d.device = device;
      d.acked = d.sent = history.PublishedUpTo(line, device);
      it = devices.emplace(key, std::move(d)).first;
    }
    return it->second;
  }

  // --- the connection -------------------------------------------------

  void Connect() {
    // A clean start: the broker keeps no session for this client, so OnConnack has to subscribe
    // again on each connection.
    mosq = mosquitto_new(clientId.c_str(), true, this);
    if (!mosq) {
      Lose("cannot make an MQTT client");
      return;
    }
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(mosq, [](struct mosquitto*, void* self, int rc, int, const mosquitto_property*) {
      static_cast<Impl*>(self)->OnConnack(rc);
    });
    mosquitto_disconnect_v5_callback_set(mosq, [](struct mosquitto*, void* self, int rc, const mosquitto_property*) {
      auto* impl = static_cast<Impl*>(self);
      if (impl->lost) return;  // the reason is known already
      impl->lost = true;
      impl->lostReason = rc ? mosquitto_strerror(rc) : "disconnected";
    });
    mosquitto_publish_v5_callback_set(mosq, [](struct mosquitto*, void* self, int mid, int rc, const mosquitto_property*) {
      static_cast<Impl*>(self)->OnPuback(mid, rc);
    });
    mosquitto_message_v5_callback_set(
        mosq, [](struct mosquitto*, void* self, const struct mosquitto_message* m, const mosquitto_property* props) {
          static_cast<Impl*>(self)->OnMessage(*m, props);
        });
    std::string offline = "offline";
    auto service = ServiceTopic();
    // The will must be set before connecting. The broker publishes it, retained, when the
    // connection ends without a proper disconnect.
    int rc = mosquitto_will_set_v5(mosq, service.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true,
                                   nullptr);
    if (rc == MOSQ_ERR_SUCCESS && !settings.username.empty())
      rc = mosquitto_username_pw_set(mosq, settings.username.c_str(),
                                     settings.passwordFile.empty() ? nullptr : password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && address.tls) {
      if (settings.caFile.empty()) {
        mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        rc = mosquitto_tls_set(mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
      } else {
        rc = mosquitto_tls_set(mosq, settings.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
      }
    }
    if (rc == MOSQ_ERR_SUCCESS)
      rc = mosquitto_connect_bind_async(mosq, address.host.c_str(), address.port, settings.keepAliveSeconds, nullptr);
    // Success here is not a connection yet; `connected` waits for OnConnack. On failure no
    // callback is running, so the client can go at once.
    if (rc != MOSQ_ERR_SUCCESS) Lose(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
  }

  void OnConnack(int rc) {
    if (rc != 0) {
      lost = true;
      lostReason = std::string("the broker refused the connection: ") + mosquitto_reason_string(rc);
      return;
    }
    connected = true;
    // Reset only once the broker has accepted; a refusal leaves the growing delay in place.
    backoff = settings.reconnectMin;
    {
      std::lock_guard lock(mutex);
      stats.connected = true;
      ++stats.connects;
    }
    Trace("MQTT: connected to " + settings.url);
    Publish(ServiceTopic(), "online", true);
    auto callTopics = settings.prefix + "/+/+/call/+";
    mosquitto_subscribe_v5(mosq, nullptr, callTopics.c_str(), 1, 0, nullptr);
    // Sent again on each connection, which covers changes made during the outage and a broker that
    // lost its retained messages.
    for (auto& [key, info] : knownDevices) PublishDiscovery(info);
    for (auto& [key, state] : knownStates) {
      auto nl = key.find('\n');
      Publish(Topic(key.substr(0, nl), key.substr(nl + 1), "state"), state, true);
    }
    for (auto& [key, d] : devices) {
      d.sent = d.acked;
      d.unacked.clear();
      d.catchUp = true;
    }
  }

  void Lose(const std::string& reason) {
    if (mosq) mosquitto_destroy(mosq);
    mosq = nullptr;
    // Reads `connected` to choose the wording, so the flag is cleared only afterwards.
    if (connected) Trace("MQTT: connection to " + settings.url + " lost: " + reason);
    else Trace("MQTT: cannot connect to " + settings.url + ": " + reason);
    connected = false;
    lost = false;
    // Message ids belong to the destroyed client, and the next one may hand out the same numbers.
    inFlight.clear();
    for (auto& [key, d] : devices) {
      // With acked 40 and sent 55, samples 41 to 55 are sent again on the next connection, so
      // subscribers can see a seq twice.
      d.sent = d.acked;
      d.unacked.clear();
      d.catchUp = true;
    }
    {
      std::lock_guard lock(mutex);
      stats.connected = false;
    }
    // Uses the delay before it is doubled: with 250 and 4000 ms the waits are 250, 500, 1000,
    // 2000, 4000 and then 4000 again.
    nextAttempt = Clock::now() + backoff;
    backoff = std::min(backoff * 2, settings.reconnectMax);
  }

  // --- publishing -----------------------------------------------------

  bool Publish(const std::string& topic, const std::string& payload, bool retain, int* mid = nullptr,
               const mosquitto_property* props = nullptr) {
    // Sent with QoS 1. Success means the library took the message, not that the broker has it.
    int rc = mosquitto_publish_v5(mosq, mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                                  retain, props);
    if (rc != MOSQ_ERR_SUCCESS && !lost) {
      lost = true;
      lostReason = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    }
    return rc == MOSQ_ERR_SUCCESS;
  }

  void PublishSample(Device& d, const Sample& s) {
    int mid = 0;
    // On failure `sent` stays as it is and `lost` is set, so the sample is read from History after
    // the reconnect.
    if (!Publish(Topic(d.line, d.device, "values"), SampleJson(s), false, &mid)) return;
    inFlight[mid] = {Key(d.line, d.device), s.seq};
    d.unacked.emplace_back(s.seq, false);
    d.sent = s.seq;
    std::lock_guard lock(mutex);
    ++stats.samplesPublished;
  }

  void OnPuback(int mid, int rc) {
    // Events, states and replies are acknowledged too, but are not in `inFlight` and end here.
    auto it = inFlight.find(mid);
    if (it == inFlight.end()) return;
    auto [key, seq] = it->second;
    inFlight.erase(it);
    // MQTT 5 reason codes from 0x80 up are failures. A refused sample still counts as
    // acknowledged: it is not sent again and does not hold the mark back.
    if (rc >= 0x80) Trace(std::string("MQTT: the broker refused a sample: ") + mosquitto_reason_string(rc));
    auto dit = devices.find(key);
    if (dit == devices.end()) return;
    auto& d = dit->second;
    for (auto& u : d.unacked)
      if (u.first == seq) u.second = true;
    // The mark moves only over an unbroken run. With 11, 12 and 13 open, an acknowledgement of 12
    // leaves it at 10; that of 11 then moves it to 12.
    while (!d.unacked.empty() && d.unacked.front().second) {
      d.acked = d.unacked.front().first;
      d.dirty = true;
      d.unacked.pop_front();
    }
    std::lock_guard lock(mutex);
    ++stats.samplesAcknowledged;
  }

  void PublishDiscovery(const DeviceInfo& info) {
    // Client ctlrd, line L1 and device "psu 2" give ctlrd_L1_psu_2. Home Assistant knows the
    // entities by ids built on this, so a change here makes new ones.
    auto base = IdPart(clientId) + "_" + IdPart(info.line) + "_" + IdPart(info.device);
    auto stateTopic = Topic(info.line, info.device, "state");
    Json device{{"identifiers", Json::array({base})}, {"name", info.device}};
    if (!info.model.empty()) device["model"] = info.model;
    if (!info.serial.empty()) device["serial_number"] = info.serial;
    Json service{{"topic", ServiceTopic()}, {"payload_available", "online"}, {"payload_not_available", "offline"}};
    Json deviceAvailable{{"topic", stateTopic}, {"payload_available", "online"}, {"payload_not_available", "offline"}};
    auto discovery = [&](const std::string& object) {
      return "homeassistant/sensor/" + IdPart(clientId) + "/" + base + "_" + object + "/config";
    };
    // The channels share one values topic, so each template takes only its own channel and
    // otherwise returns the sensor's present state. A sample of channel 1 leaves the sensors of
    // channel 0 unchanged.
    for (int channel = 0; channel < info.channels; ++channel) {
      for (const char* what : {"measured", "target"}) {
        auto object = "ch" + std::to_string(channel) + "_" + what;
        auto c = std::to_string(channel);
        Json config{
            {"name", "Channel " + std::to_string(channel + 1) + " " + what},
            {"unique_id", base + "_" + object},
            {"state_topic", Topic(info.line, info.device, "values")},
            {"value_template", std::string("{{ value_json.") + what + " if value_json.channel == " + c +
                                   " and value_json." + what + " is not none else this.state }}"},
            {"state_class", "measurement"},
            {"availability", Json::array({service, deviceAvailable})},
            {"availability_mode", "all"},
            {"device", device}};
        if (info.unit) config["unit_of_measurement"] = *info.unit;
        Publish(discovery(object), config.dump(), true);
      }
    }
    // Depends on the service alone; tied to the device's availability as well, it could not show
    // any state but online.
    Json state{{"name", "State"},
               {"unique_id", base + "_state"},
               {"state_topic", stateTopic},
               {"availability", Json::array({service})},
               {"device", device}};
    Publish(discovery("state"), state.dump(), true);
  }

  void PublishReply(const Reply& r) {
    mosquitto_property* props = nullptr;
    // The requester's correlation data goes back unchanged, so it can match the reply to its call.
    if (!r.correlation.empty())
      mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, r.correlation.data(),
                                    static_cast<std::uint16_t>(r.correlation.size()));
    mosquitto_property_add_string(&props, MQTT_PROP_CONTENT_TYPE, "application/json");
    Publish(r.topic, r.payload, false, nullptr, props);
    mosquitto_property_free_all(&props);
  }

  // --- calls ------------------------------------------------------------

  void OnMessage(const mosquitto_message& m, const mosquitto_property* props) {
    std::string topic = m.topic;
    auto head = settings.prefix + "/";
    if (!topic.starts_with(head)) return;
    std::vector<std::string> parts;
    // The prefix is cut off whole and may itself contain slashes. With prefix ctlr,
    // ctlr/L1/psu/call/reset splits into L1, psu, call and reset.
    for (std::size_t at = head.size();;) {
      auto slash = topic.find('/', at);
      parts.push_back(topic.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    if (parts.size() != 4 || parts[2] != "call") return;
    CallRequest call{parts[0], parts[1], parts[3], std::string(static_cast<const char*>(m.payload),
                                                             static_cast<std::size_t>(m.payloadlen)), {}};
    char* responseTopic = nullptr;
    mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &responseTopic, false);
    if (!responseTopic) {
      Trace("MQTT: a call of " + call.operation + " on " + call.device + " without a response topic was not run");
      return;
    }
    call.reply.topic = responseTopic;
    // The library hands out an allocated copy that the receiver must free; the same holds for the
    // correlation data.
    free(responseTopic);
    void* correlation = nullptr;
    std::uint16_t length = 0;
    mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &correlation, &length, false);
    if (correlation) {
      call.reply.correlation.assign(static_cast<const char*>(correlation), length);
      free(correlation);
    }
    auto it = allowed.find(Key(call.line, call.device));
    // A device without settings has no entry, and one without calls has an empty set; both are
    // refused.
    if (it == allowed.end() || !it->second.contains(call.operation)) {
      {
        std::lock_guard lock(mutex);
        ++stats.callsRefused;
      }
      call.reply.payload = ErrorJson("operation " + call.operation + " may not be called over MQTT on device " +
                                         call.line + "/" + call.device,
                                     403);
      PublishReply(call.reply);
      return;
    }
    {
      std::lock_guard lock(callMutex);
      // At most 16 calls wait, besides the one running, so a slow handler cannot make the queue
      // grow without end.
      if (calls.size() >= 16) {
        call.reply.payload = ErrorJson("too many calls waiting; try again later", 503);
        PublishReply(call.reply);
        return;
      }
      calls.push_back(std::move(call));
    }
    callCv.notify_one();
    std::lock_guard lock(mutex);
    ++stats.callsTaken;
  }

  void RunCalls() {
    for (;;) {
      CallRequest call;
      {
        std::unique_lock lock(callMutex);
        callCv.wait(lock, [&] { return callsStopping || !calls.empty(); });
        // Tested before the queue is used, so calls still waiting at Stop are dropped without a
        // reply.
        if (callsStopping) return;
        call = std::move(calls.front());
        calls.pop_front();
      }
      try {
        // Runs without a lock, so OnMessage can queue further calls meanwhile. An empty payload
        // counts as an empty object.
        call.reply.payload = handler ? handler(call.line, call.device, call.operation,
                                               call.args.empty() ? std::string("{}") : call.args)
                                     : ErrorJson("calls are not served", 501);
      } catch (const std::exception& e) {
        // An exception leaving the thread's function would end the process.
        call.reply.payload = ErrorJson(e.what(), 500);
      }
      {
        std::lock_guard lock(mutex);
        // Handed over instead of published here, because only the network thread touches the
        // client.
        replies.push_back(std::move(call.reply));
      }
      Wake();
    }
  }

  // --- the network thread ----------------------------------------------

  // Takes what the callers handed over and sends what can be sent; true when
  // History still holds samples to send now.
  bool Process() {
    std::deque<Sample> taken;
    std::set<std::pair<std::string, std::string>> over;
    std::deque<Event> newEvents;
    std::deque<std::tuple<std::string, std::string, std::string>> newStates;
    std::deque<DeviceInfo> newDevices;
    std::deque<Reply> newReplies;
    bool full = connected && inFlight.size() >= settings.inFlightLimit;
    {
      std::lock_guard lock(mutex);
      // At the in-flight limit the samples stay queued, and the queue may fill until OnSample
      // reports an overflow. The other queues are still emptied.
      if (!full) taken.swap(samples);
      over.swap(overflowed);
      newEvents.swap(events);
      newStates.swap(states);
      newDevices.swap(announcements);
      newReplies.swap(replies);
    }
    for (auto& info : newDevices) {
      DeviceOf(info.line, info.device);
      auto key = Key(info.line, info.device);
      knownDevices[key] = info;
      if (connected) PublishDiscovery(info);
    }
    for (auto& [line, device, state] : newStates) {
      DeviceOf(line, device);
      knownStates[Key(line, device)] = state;
      if (connected) Publish(Topic(line, device, "state"), state, true);
    }
    // Must come before the samples: the queue has a gap for such a device, so History has to fill
    // it from `sent` on.
    for (auto& [line, device] : over) DeviceOf(line, device).catchUp = true;
    for (auto& s : taken) {
      auto& d = DeviceOf(s.line, s.device);
      // A sample not sent here is not lost, as it is in History. While the device catches up,
      // sending a new one would jump over older ones; a seq not above `sent` has already gone out
      // from History.
      if (connected && !d.catchUp && s.seq > d.sent) PublishSample(d, s);
      else if (!connected) d.catchUp = true;
    }
    for (auto& e : newEvents) pendingEvents.push_back(std::move(e));
    while (pendingEvents.size() > 1000) pendingEvents.pop_front();
    while (connected && !pendingEvents.empty()) {
      auto& e = pendingEvents.front();
      Json j{{"line", e.line}, {"device", e.device}, {"seq", e.seq}, {"time", e.time}, {"kind", e.kind},
             {"text", e.text}};
      // An event the library did not take stays at the front for the next connection.
      if (!Publish(Topic(e.line, e.device, "events"), j.dump(), false)) break;
      pendingEvents.pop_front();
    }
    // Replies that finish while the broker is away are discarded.
    if (connected)
      for (auto& r : newReplies) PublishReply(r);

    bool more = false;
    for (auto& [key, d] : devices) {
      if (!connected || !d.catchUp) continue;
      if (inFlight.size() >= settings.inFlightLimit) break;
      // Small batches keep one long backlog from holding up the other devices and Io. With a limit
      // of 1000 and 900 in flight, room is 100.
      std::size_t room = std::min<std::size_t>(256, settings.inFlightLimit - inFlight.size());
      auto batch = history.SamplesAfter(d.line, d.device, d.sent, room);
      for (auto& s : batch)
        if (s.seq > d.sent && connected) PublishSample(d, s);
      {
        std::lock_guard lock(mutex);
        stats.samplesFromHistory += batch.size();
      }
      // A short batch means History is exhausted: 300 stored samples come as 256 and then 44,
      // after which the queue takes over. Samples stored during the read are queued as well.
      if (batch.size() < room) d.catchUp = false;
      else more = true;
    }
    return more && connected && !lost;
  }

  void WriteMarks(bool now) {
    auto t = Clock::now();
    // Spares the store a write for each acknowledgement. After a crash the stored mark may lag,
    // and the samples above it are sent again.
    if (!now && t - lastMarkWrite < std::chrono::milliseconds(200)) return;
    lastMarkWrite = t;
    for (auto& [key, d] : devices) {
      if (!d.dirty) continue;
      history.SetPublishedUpTo(d.line, d.device, d.acked);
      d.dirty = false;
    }
  }

  // One round of the client's I/O, waiting at most `timeoutMs` for it.
  void Io(int timeoutMs) {
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
    int sock = mosq ? mosquitto_socket(mosq) : -1;
    nfds_t n = 1;
    if (sock >= 0) {
      // POLLOUT only while data waits; a writable socket would otherwise end each poll at once.
      fds[1] = {sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq) ? POLLOUT : 0)), 0};
      n = 2;
    }
    poll(fds, n, timeoutMs);
    if (fds[0].revents & POLLIN) {
      // One read resets the counter however many wakes came; left unread, it would keep poll from
      // waiting.
      std::uint64_t count;
      [[maybe_unused]] auto r = read(wakeFd, &count, sizeof count);
    }
    if (!mosq) return;
    int rc = MOSQ_ERR_SUCCESS;
    if (sock >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) rc = mosquitto_loop_read(mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosq && mosquitto_want_write(mosq)) rc = mosquitto_loop_write(mosq, 1);
    // Does the keep-alive work, so it must run regularly; Run waits at most a second for that
    // reason too.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq);
    if (rc != MOSQ_ERR_SUCCESS && !lost) {
      lost = true;
      lostReason = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    }
    if (lost) Lose(lostReason);
  }

  void Run() {
    // Opens the configured devices at once, so their stored backlog goes out even if no new sample
    // comes.
    for (auto& d : settings.devices) DeviceOf(d.line, d.device);
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
      }
      if (!mosq && Clock::now() >= nextAttempt) Connect();
      bool more = Process();
      // Process may have met a failure while publishing; the client is dropped before Io would use
      // it.
      if (lost) Lose(lostReason);
      WriteMarks(false);
      int timeout = 1000;
      if (more) timeout = 0;
      else if (!mosq)
        timeout = static_cast<int>(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - Clock::now()).count(), 0, 1000));
      Io(timeout);
    }
    Shutdown();
  }

  void Shutdown() {
    if (connected) {
      Process();
      // A proper disconnect makes the broker discard the will, so offline has to be published
      // here.
      Publish(ServiceTopic(), "offline", true);
      auto deadline = Clock::now() + std::chrono::seconds(1);
      // Io may call Lose, which clears `connected` and the client; testing `connected` first keeps
      // a null client from being used.
      while (connected && !lost && (!inFlight.empty() || mosquitto_want_write(mosq)) && Clock::now() < deadline)
        Io(50);
      if (mosq && !lost) {
        mosquitto_disconnect_v5(mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
        mosquitto_loop_write(mosq, 1);
      }
    }
    if (mosq) mosquitto_destroy(mosq);
    mosq = nullptr;
    connected = false;
    // Comes after the wait so that late acknowledgements count. Samples still open stay above the
    // mark and are sent after the next start.
    WriteMarks(true);
  }
};

Bridge::Bridge(Settings settings, History& history, CallHandler handler)
    : impl_(std::make_unique<Impl>(std::move(settings), history, std::move(handler))) {
  // Runs once per process, before Connect can create a client.
  static LibInit init;
}

// Both threads must have ended before Impl goes, since they use its members and its descriptor.
Bridge::~Bridge() { Stop(); }

void Bridge::Start() {
  auto& i = *impl_;
  if (i.started) return;
  if (!i.settings.passwordFile.empty()) {
    // Read before `started` is set, so after a failure Start can be called again. Only the first
    // line counts, without a trailing carriage return.
    std::ifstream in(i.settings.passwordFile);
    if (!in) throw std::runtime_error("MQTT password file " + i.settings.passwordFile + " cannot be read");
    std::getline(in, i.password);
    if (!i.password.empty() && i.password.back() == '\r') i.password.pop_back();
  }
  i.started = true;
  i.callThread = std::thread([&i] { i.RunCalls(); });
  i.thread = std::thread([&i] { i.Run(); });
}

void Bridge::Stop() {
  auto& i = *impl_;
  if (!i.started) return;
  {
    std::lock_guard lock(i.mutex);
    i.stopping = true;
  }
  i.Wake();
  i.thread.join();
  {
    std::lock_guard lock(i.callMutex);
    i.callsStopping = true;
  }
  i.callCv.notify_all();
  // Waits for a handler that is still running; its reply is no longer sent, as the network thread
  // has ended.
  i.callThread.join();
  i.started = false;
}

void Bridge::OnSample(const Sample& s) {
  auto& i = *impl_;
  {
    std::lock_guard lock(i.mutex);
    if (i.samples.size() < i.settings.queueLimit) {
      i.samples.push_back(s);
    } else {
      i.overflowed.emplace(s.line, s.device);
      ++i.stats.queueOverflows;
    }
  }
  i.Wake();
}

void Bridge::OnEvent(const Event& e) {
  auto& i = *impl_;
  {
    std::lock_guard lock(i.mutex);
    i.events.push_back(e);
    // Drops the oldest, so a stalled network thread leaves the newest 1000 events.
    if (i.events.size() > 1000) i.events.pop_front();
  }
  i.Wake();
}

void Bridge::OnDeviceState(const std::string& line, const std::string& device, const std::string& state) {
  auto& i = *impl_;
  {
    std::lock_guard lock(i.mutex);
    i.states.emplace_back(line, device, state);
  }
  i.Wake();
}

void Bridge::AnnounceDevice(const DeviceInfo& info) {
  auto& i = *impl_;
  {
    std::lock_guard lock(i.mutex);
    i.announcements.push_back(info);
  }
  i.Wake();
}

BridgeStats Bridge::Stats() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stats;
}

std::string Bridge::ValuesTopic(const std::string& prefix, const std::string& line, const std::string& device) {
  // Must stay equal to what Topic builds for the "values" leaf, which PublishSample uses.
  return prefix + "/" + line + "/" + device + "/values";
}

std::string Bridge::ServiceStateTopic() const { return impl_->ServiceTopic(); }

std::string Bridge::SampleJson(const Sample& s) {
  // A missing value is sent as null, not left out, and the discovery templates test for that.
  // Setting it below keeps its place in the key order.
  Json j{{"line", s.line},       {"device", s.device},   {"seq", s.seq},
         {"time", s.time},       {"channel", s.channel}, {"measured", nullptr},
         {"target", nullptr},    {"state", s.state}};
  if (s.measured) j["measured"] = *s.measured;
  if (s.target) j["target"] = *s.target;
  return j.dump();
}

}  // namespace ctlrd::mqtt
