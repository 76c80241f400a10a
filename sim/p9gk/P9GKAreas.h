#pragma once

// The simulated P9GK's calendar and measured records, each installed on the
// device by one call (P9GKCalendar.cpp, P9GKAcquisition.cpp): the calendar
// on a calendar-controlled unit (control kind 3 in its family derivation),
// the measured records on one whose derivation has the bit 0x08. A unit
// without them does not know their commands.
//
// Calendar (0xC0..0xC5): a weekly calendar (type 2, control type 5,
// transition speed 10), a table of seven entries (one per weekday) and 32
// data items. Entry d starts the chain of items 2d and 2d + 1: 6:00 at 21.0
// (210) and 22:00 at 17.0 (170); the first item's previous link is the root
// index d | 0x80, the last one's next link 0xFF. Items 14 to 31 are free
// (0xFF both ways). The index 0xFF asks for the count: status 0xFD with the
// count at byte 1. A write wants the technology level (3) and is checked:
// calendar type 0..2 and speed 0..9999; a table entry's first item an item
// or 0xFF; a data item's time below 24:00.
//
// Acquisition (0xB0..0xB6): alarm bounds -50..800, signal duration 10 and
// quantity 100, unit 1 of the table s (1, 1), min (1000, 60), h (1000,
// 3600) (quantity factor, time factor). One total record (index 0) and three
// watching records (1 to 3) count while the device runs: per second since
// its clearing, 4 of 5 seconds inside the bounds with 250 quantity units a
// second, 1 of 5 outside with 100. At the start the total record was
// cleared 30 days before, the watching ones a day, an hour and a minute
// before. Settings writes want level 3, clearing a record level 1 (staff).

namespace ctlrsim {

class ModelDevice;

void InstallP9GKCalendar(ModelDevice& device);
void InstallP9GKAcquisition(ModelDevice& device);

} // namespace ctlrsim
