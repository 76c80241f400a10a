/*
 * Turns a RecordingChart into a CSV table or an SVG chart and supplies the `recording` commands
 * around it. RecordingFeature declares the options, and RecordingArguments reads them back into a
 * RecordingRequest once the number of directory entries is known. RecordingCsv and RecordingSvg
 * build their whole text in memory and touch neither device nor disk. WriteTextFile stores such a
 * text. PrintRecordingGet only reports files as written, so the writing has to come before it.
 */
#include "Recordings.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "Context.h"
#include "Features.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace {

// Device text in an SVG text node.
std::string Xml(const std::string& text) {
    // Double quotes pass unchanged, which is valid in a text node. Bytes outside the four cases
    // are copied as they are, so UTF-8 sequences stay whole.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double NiceStep(double span, int count) {
    // A span of zero or less has no usable logarithm.
    if (span <= 0) return 1;
    const double raw = span / count;
    // A span of 100 with count 8 gives raw 12.5 and power 10; 1 * 10 is too small, so the step is
    // 20.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    // Reached only if rounding in log10 or pow leaves raw just above 10 * power.
    return 10 * power;
}

// Rounds to whole seconds, then drops the seconds within the minute. Hours run on past a day:
// 90000 gives "25:00".
std::string Clock(double seconds) {
    const auto s = static_cast<long long>(std::llround(seconds));
    return fmt::format("{}:{:02}", s / 3600, (s / 60) % 60);
}

constexpr std::array<const char*, 4> Colours{"#1f5fa8", "#c8321e", "#2e8b3a", "#8a4fb0"};

// Limits the count to the shortest series, so that values[r] stays in bounds for each r below the
// result. Without any series the chart's own count stands.
std::uint32_t Count(const RecordingChart& chart) {
    std::uint32_t n = chart.count;
    for (const auto& s : chart.series)
        n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(s.values.size()));
    return n;
}

} // namespace

std::string RecordingCsv(const RecordingChart& chart) {
    std::string out = "record,device_time,seconds";
    for (const auto& s : chart.series)
        out += "," + s.column;
    out += "\n";
    const std::uint32_t n = Count(chart);
    for (std::uint32_t r = 0; r < n; ++r) {
        // The seconds are widened to 64 bits before multiplying, so a long recording cannot wrap
        // them. At an interval of 60, row 2 shows 120.
        out += fmt::format("{},{},{}", r, DeviceTimeText(chart.start + r * chart.interval),
                           static_cast<std::uint64_t>(r) * chart.interval);
        for (const auto& s : chart.series)
            out += fmt::format(",{}", s.values[r]);
        out += "\n";
    }
    return out;
}

