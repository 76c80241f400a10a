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
struct SRunningProgram_StateValues : WireRecord<24> {
    static constexpr std::size_t ProgramStatus = 0, ProcessEtap = 1, ValueOk = 2, Seconds = 3,
                                 SegmentTime = 4, TotalTime = 6, Descent = 8, StartValue = 12,
                                 TargetValue = 14, TargetTime = 16, Program_Active = 19,
                                 ProgramPass_Count = 20, ProgramPass_Active = 22;
};

// Reply of 0x70 and request of 0x71.
//   0  program type   1..4  not used   5  time of shut-down
//   6  run repeatedly (non-zero true; written 1 or 0)
struct SProgramsGlobal_Settings : WireRecord<7> {
    static constexpr std::size_t ProgramType = 0, TimeOfShutDown = 5, RunRepeately = 6;
};

// One segment inside SProgramOne (never sent alone).
//   0  rise time (u16)   2  hold time (u16)   4  value (i16)   6  not used
struct SProgramOne_Segment : WireRecord<7> {
    static constexpr std::size_t RiseTime = 0, HoldTime = 2, Value = 4;
};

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
    static constexpr std::size_t Validity = 0, Lock = 1, ProgramType = 2, StepsCount = 3, ProgramNumber = 4,
                                 Status = 5;
    // The ending step's places, by view.
    static constexpr std::size_t MaxProgramTime = 0, EndValue = 2, FlapSwitchOn = 4, FlapSwitchOff = 6,
                                 ValueOtep_Plus = 0, ValueOtep_Minus = 2;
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
    static constexpr std::size_t Index = 0, Marker = 1, Name = 2, NameWidth = 6, ConversionType = 8,
                                 AllowedMin = 9, AllowedMax = 11, Type = 13, TableIndex = 14, Unipolar = 15,
                                 Gain = 16, CalibrationIndex = 17, ResistanceMultiplicator = 18,
                                 ConvertionIndex = 19, FlotingPoint = 20;
};

// Reply of 0x32 and request of 0x33.
//   2  input type   5  maximal value (i16)   11  value offset (i16)
//  13  input compensation (i16); 0, 1, 3, 4, 7..10 not used
struct SInputsAnalog_ChannelSettings : WireRecord<15> {
    static constexpr std::size_t InputType = 2, MaxValue = 5, InputValue_Offset = 11, InputCompensation = 13;
};

// Request of 0x34.
//   0  the input type whose calibration is asked for
struct SInputsAnalog_ChannelCalibration_Get : WireRecord<1> {
    static constexpr std::size_t InputType = 0;
};

// Reply of 0x34.
//   0  offset (f32)   4  reference (f32)
struct SInputsAnalog_ChannelCalibration : WireRecord<8> {
    static constexpr std::size_t Offset = 0, Reference = 4;
};

// Reply of 0x40 and request of 0x41.
//   0  output device type
struct SOutputsBinary_ChannelSettings : WireRecord<1> {
    static constexpr std::size_t DeviceType = 0;
};

// Reply of 0x20 and request of 0x21.
//   0  time constant   1  allowed deviation   2  proportional   3  derivative
//   4  integration     5  control type        6  maximal reduced power (i16)
struct SControlParam_Group_Settings : WireRecord<8> {
    static constexpr std::size_t TimeConstant = 0, AllowedDeviation = 1, ProportionalConstant = 2,
                                 DerivateConstant = 3, IntegrationConstant = 4, ControlType = 5,
                                 MaximalReducedPower = 6;
};

