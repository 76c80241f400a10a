#pragma once

// JSON of the K40's control parameter records.

#include <type_traits>

#include "../Json.h"
#include "driverk40/RecordsControl.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

template <> struct Fields<K40R::ControlParam_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bGroupsCount", r.bGroupsCount);
        v("bGroupActual", r.bGroupActual);
        v("bConstantDimension", r.bConstantDimension);
        v("bGroupIndex", r.bGroupIndex);
        v("errors", r.errors);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

template <> struct Fields<K40R::ControlParam_GroupOneDimension> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bTimeConstant", r.bTimeConstant);
        v("bProportionalConstant", r.bProportionalConstant);
        v("bDerivateConstant", r.bDerivateConstant);
        v("bIntegrationConstant", r.bIntegrationConstant);
        v("bAllowedValueDelay_Rise", r.bAllowedValueDelay_Rise);
        v("controlType", r.controlType);
        v("iAllowedDeviation", r.iAllowedDeviation);
        v("iAllowedDeviationHysteresis", r.iAllowedDeviationHysteresis);
        v("iAllowedValueDelay_Fall", r.iAllowedValueDelay_Fall);
    }
};

template <> struct Fields<K40R::ControlParam_Group_Settings::SSettings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bMainTimeConstant", r.bMainTimeConstant);
        v("bConstantDimension", r.bConstantDimension);
        v("errors", r.errors);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

// The group's number is fixed when a group is made: reading a document with
// another iIndex makes the group anew under that number, keeping the values
// read so far.
template <> struct Fields<K40R::ControlParam_Group_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("settings", r.settings);
        std::int32_t iIndex = r.Index();
        v("iIndex", iIndex);
        if constexpr (!std::is_const_v<R>) {
            if (iIndex != r.Index()) {
                K40R::ControlParam_Group_Settings renumbered(iIndex);
                renumbered.settings = r.settings;
                renumbered.dimension = r.dimension;
                r = renumbered;
            }
        }
        v("dimension", r.dimension);
    }
};

template <> struct Fields<K40R::RunningProgram_State_StepValues_Actions> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("iTime", r.iTime);
        v("iRemainTime", r.iRemainTime);
        v("isControlDev", r.isControlDev);
    }
};

template <> struct Fields<K40R::ControlParam_Variables> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bCountOfPass", r.bCountOfPass);
        v("kty_sValue", r.kty_sValue);
        v("kty_rValue", r.kty_rValue);
        v("asValueCalculated", r.asValueCalculated);
        v("asValueMeasured", r.asValueMeasured);
        v("arValueMeasured", r.arValueMeasured);
        v("arValuePrevious", r.arValuePrevious);
        v("arProportional", r.arProportional);
        v("arDerivation", r.arDerivation);
        v("arIntegration", r.arIntegration);
        v("aEtap", r.aEtap);
        v("actions", r.actions);
    }
};

} // namespace ctlr
