// ctlrd-bench: the service's figures on the simulated line of five models.
//   ctlrd-bench rate [SECONDS]    polled samples per second against the wire's ideal
//   ctlrd-bench silent [SECONDS]  the others' poll rate with one device silent
//   ctlrd-bench store [N]         CPU per stored sample and memory over N samples
//   ctlrd-bench api [SECONDS]     the API's latency under 50 requests/s while polling
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Api.h"
#include "Demo.h"
#include "Service.h"
#include "ctlrsim/Framing.h"
#include "ctlrsim/Line.h"

using namespace ctlrd;
using namespace std::chrono_literals;

namespace {

// User and system time of all threads together. The simulator runs in this process, so its work is
// included.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process's threads by name (the service names its own:
// ctlrd-line, ctlrd-store, ctlrd-http; the simulator's keep the program's).
std::map<std::string, double> ThreadCpu() {
    // Threads with the same name are added up. The folder lists living threads only, so both
    // snapshots of a measurement have to be taken while the service is running.
    std::map<std::string, double> out;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return out;
    while (const dirent* e = ::readdir(dir)) {
        // Skips "." and ".."; the other entries are thread ids.
        if (e->d_name[0] == '.') continue;
        std::string name;
        std::getline(std::ifstream(std::string("/proc/self/task/") + e->d_name + "/comm"), name);
        // The thread's scheduler clock, in nanoseconds (as pthread_getcpuclockid makes it from a thread id).
        const auto tid = static_cast<unsigned>(std::atoi(e->d_name));
        // Linux packs the inverted id above three low bits, where 4 means a single thread and 2
        // the scheduler's clock. Thread 1000 gives -1001 * 8 + 6 = -8002. The id is unsigned so
        // that no negative number is shifted.
        const auto clock = static_cast<clockid_t>((~tid << 3) | 4 | 2);
        timespec t{};
        // Fails for a thread that has ended since the folder was read; it is then left out.
        if (::clock_gettime(clock, &t) == 0) out[name] += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    ::closedir(dir);
    return out;
}

// A name missing from a snapshot counts as 0, so a thread started in between is counted with all
// its time.
double Delta(const std::map<std::string, double>& before, const std::map<std::string, double>& after, const std::string& name) {
    const auto a = after.find(name), b = before.find(name);
    return (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
}

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The number follows the 6 characters of "VmRSS:"; atol skips the blanks before it and stops
    // at the unit. Without such a line the result is 0.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

std::string TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctlrd-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X in place, hence the non-const data(). The
    // caller removes the folder.
    return ::mkdtemp(pattern.data());
}

// The result of one Poll run; the CPU figures are in seconds and the share runs from 0 to 1 until
// Print scales them.
struct PollRun {
    std::map<std::string, double> perSecond; // polls of values per device
    double wireShare = 0;                    // the part of the time the wire carried a frame
    // CPU of the whole process divided by the number of polls, not of samples.
    double cpuPerSample = 0;
    double linePerPoll = 0, storePerSample = 0; // the line's and the store's threads
    // Samples of all channels count in `samples`, those of channel 0 alone in `polls`.
    std::uint64_t polls = 0, samples = 0;
};

// Polls as fast as the line goes (values every 100 ms) for `seconds`.
PollRun Poll(double seconds, const std::string& silent) {
    const std::string dir = TempDir();
    DemoLine demo(dir + "/line");
    // Guards wire, counting, counts and samples, which the observer and the sink below change
    // while the run is going on.
    std::mutex mutex;
    double wire = 0;
    bool counting = false;
    // Adds up the time the frames need on the wire, computed from their length and the baud rate
    // and not measured. The event carries the request's content only, so its full length is worked
    // out first: by adding the fixed part for P9, by building the frame for the others.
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
    // The shortest interval the configuration file accepts. It is set directly in the structure,
    // so Parse's check does not apply.
    for (auto& d : options.config.devices) d.poll.values = 100ms;
    options.databasePath = dir + "/ctlrd.sqlite";
    Service service(options);
    std::map<std::string, std::uint64_t> counts;
    std::uint64_t samples = 0;
    LineSinks sink;
    sink.sample = [&](Sample s) {
        std::lock_guard lock(mutex);
        if (!counting) return;
        ++samples;
        // One poll can deliver samples of several channels; the one of channel 0 stands for the
        // poll, so that a device with more channels does not seem faster.
        if (s.channel == 0) ++counts[s.device];
    };
    service.AddSink(sink);
    demo.Start();
    service.Start();
    // Every device identified (and the silent one given up) before counting.
    if (!silent.empty()) {
        // The device keeps its power for these seconds so that it can first be found, then lost.
        std::this_thread::sleep_for(3s);
        demo.Power(silent, false);
    }
    // An upper limit only: after 15 s the measurement starts even if a device has not reached its
    // state.
    const auto warm = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < warm) {
        const auto devices = service.Devices();
        bool ready = true;
        // The silent device must be seen as offline, all others as online.
        for (const auto& d : devices) ready = ready && d.state == (d.name == silent ? "offline" : "online");
        if (ready) break;
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(1s);
    const double cpu0 = CpuSeconds();
    const auto threads0 = ThreadCpu();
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
        // Taken under the lock together with clearing `counting`, so that the counts and the time
        // end at the same point. The rates use this time and not `seconds`, because a sleep may
        // last longer than asked.
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const auto& [name, n] : counts) {
            run.perSecond[name] = static_cast<double>(n) / elapsed;
            total += n;
        }
        run.wireShare = wire / elapsed;
        run.polls = total;
        run.samples = samples;
    }
    // Read before the pause below, so the pause is not in this figure. The max keeps a run without
    // polls from dividing by zero.
    run.cpuPerSample = (CpuSeconds() - cpu0) / static_cast<double>(std::max<std::uint64_t>(total, 1));
    // The store commits what the line handed over: its thread is given time to finish.
    std::this_thread::sleep_for(500ms);
    const auto threads1 = ThreadCpu();
    run.linePerPoll = Delta(threads0, threads1, "ctlrd-line") / static_cast<double>(std::max<std::uint64_t>(total, 1));
    run.storePerSample = Delta(threads0, threads1, "ctlrd-store") / static_cast<double>(std::max<std::uint64_t>(samples, 1));
    // The service stops before the simulated line it polls.
    service.Stop();
    demo.Stop();
    // Only after both have stopped, as the line and the database have their files in this folder.
    std::filesystem::remove_all(dir);
    return run;
}