// Reply of 0x22.
//   0  passes   1  action time   2  action time remainder
//   3  action power (i16)   5  goal value (i16)   7  KTY value (i16)
//   9  value (f32)   13  previous value (f32)   17  derivation (f32)   21  integration (f32)
struct SControlParam_Variables : WireRecord<25> {
    static constexpr std::size_t PassCount = 0, ActionTime = 1, ActionTimeRemainder = 2, ActionPower = 3,
                                 GoalValue = 5, ValueKTY = 7, Value = 9, ValuePrevious = 13, Derivation = 17,
                                 Integration = 21;
};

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
    using S = SRunningProgram_StateValues;
    r.programStatus = static_cast<EProgramRunningState>(c.get_u8(S::ProgramStatus));
    r.bProcessEtap = c.get_u8(S::ProcessEtap);
    r.bValueOk = c.get_u8(S::ValueOk);
    r.bSeconds = c.get_u8(S::Seconds);
    r.wSegmentTime = c.get_u16(S::SegmentTime);
    r.wTotalTime = c.get_u16(S::TotalTime);
    r.rDescent = c.get_f32(S::Descent);
    r.sStartValue = c.get_i16(S::StartValue);
    r.sTargetValue = c.get_i16(S::TargetValue);
    r.wTargetTime = c.get_u16(S::TargetTime);
    r.bProgram_Active = c.get_u8(S::Program_Active);
    const FieldCodec lsbFirst = c.WithOrder(FieldCodec::Order(Telvik::Convertions::Endians::Little));
    r.wProgramPass_Count = lsbFirst.get_u16(S::ProgramPass_Count);
    r.wProgramPass_Active = lsbFirst.get_u16(S::ProgramPass_Active);
}

inline void GlobalSettingsLayout(FieldCodec& c, ProgramsGlobal_Settings& r) {
    using S = SProgramsGlobal_Settings;
    c.enum8(S::ProgramType, r.programType);
    c.u8(S::TimeOfShutDown, r.bTimeOfShutDown);
    c.boolean(S::RunRepeately, r.bfRunRepeately);
}

inline void SegmentLayout(FieldCodec& c, std::size_t i, ProgramOne_Segment& r) {
    using S = SProgramOne_Segment;
    const std::size_t at = SProgramOne::FirstSegment + i * SProgramOne::SegmentSize;
    c.u16(at + S::RiseTime, r.wRiseTime);
    c.u16(at + S::HoldTime, r.wHoldTime);
    c.i16(at + S::Value, r.sValue);
}

