// The service against the simulated line of every model, in one process, so
// that what the simulator sent can be laid beside what was stored.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <map>
#include <mutex>
#include <set>

#include "Daemon.h"
#include "Api.h"
#include "Demo.h"
#include "Recordings.h"
#include "Service.h"
#include "ctlrsim/Line.h"

using namespace ctlrd;
using namespace ctlrd::test;
using namespace std::chrono_literals;

namespace {

namespace B = Corvane::Controlers::Base;

// The process-value replies the devices sent, per address, in order, and
// whether the line delivered them unharmed.
struct Served {
    struct Reply {
        std::vector<std::uint8_t> payload;
        bool delivered;
    };
    std::mutex mutex;
    std::map<int, std::vector<Reply>> byAddress;

    void Observe(const ctlrsim::ReplyEvent& e) {
        const bool values = (e.kind == ctlrsim::FrameKind::Main && e.command == 0x12) ||
                            (e.kind == ctlrsim::FrameKind::P9 && e.command == 0x32);
        if (!values) return;
        using F = ctlrsim::Fault;
        const bool harmed = ctlrsim::Has(e.faults, F::Drop) || ctlrsim::Has(e.faults, F::CorruptChecksum) ||
                            ctlrsim::Has(e.faults, F::Truncate) || ctlrsim::Has(e.faults, F::HangUp) ||
                            ctlrsim::Has(e.faults, F::WrongCommand) || ctlrsim::Has(e.faults, F::WrongDestination) ||
                            ctlrsim::Has(e.faults, F::TooLong) || e.wire.empty();
        std::lock_guard lock(mutex);
        byAddress[e.address].push_back({e.payload, !harmed});
    }
};

// Whether `value` is one of the 16-bit numbers of the payload (either byte
// order, one or two decimals).
bool Carries(const std::vector<std::uint8_t>& payload, double value) {
    for (std::size_t i = 0; i + 1 < payload.size(); ++i)
        for (int v : {static_cast<int>(static_cast<std::int16_t>(payload[i] | payload[i + 1] << 8)),
                      static_cast<int>(static_cast<std::int16_t>(payload[i] << 8 | payload[i + 1]))})
            for (double scale : {10.0, 100.0})
                if (std::abs(v / scale - value) < 1e-4) return true;
    return false;
}

struct LineRun {
    TempDir dir;
    DemoLine demo;
    Served served;
    std::mutex mutex;
    std::vector<Sample> samples;
    std::vector<Event> events;
    std::unique_ptr<Service> service;

    explicit LineRun(const std::string& faults, LineTiming timing = {},
                     std::chrono::milliseconds recordings = std::chrono::minutes(1))
        : demo(dir / "line", faults) {
        demo.Line().SetObserver([this](const ctlrsim::ReplyEvent& e) { served.Observe(e); });
        ServiceOptions options;
        options.config = demo.Config();
        for (auto& d : options.config.devices) d.poll.recordings = recordings;
        options.databasePath = dir / "ctlrd.sqlite";
        options.timing = timing;
        service = std::make_unique<Service>(options);
        LineSinks sink;
        sink.sample = [this](Sample s) {
            std::lock_guard lock(mutex);
            samples.push_back(std::move(s));
        };
        sink.event = [this](Event e) {
            std::lock_guard lock(mutex);
            events.push_back(std::move(e));
        };
        service->AddSink(sink);
        demo.Start();
        service->Start();
    }

    // Starts program 1 where the model has stored programs, so that values move.
    void StartPrograms() {
        for (const std::string name : {"k40", "k12x", "k12"}) {
            auto done = service->LineOf(name)->Submit(name, [](Corvane::Controlers::DeviceDriverBase& d) {
                B::Interoperability_ProcessState run;
                run.command = B::process_run;
                run.bProcessNumber = 1;
                return CallOutcome{d.Interoperability_ProcessState_Set(run) == B::no_errors ? 200 : 409, {}};
            });
            done.wait_for(20s);
        }
    }

    std::size_t Count(const std::string& device, int channel = 0) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(), [&](const Sample& s) {
            return s.device == device && s.channel == channel;
        }));
    }
    std::vector<Sample> Of(const std::string& device, int channel) {
        std::lock_guard lock(mutex);
        std::vector<Sample> out;
        for (const auto& s : samples)
            if (s.device == device && s.channel == channel) out.push_back(s);
        return out;
    }
};

const std::vector<std::string> kDevices{"k40", "k12x", "k12", "p9", "p9gk"};

