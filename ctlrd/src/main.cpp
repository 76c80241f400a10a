// ctlrd: owns a plant's serial lines, polls every device, keeps the history
// in SQLite and serves the HTTP API. `ctlrd --config FILE`, or `ctlrd --demo`
// for a simulated line of every model.

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Api.h"
#include "Demo.h"
#include "LocalSocket.h"
#include "Service.h"
#include "ctlrconfig/Config.h"
#ifdef CTLRD_HAVE_MQTT
#include "ServiceLink.h"
#endif

namespace {

// Ends the process with status 2, which the tests expect for refused settings. std::exit does not
// unwind the stack, so objects local to main are not destroyed on this way out.
[[noreturn]] void Die(const std::string& text) {
    std::fprintf(stderr, "ctlrd: %s\n", text.c_str());
    std::exit(2);
}

// The token of a token file: the file must be the service's own secret.
std::string ReadToken(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Die("token_file " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) Die("token_file " + path + ": not a regular file");
    // A single group or other bit is enough to refuse the file: 0644 & 077 leaves 044, while 0600
    // and 0400 leave 0.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        Die("token_file " + path + ": mode " + mode + " lets others read it: chmod 600 it");
    }
    std::ifstream in(path);
    std::string token;
    // The token is the first line alone. Trailing blanks and a carriage return are cut, since they
    // would otherwise count as part of the token.
    std::getline(in, token);
    while (!token.empty() && (token.back() == '\r' || token.back() == ' ' || token.back() == '\t')) token.pop_back();
    // Measured after trimming, so blanks cannot pad a short token. A file that cannot be opened
    // leaves the token empty and ends here as well.
    if (token.size() < 16) Die("token_file " + path + ": the token must be 16 characters at least");
    return token;
}