// The ending step in the view the program type names. For opt4 and any other
// type nothing travels: a read leaves the ending as it was, a request keeps
// its zeros.
inline void EndingLayout(FieldCodec& c, EProgramTypes type, ProgramOne_EndingStep& r) {
    using S = SProgramOne;
    constexpr std::size_t at = S::Ending;
    switch (type) {
    case opt1:
        c.u16(at + S::MaxProgramTime, r.opt1.wMaxProgramTime);
        c.i16(at + S::EndValue, r.opt1.sEndValue);
        c.i16(at + S::FlapSwitchOn, r.opt1.sValue_FlapSwitchOn);
        c.i16(at + S::FlapSwitchOff, r.opt1.sValue_FlapSwitchOff);
        break;
    case opt2:
        c.u16(at + S::MaxProgramTime, r.opt2.wMaxProgramTime);
        c.i16(at + S::EndValue, r.opt2.sEndValue);
        break;
    case opt3:
        c.i16(at + S::ValueOtep_Plus, r.opt3.sValueOtep_Plus);
        c.i16(at + S::ValueOtep_Minus, r.opt3.sValueOtep_Minus);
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
    using S = SProgramOne;
    c.enum8(S::Validity, r.header.validity);
    c.u8(S::Lock, r.header.bLock);
    c.enum8(S::ProgramType, r.header.programType);
    c.u8(S::StepsCount, r.header.bStepsCount);
    c.u8(S::ProgramNumber, r.header.bProgramNumber);
    if (c.reading())
        r.header.errors = Base::KaErrors_Decoder::ByteToErrorsReadSettings(c.get_u8(S::Status));
    else
        c.put_u8(S::Status, static_cast<std::uint8_t>(r.header.errors));
    for (std::size_t i = 0; i < S::Segments; ++i)
        SegmentLayout(c, i, r.segments[i]);
    EndingLayout(c, r.header.programType, r.ending);
}

// SInputsAnalog_SensorParametersTableWithIndex, from the name on (read only).
inline void SensorTableLayout(const FieldCodec& c, InputsAnalog_SensorParametersTable& r) {
    using S = SInputsAnalog_SensorParametersTableWithIndex;
    r.szName = c.get_text(S::Name, S::NameWidth);
    r.conversionType = static_cast<Base::ESensorConvertionTypes>(c.get_u8(S::ConversionType));
    r.allowed.set_Min(c.get_i16(S::AllowedMin));
    r.allowed.set_Max(c.get_i16(S::AllowedMax));
    r.table.bType = c.get_u8(S::Type);
    r.table.bTableIndex = c.get_u8(S::TableIndex);
    r.table.bUnipolar = c.get_u8(S::Unipolar);
    r.table.bGain = c.get_u8(S::Gain);
    r.table.bCalibrationIndex = c.get_u8(S::CalibrationIndex);
    r.table.bResistanceMultiplicator = c.get_u8(S::ResistanceMultiplicator);
    r.table.bConvertionIndex = c.get_u8(S::ConvertionIndex);
    r.table.bFlotingPoint = c.get_u8(S::FlotingPoint);
}

inline void ChannelSettingsLayout(FieldCodec& c, InputsAnalog_ChannelSettings& r) {
    using S = SInputsAnalog_ChannelSettings;
    c.u8(S::InputType, r.bInputType);
    c.i16(S::MaxValue, r.sMaxValue);
    c.i16(S::InputValue_Offset, r.sInputValue_Offset);
    c.i16(S::InputCompensation, r.sInputCompensation);
}

// SInputsAnalog_ChannelCalibration (read only).
inline void CalibrationLayout(const FieldCodec& c, InputsAnalog_ChannelCalibration& r) {
    using S = SInputsAnalog_ChannelCalibration;
    r.rOffset = c.get_f32(S::Offset);
    r.rReference = c.get_f32(S::Reference);
}

inline void OutputSettingsLayout(FieldCodec& c, OutputsBinary_ChannelSettings& r) {
    c.enum8(SOutputsBinary_ChannelSettings::DeviceType, r.deviceType);
}

inline void GroupSettingsLayout(FieldCodec& c, ControlParam_Group_Settings& r) {
    using S = SControlParam_Group_Settings;
    c.u8(S::TimeConstant, r.bTimeConstant);
    c.u8(S::AllowedDeviation, r.bAllowedDeviation);
    c.u8(S::ProportionalConstant, r.bProportionalConstant);
    c.u8(S::DerivateConstant, r.bDerivateConstant);
    c.u8(S::IntegrationConstant, r.bIntegrationConstant);
    c.enum8(S::ControlType, r.controlType);
    c.i16(S::MaximalReducedPower, r.sMaximalReducedPower);
}

// SControlParam_Variables (read only); the action power comes before the goal value.
inline void VariablesLayout(const FieldCodec& c, ControlParam_Variables& r) {
    using S = SControlParam_Variables;
    r.bPassCount = c.get_u8(S::PassCount);
    r.bActionTime = c.get_u8(S::ActionTime);
    r.bActionTimeRemainder = c.get_u8(S::ActionTimeRemainder);
    r.sActionPower = c.get_i16(S::ActionPower);
    r.sGoalValue = c.get_i16(S::GoalValue);
    r.sValueKTY = c.get_i16(S::ValueKTY);
    r.rValue = c.get_f32(S::Value);
    r.rValuePrevious = c.get_f32(S::ValuePrevious);
    r.rDerivation = c.get_f32(S::Derivation);
    r.rIntegration = c.get_f32(S::Integration);
}

} // namespace Corvane::Controlers::K12::Wire
