#pragma once

// Wire records of the K12, with their layouts. Offsets are bytes from the
// start of the record; multi-byte fields travel in the channel's byte order
// unless a line says otherwise, most of them not aligned. A layout over a
// reading codec decodes a reply into the host record; the same layout over a
// writing codec fills a zeroed request from it.

#include <cstddef>
#include <cstdint>

#include "driverbase/KaErrors.h"
#include "driverk12/Records.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x76.
//    0  program status   1  process stage   2  value ok   3  seconds
//    4  segment time (u16)   6  total time (u16)   8  descent (f32)
//   12  start value (i16)   14  target value (i16)   16  target time (u16)
//   18  not used           19  active program
//   20  passes (u16)   22  active pass (u16): both least significant byte
//       first whatever the channel's order
struct SRunningProgram_StateValues : WireRecord<24> {};

// Reply of 0x70 and request of 0x71.
//   0  program type   1..4  not used   5  time of shut-down
//   6  run repeatedly (non-zero true; written 1 or 0)
struct SProgramsGlobal_Settings : WireRecord<7> {};

// One segment inside SProgramOne (never sent alone).
//   0  rise time (u16)   2  hold time (u16)   4  value (i16)   6  not used
struct SProgramOne_Segment : WireRecord<7> {};

// Reply of 0x88 and request of 0x89.
//   0  validity   1  lock   2  program type   3  step count   4  program number
//   5  status (reply); the low byte of header.errors (request)
//   6 + 7 i  segment i, i = 0..3
//  34  ending step, laid out by the program type:
//        opt1  34 max program time (u16), 36 end value, 38 flap on, 40 flap off (i16)
//        opt2  34 max program time (u16), 36 end value (i16)
//        opt3  34 plus (i16), 36 minus (i16)
//        other types: not transferred
struct SProgramOne : WireRecord<42> {
    static constexpr std::size_t StatusOffset = 5;
    static constexpr std::size_t FirstSegment = 6;
    static constexpr std::size_t SegmentSize = SProgramOne_Segment::Size;
    static constexpr std::size_t Segments = ProgramOne::Segments;
    static constexpr std::size_t Ending = FirstSegment + Segments * SegmentSize;
};

// Reply of 0x30 (request SSerial_GetIndexed).
//   0  sensor index; in the answer to a count query, the number of sensors
//   1  0xFD when no sensor has this index
//   2  name, 6 characters   8  conversion type
//   9  allowed minimum (i16)   11  allowed maximum (i16)
//  13  type   14  table index   15  unipolar   16  gain   17  calibration index
//  18  resistance multiplicator   19  conversion index   20  decimal point
struct SInputsAnalog_SensorParametersTableWithIndex : WireRecord<21> {
    static constexpr std::uint8_t InvalidIndex = 0xFD;
    static constexpr std::size_t NameWidth = 6;
};

// Reply of 0x32 and request of 0x33.
//   2  input type   5  maximal value (i16)   11  value offset (i16)
//  13  input compensation (i16); 0, 1, 3, 4, 7..10 not used
struct SInputsAnalog_ChannelSettings : WireRecord<15> {};

// Request of 0x34.
//   0  the input type whose calibration is asked for
struct SInputsAnalog_ChannelCalibration_Get : WireRecord<1> {};

// Reply of 0x34.
//   0  offset (f32)   4  reference (f32)
struct SInputsAnalog_ChannelCalibration : WireRecord<8> {};

// Reply of 0x40 and request of 0x41.
//   0  output device type
struct SOutputsBinary_ChannelSettings : WireRecord<1> {};

// Reply of 0x20 and request of 0x21.
//   0  time constant   1  allowed deviation   2  proportional   3  derivative
//   4  integration     5  control type        6  maximal reduced power (i16)
struct SControlParam_Group_Settings : WireRecord<8> {};