// 32 random bytes in hex, written 0600 to `path`.
std::string NewToken(const std::string& path) {
    // Each byte gives two hex digits, high half first, so the token is 64 characters long.
    unsigned char bytes[32];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) Die("cannot read /dev/urandom");
    std::string token;
    for (unsigned char b : bytes) {
        static const char* hex = "0123456789abcdef";
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    ::unlink(path.c_str());
    // The mode given to open applies only when the file is created. Removing the old file first
    // and insisting on O_EXCL means that a file or link already at this path cannot pass on its
    // own mode or target.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Die(path + ": " + std::strerror(errno));
    const std::string line = token + "\n";
    // A short write counts as a failure too, or the file would hold another token than the one in
    // memory.
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) Die(path + ": cannot be written");
    ::close(fd);
    return token;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("ctlrd: watches a plant's controllers, keeps their history and serves it over HTTP");
    std::string configPath, listen, data, mqttUrl, demoFaults, demoLine, socketPath;
    bool demo = false, printToken = false;
    app.add_option("--config", configPath, "the configuration file (TOML)");
    app.add_flag("--demo", demo, "run a simulated line of every model (no hardware)");
    app.add_option("--listen", listen, "HOST:PORT of the HTTP API (port 0: any free port)");
    app.add_option("--data", data, "folder of the history (ctlrd.sqlite)");
    app.add_option("--socket", socketPath,
                   "the local socket through which ctlr reaches the lines (default: $RUNTIME_DIRECTORY/ctlrd.sock "
                   "under systemd, else DATA/ctlrd.sock)");
    app.add_option("--mqtt", mqttUrl, "demo: publish to this broker (mqtt://HOST:PORT)");
    app.add_option("--demo-line", demoLine, "demo: the simulated line's name (demo), for several demos on one broker");
    app.add_flag("--print-token", printToken, "demo: print the token on stdout after the address");
    app.add_option("--demo-faults", demoFaults, "demo: faults of the simulated line, e.g. drop=0.1,late=0.05,noise=0.1,hangup=every:500")
        ->group("");
    CLI11_PARSE(app, argc, argv);
    // Exactly one of the two must be given. With both, the test compares true with true; with
    // neither, false with false; either way it ends here.
    if (demo == !configPath.empty()) Die("give --config FILE or --demo");

    // Signals are taken by the main thread alone.
    sigset_t signals;
    // The signals must be blocked before the first thread starts, because new threads inherit the
    // mask. sigtimedwait below also relies on it: an unblocked SIGTERM would end the process at
    // once, without the orderly stop.
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    ctlrd::ServiceOptions options;
    std::unique_ptr<ctlrd::DemoLine> simulated;
    std::string tokenPath;
    try {
        if (demo) {
            if (data.empty()) {
                char folder[] = "/tmp/ctlrd-demo-XXXXXX";
                if (!::mkdtemp(folder)) Die("cannot make a temporary folder");
                data = folder;
            }
            std::filesystem::create_directories(data);
            simulated = std::make_unique<ctlrd::DemoLine>(data + "/demo.tty", demoFaults);
            options.config = simulated->Config();
            if (!demoLine.empty()) {
                // The devices name their line, so the line and its devices have to be renamed
                // together.
                options.config.lines.front().name = demoLine;
                for (auto& d : options.config.devices) d.line = demoLine;
            }
            options.config.service.data = data;
            if (!mqttUrl.empty()) {
                options.config.mqtt.emplace();
                options.config.mqtt->url = mqttUrl;
            }
            if (!listen.empty()) options.config.service.listen = listen;
            tokenPath = data + "/token";
            // A demo gets a new token at each start, replacing the one a former run left in the
            // same folder.
            options.token = NewToken(tokenPath);
            // The lambda refers to the pointer in main, which is declared before the service and
            // so outlives it.
            options.power = [&simulated](const std::string& device, bool on) { return simulated->Power(device, on); };
            // Offline devices are asked again sooner than on a plant, so that the demo shows it.
            options.timing.firstRetry = std::chrono::milliseconds(2000);
            options.timing.maxRetry = std::chrono::milliseconds(10000);
        } else {
            // The command line wins over the file: its values are written over the loaded ones.
            // The default folder is filled in last, when neither of them named one.
            options.config = ctlrd::config::Load(configPath);
            if (!listen.empty()) options.config.service.listen = listen;
            if (!data.empty()) options.config.service.data = data;
            if (options.config.service.data.empty()) options.config.service.data = "/var/lib/ctlrd";
            if (!options.config.service.tokenFile.empty()) options.token = ReadToken(options.config.service.tokenFile);
        }
    } catch (const ctlrd::config::ConfigError& e) {
        Die(e.what());
    } catch (const std::exception& e) {
        Die(e.what());
    }
    const auto hostPort = ctlrd::config::SplitListen(options.config.service.listen);
    if (!hostPort) Die("--listen " + options.config.service.listen + ": expected HOST:PORT");
    // Checked on the final address, after --listen has had its say over the file. A demo has a
    // token by now, so this stops only a service run from a configuration.
    if (!ctlrd::config::IsLoopback(hostPort->host) && options.token.empty())
        Die("listening on " + options.config.service.listen + " (not loopback) needs a token file (service.token_file)");

    options.databasePath = options.config.service.data + "/ctlrd.sqlite";
    // The order of these declarations matters. The API, the socket and the MQTT link are given a
    // reference to the service; locals are destroyed in reverse order, so they go before it.
    std::unique_ptr<ctlrd::Service> service;
    std::unique_ptr<ctlrd::Api> api;
    std::unique_ptr<ctlrd::LocalSocket> local;
#ifdef CTLRD_HAVE_MQTT
    std::unique_ptr<ctlrd::mqtt::ServiceLink> mqtt;