void Print(const PollRun& run) {
    double sum = 0;
    // Lists the devices that delivered at least one sample of channel 0; one that stayed silent
    // has no row.
    for (const auto& [name, rate] : run.perSecond) {
        std::printf("  %-5s %6.2f polls/s\n", name.c_str(), rate);
        sum += rate;
    }
    std::printf("  all   %6.2f polls/s; the wire carried frames %.1f%% of the time; CPU %.1f us per poll (the whole process, simulator included)\n",
                sum, run.wireShare * 100, run.cpuPerSample * 1e6);
    std::printf("  the line's thread: %.1f us per poll; the store's thread: %.1f us per stored sample (%llu polls, %llu samples)\n",
                run.linePerPoll * 1e6, run.storePerSample * 1e6, static_cast<unsigned long long>(run.polls),
                static_cast<unsigned long long>(run.samples));
}

// Picks the nearest value and does not interpolate; the vector is a copy, so the caller's order is
// kept. With 100 values and p = 0.99 the index is 0.99 * 99 + 0.5 = 98.51, cut to 98, the second
// largest. With 4 values the median is the third.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The API under a steady load while the line is polled as fast as it goes:
// 50 requests/s, in turn GET /api/v1/devices and a samples query (the last
// minute of a device, at most 200), each sent at its time on one kept-alive
// connection; the latency is from the request's send to its whole reply.
int ApiLoad(double seconds) {
    const std::string dir = TempDir();
    DemoLine demo(dir + "/line");
    ServiceOptions options;
    options.config = demo.Config();
    for (auto& d : options.config.devices) d.poll.values = 100ms;
    options.databasePath = dir + "/ctlrd.sqlite";
    // Declared outside the block below, which ends the API and the service before the folder is
    // deleted.
    int status = 0;
    {
        Service service(options);
        // Declared after the service it refers to, and therefore destroyed before it.
        Api api(service);
        // With port 0 the system picks a free port; the client below needs the number returned.
        const int port = api.Bind("127.0.0.1", 0);
        demo.Start();
        service.Start();
        api.Start();
        const auto warm = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < warm) {
            bool ready = true;
            for (const auto& d : service.Devices()) ready = ready && d.state == "online";
            if (ready) break;
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(2s);
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        // A reply that stalls for 10 s ends the request, which then counts as failed.
        client.set_read_timeout(10, 0);
        const char* names[] = {"k40", "k12x", "k12", "p9", "p9gk"};
        std::vector<double> devices, samples;
        int failed = 0, limited = 0;
        const double cpu0 = CpuSeconds();
        const auto threads0 = ThreadCpu();
        const auto start = std::chrono::steady_clock::now();
        // 20 ms is one fiftieth of a second; it has to agree with the factor 50 in the count
        // below.
        const auto period = std::chrono::microseconds(20000);
        const long count = static_cast<long>(seconds * 50);
        for (long i = 0; i < count; ++i) {
            // The times are fixed from the start, so a slow reply does not shift the later
            // requests: those overdue follow at once until the schedule is met again. The latency
            // starts at the actual send and leaves such a delay out.
            std::this_thread::sleep_until(start + period * i);
            const bool list = i % 2 == 0;
            // Even numbers ask for the list, odd ones for samples, going round the five names: i =
            // 1 gives k40, 3 gives k12x, 9 gives p9gk and 11 k40 again.
            const std::string path = list ? std::string("/api/v1/devices")
                                          : "/api/v1/devices/" + std::string(names[(i / 2) % 5]) + "/samples?from=" +
                                                IsoTime(NowMs() - 60000) + "&limit=200";
            const auto t = std::chrono::steady_clock::now();
            const auto res = client.Get(path.c_str());
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
            // An empty result means that no reply came at all. Failed requests are counted but
            // leave no latency behind; 429 is the HTTP status for too many requests.
            if (!res || res->status != 200) {
                ++failed;
                if (res && res->status == 429) ++limited;
                continue;
            }
            (list ? devices : samples).push_back(ms);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto threads1 = ThreadCpu();
        // Successful requests only, so the rate and the CPU per request below leave the failed
        // ones out.
        const double requests = static_cast<double>(devices.size() + samples.size());
        std::vector<double> all = devices;
        all.insert(all.end(), samples.begin(), samples.end());
        std::printf("%.0f requests in %.1f s (%.1f/s), %d failed (%d refused as too many)\n", requests, wall,
                    requests / wall, failed, limited);
        std::printf("  GET /api/v1/devices:    median %.2f ms, p99 %.2f ms\n", Percentile(devices, 0.5), Percentile(devices, 0.99));
        std::printf("  GET .../samples (200):  median %.2f ms, p99 %.2f ms\n", Percentile(samples, 0.5), Percentile(samples, 0.99));
        std::printf("  all:                    median %.2f ms, p99 %.2f ms\n", Percentile(all, 0.5), Percentile(all, 0.99));
        std::printf("  CPU: the HTTP threads %.0f us per request; the line's %.1f%% and the store's %.1f%% of a core; the whole process %.1f%%\n",
                    Delta(threads0, threads1, "ctlrd-http") / std::max(requests, 1.0) * 1e6,
                    100 * Delta(threads0, threads1, "ctlrd-line") / wall, 100 * Delta(threads0, threads1, "ctlrd-store") / wall,
                    100 * (CpuSeconds() - cpu0) / wall);
        // Becomes the program's exit code: a single failed request makes it 1.
        status = failed == 0 ? 0 : 1;
        // Stopped from the outside in: the API uses the service, and the service uses the line.
        api.Stop();
        service.Stop();
        demo.Stop();
    }
    std::filesystem::remove_all(dir);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "rate";
    if (mode == "rate" || mode == "silent") {
        const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
        std::printf("all five answering:\n");
        // Run in both modes, since "silent" needs the rates with all devices answering to compare
        // with.
        const PollRun all = Poll(seconds, "");
        Print(all);
        if (mode == "silent") {
            std::printf("k12 silent:\n");
            const PollRun one = Poll(seconds, "k12");
            Print(one);
            double before = 0, after = 0;
            // The silent device is left out of both sums, so only the others are compared: 36
            // polls/s after 40 before would print 90.0%.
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
                // The times are 1 ms apart, so no two samples share one. The names take turns, and
                // the value climbs from 20.0 to 119.9 in steps of 0.1 and starts over every 1000
                // samples.
                store.Add(Sample{"demo", names[i % 5], 0, now + i, 0, 20.0 + static_cast<double>(i % 1000) / 10, 80.0, "running"});
                // As a line hands them over: never more than a few seconds' worth waiting.
                if (i % 20000 == 0) {
                    while (store.Stats().queued > 50000) std::this_thread::sleep_for(1ms);
                    // Has to be a multiple of the 20000 above, as it is tested inside that block.
                    // The first line, at i = 0, gives the memory to compare the later ones with.
                    if (i % 200000 == 0) std::printf("  %8ld samples: RSS %ld kB\n", i, RssKb());
                }
            }
            // Stopped before the clocks are read, so the work of finishing is part of both the
            // time and the CPU figure.
            store.Stop();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::printf("%ld samples stored in %.2f s (%.0f/s); CPU %.2f us per sample; RSS at the end %ld kB; dropped %llu\n", n, wall,
                        static_cast<double>(n) / wall, (CpuSeconds() - cpu0) / static_cast<double>(n) * 1e6, RssKb(),
                        static_cast<unsigned long long>(store.Stats().dropped));
        }
        // Read after the block, when the store has been destroyed.
        std::printf("file: %.1f MB\n", static_cast<double>(std::filesystem::file_size(dir + "/ctlrd.sqlite")) / 1e6);
        std::filesystem::remove_all(dir);
        return 0;
    }
    if (mode == "api") return ApiLoad(argc > 2 ? std::atof(argv[2]) : 20);
    // An unknown mode ends here with exit code 2, apart from the 1 that a failed API run returns.
    std::fprintf(stderr, "usage: ctlrd-bench rate|silent|api [SECONDS] | store [N]\n");
    return 2;
}
