// ctlrd as a user runs it: its own process, a real SQLite file, real HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>

#include "Daemon.h"

using namespace ctlrd::test;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Returns the first line without its newline, which is all a token file holds; a missing file
// gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// A failed connection or an unexpected status is recorded as a test failure, but the caller goes
// on. Parsing is told not to throw: a body that is not JSON gives a discarded value, and a failed
// connection a null one, so callers that cannot be sure test is_object() first.
Json Get(httplib::Client& c, const std::string& path, int expect = 200) {
    auto res = c.Get(path.c_str());
    if (!res) {
        ADD_FAILURE() << path << ": " << httplib::to_string(res.error());
        return Json();
    }
    EXPECT_EQ(res->status, expect) << path << ": " << res->body;
    return Json::parse(res->body, nullptr, false);
}

// An unknown device or an unusable answer gives nullopt, which equals no state, so a WaitFor
// around this just tries again.
std::optional<std::string> StateOf(httplib::Client& c, const std::string& device) {
    const Json j = Get(c, "/api/v1/devices");
    if (!j.is_object()) return std::nullopt;
    for (const auto& d : j["devices"])
        if (d["name"] == device) return d["state"].get<std::string>();
    return std::nullopt;
}

bool AllOnline(httplib::Client& c) {
    const Json j = Get(c, "/api/v1/devices");
    // The demo line has five devices. Online alone is not enough: the tests go on to use measured
    // values, so each device must have some.
    if (!j.is_object() || j["devices"].size() != 5) return false;
    for (const auto& d : j["devices"])
        if (d["state"] != "online" || d["values"].is_null()) return false;
    return true;
}

