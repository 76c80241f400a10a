/*
 * Names the members of the K40's input and output records for conversion to and from a visitor:
 * each Fields specialisation hands its visitor a key and a reference, one member after the other.
 * The key repeats the member's name, so renaming one changes the JSON that scripts see. The record
 * type is a template parameter, so one list accepts const and changeable records alike. A
 * specialisation must be seen before the first use that would instantiate the general template for
 * its record, so a source converting these records needs this header ahead of that use.
 */
#pragma once

// JSON of the K40's input and output records.

#include "../Json.h"
#include "driverk40/RecordsInputsOutputs.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

// A nested type with a specialisation of its own: the list of the enclosing record, next, passes
// `table` on whole and does not name what is inside it.
template <> struct Fields<K40R::InputsAnalog_SensorParametersTable::KaSensor_TableValues> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bType", r.bType);
        v("bTableIndex", r.bTableIndex);
        v("bUnipolar", r.bUnipolar);
        v("bGain", r.bGain);
        v("bCalibrationIndex", r.bCalibrationIndex);
        v("bResistanceMultiplicator", r.bResistanceMultiplicator);
        v("bConvertionIndex", r.bConvertionIndex);
        v("bFlotingPoint", r.bFlotingPoint);
    }
};

template <> struct Fields<K40R::InputsAnalog_SensorParametersTable> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bIndex", r.bIndex);
        v("szName", r.szName);
        v("conversionType", r.conversionType);
        v("allowed", r.allowed);
        v("table", r.table);
    }
};

template <> struct Fields<K40R::InputsAnalog_ChannelSettings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bChannelIndex", r.bChannelIndex);
        v("bfUseColdJunctionCorrection", r.bfUseColdJunctionCorrection);
        v("bfUseBrokenTermocoupleTest", r.bfUseBrokenTermocoupleTest);
        v("function", r.function);
        v("functionTypes", r.functionTypes);
        v("bConstantIndex", r.bConstantIndex);
        v("bfPrintAble", r.bfPrintAble);
        v("bfRecordAble", r.bfRecordAble);
        v("iStartValue", r.iStartValue);
        v("bSensor", r.bSensor);
        v("conversionType", r.conversionType);
        v("iValueOffset", r.iValueOffset);
        v("iResistanceCom", r.iResistanceCom);
        // Of the three pairs of limits, the table of `ctlr io` shows this one; the other two are
        // found only in the JSON.
        v("iValueAllowed_Min", r.iValueAllowed_Min);
        v("iValueAllowed_Max", r.iValueAllowed_Max);
        v("iValueDefBounds_Min", r.iValueDefBounds_Min);
        v("iValueDefBounds_Max", r.iValueDefBounds_Max);
        v("iValueAbsolute_Min", r.iValueAbsolute_Min);
        v("iValueAbsolute_Max", r.iValueAbsolute_Max);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

// `ctlr io` does not read this record, so its output has no calibration values.
template <> struct Fields<K40R::InputsAnalog_ChannelCalibration> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bValid", r.bValid);
        v("bChannelIndex", r.bChannelIndex);
        v("bCalibrationIndex", r.bCalibrationIndex);
        v("rOffset", r.rOffset);
        v("rReference", r.rReference);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

template <> struct Fields<K40R::InputsAnalog_ChannelFunction> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("szName", r.szName);
        v("functionTypes", r.functionTypes);
    }
};

template <> struct Fields<K40R::InputsBinary_ChannelSettings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bChannelIndex", r.bChannelIndex);
        v("bFunction", r.bFunction);
        v("bLogic", r.bLogic);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

template <> struct Fields<K40R::InputsBinary_ChannelFunction> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("szName", r.szName); }
};

// `bFunction` is a position in the device's list of output functions, while `programFunction` is
// an enumeration with fixed names; the table in IoOps.cpp shows both.
template <> struct Fields<K40R::OutputsBinary_ChannelSettings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bChannelIndex", r.bChannelIndex);
        v("bControlInput", r.bControlInput);
        v("bFunction", r.bFunction);
        v("programFunction", r.programFunction);
        v("bLogic", r.bLogic);
        v("bfUseCurrentCheck", r.bfUseCurrentCheck);
        v("iHysteresis", r.iHysteresis);
        v("bServoLogic", r.bServoLogic);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

template <> struct Fields<K40R::OutputsBinary_ChannelFunction> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("programFunction", r.programFunction);
        v("szName", r.szName);
    }
};

template <> struct Fields<K40R::OutputsAnalog_ChannelSettings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bChannelIndex", r.bChannelIndex);
        v("bFunction", r.bFunction);
        v("bLogic", r.bLogic);
        v("bControlInput", r.bControlInput);
    }
};

template <> struct Fields<K40R::OutputsAnalog_ChannelFunction> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("szName", r.szName); }
};

// One record for both kinds of output, indexed by channel from 0, so a single read serves both
// output tables.
template <> struct Fields<K40R::Outputs_ActualStates> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("afRelaysState", r.afRelaysState);
        v("abAnalog_State", r.abAnalog_State);
    }
};

} // namespace ctlr
