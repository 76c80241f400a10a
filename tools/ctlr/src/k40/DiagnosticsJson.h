#pragma once

// JSON of the K40's diagnostics records.

#include "../Json.h"
#include "driverk40/RecordsDiagnostics.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

template <> struct Fields<K40R::ErrorStates_SettingsErrors_InputsAnalog_Channels> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bErrors", r.bErrors);
        v("bCalibrationErrors", r.bCalibrationErrors);
    }
};

template <> struct Fields<K40R::ErrorStates_SettingsErrors> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bErrors", r.bErrors);
        v("bWarnings", r.bWarnings);
        v("producer_bMannedErrors", r.producer_bMannedErrors);
        v("groups_bErrors", r.groups_bErrors);
        v("groups_bActualGroupErrors", r.groups_bActualGroupErrors);
        v("inputsAnalog_bErrors", r.inputsAnalog_bErrors);
        v("inputsBinary_bErrors", r.inputsBinary_bErrors);
        v("outputAnalog_bErrors", r.outputAnalog_bErrors);
        v("inputsAnalog_Channels", r.inputsAnalog_Channels);
        v("outputBinary_abErrors", r.outputBinary_abErrors);
        v("deviceSettings_Errors", r.deviceSettings_Errors);
        v("devicePrinter_Errors", r.devicePrinter_Errors);
        v("deviceNetwork_bErrors", r.deviceNetwork_bErrors);
        v("powerCheck_bErrors", r.powerCheck_bErrors);
    }
};

template <> struct Fields<K40R::ErrorStates_Programs> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bSettingsErrors", r.bSettingsErrors);
        v("bStateErrors", r.bStateErrors);
    }
};

template <> struct Fields<K40R::ErrorStates_Records> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("bErrors", r.bErrors); }
};

template <> struct Fields<K40R::ErrorStates_Runtime_PowerCheck> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bErrors", r.bErrors);
        v("bWarning", r.bWarning);
        v("phases_abFailureDurationOn", r.phases_abFailureDurationOn);
        v("phases_abFailureDurationOff", r.phases_abFailureDurationOff);
    }
};

template <> struct Fields<K40R::ErrorStates_Runtime_Measure_Channels> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bErrors", r.bErrors);
        v("bWarnings", r.bWarnings);
        v("bConvertIsTooHigh", r.bConvertIsTooHigh);
        v("bConvertIsTooLow", r.bConvertIsTooLow);
        v("bValueIsTooHigh", r.bValueIsTooHigh);
        v("bValueIsTooLow", r.bValueIsTooLow);
    }
};

template <> struct Fields<K40R::ErrorStates_Runtime_Measure_KTY> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bErrors", r.bErrors);
        v("bWarnings", r.bWarnings);
        v("bValueIsTooHigh", r.bValueIsTooHigh);
        v("bValueIsTooLow", r.bValueIsTooLow);
    }
};

template <> struct Fields<K40R::ErrorStates_Runtime_Measure> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("inputsAnalog_Channels", r.inputsAnalog_Channels);
        v("KTY", r.KTY);
    }
};

template <> struct Fields<K40R::ErrorStates_Runtime_ProgramState> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bWarnings", r.bWarnings);
        v("bErrors", r.bErrors);
    }
};

template <> struct Fields<K40R::ErrorStates_Runtime> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bErrors", r.bErrors);
        v("bWarnings", r.bWarnings);
        v("rtc_bWarnings", r.rtc_bWarnings);
        v("powerCheck", r.powerCheck);
        v("measure", r.measure);
        v("programState", r.programState);
    }
};

template <> struct Fields<K40R::ErrorStates> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("settings", r.settings);
        v("programs", r.programs);
        v("record", r.record);
        v("runtime", r.runtime);
    }
};

template <> struct Fields<K40R::Info_TrackedValues_Monitored> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("iMinEnvTemperature", r.iMinEnvTemperature);
        v("iMaxEnvTemperature", r.iMaxEnvTemperature);
        v("aiMinimalValue", r.aiMinimalValue);
        v("aiMaximalValue", r.aiMaximalValue);
        v("dwRunningTime", r.dwRunningTime);
        v("dwClearingTime", r.dwClearingTime);
        v("adwRelaysTimes", r.adwRelaysTimes);
    }
};

template <> struct Fields<K40R::Info_TurnOnOff_Times> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("dwTurnOn", r.dwTurnOn);
        v("dwTurnOff", r.dwTurnOff);
    }
};

template <> struct Fields<K40R::Info_TrackedValues_Global> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bActualIndex", r.bActualIndex);
        v("dwCountOfTurnOn", r.dwCountOfTurnOn);
        v("dwProgramRunCount", r.dwProgramRunCount);
    }
};

template <> struct Fields<K40R::Info_TrackedValues_GlobalAll> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("global", r.global);
        v("turnOnOff", r.turnOnOff);
    }
};

template <> struct Fields<K40R::PowerMeasure_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bCount", r.bCount);
        v("phase", r.phase);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

template <> struct Fields<K40R::PowerMeasure_Runtime> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("abChannelCounter", r.abChannelCounter);
        v("bWarning", r.bWarning);
        v("abTestsResults", r.abTestsResults);
    }
};

template <> struct Fields<K40R::RunningProgram_StateValues::SSteps> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("dwPeriodTime", r.dwPeriodTime);
        v("dwProgramStopTime", r.dwProgramStopTime);
        v("abValueReached", r.abValueReached);
        v("aiGoalValue", r.aiGoalValue);
        v("bLastRiseStep", r.bLastRiseStep);
        v("bFirstFallStep", r.bFirstFallStep);
        v("bfSignalizeThisStep", r.bfSignalizeThisStep);
    }
};

template <> struct Fields<K40R::RunningProgram_StateValues::SRuntime> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("dwTimeOfStep", r.dwTimeOfStep);
        v("dwTimeOfProgram", r.dwTimeOfProgram);
    }
};

template <> struct Fields<K40R::RunningProgram_StateValues> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("readProgramFlag", r.readProgramFlag);
        v("steps", r.steps);
        v("runtime", r.runtime);
    }
};

} // namespace ctlr
