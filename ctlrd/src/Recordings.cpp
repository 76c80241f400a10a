/*
 * Turns the run directories of two driver models into one form the service can store. A header
 * read by ReadRecordingEntry yields a key, and ReadRecording takes that key to check that the
 * entry still holds the same run when the values are fetched. The functions that take a driver
 * find its model by dynamic_cast; a driver of neither model falls through to the last return.
 */
#include "Recordings.h"

#include <exception>

#include "portlink/Exceptions.h"
#include "Models.h"

namespace ctlrd {

namespace C = Corvane::Controlers;
namespace B = Corvane::Controlers::Base;

namespace {

// Entry 3 with start 60 gives "3@60"; a later run in the same entry has another start and so
// another key.
std::string KeyOf(int index, std::uint32_t start) { return std::to_string(index) + "@" + std::to_string(start); }

// Runs a read that may raise for a device that stopped answering.
template <class F>
RecordingRead Guarded(F&& read) {
    // An error code from the driver passes through with answered true; only an exception counts as
    // silence.
    try {
        return {read(), true};
    } catch (const std::exception&) {
        return {B::read_data_fail, false};
    }
}

} // namespace

TimeMs DeviceTimeMs(std::uint32_t seconds) {
    // Every fourth year is a leap year on the device as in the calendar up to 2099.
    constexpr std::int64_t from2000 = 946684800;
    // Widened to 64 bits before the sum, which can pass the 32-bit range: 60 gives (946684800 +
    // 60) * 1000 = 946684860000.
    return (from2000 + static_cast<std::int64_t>(seconds)) * 1000;
}

int RecordingEntries(C::DeviceDriverBase& driver) {
#ifdef CTLRD_HAVE_K40
    if (dynamic_cast<C::DeviceDriverK40*>(&driver)) return C::K40::ProducerSettings::ProgramRecord_CountMax;
#endif
#ifdef CTLRD_HAVE_K12X
    if (dynamic_cast<C::DeviceDriverK12X*>(&driver)) return C::K12X::ProgramRecord_Directory_Header::RECORD_COUNT;
#endif
    (void)driver;
    return 0;
}

RecordingRead ReadRecordingEntry(C::DeviceDriverBase& driver, int index, RecordingEntry& entry) {
    // Cleared first, so a failed read leaves an unfinished entry with an empty key.
    entry = {};
#ifdef CTLRD_HAVE_K40
    if (auto* k40 = dynamic_cast<C::DeviceDriverK40*>(&driver)) {
        C::K40::ProgramRecord_Directory_Header h;
        const auto read = Guarded([&] { return k40->ProgramRecord_Directory_Header_Get(index, h); });
        // The call and the header each carry an error code; a header with an error leaves the
        // entry blank although the call's result is returned.
        if (read.result == B::no_errors && h.errors == B::no_errors) {
            entry.finished = h.recValidity == C::K40::validity_finished && h.dwRecCount > 0;
            entry.key = KeyOf(index, h.dwProgramStartTime);
        }
        return read;
    }
#endif
#ifdef CTLRD_HAVE_K12X
    if (auto* k12x = dynamic_cast<C::DeviceDriverK12X*>(&driver)) {
        C::K12X::ProgramRecord_Directory_Header h;
        const auto read = Guarded([&] { return k12x->ProgramRecord_Directory_Header_Get(index, h); });
        if (read.result == B::no_errors && h.errors == B::no_errors) {
            entry.finished = h.bValidity == C::K12X::validity_finished && h.wLength > 0;
            entry.key = KeyOf(index, h.dwRecordTime);
        }
        return read;
    }
#endif
    (void)driver;
    (void)index;
    return {B::operation_is_not_implemented, true};
}

RecordingRead ReadRecording(C::DeviceDriverBase& driver, int index, const std::string& key,
                            std::optional<Recording>& out) {
    out.reset();
#ifdef CTLRD_HAVE_K40
    if (auto* k40 = dynamic_cast<C::DeviceDriverK40*>(&driver)) {
        C::K40::ProgramRecord_Directory run;
        const auto read = Guarded([&] { return k40->ProgramRecord_Directory_Get(index, run); });
        const auto& h = run.header;
        // A different key means the entry was overwritten since its header was read. The result
        // may be no_errors while out is empty, so callers have to test out.
        if (read.result != B::no_errors || h.errors != B::no_errors || h.recValidity != C::K40::validity_finished ||
            KeyOf(index, h.dwProgramStartTime) != key)
            return read;
        // The line and device stay empty here; Store files a recording under them, so they must be
        // filled in before it is added.
        Recording r;
        r.time = DeviceTimeMs(h.dwProgramStartTime);
        r.program = h.bProgramNumber;
        r.key = key;
        for (std::size_t c = 0; c < run.bands.size(); ++c) {
            if (!run.bands[c]) continue;
            // A channel with fewer values than the run has records was not read whole.
            if (run.bands[c]->aiValues.size() < h.dwRecCount) return {B::data_record_corrupted, true};
        }
        // Points run by time, then by channel: with start 100 and interval 10, record 2 lies at
        // device second 120 for each band present.
        for (std::uint32_t k = 0; k < h.dwRecCount; ++k)
            for (std::size_t c = 0; c < run.bands.size(); ++c)
                if (run.bands[c])
                    r.points.push_back({DeviceTimeMs(h.dwProgramStartTime + k * h.bRecordInterval), static_cast<int>(c),
                                        static_cast<double>(run.bands[c]->aiValues[k]), std::nullopt});
        out = std::move(r);
        return read;
    }
#endif
#ifdef CTLRD_HAVE_K12X
    if (auto* k12x = dynamic_cast<C::DeviceDriverK12X*>(&driver)) {
        C::K12X::ProgramRecords run;
        const auto read = Guarded([&] { return k12x->ProgramRecord_Get(index, run); });
        const auto& h = run.header;
        // A recording longer than its blocks reach is not read whole: not kept.
        if (read.result != B::no_errors || h.errors != B::no_errors || h.bValidity != C::K12X::validity_finished ||
            run.data.size() < h.wLength || KeyOf(index, h.dwRecordTime) != key)
            return read;
        Recording r;
        r.time = DeviceTimeMs(h.dwRecordTime);
        r.program = h.bProgramNumber;
        r.key = key;
        // Values with one decimal place.
        for (std::uint32_t k = 0; k < h.wLength; ++k)
            r.points.push_back({DeviceTimeMs(h.dwRecordTime + k * h.bRecordInterval), 0, run.data[k] / 10.0, std::nullopt});
        out = std::move(r);
        return read;
    }
#endif
    (void)driver;
    (void)index;
    (void)key;
    return {B::operation_is_not_implemented, true};
}

} // namespace ctlrd
