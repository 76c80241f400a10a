/*
 * Gathers the rows that the benchmarks report into one list for the whole process and prints them
 * as a Markdown table, next to the helpers that measure and summarise. Record and Table take the
 * same mutex. Figures hands out the live list without it, so its callers must not overlap with a
 * Record. The CPU and wake-up readings are running totals, of use only as the difference of two
 * calls.
 */
#include "Figures.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace bench {

namespace {
std::mutex mutex;
std::vector<Figure>& table() {
    static std::vector<Figure> figures;
    return figures;
}
double micros(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
} // namespace

void Record(Figure figure) {
    std::lock_guard lock(mutex);
    // A benchmark run again (repetitions) replaces its rows.
    auto& t = table();
    const auto it = std::find_if(t.begin(), t.end(), [&](const Figure& f) { return f.name == figure.name; });
    if (it != t.end())
        *it = std::move(figure);
    else
        t.push_back(std::move(figure));
}

const std::vector<Figure>& Figures() { return table(); }

std::string Table() {
    std::lock_guard lock(mutex);
    std::string out = "| figure | value | target | met |\n|---|---|---|---|\n";
    for (const auto& f : table()) {
        const char* met = !f.met ? "" : (*f.met ? "yes" : "**no**");
        out += "| " + f.name + " | " + f.value + " | " + (f.target.empty() ? "(comparison)" : f.target) + " | " + met +
               " |\n";
    }
    return out;
}

double ThreadCpuMicros() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return micros(u);
}

double ThreadWakeups() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_nvcsw);
}

double ProcessCpuMicros() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return micros(u);
}

// Takes the nearest rank for p from 0 to 1. For 200 values and p = 0.9 that is 0.9 * 199 + 0.5 =
// 179.6, cut to index 179. The values are a copy, so sorting leaves the caller's order alone.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string Fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

} // namespace bench