TEST(Service, StoresWhatTheSimulatorServed) {
    LineRun run("");
    run.StartPrograms();
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(kDevices.begin(), kDevices.end(), [&](const std::string& d) { return run.Count(d) >= 4; });
    }, 40s));
    run.service->Stop();
    run.demo.Stop();
    std::lock_guard lock(run.served.mutex);
    for (std::size_t i = 0; i < kDevices.size(); ++i) {
        SCOPED_TRACE(kDevices[i]);
        const auto& replies = run.served.byAddress[static_cast<int>(i + 1)];
        const auto stored = run.Of(kDevices[i], 0);
        // One sample per reply, in the order the device sent them, with its value.
        ASSERT_EQ(stored.size(), replies.size());
        for (std::size_t k = 0; k < stored.size(); ++k) {
            EXPECT_TRUE(stored[k].measured && Carries(replies[k].payload, *stored[k].measured)) << k << ": " << *stored[k].measured;
            EXPECT_TRUE(stored[k].target && Carries(replies[k].payload, *stored[k].target)) << k;
            if (k > 0) {
                EXPECT_GT(stored[k].seq, stored[k - 1].seq);
            }
        }
    }
    // Values moved on the devices with a running program.
    const auto k40 = run.Of("k40", 0);
    EXPECT_NE(k40.front().measured, k40.back().measured);
    // What the listener saw is in the file.
    EXPECT_EQ(run.service->History().Samples("k12", std::nullopt, std::nullopt, 100000).size(), run.Count("k12"));
}

TEST(Service, KeepsGoingThroughFaults) {
    LineTiming timing;
    timing.firstRetry = 300ms;
    timing.maxRetry = 1000ms;
    LineRun run("drop=0.04,late=0.03,noise=0.1,corrupt=0.04,truncate=0.03,hangup=every:60,reconnect=300", timing);
    run.StartPrograms();
    // One device goes silent for a while and comes back.
    std::this_thread::sleep_for(2s);
    run.demo.Power("k12", false);
    const auto stateOf = [&](const std::string& name) {
        for (const auto& d : run.service->Devices())
            if (d.name == name) return d.state;
        return std::string();
    };
    EXPECT_TRUE(WaitFor([&] { return stateOf("k12") == "offline"; }, 30s));
    std::this_thread::sleep_for(500ms); // the last sample read before the silence reaches the listener
    const std::size_t silentCount = run.Count("k12");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(run.Count("k12"), silentCount); // nothing stored for a silent device
    // The line goes away and comes back on a new tty (the link follows it).
    run.demo.Line().HangUp();
    std::this_thread::sleep_for(300ms);
    run.demo.Line().Reconnect();
    run.demo.Power("k12", true);
    EXPECT_TRUE(WaitFor([&] {
        const auto devices = run.service->Devices();
        return run.Count("k12") > silentCount + 2 &&
               std::all_of(devices.begin(), devices.end(), [](const DeviceView& d) { return d.state == "online"; });
    }, 40s));
    // The line's thread is still going round.
    EXPECT_LT(std::chrono::steady_clock::now() - run.service->Lines().front()->Heartbeat(), 10s);
    run.service->Stop();
    run.demo.Stop();
    EXPECT_GT(run.demo.Line().Counters().hangUps, 0u);
    EXPECT_TRUE(run.demo.Line().Connected());

    {
        std::lock_guard lock(run.mutex);
        std::vector<std::string> k12;
        for (const auto& e : run.events)
            if (e.device == "k12" && (e.kind == "offline" || e.kind == "online")) k12.push_back(e.kind);
        ASSERT_GE(k12.size(), 3u);
        EXPECT_NE(std::find(k12.begin(), k12.end(), "offline"), k12.end());
        EXPECT_EQ(k12.back(), "online");
    }
    // Every stored value is one a device sent and the line delivered.
    std::lock_guard lock(run.served.mutex);
    for (std::size_t i = 0; i < kDevices.size(); ++i) {
        SCOPED_TRACE(kDevices[i]);
        const auto& replies = run.served.byAddress[static_cast<int>(i + 1)];
        std::size_t delivered = 0;
        for (const auto& r : replies) delivered += r.delivered;
        const auto stored = run.Of(kDevices[i], 0);
        EXPECT_GT(stored.size(), 0u);
        EXPECT_LE(stored.size(), delivered);
        for (const auto& s : stored)
            EXPECT_TRUE(std::any_of(replies.begin(), replies.end(), [&](const Served::Reply& r) {
                return r.delivered && Carries(r.payload, *s.measured) && Carries(r.payload, *s.target);
            })) << *s.measured;
    }
}

