/*
 * Turns TOML text into a checked Config and stops at the first mistake it meets. Load reads the
 * bytes and passes them to Parse, which builds the toml++ tree and sends it, with one Reader,
 * through the section readers. The Reader holds just the file's name and turns a node's position
 * into the place given in the message of a ConfigError. Lines are collected before devices,
 * because a device's line is looked up among them. ParseDuration and SplitListen return nullopt
 * instead of throwing, so that the section readers can name the key at fault.
 */
#include "ctlrconfig/Config.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <toml++/toml.h>

namespace ctlrd::config {
namespace {

// The error text for a bad model in ReadDevices spells this list out again, so a model added here
// has to be added there too.
constexpr std::array kModels{"k40", "k12x", "k12", "p9", "p9gk"};

// Reports mistakes with the place of the node they are about.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void Fail(const toml::node* node, const std::string& key, const std::string& what) const {
        Fail(node ? static_cast<int>(node->source().begin.line) : 0, key, what);
    }
    [[noreturn]] void Fail(int line, const std::string& key, const std::string& what) const {
        std::ostringstream out;
        out << file_ << ':' << line << ": " << key << ": " << what;
        throw ConfigError(out.str());
    }

    // Every key of `table` must be one of `known`.
    void OnlyKeys(const toml::table& table, const std::string& path, std::initializer_list<std::string_view> known) const {
        // toml++ keeps a table sorted by key, so of two unknown keys the first in that order is
        // reported, not the first in the file.
        for (const auto& [key, node] : table) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                std::string hint;
                // The hint goes with this key in whichever table is being checked, not just in
                // [mqtt].
                if (key.str() == "password")
                    hint = " (put the password in a file named by password_file)";
                Fail(&node, Join(path, key.str()), "unknown key" + hint);
            }
        }
    }

    // The root table has an empty path, which must not leave a leading dot: "" and "mqtt" give
    // "mqtt", "lines[0]" and "port" give "lines[0].port".
    static std::string Join(const std::string& path, std::string_view key) {
        return path.empty() ? std::string(key) : path + "." + std::string(key);
    }

    // A string value; nullopt when the key is absent.
    std::optional<std::string> String(const toml::table& table, const std::string& path, std::string_view key,
                                      bool allowEmpty = false) const {
        const toml::node* node = table.get(key);
        if (!node)
            return std::nullopt;
        // A value of another type is an error and not an absent key; otherwise listen = 5 would
        // quietly leave the default in force.
        const auto* value = node->as_string();
        if (!value)
            Fail(node, Join(path, key), "expected a string");
        // Refusing "" lets the callers use an empty field to mean that the key was not given, and
        // lets Name look at the first character without a check.
        if (!allowEmpty && value->get().empty())
            Fail(node, Join(path, key), "must not be empty");
        return value->get();
    }

    // Both bounds are allowed values. The callers pass bounds that fit an int, which is why they
    // can narrow the result without losing anything.
    std::optional<std::int64_t> Integer(const toml::table& table, const std::string& path, std::string_view key,
                                        std::int64_t min, std::int64_t max) const {
        const toml::node* node = table.get(key);
        if (!node)
            return std::nullopt;
        // There is no conversion between types: "30" in quotes and 30.0 are both refused.
        const auto* value = node->as_integer();
        if (!value)
            Fail(node, Join(path, key), "expected an integer");
        if (value->get() < min || value->get() > max)
            Fail(node, Join(path, key),
                 "out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
        return value->get();
    }

    // String has already dealt with a wrong type or an empty text, so what fails here is the
    // format, zero or a number too large for ParseDuration.
    std::optional<std::chrono::milliseconds> Duration(const toml::table& table, const std::string& path,
                                                      std::string_view key) const {
        auto text = String(table, path, key);
        if (!text)
            return std::nullopt;
        auto duration = ParseDuration(*text);
        if (!duration)
            Fail(table.get(key), Join(path, key), "expected a duration such as \"500ms\", \"2s\", \"1m\", \"1h\"");
        return duration;
    }

    // Returns nullptr for an absent key, so that the caller keeps its defaults. An inline table
    // such as poll = { values = "2s" } is a table for toml++ as well and passes.
    const toml::table* Table(const toml::table& parent, const std::string& path, std::string_view key) const {
        const toml::node* node = parent.get(key);
        if (!node)
            return nullptr;
        const auto* table = node->as_table();
        if (!table)
            Fail(node, Join(path, key), "expected a table");
        return table;
    }

    // Required, unlike the other readers' values: a missing name fails with the line of the whole
    // table, as there is no node of its own to point to.
    void Name(const toml::table& table, const std::string& path, std::string& out) const {
        auto name = String(table, path, "name");
        if (!name)
            Fail(&table, Join(path, "name"), "missing");
        // The cast matters: std::isalnum is undefined for a negative char, which bytes above 127
        // can be.
        bool ok = name->size() <= 64 && std::isalnum(static_cast<unsigned char>(name->front()));
        for (char c : *name)
            ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.');
        if (!ok)
            Fail(table.get("name"), Join(path, "name"),
                 "\"" + *name + "\": use letters, digits, '_', '-' and '.' (64 at most, starting with a letter or digit)");
        out = *name;
    }

    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// Without a [service] table the defaults stand and the token check is skipped, which holds only as
// long as the default listen address is a loopback one.
void ReadService(const Reader& r, const toml::table& root, Service& service) {
    const toml::table* table = r.Table(root, "", "service");
    if (!table)
        return;
    r.OnlyKeys(*table, "service", {"listen", "data", "retention_days", "token_file"});
    if (auto listen = r.String(*table, "service", "listen")) {
        if (!SplitListen(*listen))
            r.Fail(table->get("listen"), "service.listen", "\"" + *listen + "\": expected HOST:PORT");
        service.listen = *listen;
    }
    if (auto data = r.String(*table, "service", "data"))
        service.data = *data;
    if (auto days = r.Integer(*table, "service", "retention_days", 1, 36500))
        service.retentionDays = static_cast<int>(*days);
    if (auto token = r.String(*table, "service", "token_file"))
        service.tokenFile = *token;
    auto hostPort = SplitListen(service.listen);
    if (!IsLoopback(hostPort->host) && service.tokenFile.empty())
        r.Fail(table->get("listen"), "service.listen",
               "\"" + service.listen + "\" is not a loopback address: set service.token_file");
}

// Fills a local Mqtt and hands it over at the end; `out` stays nullopt when there is no [mqtt]
// table, which is how the rest tells that MQTT is not configured.
void ReadMqtt(const Reader& r, const toml::table& root, std::optional<Mqtt>& out) {
    const toml::table* table = r.Table(root, "", "mqtt");
    if (!table)
        return;
    r.OnlyKeys(*table, "mqtt", {"url", "prefix", "username", "password_file", "ca_file", "client_id"});
    Mqtt mqtt;
    auto url = r.String(*table, "mqtt", "url");
    if (!url)
        r.Fail(table, "mqtt.url", "missing");
    // Only the scheme is compared here; host and port are not taken apart.
    if (!url->starts_with("mqtt://") && !url->starts_with("mqtts://"))
        r.Fail(table->get("url"), "mqtt.url", "\"" + *url + "\": expected mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    mqtt.url = *url;
    if (auto prefix = r.String(*table, "mqtt", "prefix")) {
        // These two are the wildcards of MQTT subscriptions and are not allowed in a topic that is
        // published to.
        if (prefix->find_first_of("#+") != std::string::npos)
            r.Fail(table->get("prefix"), "mqtt.prefix", "must not contain '#' or '+'");
        mqtt.prefix = *prefix;
    }
    // These four are optional; an empty field means that the key was absent, because String
    // refuses an empty value.
    mqtt.username = r.String(*table, "mqtt", "username").value_or("");
    mqtt.passwordFile = r.String(*table, "mqtt", "password_file").value_or("");
    mqtt.caFile = r.String(*table, "mqtt", "ca_file").value_or("");
    mqtt.clientId = r.String(*table, "mqtt", "client_id").value_or("");
    out = std::move(mqtt);
}

// Calls `each` for every table of the array of tables `key`.
void ForEachTable(const Reader& r, const toml::table& root, std::string_view key,
                  const std::function<void(const toml::table&, const std::string&)>& each) {
    // An absent key is no error: `each` is not called and the caller's list stays empty.
    const toml::node* node = root.get(key);
    if (!node)
        return;
    const auto* array = node->as_array();
    if (!array)
        r.Fail(node, std::string(key), "expected an array of tables ([[" + std::string(key) + "]])");
    for (std::size_t i = 0; i < array->size(); ++i) {
        // The index counts from 0 in file order, so the second [[lines]] table is reported as
        // "lines[1]".
        std::string path = std::string(key) + "[" + std::to_string(i) + "]";
        // An array can also be written inline, as in lines = [1, 2], so its elements need not be
        // tables.
        const auto* table = (*array)[i].as_table();
        if (!table)
            r.Fail(&(*array)[i], path, "expected a table");
        each(*table, path);
    }
}

void ReadLines(const Reader& r, const toml::table& root, std::vector<Line>& lines) {
    ForEachTable(r, root, "lines", [&](const toml::table& table, const std::string& path) {
        r.OnlyKeys(table, path, {"name", "port"});
        Line line;
        line.sourceLine = static_cast<int>(table.source().begin.line);
        r.Name(table, path, line.name);
        // Compares with the lines accepted so far; this one is appended only after its checks, or
        // it would clash with itself. Unique names are what FindLine and the devices' line key
        // rely on.
        for (const Line& other : lines)
            if (other.name == line.name)
                r.Fail(table.get("name"), path + ".name",
                       "\"" + line.name + "\" already names the line at line " + std::to_string(other.sourceLine));
        auto port = r.String(table, path, "port");
        if (!port)
            r.Fail(&table, path + ".port", "missing");
        line.port = *port;
        lines.push_back(std::move(line));
    });
}

void ReadDevices(const Reader& r, const toml::table& root, const std::vector<Line>& lines, std::vector<Device>& devices) {
    ForEachTable(r, root, "devices", [&](const toml::table& table, const std::string& path) {
        r.OnlyKeys(table, path, {"name", "line", "address", "model", "poll", "mqtt_calls"});
        Device device;
        device.sourceLine = static_cast<int>(table.source().begin.line);
        r.Name(table, path, device.name);
        for (const Device& other : devices)
            if (other.name == device.name)
                r.Fail(table.get("name"), path + ".name",
                       "\"" + device.name + "\" already names the device at line " + std::to_string(other.sourceLine));
        auto line = r.String(table, path, "line");
        if (!line) {
            // The line may be left out only when there is no choice. With no lines at all this
            // fails too, so front() below has exactly one element to take.
            if (lines.size() != 1)
                r.Fail(&table, path + ".line", "missing (needed when there is not exactly one line)");
            line = lines.front().name;
        } else if (std::none_of(lines.begin(), lines.end(), [&](const Line& l) { return l.name == *line; })) {
            r.Fail(table.get("line"), path + ".line", "\"" + *line + "\": no such line in [[lines]]");
        }
        device.line = *line;
        auto address = r.Integer(table, path, "address", 1, 254);
        if (!address)
            r.Fail(&table, path + ".address", "missing");
        device.address = static_cast<int>(*address);
        // An address has to be unique on its line only; address 1 may appear on two lines. The
        // check needs device.line settled first, so that a line filled in by default counts as
        // well.
        for (const Device& other : devices)
            if (other.line == device.line && other.address == device.address)
                r.Fail(table.get("address"), path + ".address",
                       "address " + std::to_string(device.address) + " on line \"" + device.line +
                           "\" is already used by \"" + other.name + "\"");
        if (auto model = r.String(table, path, "model")) {
            if (std::find(kModels.begin(), kModels.end(), *model) == kModels.end())
                r.Fail(table.get("model"), path + ".model", "\"" + *model + "\": expected one of k40 k12x k12 p9 p9gk");
            device.model = *model;
        }
        // Each key replaces just its own default: a poll table with only clock = "10m" still reads
        // values every 2 s.
        if (const toml::table* poll = r.Table(table, path, "poll")) {
            std::string pollPath = path + ".poll";
            r.OnlyKeys(*poll, pollPath, {"values", "clock", "recordings"});
            if (auto d = r.Duration(*poll, pollPath, "values"))
                device.poll.values = *d;
            if (auto d = r.Duration(*poll, pollPath, "clock"))
                device.poll.clock = *d;
            if (auto d = r.Duration(*poll, pollPath, "recordings"))
                device.poll.recordings = *d;
            // Exactly 100ms is accepted. The default of 2 s passes, so a failure here means the
            // key was given and its node exists.
            if (device.poll.values < std::chrono::milliseconds(100))
                r.Fail(poll->get("values"), pollPath + ".values", "100ms at least");
        }
        // Names are checked for being non-empty strings and are not looked up in a list of
        // operations. An absent key and an empty array both leave mqttCalls empty.
        if (const toml::node* calls = table.get("mqtt_calls")) {
            const auto* array = calls->as_array();
            if (!array)
                r.Fail(calls, path + ".mqtt_calls", "expected an array of operation names");
            for (const toml::node& call : *array) {
                const auto* name = call.as_string();
                if (!name || name->get().empty())
                    r.Fail(&call, path + ".mqtt_calls", "expected an operation name (a string)");
                device.mqttCalls.push_back(name->get());
            }
        }
        devices.push_back(std::move(device));
    });
}

} // namespace

// Takes the leading digits as the number and all that follows as the unit, which must match
// exactly: "2 s" leaves " s" and "1.5s" leaves ".5s", and both are refused.
std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text) {
    std::size_t digits = 0;
    std::int64_t value = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        // Checked before the next digit is added, so value ends at 10,000,000,009 at most. Times
        // 86,400,000 for days that is about 8.6e17, well inside an int64.
        if (value > 1'000'000'000)
            return std::nullopt;
        value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    // Covers a text without a number, such as "s", and any spelling of zero, such as "000ms".
    if (digits == 0 || value == 0)
        return std::nullopt;
    std::string_view unit = text.substr(digits);
    static const std::map<std::string_view, std::int64_t> units{
        {"ms", 1}, {"s", 1000}, {"m", 60'000}, {"h", 3'600'000}, {"d", 86'400'000}};
    auto it = units.find(unit);
    if (it == units.end())
        return std::nullopt;
    return std::chrono::milliseconds(value * it->second);
}

// Splits the text and checks the port; the host is not resolved or checked beyond being non-empty.
std::optional<HostPort> SplitListen(std::string_view listen) {
    HostPort out;
    std::string_view rest;
    if (listen.starts_with('[')) {
        auto close = listen.find(']');
        // The size test comes first so that the index after the bracket stays in range; "[::1]"
        // without a port ends here.
        if (close == std::string_view::npos || close + 1 >= listen.size() || listen[close + 1] != ':')
            return std::nullopt;
        // For "[::1]:80" close is 4: the host is the 3 characters from 1, "::1", and the port text
        // starts at 6.
        out.host = std::string(listen.substr(1, close - 1));
        rest = listen.substr(close + 2);
    } else {
        auto colon = listen.rfind(':');
        // A second colon means an IPv6 address without brackets, where the port cannot be told
        // apart: "::1:80" is refused.
        if (colon == std::string_view::npos || listen.substr(0, colon).find(':') != std::string_view::npos)
            return std::nullopt;
        out.host = std::string(listen.substr(0, colon));
        rest = listen.substr(colon + 1);
    }
    // Five digits at most keep the sum below at 99999 or less, so it cannot overflow. Leading
    // zeros count as digits.
    if (out.host.empty() || rest.empty() || rest.size() > 5)
        return std::nullopt;
    for (char c : rest) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        out.port = out.port * 10 + (c - '0');
    }
    // Port 0 passes; 70000 has five digits and is caught here.
    if (out.port > 65535)
        return std::nullopt;
    return out;
}

// Compares text and resolves no name. It expects the host as SplitListen returns it: "[::1]" with
// its brackets would not match.
bool IsLoopback(std::string_view host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

Config Parse(std::string_view text, const std::string& file) {
    Reader r(file);
    toml::table root;
    try {
        // The parser's own exception is turned into a ConfigError, so callers have one type to
        // catch; "syntax" stands where the key would be.
        root = toml::parse(text, file);
    } catch (const toml::parse_error& error) {
        r.Fail(static_cast<int>(error.source().begin.line), "syntax", std::string(error.description()));
    }
    // Runs before the sections are read, so a misspelt section name is reported instead of being
    // taken for an absent one.
    r.OnlyKeys(root, "", {"service", "mqtt", "lines", "devices"});
    Config config;
    config.file = file;
    ReadService(r, root, config.service);
    ReadMqtt(r, root, config.mqtt);
    ReadLines(r, root, config.lines);
    // Must follow ReadLines: with config.lines still empty, every device would be refused for its
    // line.
    ReadDevices(r, root, config.lines, config.devices);
    return config;
}

Config Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ConfigError(path + ":0: file: cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path);
}

// The pointer leads into config.devices, so it lasts only as long as that vector is alive and
// unchanged; do not pass a temporary Config. In a Config from Parse names are unique, so the first
// match is the only one.
const Device* FindDevice(const Config& config, std::string_view name) {
    for (const Device& device : config.devices)
        if (device.name == name)
            return &device;
    return nullptr;
}

const Line* FindLine(const Config& config, std::string_view name) {
    for (const Line& line : config.lines)
        if (line.name == name)
            return &line;
    return nullptr;
}

std::string DefaultPath(const std::string& explicitPath) {
    if (!explicitPath.empty())
        return explicitPath;
    std::vector<std::string> candidates;
    // Returned without looking whether the file exists, like the explicit path, so a wrong value
    // shows up as an error in Load and not as another file being used. A variable set to nothing
    // counts as unset here and below.
    if (const char* env = std::getenv("CTLR_CONFIG"); env && *env)
        return env;
    // XDG_CONFIG_HOME takes the place of HOME: when it is set, ~/.config is not tried.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        candidates.push_back(std::string(xdg) + "/ctlr/ctlr.toml");
    else if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(std::string(home) + "/.config/ctlr/ctlr.toml");
    candidates.emplace_back("/etc/ctlrd/ctlrd.toml");
    for (const std::string& candidate : candidates) {
        std::error_code ec;
        // With the error_code overload a folder that cannot be searched counts as having no file,
        // instead of throwing.
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return "";
}

} // namespace ctlrd::config