std::string RecordingSvg(const RecordingChart& chart) {
    const std::uint32_t n = Count(chart);

    // The right margin holds the legend: wide enough for its longest line
    // (about 7 px a character at 12 px).
    std::size_t longest = 0;
    for (const auto& s : chart.series) longest = std::max(longest, s.legend.size());
    constexpr double W = 1000, H = 560, left = 80, top = 70, bottom = 60;
    // A legend of 20 characters gives 56 + 140 = 196 px. The 56 covers the line sample and gaps,
    // as legend text starts 46 px right of the frame. The clamp keeps the plot between 500 and 770
    // px wide.
    const double right = std::clamp(56.0 + 7.0 * static_cast<double>(longest), 150.0, 420.0);
    const double pw = W - left - right, ph = H - top - bottom;

    // Ranges: time since the start, and the values with a margin.
    const double duration = n > 1 ? static_cast<double>(n - 1) * chart.interval : 1.0;
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    for (const auto& s : chart.series)
        for (std::uint32_t r = 0; r < n; ++r) {
            lo = std::min<double>(lo, s.values[r]);
            hi = std::max<double>(hi, s.values[r]);
        }
    // The limits are still crossed when no value was seen.
    if (lo > hi) lo = 0, hi = 100;
    // Gives a flat series some height and keeps Y from dividing by zero: 20..20 becomes 15..25.
    if (hi - lo < 10) lo -= 5, hi += 5;
    const double yStep = NiceStep(hi - lo, 8);
    // Rounding outwards puts both limits on grid lines with the curves between them: 15..25 with
    // step 2 becomes 14..26.
    lo = std::floor(lo / yStep) * yStep;
    hi = std::ceil(hi / yStep) * yStep;

    double xStep = 60;
    for (const double s :
         {60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0, 86400.0}) {
        // Takes the first step that splits the duration into at most ten parts: 2340 s gives 39,
        // 19.5, then 7.8 parts, so 300 s. Beyond ten days the step stays at one day.
        xStep = s;
        if (duration / s <= 10) break;
    }
    const auto X = [&](double t) { return left + pw * t / duration; };
    // SVG's y grows downwards, so hi maps to the top edge.
    const auto Y = [&](double v) { return top + ph * (hi - v) / (hi - lo); };

    std::string svg = "<?xml version='1.0' encoding='UTF-8'?>\n";
    svg +=
        fmt::format("<svg xmlns='http://www.w3.org/2000/svg' width='{0}' height='{1}' viewBox='0 0 {0} {1}' "
                    "font-family='sans-serif' font-size='12'>\n",
                    W, H);
    svg += fmt::format("<rect x='0' y='0' width='{}' height='{}' fill='#ffffff'/>\n", W, H);
    svg +=
        fmt::format("<text x='{}' y='28' font-size='17' font-weight='bold'>{}</text>\n", left, chart.title);
    svg += fmt::format("<text x='{}' y='48' fill='#444444'>{}</text>\n", left, chart.subtitle);

    // Grid, tick labels, axis titles, frame.
    svg += "<g stroke='#dddddd' stroke-width='1'>\n";
    // The half step of slack keeps the top line when repeated adding overshoots hi slightly.
    for (double v = lo; v <= hi + yStep / 2; v += yStep)
        svg += fmt::format("<line x1='{}' y1='{:.1f}' x2='{}' y2='{:.1f}'/>\n", left, Y(v), left + pw, Y(v));
    for (double t = 0; t <= duration + 1e-9; t += xStep)
        svg += fmt::format("<line x1='{:.1f}' y1='{}' x2='{:.1f}' y2='{}'/>\n", X(t), top, X(t), top + ph);
    svg += "</g>\n<g fill='#333333'>\n";
    // As many decimals as the step has (0.1 stays "0.3", never "0.30000000000000004").
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(yStep) + 1e-9)));
    // Multiplying by i avoids the error that repeated adding builds up. The added 0.0 turns a
    // negative zero into a plain one, so that no label reads "-0".
    for (int i = 0; lo + i * yStep <= hi + yStep / 2; ++i)
        svg += fmt::format("<text x='{}' y='{:.1f}' text-anchor='end'>{:.{}f}</text>\n", left - 8,
                           Y(lo + i * yStep) + 4, lo + i * yStep + 0.0, decimals);
    for (double t = 0; t <= duration + 1e-9; t += xStep)
        svg += fmt::format("<text x='{:.1f}' y='{}' text-anchor='middle'>{}</text>\n", X(t), top + ph + 18,
                           Clock(t));
    svg += fmt::format("<text x='{:.1f}' y='{}' text-anchor='middle'>time since start (h:mm)</text>\n",
                       left + pw / 2, H - 14);
    svg += fmt::format(
        "<text x='22' y='{0:.1f}' text-anchor='middle' transform='rotate(-90 22 {0:.1f})'>{1}</text>\n",
        top + ph / 2, Xml(chart.axis.empty() ? std::string("value") : chart.axis));
    svg += "</g>\n";
    svg += fmt::format("<rect x='{}' y='{}' width='{}' height='{}' fill='none' stroke='#333333'/>\n", left,
                       top, pw, ph);

    // The marks (where a program's steps began). A label goes in the first
    // row where it clears the labels already there (about 6.5 px a character
    // at 11 px).
    svg += "<g stroke='#999999' stroke-dasharray='4 4' fill='#777777' font-size='11'>\n";
    // Holds, for each row, the x where its last label ends. "step 1" starting at 100 ends at 139;
    // a label starting at 120 then opens the next row, 13 px lower, while one starting at 143 fits
    // the first row again.
    std::vector<double> rowEnds;
    for (const auto& [t, label] : chart.marks) {
        // Skipped before a row is taken, so an omitted mark does not push other labels down.
        if (t > duration) continue;
        const double start = X(t) + 3, end = start + 6.5 * static_cast<double>(label.size());
        std::size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] + 4 > start) ++row;
        if (row == rowEnds.size()) rowEnds.push_back(end);
        else rowEnds[row] = end;
        svg += fmt::format("<line x1='{0:.1f}' y1='{1}' x2='{0:.1f}' y2='{2}'/>"
                           "<text x='{3:.1f}' y='{4}' stroke='none'>{5}</text>\n",
                           X(t), top, top + ph, start, top + 12 + 13 * static_cast<double>(row), Xml(label));
    }
    svg += "</g>\n";

    // The curves.
    for (const auto& s : chart.series) {
        // The points attribute stays open here; the loop fills it and the closing quote follows
        // after it.
        svg += fmt::format(
            "<polyline fill='none' stroke='{}' stroke-width='1.8' stroke-linejoin='round' points='",
            Colours[s.colour % Colours.size()]);
        for (std::uint32_t r = 0; r < n; ++r)
            svg += fmt::format("{}{:.1f},{:.1f}", r ? " " : "", X(static_cast<double>(r) * chart.interval),
                               Y(s.values[r]));
        svg += "'/>\n";
    }
    if (n == 0 || chart.series.empty())
        svg += fmt::format(
            "<text x='{:.1f}' y='{:.1f}' text-anchor='middle' fill='#777777'>no values recorded</text>\n",
            left + pw / 2, top + ph / 2);

    // Legend.
    double ly = top + 10;
    for (const auto& s : chart.series) {
        svg += fmt::format("<line x1='{0}' y1='{1:.1f}' x2='{2}' y2='{1:.1f}' stroke='{3}' stroke-width='3'/>"
                           "<text x='{4}' y='{5:.1f}'>{6}</text>\n",
                           left + pw + 16, ly, left + pw + 40, Colours[s.colour % Colours.size()],
                           left + pw + 46, ly + 4, Xml(s.legend));
        ly += 22;
    }
    svg += "</svg>\n";
    return svg;
}

