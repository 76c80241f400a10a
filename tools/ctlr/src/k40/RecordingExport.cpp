/*
 * Turns a recording read from a K40 into the chart form shared by all recordings.
 * K40RecordingChart does the conversion, and the CSV and SVG functions for K40 records pass its
 * result to the shared writers of the same name. Nothing here talks to a device.
 */
#include "RecordingExport.h"

#include <fmt/format.h>

#include <algorithm>

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

// A band that is not set marks a channel that was not recorded, so callers may dereference the
// bands of the returned channels.
std::vector<std::size_t> RecordedChannels(const K40R::ProgramRecord_Directory& run) {
    std::vector<std::size_t> out;
    for (std::size_t c = 0; c < run.bands.size(); ++c)
        if (run.bands[c]) out.push_back(c);
    return out;
}

std::uint32_t RecordTime(const K40R::ProgramRecord_Directory_Header& header, std::uint32_t r) {
    return header.dwProgramStartTime + r * header.bRecordInterval;
}

RecordingChart K40RecordingChart(const K40R::ProgramRecord_Directory& run, std::uint32_t index) {
    const auto& h = run.header;
    RecordingChart chart;
    chart.title = fmt::format("Recording {}: program {}", index, h.bProgramNumber);
    // The running state is tested before the end time, so an end time stored in an unfinished run
    // is not shown.
    chart.subtitle =
        fmt::format("started {}, {}; {} records every {} s", DeviceTimeText(h.dwProgramStartTime),
                    h.recValidity == K40R::validity_running ? "still running"
                    : h.dwProgramEndTime                    ? "ended " + DeviceTimeText(h.dwProgramEndTime)
                                                            : "no end recorded",
                    h.dwRecCount, h.bRecordInterval);
    chart.start = h.dwProgramStartTime;
    chart.interval = h.bRecordInterval;
    chart.count = h.dwRecCount;
    for (const auto c : RecordedChannels(run))
        chart.series.push_back(
            {fmt::format("channel_{}", c), fmt::format("channel {}", c), c, run.bands[c]->aiValues});
    // Where the program's steps began.
    for (std::size_t i = 1; i < h.stepHeaders.size(); ++i) {
        const auto at = h.stepHeaders[i].dwTime;
        // The times are unsigned, so a step at or before the start, or with time 0, is passed
        // over; the subtraction would wrap around. A start of 1000 and a step at 1060 give a mark
        // at 60 seconds.
        if (at <= h.dwProgramStartTime) continue;
        chart.marks.emplace_back(static_cast<double>(at - h.dwProgramStartTime), fmt::format("step {}", i));
    }
    return chart;
}

// The index goes into the chart's title alone, which the table does not carry, so 0 serves.
std::string RecordingCsv(const K40R::ProgramRecord_Directory& run) {
    return RecordingCsv(K40RecordingChart(run, 0));
}

std::string RecordingSvg(const K40R::ProgramRecord_Directory& run, std::uint32_t index) {
    return RecordingSvg(K40RecordingChart(run, index));
}

} // namespace ctlr
