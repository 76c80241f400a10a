// ctlr-sim: simulated controllers on a pseudo-terminal. The first line of
// standard output is the path of the tty to open, or with --listen the name
// of the network port that serves it (tcp://HOST:PORT, rfc2217://HOST:PORT);
// it runs until SIGINT or SIGTERM.

#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ctlrsim/NetServer.h"
#include "ctlrsim/ctlrsim.h"

namespace {

// One parsed --device argument. An empty order means the --order default applies; an empty
// derivation leaves the model's own value in place.
struct DeviceSpec {
    std::string model;
    std::uint8_t address = 1;
    std::optional<ctlrsim::ByteOrder> order;
    std::uint32_t serial = 0;
    std::optional<std::uint8_t> derivation; // the family derivation of the version reply
};

// Empty parts are kept: "k40:1:" gives "k40", "1" and "", and parseDevice then rejects the empty
// one. Text without the separator comes back as a single part.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = text.find(sep, from);
        // On the last part at is npos and the count is huge; substr cuts it at the end of the
        // text.
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// Accepts plain decimal digits only. stoul alone would also take leading blanks, a sign or
// trailing text, so "-1" or "5x" has to be stopped before it. Ten digits are enough for
// 4294967295, the largest limit passed in; 4294967296 passes the digit test and is then refused by
// max.
unsigned long number(const std::string& text, unsigned long max, const std::string& what) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10)
        throw CLI::ValidationError(what, "\"" + text + "\" is not a number");
    const unsigned long v = std::stoul(text);
    if (v > max) throw CLI::ValidationError(what, "\"" + text + "\" is above " + std::to_string(max));
    return v;
}

// MODEL:ADDRESS[:le|be][:serial=N][:derivation=N]
DeviceSpec parseDevice(const std::string& text) {
    const auto parts = split(text, ':');
    if (parts.size() < 2) throw CLI::ValidationError("--device", "\"" + text + "\": use MODEL:ADDRESS[:le|be][:serial=N][:derivation=N]");
    DeviceSpec d;
    d.model = parts[0];
    ctlrsim::ModelSetup(d.model); // an unknown model fails here
    d.address = static_cast<std::uint8_t>(number(parts[1], 254, "--device"));
    // The extras may come in any order, and a repeated one overrides the earlier: "k40:1:le:be"
    // ends up big-endian. The rfind calls with position 0 are prefix tests, and substr skips the 7
    // or 11 characters of the prefix.
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const auto& p = parts[i];
        if (p == "le") d.order = ctlrsim::ByteOrder::Little;
        else if (p == "be") d.order = ctlrsim::ByteOrder::Big;
        else if (p.rfind("serial=", 0) == 0) d.serial = static_cast<std::uint32_t>(number(p.substr(7), 0xFFFFFFFFul, "--device"));
        else if (p.rfind("derivation=", 0) == 0) d.derivation = static_cast<std::uint8_t>(number(p.substr(11), 255, "--device"));
        else throw CLI::ValidationError("--device", "\"" + p + "\" in \"" + text + "\": expected le, be, serial=N or derivation=N");
    }
    return d;
}

std::string models() {
    std::string s;
    for (const auto& m : ctlrsim::Models()) s += "  " + m.name + " (family " + std::to_string(m.family) + "): " + m.description + "\n";
    return s;
}

} // namespace

