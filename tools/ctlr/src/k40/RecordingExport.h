#pragma once

// A K40 recording as a person takes it away: a CSV table of the value series
// with device time stamps, and an SVG chart of the channels over time.

#include <cstdint>
#include <string>
#include <vector>

#include "../Dates.h"
#include "driverk40/RecordsRecordings.h"

namespace ctlr {

// The recorded channels in ascending order.
std::vector<std::size_t> RecordedChannels(const Corvane::Controlers::K40::ProgramRecord_Directory& run);

// Device time of record r: the run's start plus r recording intervals (the
// interval is counted in seconds).
std::uint32_t RecordTime(const Corvane::Controlers::K40::ProgramRecord_Directory_Header& header, std::uint32_t r);

// One line per record: its number, its device time, the seconds since the
// start, then one column per recorded channel.
std::string RecordingCsv(const Corvane::Controlers::K40::ProgramRecord_Directory& run);

// What the device tells of the recorded channels, for the chart: a name per
// channel (empty: "channel N", counted from 1) and the title of the y axis
// (empty: "value").
struct ChartLabels {
    std::vector<std::string> channels;
    std::string axis;
};

// A self-contained SVG document: the channels as curves over the time since
// the start, with axes, grid, the program's step changes and a legend.
std::string RecordingSvg(const Corvane::Controlers::K40::ProgramRecord_Directory& run, std::uint32_t index,
                         const ChartLabels& labels = {});

} // namespace ctlr
