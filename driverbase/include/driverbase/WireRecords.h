#pragma once

#include <cstddef>
#include <cstdint>

#include "portlink/FieldCodec.h"

// The wire records of the commands every controller understands. Each is
// exactly its payload size; fields are read and written through FieldCodec at
// the offsets noted (widths in parentheses; one byte where none is given).
namespace Corvane::Controlers::Base::Wire {

using Telvik::IO::CommunicationInterfaces::WireRecord;

// Status byte of a write or action reply. Common to every model.
//   0  status
struct SSerialResult : WireRecord<1> {
    static constexpr std::size_t Status = 0;
};

// The index of the item asked for. Common to every model.
//   0  index; 0xFF asks for the number of items
struct SSerial_GetIndexed : WireRecord<1> {
    static constexpr std::size_t Index = 0;
    static constexpr std::uint8_t CountRequest = 0xFF;
};

// Reply of 0x00 in the main format.
//   0  byte order: 0 least significant byte first, otherwise most significant first
//   1  major version            2  minor version (2, device order)
//   4  family code (2, device order)
//   6  family variant           7  common command-set version
//   8  model command-set version
//   9  command-set name, 8 characters
//  17  not used (7)
struct SIdentification_DeviceVersion : WireRecord<24> {
    static constexpr std::size_t ByteOrder = 0, VersionMajor = 1, VersionMinor = 2, Family = 4,
                                 FamilyDerivation = 6, InterfaceCommon = 7, InterfaceDerivation = 8,
                                 InterfaceName = 9, InterfaceNameWidth = 8;
};

// Reply of 0x00 in the P9 format.
//   0  family code   1  family variant   2  minor version   3  major version
struct SIdentification_DeviceVersion_P9 : WireRecord<4> {
    static constexpr std::size_t Family = 0, FamilyDerivation = 1, VersionMinor = 2, VersionMajor = 3;
};

// Reply of 0x02.
//   0..13  the fourteen capacity bytes, bInputsAnalog_Count_Min to bDeviceFunctionality
//  14      highest line speed (4, device order)
struct SIdentification_DeviceConfiguration : WireRecord<18> {
    static constexpr std::size_t InputsAnalog_Count_Min = 0, InputsAnalog_Count_Max = 1,
                                 InputsAnalog_Types_Count = 2, InputsBinary_Count_Min = 3,
                                 InputsBinary_Count_Max = 4, OutputsBinary_Count_Min = 5,
                                 OutputsBinary_Count_Max = 6, OutputsAnalog_Count_Min = 7,
                                 OutputsAnalog_Count_Max = 8, Programs_Count = 9, ProgramsOne_Segments = 10,
                                 ProgramsOne_Steps = 11, RecordDirectoryItems = 12, DeviceFunctionality = 13,
                                 MaximalSerialSpeed = 14;
};

// Reply of 0x04 and request of 0x06.
//   0  serial number (4, device order)   4  time value (4, device order)
struct SIdentification_SerialNumber : WireRecord<8> {
    static constexpr std::size_t Number = 0, Time = 4;
};

// Reply of 0x06.
//   0  net address
struct SDeviceNetAddress_Get : WireRecord<1> {
    static constexpr std::size_t Address = 0;
};

// Request of 0x07; the order of the 32-bit fields is chosen per attempt.
//   0  new net address   1  serial number (4)   5  time value (4)
struct SDeviceNetAddress_Set : WireRecord<9> {
    static constexpr std::size_t Address = 0, Number = 1, Time = 5;
};

// Reply of 0x10 and request of 0x11.
//   0  command   1  aux command   2  process number   3  stage
//   4  status    5  reserved
//   6  total time (4, device order)   10  stage time (4, device order)
struct SInteroperability_ProcessState : WireRecord<14> {
    static constexpr std::size_t Command = 0, AuxCommand = 1, ProcessNumber = 2, ProcessEtap = 3, Status = 4,
                                 Reserved = 5, TotalTime = 6, EtapTime = 10;
};

// Reply of 0x12.
//   0  time (4, device order)   4  status   5  process state   6  active process
//   7  band count
//   8  band entries of 6 bytes: active flag, decimal places,
//      measured value (2, signed, device order), target value (2, signed, device order)
struct SInteroperability_ProcesValuesPC : WireRecord<200> {
    static constexpr std::size_t SecTime = 0, Status = 4, ProcessState = 5, ActiveProccess = 6, BandCount = 7;
    static constexpr std::size_t BandActive = 0, BandFloatPoint = 1, BandMeasured = 2, BandTarget = 4;
    static constexpr std::size_t FirstBand = 8;
    static constexpr std::size_t BandSize = 6;
    static constexpr std::size_t MaxBands = (Size - FirstBand) / BandSize; // 32
};

// Reply of 0x60.
//   0  device time value (4, device order)
struct SInfo_DateTime_Get : WireRecord<4> {
    static constexpr std::size_t Time = 0;
};

// Request of 0x61.
//   0  second   1  minute   2  hour   3  day   4  month   5  year - 2000
struct SInfo_DateTime : WireRecord<6> {
    static constexpr std::size_t Second = 0, Minute = 1, Hour = 2, Day = 3, Month = 4, Year = 5;
    static constexpr int YearBase = 2000;
};

static_assert(sizeof(SSerialResult) == 1);
static_assert(sizeof(SSerial_GetIndexed) == 1);
static_assert(sizeof(SIdentification_DeviceVersion) == 24);
static_assert(sizeof(SIdentification_DeviceVersion_P9) == 4);
static_assert(sizeof(SIdentification_DeviceConfiguration) == 18);
static_assert(sizeof(SIdentification_SerialNumber) == 8);
static_assert(sizeof(SDeviceNetAddress_Get) == 1);
static_assert(sizeof(SDeviceNetAddress_Set) == 9);
static_assert(sizeof(SInteroperability_ProcessState) == 14);
static_assert(sizeof(SInteroperability_ProcesValuesPC) == 200);
static_assert(sizeof(SInfo_DateTime_Get) == 4);
static_assert(sizeof(SInfo_DateTime) == 6);
static_assert(SInteroperability_ProcesValuesPC::MaxBands == 32);

} // namespace Corvane::Controlers::Base::Wire
