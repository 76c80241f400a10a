#pragma once

// A K40 recording as a person takes it away: the shared table and chart of
// recordings (../Recordings.h), one series per recorded channel.

#include <cstdint>
#include <string>
#include <vector>

#include "../Recordings.h"
#include "driverk40/RecordsRecordings.h"

namespace ctlr {

// The recorded channels in ascending order.
std::vector<std::size_t> RecordedChannels(const Corvane::Controlers::K40::ProgramRecord_Directory& run);

// Device time of record r: the run's start plus r recording intervals (the
// interval is counted in seconds).
std::uint32_t RecordTime(const Corvane::Controlers::K40::ProgramRecord_Directory_Header& header,
                         std::uint32_t r);

// Directory entry `index` as a chart: a series "channel_<c>" per recorded
// channel, the steps' starts as marks.
RecordingChart K40RecordingChart(const Corvane::Controlers::K40::ProgramRecord_Directory& run,
                                 std::uint32_t index);

// One line per record: its number, its device time, the seconds since the
// start, then one column per recorded channel.
std::string RecordingCsv(const Corvane::Controlers::K40::ProgramRecord_Directory& run);

// A self-contained SVG document: the channels as curves over the time since
// the start, with axes, grid, the program's step changes and a legend.
std::string RecordingSvg(const Corvane::Controlers::K40::ProgramRecord_Directory& run, std::uint32_t index);

} // namespace ctlr
