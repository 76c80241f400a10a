#pragma once

// The table the benchmark run ends with: one row per figure, with its value,
// its target and whether the target was met.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Figure {
    std::string name;
    std::string value;
    std::string target;        // empty: a figure for comparison only
    std::optional<bool> met;   // empty when there is no target
};

void Record(Figure figure);
const std::vector<Figure>& Figures();
// The table as Markdown.
std::string Table();

// CPU time (user + system) of the calling thread, in microseconds.
double ThreadCpuMicros();
// Times the calling thread has blocked (voluntary context switches): its wake-ups.
double ThreadWakeups();
// CPU time (user + system) of the whole process, in microseconds.
double ProcessCpuMicros();

double Median(std::vector<double> values);
double Percentile(std::vector<double> values, double p);

// Wire time of n bytes, in milliseconds: at 11 bits per byte (the character
// time the transport's timing rules allow) or at `bits` per byte (10: what an
// 8N1 character really takes).
constexpr double WireMs(std::size_t bytes, std::uint32_t baud, unsigned bits = 11) {
    return static_cast<double>(bytes) * bits * 1000.0 / static_cast<double>(baud);
}

std::string Fixed(double value, int decimals);

using BenchClock = std::chrono::steady_clock;
inline double MsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

} // namespace bench
