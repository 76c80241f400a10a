// The tool through serial device servers: ser2net on the loopback address in
// front of the simulated line's pseudo-terminal, raw TCP and RFC 2217, and the
// simulator's own server; a whole K40 program read through each is the one
// read over the tty, and a P9 device on the same line gets its rate set
// through the server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"
#include "ctlrsim/NetServer.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Reads the same K40 program over different routes and requires equal JSON each time, with the
// direct read over the tty as the reference. Ser2net runs the external server as a child process
// whose life is tied to a scope, so one server has let go of the tty before the next opens it. The
// simulated line records the rate of the frames it sees, which shows whether a rate change asked
// for over the network reached the tty. The last test instead starts the simulator's executable
// and learns its URL from the first line it prints.
constexpr const char* kSer2net = "/usr/sbin/ser2net";

// Binds to port 0, which makes the kernel pick a free port, and reads the choice back with
// getsockname. The socket is closed again because ser2net has to bind the port itself; the refusal
// test relies on nobody listening there.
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

// True once something listens on the loopback port (without connecting: a
// connection to ser2net opens the device).
bool listening(std::uint16_t port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        // State 0A is a listening socket. The table's heading line passes through here too, but
        // its second word never equals the address.
        if (fields >> slot >> address >> remote >> state && address == local && state == "0A") return true;
    }
    return false;
}