#endif
    int port = 0;
    try {
        std::filesystem::create_directories(options.config.service.data);
        service = std::make_unique<ctlrd::Service>(options);
        api = std::make_unique<ctlrd::Api>(*service);
#ifdef CTLRD_HAVE_MQTT
        if (options.config.mqtt) {
            mqtt = std::make_unique<ctlrd::mqtt::ServiceLink>(
                *service, options.config, [](const std::string& text) { std::fprintf(stderr, "ctlrd: %s\n", text.c_str()); });
            mqtt->Start();
        }
#else
        if (options.config.mqtt) Die("this ctlrd was built without MQTT");
#endif
        // The port is bound before anything is announced. For port 0 the printed address needs the
        // number returned here, not the configured one.
        port = api->Bind(hostPort->host, hostPort->port);
        if (socketPath.empty()) {
            const char* runtime = std::getenv("RUNTIME_DIRECTORY");
            // An empty RUNTIME_DIRECTORY is treated like an unset one; otherwise the socket would
            // land in the root folder as /ctlrd.sock.
            socketPath = (runtime != nullptr && *runtime != '\0' ? std::string(runtime) : options.config.service.data) + "/ctlrd.sock";
        }
        local = std::make_unique<ctlrd::LocalSocket>(*service, socketPath);
    } catch (const std::exception& e) {
        Die(e.what());
    }
    // The simulated devices start before the service that polls them, and the service before the
    // API and the socket that hand requests to it.
    if (simulated) simulated->Start();
    service->Start();
    api->Start();
    try {
        local->Start();
    } catch (const std::exception& e) {
        Die(e.what());
    }

    const std::string host = hostPort->host.find(':') != std::string::npos ? "[" + hostPort->host + "]" : hostPort->host;
    std::printf("listening on http://%s:%d\n", host.c_str(), port);
    if (demo && printToken) std::printf("token %s\n", options.token.c_str());
    // Stdout is fully buffered when it is a pipe. Without the flush, a program that waits for the
    // address line would not see it while the service runs.
    std::fflush(stdout);
    if (demo)
        std::fprintf(stderr, "ctlrd: demo line of %zu simulated devices on %s; history in %s; token in %s\n",
                     options.config.devices.size(), options.config.lines.front().port.c_str(), options.databasePath.c_str(),
                     tokenPath.c_str());
    else
        std::fprintf(stderr, "ctlrd: %zu lines, %zu devices; history in %s\n", options.config.lines.size(),
                     options.config.devices.size(), options.databasePath.c_str());
    std::fprintf(stderr, "ctlrd: ctlr reaches the lines as --port ctlrd://LINE?socket=%s\n", local->Path().c_str());
    // Sent once the API and the socket have been started, so units ordered after this one find
    // them. Outside systemd the call does nothing.
    sd_notify(0, "READY=1");

    std::uint64_t watchdogUs = 0;
    const bool watchdog = sd_watchdog_enabled(0, &watchdogUs) > 0;
    while (true) {
        // The wait ends after a second even without a signal, so the heartbeats are looked at
        // about once a second.
        timespec wait{};
        wait.tv_sec = 1;
        const int sig = sigtimedwait(&signals, nullptr, &wait);
        // SIGHUP is taken from the queue too, but does not end the loop: a closed terminal leaves
        // the service running.
        if (sig == SIGTERM || sig == SIGINT) break;
        if (watchdog) {
            // Alive only while every line's thread goes round its loop.
            const auto now = std::chrono::steady_clock::now();
            // One stuck line is enough to withhold the notice. With a watchdog of 30 s, a line may
            // be silent for just under 60 s before the notices stop; systemd then acts once its
            // own 30 s have run out.
            bool alive = true;
            for (const auto& line : service->Lines())
                alive = alive && now - line->Heartbeat() < std::chrono::microseconds(watchdogUs) * 2;
            if (alive) sd_notify(0, "WATCHDOG=1");
        }
    }
    sd_notify(0, "STOPPING=1");
    // The entrances close first, so that no new request arrives while the service stops. The
    // simulated line goes last, as the service may still be talking to its devices until its own
    // Stop returns.
    api->Stop();
    local->Stop();
    service->Stop();
#ifdef CTLRD_HAVE_MQTT
    if (mqtt) mqtt->Stop();
#endif
    if (simulated) simulated->Stop();
    return 0;
}