// Parses everything first, then blocks the signals, builds and starts the line, prints where to
// connect and waits for a signal. Returns 0 after a signal, 1 when serving fails, 2 for an invalid
// argument caught outside the option parser, and otherwise the status the parser chooses.
int main(int argc, char** argv) {
    CLI::App app{"Simulated controllers on a pseudo-terminal. Prints the tty path on the first line of "
                 "standard output and serves until SIGINT or SIGTERM."};
    app.footer("Models:\n" + models() +
               "The passwords are the simulated devices' factory ones, the same on every run; `ctlr login` reads\n"
               "them from the terminal or from CTLR_PASSWORD.\n"
               "Rates: a share (0.1 or 10%) or every:N (every Nth reply). Faults act on replies.\n"
               "Example: ctlr-sim --device k40:1 --device p9:5 --pace --drop 5% --link /tmp/ttySIM");

    std::vector<std::string> deviceTexts;
    std::string order = "le";
    ctlrsim::LineOptions options;
    // A reference into options, so fault settings bound through f reach the Line with the rest.
    ctlrsim::Faults& f = options.faults;
    unsigned delayMs = 0, lateMs = 350, lateMsMax = 0, reconnectMs = 0;
    // Rates are taken as text because they have several spellings; the rule lambda turns them into
    // fault rules once parsing is done.
    std::string noise, startNoise, corrupt, drop, wrongCommand, wrongDestination, truncate, tooLong, late, hangUp;
    std::vector<std::string> refusals;

    app.add_option("--device", deviceTexts, "MODEL:ADDRESS[:le|be][:serial=N][:derivation=N] (derivation: the family derivation the device reports), repeatable (default base:1)");
    // Since the check lets only these two words through, the later test for "be" can treat
    // anything else as little-endian.
    app.add_option("--order", order, "byte order of devices without their own")->check(CLI::IsMember({"le", "be"}));
    app.add_option("--link", options.linkPath, "keep a symbolic link at PATH to the tty");
    app.add_option("--seed", options.seed, "seed of the fault generator");
    app.add_option("--main-baud", options.mainBaud, "pace of main frames")->check(CLI::Range(50u, 4000000u));
    app.add_option("--p9-baud", options.p9Baud, "pace of P9 frames")->check(CLI::Range(50u, 4000000u));
    bool anyRate = false;
    app.add_flag("--any-rate", anyRate, "answer frames whatever rate the host's side of the line is set to");
    app.add_flag("--pace", f.pace, "requests arrive and replies leave at the line's speed");
    unsigned paceBatchUs = 4000;
    app.add_option("--pace-batch", paceBatchUs, "US: reply bytes mid-frame may leave together this late (0: one by one)")
        ->check(CLI::Range(0u, 100000u));
    app.add_option("--delay", delayMs, "MS added before every reply")->check(CLI::Range(0u, 60000u));
    app.add_option("--noise", noise, "RATE of replies with junk bytes before them");
    app.add_option("--noise-bytes", f.noiseBytesMax, "at most this many junk bytes")->check(CLI::Range(1, 200));
    app.add_option("--start-noise", startNoise, "RATE of replies with junk holding start bytes before them");
    app.add_option("--corrupt", corrupt, "RATE of replies with a wrong checksum");
    app.add_option("--drop", drop, "RATE of replies not sent");
    app.add_option("--wrong-command", wrongCommand, "RATE of replies with another command code");
    app.add_option("--wrong-destination", wrongDestination, "RATE of replies to another master");
    app.add_option("--truncate", truncate, "RATE of replies cut short");
    app.add_option("--too-long", tooLong, "RATE of replies with extra payload bytes");
    app.add_option("--late", late, "RATE of replies sent late");
    app.add_option("--late-ms", lateMs, "how late a late reply is")->check(CLI::Range(0u, 60000u));
    app.add_option("--late-ms-max", lateMsMax, "when above --late-ms: late replies are late by a time drawn up to this")
        ->check(CLI::Range(0u, 60000u));
    app.add_option("--refuse", refusals, "CMD:RATE[:STATUS]: writes with this command refused (status 0xFE unless given), "
                                         "repeatable; e.g. 0x81:every:1")
        ->type_name("CMD:RATE[:STATUS]");
    app.add_option("--hangup", hangUp, "RATE of replies in whose place the line goes away");
    app.add_option("--reconnect-after", reconnectMs, "MS after a hang-up until the line is back (new tty; 0: never)")
        ->check(CLI::Range(0u, 600000u));

    std::string listen;
    bool rfc2217 = false;
    app.add_option("--listen", listen, "HOST:PORT: serve the tty over TCP as a serial device server would (PORT 0: any)");
    app.add_flag("--rfc2217", rfc2217, "with --listen: Telnet with the COM-PORT-OPTION (the client sets the rate)");

    std::vector<DeviceSpec> devices;
    ctlrsim::NetServerOptions serverOptions;
    try {
        app.parse(argc, argv);
        // Thrown inside the try, so this dependency between two options is reported like any other
        // option error.
        if (rfc2217 && listen.empty()) throw CLI::ValidationError("--rfc2217", "needs --listen HOST:PORT");
        if (!listen.empty()) {
            // Splits at the last colon, so an IPv6 host keeps its own: "[::1]:4001" gives the host
            // "[::1]" and the port 4001.
            const auto colon = listen.rfind(':');
            unsigned long port = 0;
            if (colon == std::string::npos || colon + 1 >= listen.size() ||
                listen.find_first_not_of("0123456789", colon + 1) != std::string::npos ||
                (port = std::stoul(listen.substr(colon + 1))) > 65535 || colon == 0)
                throw CLI::ValidationError("--listen", "expected HOST:PORT, e.g. 127.0.0.1:4001");
            serverOptions.host = listen.substr(0, colon);
            // Drops the brackets, turning "[::1]" into "::1". The size test leaves a bare "[]" as
            // it is, since nothing would remain.
            if (serverOptions.host.size() > 2 && serverOptions.host.front() == '[' && serverOptions.host.back() == ']')
                serverOptions.host = serverOptions.host.substr(1, serverOptions.host.size() - 2);
            serverOptions.port = static_cast<std::uint16_t>(port);
            serverOptions.rfc2217 = rfc2217;
        }
        for (const auto& t : deviceTexts) devices.push_back(parseDevice(t));
        // The default goes through parseDevice as well, so it is built just like a device given by
        // hand.
        if (devices.empty()) devices.push_back(parseDevice("base:1"));
        // Empty text means the option was not given, and the fault never fires. A parse failure is
        // thrown again as a ValidationError, so that the message names the option it belongs to.
        auto rule = [](const std::string& text, const char* option) {
            if (text.empty()) return ctlrsim::FaultRule::Never();
            try {
                return ctlrsim::FaultRule::Parse(text);
            } catch (const std::invalid_argument& e) {
                throw CLI::ValidationError(option, e.what());
            }
        };
        f.noise = rule(noise, "--noise");
        f.corruptChecksum = rule(corrupt, "--corrupt");
        f.drop = rule(drop, "--drop");
        f.wrongCommand = rule(wrongCommand, "--wrong-command");
        f.wrongDestination = rule(wrongDestination, "--wrong-destination");
        f.truncate = rule(truncate, "--truncate");
        f.tooLong = rule(tooLong, "--too-long");
        f.late = rule(late, "--late");
        f.hangUp = rule(hangUp, "--hangup");
        f.startNoise = rule(startNoise, "--start-noise");
        for (const auto& text : refusals) {
            try {
                f.refusals.push_back(ctlrsim::Refusal::Parse(text));
            } catch (const std::invalid_argument& e) {
                throw CLI::ValidationError("--refuse", e.what());
            }
        }
    } catch (const CLI::ParseError& e) {
        // A request for --help arrives here too: CLI11 throws it as a ParseError, and exit prints
        // the text and returns 0 for it.
        return app.exit(e);
    } catch (const std::invalid_argument& e) {
        std::cerr << "ctlr-sim: " << e.what() << "\n";
        return 2;
    }
    // The options were bound to plain integers; their units are attached here, microseconds for
    // the pace batch and milliseconds for the others.
    options.paceBatch = std::chrono::microseconds(paceBatchUs);
    // The flag is inverted: rates are checked unless --any-rate was given.
    options.checkRate = !anyRate;
    f.replyDelay = std::chrono::milliseconds(delayMs);
    f.lateBy = std::chrono::milliseconds(lateMs);
    // The upper bound is set only when it lies above the lower one. With the default 350, a
    // maximum of 300 changes nothing, while 900 sets lateByMax to 900 ms.
    if (lateMsMax > lateMs) f.lateByMax = std::chrono::milliseconds(lateMsMax);
    // Zero, the default, leaves reconnectAfter untouched.
    if (reconnectMs > 0) f.reconnectAfter = std::chrono::milliseconds(reconnectMs);

    // The serving thread inherits the mask: the signals come to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // With SIGHUP in the set, losing the controlling terminal also ends the run through the
    // orderly stop and the closing summary.
    sigaddset(&stopSignals, SIGHUP);
    // Must come before the line and the server start their work. A thread with these signals
    // unblocked could take one with its default action, which kills the process before the stop
    // below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        ctlrsim::Line line(options);
        const auto defaultOrder = order == "be" ? ctlrsim::ByteOrder::Big : ctlrsim::ByteOrder::Little;
        for (const auto& d : devices) {
            auto device = ctlrsim::MakeDevice(d.model, d.address, d.order.value_or(defaultOrder), d.serial);
            // Tests presence, not value, so derivation=0 is applied too.
            if (d.derivation) {
                // The same device, reporting another variant of its family.
                auto setup = ctlrsim::ModelSetup(d.model);
                // Read back from the device just made instead of from d, so the values that
                // MakeDevice settled on carry over to its replacement.
                setup.address = device->Address();
                setup.order = device->Order();
                setup.serialNumber = device->SerialNumber();
                setup.version.familyDerivation = *d.derivation;
                device = ctlrsim::MakeDevice(d.model, std::move(setup));
            }
            // device has been moved from after this call; use the returned reference from here on.
            auto& dev = line.Add(std::move(device));
            // Status goes to standard error, which keeps the address as the first line of standard
            // output. The int cast prints the address as a number; a uint8_t would come out as a
            // character.
            std::cerr << "ctlr-sim: " << d.model << " at address " << int(dev.Address()) << ", family "
                      << dev.Family() << ", " << (dev.Order() == ctlrsim::ByteOrder::Big ? "big" : "little")
                      << "-endian, serial " << dev.SerialNumber() << "\n";
        }
        line.Start();
        // Kept as the last announced path, which the wait loop compares with the current one.
        std::string path = line.SlavePath();
        // Declared after line, so if something throws it is destroyed first, while the line it was
        // built on still exists.
        std::unique_ptr<ctlrsim::NetServer> server;
        if (!listen.empty()) {
            server = std::make_unique<ctlrsim::NetServer>(line, serverOptions);
            server->Start();
            std::cerr << "ctlr-sim: serving " << path << " at " << server->Url() << "\n";
            std::cout << server->Url() << std::endl; // flushed: whoever started us waits for this line
        } else {
            std::cout << path << std::endl; // flushed: whoever started us waits for this line
        }
        if (!options.linkPath.empty()) std::cerr << "ctlr-sim: " << options.linkPath << " -> " << path << "\n";

        int sig = 0;
        for (;;) {
            // With hang-ups disabled there is no new path to look for, so a blocking wait will do.
            // sigwait returns an error number on failure, and the loop then tries again.
            if (!f.hangUp.Enabled()) {
                if (sigwait(&stopSignals, &sig) == 0) break;
                continue;
            }
            // Hang-ups may bring a new tty: say so on a line of its own.
            const timespec oneSecond{1, 0};
            // Returns the signal number, or -1 when the second has passed. A timeout therefore
            // falls through to the path check, and a signal leaves the loop with its number kept
            // for the closing message.
            sig = sigtimedwait(&stopSignals, nullptr, &oneSecond);
            if (sig > 0) break;
            // Empty while the line is down, so path keeps its last value and nothing is printed
            // during the gap. If /dev/pts/4 goes and /dev/pts/6 comes, the new path is announced
            // once; a line that returns under the same path stays silent.
            const std::string now = line.Connected() ? line.SlavePath() : std::string();
            if (!now.empty() && now != path) {
                path = now;
                // With a server, clients connect to its address, so a changed tty path is not
                // announced on standard output.
                if (server == nullptr) std::cout << path << std::endl;
            }
        }
        // The server goes first because it was built on the line; the counters are read after both
        // have stopped.
        if (server) server->Stop();
        line.Stop();
        const auto c = line.Counters();
        // The rates the tty was set to when requests came, as whoever had it
        // open (a serial device server) set them.
        std::string rates;
        // Builds a text such as " 9600 (main) 38400 (P9)". It stays empty when no rate was seen,
        // and the line is then left out.
        for (const auto& r : line.RatesSeen())
            rates += " " + std::to_string(r.baud) + (r.kind == ctlrsim::FrameKind::P9 ? " (P9)" : " (main)");
        if (!rates.empty()) std::cerr << "ctlr-sim: line rates at requests:" << rates << "\n";
        std::cerr << "ctlr-sim: stopped by signal " << sig << " after " << c.requests << " requests, " << c.replies
                  << " replies\n";
    } catch (const std::exception& e) {
        // Reached when building, starting or serving throws; by then the stack has unwound, so the
        // server and the line are already destroyed.
        std::cerr << "ctlr-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