// The finished runs the devices hold are kept once each, with every value
// the device recorded, however often the directory is read again.
TEST(Service, KeepsEachFinishedRecordingOnce) {
    LineRun run("", {}, 300ms);
    // Finished runs in the simulator: three on the K40, two on the K12X.
    const std::map<std::string, std::size_t> finished{{"k40", 3}, {"k12x", 2}};
    const auto kept = [&](const std::string& device) { return run.service->History().Recordings(device); };
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(finished.begin(), finished.end(), [&](const auto& f) { return kept(f.first).size() >= f.second; });
    }, 40s));
    // The directory goes round several times more.
    std::this_thread::sleep_for(2s);
    for (const auto& [device, count] : finished) {
        SCOPED_TRACE(device);
        const auto list = kept(device);
        ASSERT_EQ(list.size(), count);
        for (const auto& r : list) {
            const int index = std::stoi(r.key.substr(0, r.key.find('@')));
            // The same run read again through the owner thread.
            std::optional<Recording> direct;
            run.service->LineOf(device)->Submit(device, [&](Corvane::Controlers::DeviceDriverBase& d) {
                ReadRecording(d, index, r.key, direct);
                return CallOutcome{};
            }).wait_for(30s);
            ASSERT_TRUE(direct);
            const auto stored = run.service->History().RecordingOf(device, r.id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->program, direct->program);
            EXPECT_EQ(stored->time, direct->time);
            ASSERT_EQ(stored->points.size(), direct->points.size());
            EXPECT_GT(stored->points.size(), 10u);
            for (std::size_t k = 0; k < stored->points.size(); ++k) {
                EXPECT_EQ(stored->points[k].time, direct->points[k].time);
                EXPECT_EQ(stored->points[k].channel, direct->points[k].channel);
                EXPECT_EQ(stored->points[k].measured, direct->points[k].measured) << k;
            }
        }
    }
    // Models without recordings have none.
    EXPECT_TRUE(kept("k12").empty());
    EXPECT_TRUE(kept("p9").empty());
    run.service->Stop();
    run.demo.Stop();
}

#ifdef CTLR_BINARY
// Runs the tool with `args`; its exit status and what it printed.
std::pair<int, std::string> Tool(const std::string& args, const std::string& dir) {
    const std::string out = dir + "/tool.out";
    const int status = std::system(("timeout 90 " + std::string(CTLR_BINARY) + " " + args + " >" + out + " 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// A program as the API gives it is a file the tool writes to a device of
// the same model, and reads back the same.
TEST(Service, ProgramsAreTheToolsDocuments) {
    LineRun run("");
    Api api(*run.service);
    const int port = api.Bind("127.0.0.1", 0);
    api.Start();
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(120, 0);
    const auto get = [&](const std::string& path, int status) {
        auto res = c.Get(path.c_str());
        EXPECT_TRUE(res && res->status == status) << path << ": " << (res ? res->body : "no answer");
        return res ? Json::parse(res->body, nullptr, false) : Json();
    };
    // A second plant of the same devices for the tool, away from the service.
    DemoLine other(run.dir / "other");
    other.Start();
    const std::map<std::string, int> addresses{{"k40", 1}, {"k12x", 2}, {"k12", 3}};
    for (const auto& [device, address] : addresses) {
        SCOPED_TRACE(device);
        const Json list = get("/api/v1/devices/" + device + "/programs", 200);
        ASSERT_TRUE(list["programs"].is_array());
        ASSERT_FALSE(list["programs"].empty()) << list.dump();
        const Json& first = list["programs"][0];
        EXPECT_GT(first["steps"].get<int>(), 0);
        const int number = first["number"].get<int>();
        const Json document = get("/api/v1/devices/" + device + "/programs/" + std::to_string(number), 200);
        EXPECT_EQ(document["device"]["model"], device);
        const std::string file = run.dir / (device + ".json"), back = run.dir / (device + "-back.json");
        std::ofstream(file) << document.dump(2);
        const std::string on = "--port " + run.dir / "other" + " --address " + std::to_string(address) + " ";
        const auto set = Tool(on + "program set " + std::to_string(number) + " " + file, run.dir.path.string());
        EXPECT_EQ(set.first, 0) << set.second;
        const auto read = Tool(on + "program get " + std::to_string(number) + " -o " + back, run.dir.path.string());
        ASSERT_EQ(read.first, 0) << read.second;
        Json written = Json::parse(std::ifstream(back), nullptr, false), sent = document;
        // The device stamps the time of the write.
        for (Json* j : {&written, &sent}) {
            j->erase("device");
            (*j)["header"].erase("dwLastModify");
        }
        EXPECT_EQ(written, sent);
    }
    get("/api/v1/devices/k40/programs/100", 404);
    get("/api/v1/devices/p9/programs", 404);
    get("/api/v1/devices/nope/programs", 404);
    other.Stop();
    api.Stop();
    run.service->Stop();
    run.demo.Stop();
}
#endif

} // namespace
