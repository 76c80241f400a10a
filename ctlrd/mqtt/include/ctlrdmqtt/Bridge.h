// The service's bridge to an MQTT broker: samples, events and device states
// published under one prefix, Home Assistant discovery, calls taken from the
// broker, and samples stored while the broker is away sent once it is back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ctlrd::mqtt {

struct Sample {
  std::string line, device;
  std::int64_t seq = 0;
  std::string time;  // ISO 8601 UTC with Z
  int channel = 0;
  std::optional<double> measured, target;
  std::string state;
};

struct Event {
  std::string line, device;
  std::int64_t seq = 0;
  std::string time, kind, text;
};

// Where the bridge reads the samples it could not send at once, and keeps
// how far each device's samples have reached the broker. Called from the
// bridge's own thread only.
class History {
 public:
  virtual ~History() = default;
  // Samples of `device` with seq > after, oldest first, at most `limit`.
  virtual std::vector<Sample> SamplesAfter(const std::string& line, const std::string& device,
                                           std::int64_t after, std::size_t limit) = 0;
  // The last seq the broker acknowledged for the device (0: none).
  virtual std::int64_t PublishedUpTo(const std::string& line, const std::string& device) = 0;
  virtual void SetPublishedUpTo(const std::string& line, const std::string& device,
                                std::int64_t seq) = 0;
};

// Runs a call taken from the broker; returns the JSON reply. Called from a
// thread of the bridge's own (never the network thread), one call at a time.
using CallHandler = std::function<std::string(const std::string& line, const std::string& device,
                                              const std::string& operation,
                                              const std::string& jsonArgs)>;

// One device the configuration names, with the operations MQTT may call on it.
struct DeviceSettings {
  std::string line, device;
  std::vector<std::string> calls;
};

struct Settings {
  std::string url;  // mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883)
  std::string prefix = "ctlr";
  std::string username;
  std::string passwordFile;  // the password is read from it at Start
  std::string caFile;        // mqtts: the CA that signed the broker's certificate (else the system's)
  std::string clientId;      // also names the service in topics; "ctlrd" when empty
  std::vector<DeviceSettings> devices;
  std::size_t queueLimit = 10000;  // samples waiting for the network thread; more are read back from History
  std::size_t inFlightLimit = 1000;  // samples sent and not yet acknowledged
  std::chrono::milliseconds reconnectMin{250}, reconnectMax{4000};
  int keepAliveSeconds = 30;
  // Diagnostics (connection made, lost, refused); never sees the password.
  std::function<void(const std::string&)> trace;
};

// What Home Assistant is told about a device.
struct DeviceInfo {
  std::string line, device, model, serial;
  int channels = 1;
  std::optional<std::string> unit;
};

// Counters for the service's metrics.
struct BridgeStats {
  bool connected = false;
  std::uint64_t samplesPublished = 0, samplesAcknowledged = 0, samplesFromHistory = 0,
                queueOverflows = 0, connects = 0, callsTaken = 0, callsRefused = 0;
};

class Bridge {
 public:
  // Throws std::invalid_argument for a URL it cannot use.
  Bridge(Settings, History&, CallHandler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Reads the password file (throws std::runtime_error naming the file when it
  // cannot) and starts the bridge's threads; the connection is made by them.
  void Start();
  // Says the service is offline, waits a little for acknowledgements, stops.
  void Stop();

  // None of these waits for the broker: each hands its item to the bridge's
  // thread. A sample must be in History before OnSample is called.
  void OnSample(const Sample&);
  void OnEvent(const Event&);
  void OnDeviceState(const std::string& line, const std::string& device, const std::string& state);
  void AnnounceDevice(const DeviceInfo&);

  BridgeStats Stats() const;

  // Topic helpers, for the service and its tests.
  static std::string ValuesTopic(const std::string& prefix, const std::string& line,
                                 const std::string& device);
  std::string ServiceStateTopic() const;

  // The JSON of a sample as published on the values topic.
  static std::string SampleJson(const Sample&);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The parts of an MQTT URL.
struct BrokerAddress {
  std::string host;
  int port = 1883;
  bool tls = false;
};
// Throws std::invalid_argument naming what is wrong.
BrokerAddress ParseUrl(const std::string& url);

}  // namespace ctlrd::mqtt