// Reply of 0x22.
//   0  passes   1  action time   2  action time remainder
//   3  action power (i16)   5  goal value (i16)   7  KTY value (i16)
//   9  value (f32)   13  previous value (f32)   17  derivation (f32)   21  integration (f32)
struct SControlParam_Variables : WireRecord<25> {};

static_assert(sizeof(SRunningProgram_StateValues) == 24);
static_assert(sizeof(SProgramsGlobal_Settings) == 7);
static_assert(sizeof(SProgramOne_Segment) == 7);
static_assert(sizeof(SProgramOne) == 42);
static_assert(SProgramOne::Ending == 34 &&
              SProgramOne::Ending + sizeof(ProgramOne_EndingStep) == SProgramOne::Size);
static_assert(sizeof(SInputsAnalog_SensorParametersTableWithIndex) == 21);
static_assert(sizeof(SInputsAnalog_ChannelSettings) == 15);
static_assert(sizeof(SInputsAnalog_ChannelCalibration_Get) == 1);
static_assert(sizeof(SInputsAnalog_ChannelCalibration) == 8);
static_assert(sizeof(SOutputsBinary_ChannelSettings) == 1);
static_assert(sizeof(SControlParam_Group_Settings) == 8);
static_assert(sizeof(SControlParam_Variables) == 25);

// ---- layouts ----

// SRunningProgram_StateValues (read only).
inline void StateValuesLayout(const FieldCodec& c, RunningProgram_StateValues& r) {
    r.programStatus = static_cast<EProgramRunningState>(c.get_u8(0));
    r.bProcessEtap = c.get_u8(1);
    r.bValueOk = c.get_u8(2);
    r.bSeconds = c.get_u8(3);
    r.wSegmentTime = c.get_u16(4);
    r.wTotalTime = c.get_u16(6);
    r.rDescent = c.get_f32(8);
    r.sStartValue = c.get_i16(12);
    r.sTargetValue = c.get_i16(14);
    r.wTargetTime = c.get_u16(16);
    r.bProgram_Active = c.get_u8(19);
    const FieldCodec lsbFirst = c.WithOrder(FieldCodec::Order(Telvik::Convertions::Endians::Little));
    r.wProgramPass_Count = lsbFirst.get_u16(20);
    r.wProgramPass_Active = lsbFirst.get_u16(22);
}

inline void GlobalSettingsLayout(FieldCodec& c, ProgramsGlobal_Settings& r) {
    c.enum8(0, r.programType);
    c.u8(5, r.bTimeOfShutDown);
    c.boolean(6, r.bfRunRepeately);
}

inline void SegmentLayout(FieldCodec& c, std::size_t i, ProgramOne_Segment& r) {
    const std::size_t at = SProgramOne::FirstSegment + i * SProgramOne::SegmentSize;
    c.u16(at + 0, r.wRiseTime);
    c.u16(at + 2, r.wHoldTime);
    c.i16(at + 4, r.sValue);
}

// The ending step in the view the program type names. For opt4 and any other
// type nothing travels: a read leaves the ending as it was, a request keeps
// its zeros.
inline void EndingLayout(FieldCodec& c, EProgramTypes type, ProgramOne_EndingStep& r) {
    constexpr std::size_t at = SProgramOne::Ending;
    switch (type) {
    case opt1:
        c.u16(at + 0, r.opt1.wMaxProgramTime);
        c.i16(at + 2, r.opt1.sEndValue);
        c.i16(at + 4, r.opt1.sValue_FlapSwitchOn);
        c.i16(at + 6, r.opt1.sValue_FlapSwitchOff);
        break;
    case opt2:
        c.u16(at + 0, r.opt2.wMaxProgramTime);
        c.i16(at + 2, r.opt2.sEndValue);
        break;
    case opt3:
        c.i16(at + 0, r.opt3.sValueOtep_Plus);
        c.i16(at + 2, r.opt3.sValueOtep_Minus);
        break;
    default:
        break;
    }
}

