// The configuration file of a plant: the service's settings, its lines and
// its named devices. Read by the service and by the tool (named devices).
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ctlrd::config {

// How often each kind of data is read from a device.
struct Poll {
    std::chrono::milliseconds values{2000}, clock{3600000}, recordings{60000};
};

struct Device {
    std::string name, line;
    int address = 0;
    std::optional<std::string> model; // k40 k12x k12 p9 p9gk; identified when absent
    Poll poll;
    std::vector<std::string> mqttCalls; // operations MQTT may call on this device
    int sourceLine = 0;                 // where the device's table starts in the file
};

struct Line {
    std::string name, port;
    int sourceLine = 0;
};

struct Mqtt {
    std::string url, prefix = "ctlr", username, passwordFile, caFile, clientId;
};

struct Service {
    std::string listen = "127.0.0.1:8470", data, tokenFile;
    int retentionDays = 30;
};

struct Config {
    std::string file;
    Service service;
    std::optional<Mqtt> mqtt;
    std::vector<Line> lines;
    std::vector<Device> devices;
};

// what(): "FILE:LINE: KEY: what is wrong".
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks the file; throws ConfigError on the first mistake.
Config Load(const std::string& path);
// The same from text already read (`file` names it in messages).
Config Parse(std::string_view text, const std::string& file);

const Device* FindDevice(const Config&, std::string_view name);
const Line* FindLine(const Config&, std::string_view name);

// "HOST:PORT" or "[V6]:PORT" split; nullopt when malformed.
struct HostPort {
    std::string host;
    int port = 0;
};
std::optional<HostPort> SplitListen(std::string_view listen);
// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopback(std::string_view host);

// "500ms", "2s", "1m", "1h", "1d"; nullopt when malformed or zero.
std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text);

// Where the tool looks for the file: explicit, CTLR_CONFIG, the user's
// config folder, then /etc/ctlrd/ctlrd.toml. Empty when none exists (the
// explicit one is returned whether or not it exists).
std::string DefaultPath(const std::string& explicitPath = "");

} // namespace ctlrd::config