TEST(Daemon, ApiOverHttp) {
    TempDir dir;
    // Port 0 lets the system choose a free port, so that runs side by side do not collide. The
    // folder is given so that the test can find the token and the database in it.
    Daemon d({"--demo", "--listen", "127.0.0.1:0", "--data", dir.path.string()});
    const auto port = d.Ready();
    // The text after << is evaluated only on failure. Wait() then gives a daemon that is still
    // running 30 s to end, kills it, and shows what it wrote to stderr.
    ASSERT_TRUE(port) << d.Wait().err;
    const std::string token = ReadFile(dir / "token");
    // 32 random bytes, two hex digits each, with the newline already removed.
    ASSERT_EQ(token.size(), 64u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "token").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "ctlrd.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    httplib::Client c("127.0.0.1", *port);
    c.set_read_timeout(30, 0);
    ASSERT_TRUE(WaitFor([&] { return AllOnline(c); }, 40s)) << Get(c, "/api/v1/devices").dump();
    const Json devices = Get(c, "/api/v1/devices");
    std::vector<std::string> names;
    for (const auto& dev : devices["devices"]) names.push_back(dev["name"]);
    // The comparison covers the order too: the API must list the devices in this sequence.
    EXPECT_EQ(names, (std::vector<std::string>{"k40", "k12x", "k12", "p9", "p9gk"}));
    EXPECT_EQ(devices["devices"][0]["model"], "k40");
    EXPECT_EQ(devices["devices"][0]["address"], 1);

    // Samples, oldest first, numbered strictly upwards.
    ASSERT_TRUE(WaitFor([&] { return Get(c, "/api/v1/devices/k12/samples?limit=3")["samples"].size() == 3; }, 20s));
    const Json samples = Get(c, "/api/v1/devices/k12/samples?limit=3");
    EXPECT_LT(samples["samples"][0]["seq"].get<int>(), samples["samples"][1]["seq"].get<int>());
    EXPECT_TRUE(samples["samples"][0]["time"].get<std::string>().ends_with("Z"));
    Get(c, "/api/v1/devices/k12/samples?from=yesterday", 400);
    Get(c, "/api/v1/devices/k12/samples?limit=0", 400);
    Get(c, "/api/v1/devices/nope/samples", 404);
    // A valid range that holds no samples is an empty list with status 200, not an error.
    EXPECT_EQ(Get(c, "/api/v1/devices/k12/samples?from=2000-01-01T00:00:00Z&to=2000-01-02T00:00:00Z")["samples"].size(), 0u);

    // Writes need the token, even on loopback.
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    // As long as the real token, so a refusal here must come from the content and not from the
    // length.
    const httplib::Headers wrong{{"Authorization", "Bearer " + std::string(64, '0')}};
    auto refused = c.Post("/api/v1/devices/k40/program/start", R"({"program":1})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    refused = c.Post("/api/v1/devices/k40/program/start", wrong, R"({"program":1})", "application/json");
    EXPECT_EQ(refused->status, 401);
    auto started = c.Post("/api/v1/devices/k40/program/start", auth, R"({"program":1})", "application/json");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, 200) << started->body;
    // The token is right this time, so the 400 is about the body: the program number is a string.
    auto bad = c.Post("/api/v1/devices/k40/program/start", auth, R"({"program":"one"})", "application/json");
    EXPECT_EQ(bad->status, 400);
    // 1 << 20 is 1048576 bytes of blanks. The size has to be refused with 413, before the body is
    // judged as JSON, which would give 400.
    auto big = c.Post("/api/v1/devices/k40/program/start", auth, std::string(1 << 20, ' '), "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
#ifdef CTLRD_TEST_CALLS
    // A call by name: reads go without the token, writes do not.
    auto read = c.Post("/api/v1/devices/k40/call/Identification_SerialNumber_Get", "{}", "application/json");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 200) << read->body;
    EXPECT_EQ(Json::parse(read->body)["result_name"], "no_errors");
    // The body is empty of arguments, yet the answer must be 401: the missing token counts before
    // the content of the call.
    auto write = c.Post("/api/v1/devices/k40/call/Info_DateTime_Set", "{}", "application/json");
    EXPECT_EQ(write->status, 401);
    auto unknown = c.Post("/api/v1/devices/k40/call/NoSuch_Get", "{}", "application/json");
    EXPECT_EQ(unknown->status, 404);
#endif

    // The stream: samples as they are stored, and a device's state when it
    // goes silent and comes back.
    std::string streamed;
    // Set by the reader thread and watched by the test's own, hence atomic. The text itself has no
    // lock: the test looks at it only after join().
    std::atomic<bool> sawOffline{false}, sawOnline{false};
    httplib::Client s("127.0.0.1", *port);
    s.set_read_timeout(60, 0);
    std::thread reader([&] {
        s.Get("/api/v1/stream", [&](const char* data, std::size_t n) {
            streamed.append(data, n);
            // The whole text so far is searched, not just the new piece, because an event may be
            // split between two pieces.
            if (streamed.find(R"("device":"p9gk","line":"demo","state":"offline")") != std::string::npos) sawOffline = true;
            if (sawOffline && streamed.find(R"("device":"p9gk","line":"demo","state":"online")") != std::string::npos)
                sawOnline = true;
            // Returning false makes httplib end the request, so the reader finishes by itself once
            // the device is back.
            return !sawOnline;
        });
    });
    auto off = c.Post("/api/v1/demo/devices/p9gk/power", auth, R"({"on":false})", "application/json");
    ASSERT_TRUE(off);
    EXPECT_EQ(off->status, 200);
    EXPECT_TRUE(WaitFor([&] { return StateOf(c, "p9gk") == "offline"; }, 30s));
    // One silent device must not take down the others on the same line.
    EXPECT_EQ(StateOf(c, "k40"), "online");
    c.Post("/api/v1/demo/devices/p9gk/power", auth, R"({"on":true})", "application/json");
    EXPECT_TRUE(WaitFor([&] { return StateOf(c, "p9gk") == "online"; }, 30s));
    // The device list may show the new state before the stream has delivered it, so the stream
    // gets its own wait.
    EXPECT_TRUE(WaitFor([&] { return sawOnline.load(); }, 20s));
    // If the event never came, the reader is still inside its request. Stopping the client breaks
    // that off, so that join() does not hang on an open stream.
    s.stop();
    reader.join();
    EXPECT_NE(streamed.find("event: sample\ndata: {\"device\":"), std::string::npos);

    std::vector<std::string> kinds;
    EXPECT_TRUE(WaitFor([&] {
        // Each try starts from an empty list; without this, the kinds of earlier tries would pile
        // up.
        kinds.clear();
        const Json events = Get(c, "/api/v1/devices/p9gk/events");
        for (const auto& e : events["events"]) kinds.push_back(e["kind"]);
        return !kinds.empty() && kinds.back() == "online";
    }, 10s));
    // The last event was "online"; the outage before it must be on record as well.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "offline"), kinds.end());

    auto metrics = c.Get("/metrics");
    ASSERT_TRUE(metrics);
    // Back at five, so the gauge has followed the device that was away.
    EXPECT_NE(metrics->body.find("ctlrd_devices_online{line=\"demo\"} 5"), std::string::npos) << metrics->body;
    EXPECT_NE(metrics->body.find("ctlrd_exchanges_total{line=\"demo\"}"), std::string::npos);

    d.Kill(SIGTERM);
    // The daemon must take the signal and return from main with 0. Had SIGTERM simply killed it,
    // the status would be -15.
    EXPECT_EQ(d.Wait().status, 0);
}