// ser2net serving one tty at one port, for as long as the object lives.
class Ser2net {
public:
    // Does not throw when the server fails to come up: the wait just runs out, so callers check
    // Listening() before using the URL.
    Ser2net(const fs::path& dir, const std::string& tty, bool rfc2217) : port_(freePort()) {
        const fs::path config = dir / (rfc2217 ? "rfc2217.yaml" : "raw.yaml");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the child reads it. With kickolduser a new connection takes over from an old one,
        // as each run of the tool connects anew.
        std::ofstream(config) << "connection: &line\n"
                              << "  accepter: " << (rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1,"
                              << port_ << "\n"
                              << "  connector: serialdev," << tty << ",19200n81,local\n"
                              << "  options:\n    kickolduser: true\n";
        const std::string configText = config.string();
        const std::string log = (dir / "ser2net.log").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Its complaints (no mDNS here) go to a log beside the configuration.
            if (std::FILE* f = std::freopen(log.c_str(), "a", stderr); f == nullptr) ::_exit(126);
            ::execl(kSer2net, kSer2net, "-n", "-u", "-c", configText.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up to 200 waits of 10 ms, so about two seconds before giving up.
        for (int i = 0; i < 200 && !listening(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        url_ = std::string(rfc2217 ? "rfc2217://" : "tcp://") + "127.0.0.1:" + std::to_string(port_);
    }
    ~Ser2net() {
        // The guard matters when fork failed: kill with -1 would signal every process this user
        // may signal. Waiting for the child also makes sure the tty is released before the next
        // server starts.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Listening() const { return listening(port_); }
    const std::string& Url() const { return url_; }

private:
    std::uint16_t port_;
    pid_t pid_ = -1;
    std::string url_;
};

class K40NetworkPort : public ::testing::Test {
protected:
    void SetUp() override {
        // Both devices share one line, so a single server has to carry the K40's 19200 baud and
        // the P9's 9600.
        line.Add(ctlrsim::MakeDevice("k40", 1, ctlrsim::ByteOrder::Big, 40123));
        line.Add(ctlrsim::MakeDevice("p9", 2));
        line.Start();
        dir = fs::temp_directory_path() / ("ctlr-netport-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static json Program(const std::string& port) {
        json program = ctlrtest::RunCtlrJson(port, 1, {"program", "get", "1"});
        program.erase("device"); // where and when the file was made
        return program;
    }
    // Keeps only kind and rate of each entry, as pairs that can be searched and compared directly.
    std::vector<std::pair<ctlrsim::FrameKind, std::uint32_t>> Rates() const {
        std::vector<std::pair<ctlrsim::FrameKind, std::uint32_t>> rates;
        for (const auto& r : line.RatesSeen()) rates.emplace_back(r.kind, r.baud);
        return rates;
    }

    ctlrsim::Line line;
    fs::path dir;
};

TEST_F(K40NetworkPort, ThroughSer2netTheProgramIsTheOneReadOverTheTty) {
    if (::access(kSer2net, X_OK) != 0) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh)";
    const json overTty = Program(line.SlavePath());
    // Without this, two empty programs would compare equal and the test would prove nothing.
    ASSERT_FALSE(overTty["steps"].empty());
    {
        Ser2net server(dir, line.SlavePath(), false);
        ASSERT_TRUE(server.Listening());
        EXPECT_EQ(Program(server.Url()), overTty);
    }
    {
        Ser2net server(dir, line.SlavePath(), true);
        ASSERT_TRUE(server.Listening());
        EXPECT_EQ(Program(server.Url()), overTty);
        EXPECT_EQ(Program(server.Url() + "?allowance=20"), overTty);

        // The P9 device: ser2net sets the tty to 9600 for its frames, and back.
        const auto before = Rates().size();
        const auto p9 = ctlrtest::RunCtlrOn(server.Url(), 2, {"identify"});
        ASSERT_EQ(p9.status, 0) << p9.err;
        EXPECT_NE(p9.out.find("p9"), std::string::npos) << p9.out;
        const auto k40 = ctlrtest::RunCtlrOn(server.Url(), 1, {"identify"});
        ASSERT_EQ(k40.status, 0) << k40.err;
        const auto rates = Rates();
        // Only what was recorded since the P9 run began: with 12 entries before and 20 now, the
        // last 8.
        const std::vector<std::pair<ctlrsim::FrameKind, std::uint32_t>> seen(rates.begin() + static_cast<long>(before),
                                                                            rates.end());
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair{ctlrsim::FrameKind::P9, 9600u}), seen.end());
        // Must come before back(), which is undefined on an empty vector.
        ASSERT_FALSE(seen.empty());
        // The K40 was asked last, so the final entry shows the rate was set back after the P9. The
        // extra parentheses keep the macro from splitting the pair at its comma.
        EXPECT_EQ(seen.back(), (std::pair{ctlrsim::FrameKind::Main, 19200u}));
    }
}

TEST_F(K40NetworkPort, ThroughTheSimulatorsOwnServer) {
    const json overTty = Program(line.SlavePath());
    for (const bool rfc2217 : {false, true}) {
        ctlrsim::NetServerOptions o;
        o.rfc2217 = rfc2217;
        // Built on the line object itself rather than on its tty path; a new server for each mode
        // ends with its pass of the loop.
        ctlrsim::NetServer server(line, o);
        server.Start();
        EXPECT_EQ(Program(server.Url()), overTty) << server.Url();
    }
}

TEST_F(K40NetworkPort, ARefusedConnectionIsOneLineWithTheReason) {
    const std::string port = "tcp://127.0.0.1:" + std::to_string(freePort());
    const auto run = ctlrtest::RunCtlrOn(port, 1, {"identify"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(port), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
}

#ifdef CTLR_SIM_EXE
// ctlr-sim --listen: the whole system without hardware, as a person starts it.
TEST(CtlrSimListen, ServesRfc2217AndSaysWhichRatesTheLineGot) {
    const fs::path err = fs::temp_directory_path() / ("ctlr-sim-listen-" + std::to_string(::getpid()) + ".err");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string errPath = err.string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // Standard error goes to a file and is read once the child has ended, while the pipe
        // carries only standard output, where the URL appears.
        if (std::freopen(errPath.c_str(), "w", stderr) == nullptr) ::_exit(126);
        ::execl(CTLR_SIM_EXE, "ctlr-sim", "--device", "k40:1", "--device", "p9:2", "--listen", "127.0.0.1:0",
                "--rfc2217", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own copy of the write end, so if the child dies without printing,
    // fgets returns null instead of waiting forever.
    std::FILE* f = ::fdopen(out[0], "r");
    char first[256] = {};
    ASSERT_NE(std::fgets(first, sizeof first, f), nullptr);
    std::string url(first);
    // Drops the line end that fgets keeps. The port in the URL is the one the system chose, since
    // the simulator was told to listen on port 0.
    url.pop_back();
    EXPECT_EQ(url.rfind("rfc2217://127.0.0.1:", 0), 0u) << url;

    const json program = ctlrtest::RunCtlrJson(url, 1, {"program", "get", "1"});
    EXPECT_FALSE(program["steps"].empty());
    const auto p9 = ctlrtest::RunCtlrOn(url, 2, {"identify"});
    EXPECT_EQ(p9.status, 0) << p9.err;

    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(f);
    // The simulator has to handle SIGTERM and exit with 0; being killed by the signal would make
    // WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("9600 (P9)"), std::string::npos) << text.str();
    fs::remove(err);
}
#endif

} // namespace
