#pragma once

// Program recordings as a person takes them away, for every model that
// records: a CSV table of the value series with device time stamps and an
// SVG chart of the series over time. A model turns its recording into a
// RecordingChart; the table and the chart are drawn from that alone.
//
// The `recording list` and `recording get N [--csv FILE] [--svg FILE]`
// commands are feature commands: RecordingFeature makes them once, and each
// model adds its handlers with OnFeature on the commands it returns.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace ctlr {
class Context;

// The device time of a device time value (seconds since 2000-01-01), as
// "2024-03-05 14:07:00".
std::string DeviceTimeText(std::uint32_t seconds);

// One recorded series: its CSV column, its name in the chart's legend, its
// colour (an index into the chart's palette) and its values.
struct RecordingSeries {
    std::string column;
    std::string legend;
    std::size_t colour = 0;
    std::vector<std::int16_t> values;
};

struct RecordingChart {
    std::string title;          // "Recording 2: program 5"
    std::string subtitle;       // "started ..., ended ...; 40 records every 60 s"
    std::uint32_t start = 0;    // device time of the first values
    std::uint32_t interval = 0; // seconds between values
    std::uint32_t count = 0;    // values per series (each series holds at least as many)
    std::vector<RecordingSeries> series;
    // Seconds since the start and a label ("step 2"): a dashed line each;
    // marks past the last value are left out.
    std::vector<std::pair<double, std::string>> marks;
};

// One line per value: its number, its device time, the seconds since the
// start, then one column per series.
std::string RecordingCsv(const RecordingChart& chart);
// A self-contained SVG document: the series as curves over the time since
// the start, with axes, grid, the marks and a legend.
std::string RecordingSvg(const RecordingChart& chart);

// The recording commands, made on first use: `recording list` and
// `recording get` with N (a directory entry, checked by the model),
// --csv FILE and --svg FILE.
struct RecordingCommands {
    CLI::App& list;
    CLI::App& get;
};
RecordingCommands RecordingFeature(CLI::App& app, Context& ctx);

// What `recording get` was asked.
struct RecordingRequest {
    int index = 0;
    std::string csv, svg;
};
// The arguments of `recording get`; an N not below `entries` is refused
// naming the model's range.
RecordingRequest RecordingArguments(CLI::App& get, int entries);

// Writes a table or chart; a failure is the tool's one-line error.
void WriteTextFile(Context& ctx, const std::string& operation, const std::string& path,
                   const std::string& text);

} // namespace ctlr
