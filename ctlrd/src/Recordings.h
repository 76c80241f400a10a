// Program recordings read from the devices that keep them. A device holds a
// few finished runs and overwrites the oldest with the next: the service
// reads each finished one once, whole, and keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Store.h"
#include "driverbase/DeviceDriverBase.h"

namespace ctlrd {

// How many directory entries the driver's model has; 0: it keeps none.
int RecordingEntries(Corvane::Controlers::DeviceDriverBase& driver);

// What one directory entry holds.
struct RecordingEntry {
    bool finished = false; // a finished run with values
    std::string key;       // the entry and the run's start: the same run gives the same key
};

struct RecordingRead {
    Corvane::Controlers::Base::KaErrors result = Corvane::Controlers::Base::no_errors;
    bool answered = true; // false: the device did not answer
};

// Reads entry `index` of the directory into `entry`.
RecordingRead ReadRecordingEntry(Corvane::Controlers::DeviceDriverBase& driver, int index, RecordingEntry& entry);
// Reads the whole recording of entry `index`. `out` is set only for a
// complete read of the finished run that `key` names.
RecordingRead ReadRecording(Corvane::Controlers::DeviceDriverBase& driver, int index, const std::string& key,
                            std::optional<Recording>& out);

// Device time (seconds since 2000-01-01, the device's clock) as service time.
TimeMs DeviceTimeMs(std::uint32_t seconds);

} // namespace ctlrd