// SProgramOne, all of it. The status position differs by direction: a reply's
// status is decoded into header.errors, a request carries the low byte of
// header.errors. The header is laid out first, so the ending follows the type
// just read.
inline void ProgramLayout(FieldCodec& c, ProgramOne& r) {
    c.enum8(0, r.header.validity);
    c.u8(1, r.header.bLock);
    c.enum8(2, r.header.programType);
    c.u8(3, r.header.bStepsCount);
    c.u8(4, r.header.bProgramNumber);
    if (c.reading())
        r.header.errors =
            Base::KaErrors_Decoder::ByteToErrorsReadSettings(c.get_u8(SProgramOne::StatusOffset));
    else
        c.put_u8(SProgramOne::StatusOffset, static_cast<std::uint8_t>(r.header.errors));
    for (std::size_t i = 0; i < SProgramOne::Segments; ++i)
        SegmentLayout(c, i, r.segments[i]);
    EndingLayout(c, r.header.programType, r.ending);
}

// SInputsAnalog_SensorParametersTableWithIndex, bytes 2..20 (read only).
inline void SensorTableLayout(const FieldCodec& c, InputsAnalog_SensorParametersTable& r) {
    r.szName = c.get_text(2, SInputsAnalog_SensorParametersTableWithIndex::NameWidth);
    r.conversionType = static_cast<Base::ESensorConvertionTypes>(c.get_u8(8));
    r.allowed.set_Min(c.get_i16(9));
    r.allowed.set_Max(c.get_i16(11));
    r.table.bType = c.get_u8(13);
    r.table.bTableIndex = c.get_u8(14);
    r.table.bUnipolar = c.get_u8(15);
    r.table.bGain = c.get_u8(16);
    r.table.bCalibrationIndex = c.get_u8(17);
    r.table.bResistanceMultiplicator = c.get_u8(18);
    r.table.bConvertionIndex = c.get_u8(19);
    r.table.bFlotingPoint = c.get_u8(20);
}

inline void ChannelSettingsLayout(FieldCodec& c, InputsAnalog_ChannelSettings& r) {
    c.u8(2, r.bInputType);
    c.i16(5, r.sMaxValue);
    c.i16(11, r.sInputValue_Offset);
    c.i16(13, r.sInputCompensation);
}

// SInputsAnalog_ChannelCalibration (read only).
inline void CalibrationLayout(const FieldCodec& c, InputsAnalog_ChannelCalibration& r) {
    r.rOffset = c.get_f32(0);
    r.rReference = c.get_f32(4);
}

inline void OutputSettingsLayout(FieldCodec& c, OutputsBinary_ChannelSettings& r) {
    c.enum8(0, r.deviceType);
}

inline void GroupSettingsLayout(FieldCodec& c, ControlParam_Group_Settings& r) {
    c.u8(0, r.bTimeConstant);
    c.u8(1, r.bAllowedDeviation);
    c.u8(2, r.bProportionalConstant);
    c.u8(3, r.bDerivateConstant);
    c.u8(4, r.bIntegrationConstant);
    c.enum8(5, r.controlType);
    c.i16(6, r.sMaximalReducedPower);
}

// SControlParam_Variables (read only); the action power comes before the goal value.
inline void VariablesLayout(const FieldCodec& c, ControlParam_Variables& r) {
    r.bPassCount = c.get_u8(0);
    r.bActionTime = c.get_u8(1);
    r.bActionTimeRemainder = c.get_u8(2);
    r.sActionPower = c.get_i16(3);
    r.sGoalValue = c.get_i16(5);
    r.sValueKTY = c.get_i16(7);
    r.rValue = c.get_f32(9);
    r.rValuePrevious = c.get_f32(13);
    r.rDerivation = c.get_f32(17);
    r.rIntegration = c.get_f32(21);
}

} // namespace Corvane::Controlers::K12::Wire