void PrintRecordingGet(Context& ctx, const Json& json, const std::string& heading, const RecordingRequest& request,
                       const RecordingChart& chart) {
    std::string text = heading;
    if (!request.csv.empty()) text += "table written to " + request.csv + "\n";
    if (!request.svg.empty()) text += "chart written to " + request.svg + "\n";
    // With the heading on stderr, redirected standard output holds nothing but CSV. JSON output
    // skips this branch, and so does a request for either file.
    if (request.csv.empty() && request.svg.empty() && !ctx.Json()) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        text = RecordingCsv(chart);
    }
    ctx.Print(json, text);
}

RecordingCommands RecordingFeature(CLI::App& app, Context& ctx) {
    auto& group =
        FeatureGroup(app, "recording", "Program recordings: the directory, a recording as CSV and SVG");
    auto& list = FeatureCommand(group, ctx, "list", "The recording directory");
    auto& get = FeatureCommand(group, ctx, "get",
                               "Read recording N: its values as a table and a chart (without --csv and --svg the "
                               "table goes to standard output and its heading to stderr)");
    // Only the sign can be checked while parsing; the upper limit needs the entry count and is
    // left to RecordingArguments.
    SharedOption(get, "N", "directory entry")->required()->check(CLI::NonNegativeNumber);
    SharedOption(get, "--csv", "write the values with device time stamps to FILE");
    SharedOption(get, "--svg", "write a chart of the values over time to FILE");
    return {list, get};
}

RecordingRequest RecordingArguments(CLI::App& get, int entries) {
    RecordingRequest r;
    r.index = get.get_option("N")->as<int>();
    // With 8 entries, 7 passes and 8 is refused with the range 0..7.
    if (r.index >= entries)
        throw CLI::ValidationError(
            "N", fmt::format("{} is not a directory entry of this device: 0..{}", r.index, entries - 1));
    // An option not given leaves its string empty, which PrintRecordingGet reads as no file
    // wanted. The names must match those declared in RecordingFeature.
    if (const auto* csv = get.get_option("--csv"); csv->count()) r.csv = csv->as<std::string>();
    if (const auto* svg = get.get_option("--svg"); svg->count()) r.svg = svg->as<std::string>();
    return r;
}

void WriteTextFile(Context& ctx, const std::string& operation, const std::string& path,
                   const std::string& text) {
    // Binary mode keeps "\n" as written on every platform, and an existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the buffer, so the one check below catches a failed open, write or
    // flush, such as a full disk.
    out.close();
    if (!out) ctx.Fail(operation, "cannot write " + path);
}

} // namespace ctlr