// What is committed survives a SIGKILL in the middle of polling, and the
// file stays sound.
TEST(Daemon, SurvivesSigkill) {
    TempDir dir;
    // A fixed seed, so that a repeated run draws the same pauses.
    std::mt19937 random(7);
    std::int64_t committed = 0;
    // The rounds share one folder, so from the second on the daemon starts on a database that a
    // killed one left behind.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        {
            Daemon d({"--demo", "--listen", "127.0.0.1:0", "--data", dir.path.string()});
            const auto port = d.Ready();
            ASSERT_TRUE(port) << d.Wait().err;
            httplib::Client c("127.0.0.1", *port);
            c.set_read_timeout(10, 0);
            // Once it polls, a little more, then what it says it has stored.
            const auto lastSeq = [&]() -> std::int64_t {
                const Json last = Get(c, "/api/v1/devices/k40/samples?limit=1");
                // No samples yet counts as 0, which is also where committed starts.
                return last.is_object() && !last["samples"].empty() ? last["samples"][0]["seq"].get<std::int64_t>() : 0;
            };
            // The number must pass that of the round before. This shows that the restarted daemon
            // stores new samples and carries the numbering on.
            ASSERT_TRUE(WaitFor([&] { return lastSeq() > committed; }, 30s));
            // Between 0 and 500 ms, so that the kill lands at different points of the polling.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 500)(random)));
            // Taken from the API just before the kill: what the daemon has reported as stored must
            // be in the file afterwards.
            committed = lastSeq();
            d.Kill(SIGKILL);
            EXPECT_EQ(d.Wait().status, -SIGKILL);
        }
        sqlite3* db = nullptr;
        // Opened once the daemon has been reaped, so the test is alone on the file. SQLite
        // recovers from a journal left by the kill when it first reads.
        ASSERT_EQ(sqlite3_open((dir / "ctlrd.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
        sqlite3_finalize(st);
        // max() over no rows is null; coalesce turns that into 0, so the comparison below stays a
        // comparison of numbers.
        sqlite3_prepare_v2(db, "SELECT coalesce(max(seq), 0) FROM samples s JOIN devices d ON d.id = s.device WHERE d.name = 'k40'", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // At least, not exactly: another sample may have been stored between the answer and the
        // kill.
        EXPECT_GE(sqlite3_column_int64(st, 0), committed);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    EXPECT_GT(committed, 0);
}

TEST(Daemon, RefusesBadSettings) {
    TempDir dir;
    struct Case {
        std::string file, extra, message;
        int mode = 0600;
    };
    const std::string line = "[[lines]]\nname = \"l\"\nport = \"/dev/null\"\n";
    {
        // 20 characters pass the minimum of 16, so the mode 0644 is the one thing wrong with this
        // token file. The stream is a temporary and is closed before chmod runs.
        std::ofstream(dir / "token") << "0123456789abcdef0123\n";
        ::chmod((dir / "token").c_str(), 0644);
    }
    const Case cases[] = {
        {"[service]\nlisten = \"127.0.0.1:0\"\nlisetn = 1\n", "", "bad.toml:3: service.lisetn: unknown key"},
        {line + "[[devices]]\nname = \"d\"\naddress = 300\n", "", "bad.toml:6: devices[0].address: out of range"},
        {"[service]\nlisten = \"0.0.0.0:0\"\n", "", "bad.toml:2: service.listen: \"0.0.0.0:0\" is not a loopback address"},
        {"[service]\nlisten = \"127.0.0.1:0\"\ntoken_file = \"" + (dir / "token") + "\"\n", "", "chmod 600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(dir / "bad.toml") << c.file;
        Daemon d({"--config", dir / "bad.toml", "--data", dir.path.string()});
        // No Ready() here, since the daemon should end by itself. If it accepted the settings,
        // Wait() would kill it after 30 s and the status would be -9 instead of 2.
        const Finished f = d.Wait();
        EXPECT_EQ(f.status, 2);
        EXPECT_NE(f.err.find(c.message), std::string::npos) << f.err;
    }
    // A demo on another address than loopback has its token; a plant without one does not start.
    std::ofstream(dir / "open.toml") << line;
    // The file is valid and names no address; the open one comes from the command line. So the
    // refusal has to come from the check on the combined settings.
    Daemon open({"--config", dir / "open.toml", "--data", dir.path.string(), "--listen", "0.0.0.0:0"});
    const Finished f = open.Wait();
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find("needs a token file"), std::string::npos) << f.err;
}


#ifdef CTLR_BINARY
// Runs the tool; its exit status, stdout and stderr.
struct ToolRun {
    int status = -1;
    std::string out, err;
};
ToolRun Tool(const TempDir& dir, const std::string& args) {
    const std::string out = dir / "tool.out", err = dir / "tool.err";
    const int status =
        std::system(("timeout 120 " + std::string(CTLR_BINARY) + " " + args + " >" + out + " 2>" + err).c_str());
    const auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// What a client of another user gets from the socket: "refused: ..." or
// "errno N" when it cannot connect at all.
std::string ConnectAsNobody(const std::string& socketPath) {
    // Giving up root cannot be undone, so a child process does it and sends its finding back
    // through this pipe.
    int result[2];
    if (::pipe(result) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        std::string said = "connected";
        // The order matters: the user goes last, because without root the process may no longer
        // change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) said = "no setuid";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        if (said == "connected" && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            said = "errno " + std::to_string(errno);
        } else if (said == "connected") {
            // A type byte, the length in two bytes with the high one first, then the text: 0, 4
            // for the four letters of "demo".
            const char hello[] = {'H', 0, 4, 'd', 'e', 'm', 'o'};
            (void)!::write(fd, hello, sizeof hello);
            pollfd p{fd, POLLIN, 0};
            char reply[256] = {};
            // The reply has the same three bytes in front, so its text starts at offset 3. The
            // wait of 10 s is shorter than the parent's 20 s, so a silent service is still
            // reported as "connected".
            if (::poll(&p, 1, 10000) > 0 && ::read(fd, reply, sizeof reply) > 3)
                said = reply[0] == 'X' ? "refused: " + std::string(reply + 3) : "welcomed";
        }
        (void)!::write(result[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(result[1]);
    char text[256] = {};
    pollfd p{result[0], POLLIN, 0};
    if (::poll(&p, 1, 20000) > 0) (void)!::read(result[0], text, sizeof text - 1);
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// The tool on a line the service owns: named as the service's line, or by
// the port itself, while the service keeps polling; other users kept out.
TEST(Daemon, ToolThroughTheService) {
    TempDir dir;
    Daemon d({"--demo", "--listen", "127.0.0.1:0", "--data", dir.path.string()});
    const auto port = d.Ready();
    ASSERT_TRUE(port) << d.Wait().err;
    httplib::Client c("127.0.0.1", *port);
    c.set_read_timeout(30, 0);
    ASSERT_TRUE(WaitFor([&] { return AllOnline(c); }, 40s)) << Get(c, "/api/v1/devices").dump();
    const std::string socket = dir / "ctlrd.sock";
    struct stat st {};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Owner and group may connect, others may not; the last part of this test relies on it.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    const auto polled = [&] { return Get(c, "/api/v1/devices/k12")["values"]["time"]; };
    // Kept to show at the end that polling went on while the tool was using the line.
    const Json before = polled();

    const std::string line = "--port 'ctlrd://demo?socket=" + socket + "' ";
    struct Case {
        std::string args, expect;
    };
    // The address picks the device on the shared line: 1 is the k40, 4 a p9. The third call writes
    // its result to a file, which is read after the loop.
    for (const Case& t : {Case{line + "--address 1 --json identify", "\"family_name\": \"k40\""},
                          Case{line + "--address 4 --json identify", "\"family_name\": \"p9"},
                          Case{line + "--address 1 program get 1 -o " + (dir / "p1.json"), ""}}) {
        SCOPED_TRACE(t.args);
        const auto run = Tool(dir, t.args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(t.expect), std::string::npos) << run.out;
    }
    std::ifstream program(dir / "p1.json");
    EXPECT_EQ(Json::parse(program, nullptr, false)["device"]["model"], "k40");

    // The port itself: the tool finds the service that owns it.
    const auto direct = Tool(dir, "--port " + (dir / "demo.tty") + " --address 3 --json identify");
    EXPECT_EQ(direct.status, 0) << direct.err;
    EXPECT_NE(direct.out.find("\"family_name\": \"k12\""), std::string::npos) << direct.out;
    // The notice goes to stderr, so stdout stays clean JSON for whoever parses it.
    EXPECT_NE(direct.err.find("owned by ctlrd"), std::string::npos) << direct.err;

    const auto unknown = Tool(dir, "--port 'ctlrd://hall9?socket=" + socket + "' identify");
    EXPECT_NE(unknown.status, 0);
    // The service itself is reached here; it is the line's name that it does not know.
    EXPECT_NE(unknown.err.find("no line hall9"), std::string::npos) << unknown.err;

    // The polls went on meanwhile.
    EXPECT_TRUE(WaitFor([&] { return polled() != before; }, 20s));
    const auto metrics = c.Get("/metrics");
    ASSERT_TRUE(metrics);
    // The newline makes this match a count of exactly 0. It would also hold if the metric were
    // absent, so the next check asks for its presence.
    EXPECT_EQ(metrics->body.find("ctlrd_forwarded_total{line=\"demo\"} 0\n"), std::string::npos);
    EXPECT_NE(metrics->body.find("ctlrd_forwarded_total{line=\"demo\"} "), std::string::npos);

    // Another user: kept out by the file's mode, and by the service when the
    // mode lets it through. Only root can become another user here.
    if (::geteuid() != 0) return;
    // mkdtemp makes the folder 0700, which would already stop another user on the way. Opening it
    // leaves the socket's own mode as the reason for EACCES.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    EXPECT_EQ(ConnectAsNobody(socket), "errno " + std::to_string(EACCES));
    // Now the connection itself succeeds, so the refusal must come as a reply from the service.
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    EXPECT_EQ(ConnectAsNobody(socket), "refused: permission denied");
}
#endif

} // namespace
