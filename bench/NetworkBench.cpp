// The short read through ser2net on the loopback address, raw TCP and RFC
// 2217, against the same read on the tty in the same run: what a serial
// device server in front of the line adds.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchDevice.h"
#include "Figures.h"
#include "PacedLine.h"
#include "portlink/FieldCodec.h"

namespace bench {
namespace {

using Telvik::IO::CommunicationInterfaces::CommunicationChannel;
using Telvik::IO::CommunicationInterfaces::WireRecord;
namespace fs = std::filesystem;

constexpr const char* kSer2net = "/usr/sbin/ser2net";

struct SIndex : WireRecord<1> {};
struct SShortReply : WireRecord<ShortReadPayload> {};

// Binding with the port left at zero makes the kernel pick a free one, which getsockname then
// reports. The socket is closed again so that ser2net can bind the same port.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool listening(std::uint16_t port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        if (fields >> slot >> address >> remote >> state && address == local && state == "0A") return true;
    }
    return false;
}

// ser2net in front of one tty for as long as the object lives; Url() empty
// when it did not come up.
class Ser2net {
public:
    Ser2net(const std::string& tty, bool rfc2217) : port_(freePort()) {
        config_ = fs::temp_directory_path() / ("sc-bench-ser2net-" + std::to_string(::getpid()) + ".yaml");
        // The temporary stream is closed at the end of this statement, so the configuration is
        // complete on disk before the child starts.
        std::ofstream(config_) << "connection: &line\n"
                               << "  accepter: " << (rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1,"
                               << port_ << "\n"
                               << "  connector: serialdev," << tty << ",19200n81,local\n";
        // Built before the fork, so the child has no memory to allocate before execl.
        const std::string config = config_.string();
        pid_ = ::fork();
        // The child leaves through _exit when something fails, so it neither runs the benchmark's
        // exit handlers nor flushes its copied output buffers.
        if (pid_ == 0) {
            if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
            ::execl(kSer2net, kSer2net, "-n", "-u", "-c", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Waits up to about 2 s, 200 steps of 10 ms. A child that could not start ser2net is
        // noticed only by the port staying closed, which leaves the URL empty.
        for (int i = 0; i < 200 && !listening(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (listening(port_))
            url_ = std::string(rfc2217 ? "rfc2217://" : "tcp://") + "127.0.0.1:" + std::to_string(port_);
    }
    ~Ser2net() {
        // After a failed fork pid_ is -1, and kill with -1 would signal every process it may
        // reach. The wait reaps the child and makes sure it has ended before its configuration is
        // removed.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        // The overload with an error code does not throw, which matters in a destructor.
        std::error_code ignored;
        fs::remove(config_, ignored);
    }
    const std::string& Url() const { return url_; }

private:
    std::uint16_t port_;
    pid_t pid_ = -1;
    fs::path config_;
    std::string url_;
};

// The median is in milliseconds of wall time per exchange, the CPU figure in microseconds averaged
// over the exchanges.
struct Run {
    double median = 0, cpu = 0;
    int failures = 0;
};

// Three reads go first without being measured. Of the measured ones, failures are timed too, and
// count must be above zero because the CPU time is divided by it.
Run shortReads(CommunicationChannel& channel, int count) {
    std::vector<double> wall;
    Run r;
    for (int i = 0; i < 3; ++i) {
        SIndex request{};
        SShortReply reply{};
        channel.SendAndReceive_Data(ShortReadCommand, &reply, &request);
    }
    const double cpu0 = ThreadCpuMicros();
    for (int i = 0; i < count; ++i) {
        SIndex request{};
        request.bytes[0] = static_cast<std::uint8_t>(i);
        SShortReply reply{};
        const auto t0 = BenchClock::now();
        // A read counts only if byte 1 of the reply is the index plus 7, cut to a byte: index 99
        // must bring back 106. This catches an answer that belongs to another request.
        if (!channel.SendAndReceive_Data(ShortReadCommand, &reply, &request) ||
            reply.bytes[1] != static_cast<std::uint8_t>(i + 7))
            ++r.failures;
        wall.push_back(MsSince(t0));
    }
    r.cpu = (ThreadCpuMicros() - cpu0) / count;
    r.median = Median(wall);
    return r;
}

void BM_Ser2net(benchmark::State& state) {
    constexpr int Exchanges = 100;
    const double wire = WireMs(MainFrameLength(1) + MainFrameLength(ShortReadPayload), 19200);
    if (::access(kSer2net, X_OK) != 0) {
        state.SkipWithError("ser2net is not installed");
        return;
    }
    Run tty, raw, rfc2217;
    for (auto _ : state) {
        {
            PacedLine line;
            tty = shortReads(line.Channel(), Exchanges);
        }
        // ser2net's defaults: it passes what came from the tty on to the
        // network once the line has been silent for a while (its chardelay).
        for (Run* run : {&raw, &rfc2217}) {
            // Each server gets a fresh line. It is declared after the line and so is destroyed
            // first, which ends ser2net while the tty still exists.
            PacedLine line;
            Ser2net server(line.Line().SlavePath(), run == &rfc2217);
            if (server.Url().empty()) {
                state.SkipWithError("ser2net did not start");
                return;
            }
            *run = shortReads(line.ChannelThrough(server.Url()), Exchanges);
        }
    }
    state.counters["tty_ms"] = tty.median;
    state.counters["raw_ms"] = raw.median;
    state.counters["rfc2217_ms"] = rfc2217.median;
    // With a median of 30 ms, a wire time of 25 ms and a tty median of 26 ms, a row shows x1.200
    // and +4.00 ms.
    auto row = [&](const char* name, const Run& r) {
        const std::string fail = r.failures ? ", " + std::to_string(r.failures) + " failed" : "";
        Record({std::string("short read through ser2net on loopback, ") + name + ": median wall / wire",
                Fixed(r.median, 2) + " ms / " + Fixed(wire, 2) + " ms = x" + Fixed(r.median / wire, 3) + " (+" +
                    Fixed(r.median - tty.median, 2) + " ms against the tty's " + Fixed(tty.median, 2) + " ms), CPU " +
                    Fixed(r.cpu, 1) + " us" + fail,
                "(comparison)", std::nullopt});
    };
    row("raw TCP", raw);
    row("RFC 2217", rfc2217);
}

BENCHMARK(BM_Ser2net)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
