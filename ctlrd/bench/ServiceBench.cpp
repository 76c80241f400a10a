// ctlrd-bench: the service's figures on the simulated line of five models.
//   ctlrd-bench rate [SECONDS]    polled samples per second against the wire's ideal
//   ctlrd-bench silent [SECONDS]  the others' poll rate with one device silent
//   ctlrd-bench store [N]         CPU per stored sample and memory over N samples
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "Demo.h"
#include "Service.h"
#include "ctlrsim/Framing.h"
#include "ctlrsim/Line.h"

using namespace ctlrd;
using namespace std::chrono_literals;

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

std::string TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctlrd-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

struct PollRun {
    std::map<std::string, double> perSecond; // polls of values per device
    double wireShare = 0;                    // the part of the time the wire carried a frame
    double cpuPerSample = 0;
};

// Polls as fast as the line goes (values every 100 ms) for `seconds`.
PollRun Poll(double seconds, const std::string& silent) {
    const std::string dir = TempDir();
    DemoLine demo(dir + "/line");
    std::mutex mutex;
    double wire = 0;
    bool counting = false;
    demo.Line().SetObserver([&](const ctlrsim::ReplyEvent& e) {
        const bool p9 = e.kind == ctlrsim::FrameKind::P9;
        const std::size_t request = p9 ? ctlrsim::framing::P9MinLength + e.request.size()
                                       : ctlrsim::framing::MainFrame(e.address, 0, e.command, e.request).size();
        const auto baud = demo.Line().BaudOf(e.kind);
        std::lock_guard lock(mutex);
        if (counting)
            wire += std::chrono::duration<double>(ctlrsim::Line::WireTime(request + e.wire.size(), baud)).count();
    });
    ServiceOptions options;
    options.config = demo.Config();
    for (auto& d : options.config.devices) d.poll.values = 100ms;
    options.databasePath = dir + "/ctlrd.sqlite";
    Service service(options);
    std::map<std::string, std::uint64_t> counts;
    LineSinks sink;
    sink.sample = [&](Sample s) {
        std::lock_guard lock(mutex);
        if (counting && s.channel == 0) ++counts[s.device];
    };
    service.AddSink(sink);
    demo.Start();
    service.Start();
    // Every device identified (and the silent one given up) before counting.
    if (!silent.empty()) {
        std::this_thread::sleep_for(3s);
        demo.Power(silent, false);
    }
    const auto warm = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < warm) {
        const auto devices = service.Devices();
        bool ready = true;
        for (const auto& d : devices) ready = ready && d.state == (d.name == silent ? "offline" : "online");
        if (ready) break;
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(1s);
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex);
        counting = true;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double elapsed = 0;
    PollRun run;
    std::uint64_t total = 0;
    {
        std::lock_guard lock(mutex);
        counting = false;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const auto& [name, n] : counts) {
            run.perSecond[name] = static_cast<double>(n) / elapsed;
            total += n;
        }
        run.wireShare = wire / elapsed;
    }
    run.cpuPerSample = (CpuSeconds() - cpu0) / static_cast<double>(std::max<std::uint64_t>(total, 1));
    service.Stop();
    demo.Stop();
    std::filesystem::remove_all(dir);
    return run;
}

void Print(const PollRun& run) {
    double sum = 0;
    for (const auto& [name, rate] : run.perSecond) {
        std::printf("  %-5s %6.2f polls/s\n", name.c_str(), rate);
        sum += rate;
    }
    std::printf("  all   %6.2f polls/s; the wire carried frames %.1f%% of the time; CPU %.1f us per poll (the whole process, simulator included)\n",
                sum, run.wireShare * 100, run.cpuPerSample * 1e6);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "rate";
    if (mode == "rate" || mode == "silent") {
        const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
        std::printf("all five answering:\n");
        const PollRun all = Poll(seconds, "");
        Print(all);
        if (mode == "silent") {
            std::printf("k12 silent:\n");
            const PollRun one = Poll(seconds, "k12");
            Print(one);
            double before = 0, after = 0;
            for (const auto& [name, rate] : one.perSecond) {
                if (name == "k12") continue;
                after += rate;
                before += all.perSecond.at(name);
            }
            std::printf("the other four keep %.1f%% of their poll rate\n", 100 * after / before);
        }
        return 0;
    }
    if (mode == "store") {
        const long n = argc > 2 ? std::atol(argv[2]) : 1'000'000;
        const std::string dir = TempDir();
        {
            Store store(Store::Options{dir + "/ctlrd.sqlite", 30});
            store.Start();
            const double cpu0 = CpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            const TimeMs now = NowMs();
            const char* names[] = {"k40", "k12x", "k12", "p9", "p9gk"};
            for (long i = 0; i < n; ++i) {
                store.Add(Sample{"demo", names[i % 5], 0, now + i, 0, 20.0 + static_cast<double>(i % 1000) / 10, 80.0, "running"});
                // As a line hands them over: never more than a few seconds' worth waiting.
                if (i % 20000 == 0) {
                    while (store.Stats().queued > 50000) std::this_thread::sleep_for(1ms);
                    if (i % 200000 == 0) std::printf("  %8ld samples: RSS %ld kB\n", i, RssKb());
                }
            }
            store.Stop();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::printf("%ld samples stored in %.2f s (%.0f/s); CPU %.2f us per sample; RSS at the end %ld kB; dropped %llu\n", n, wall,
                        static_cast<double>(n) / wall, (CpuSeconds() - cpu0) / static_cast<double>(n) * 1e6, RssKb(),
                        static_cast<unsigned long long>(store.Stats().dropped));
        }
        std::printf("file: %.1f MB\n", static_cast<double>(std::filesystem::file_size(dir + "/ctlrd.sqlite")) / 1e6);
        std::filesystem::remove_all(dir);
        return 0;
    }
    std::fprintf(stderr, "usage: ctlrd-bench rate|silent [SECONDS] | store [N]\n");
    return 2;
}
