#pragma once

// The simulated K12X's programs (0x80 to 0x87) and the settings of all
// programs (0x70, 0x71): 100 programs, each a header of 16 bytes, nine step
// records of 16 bytes (eight steps and the finish slot) and four relay
// records of 12 bytes, kept as the bytes the device sends, in its byte order.
//
// A change of a program (header, step or relay) needs the level of the
// program's lock; the lock travels in the header (byte 4), and a header write
// that changes it needs the higher of the old and the new level. A write with
// values the device does not run (an unknown validity, type, etap or relay
// function code, more than 8 steps) is answered 0xFB. The settings of all
// programs need the programs level (2).

namespace ctlrsim {

class K12XDevice;

// Declares the commands and fills the programs the device starts with: a
// few heat-treatment programs (ramps, holds, relay actions), two
// of them locked, a corrupt slot, the others free.
void InstallK12XProgramArea(K12XDevice& device);

} // namespace ctlrsim
