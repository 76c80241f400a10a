#pragma once

// JSON of the K40's program and recording records, and the checks a program
// file passes before anything of it is sent.

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>

#include "../Json.h"
#include "driverk40/RecordsPrograms.h"
#include "driverk40/RecordsRecordings.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

// ---- programs ----

template <> struct Fields<K40R::ProgramOne_Header> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("validity", r.validity);
        v("prgLock", r.prgLock);
        v("programType", r.programType);
        v("bStepsCount", r.bStepsCount);
        v("bProgramNumber", r.bProgramNumber);
        v("errors", r.errors);
        v("dwRunCount", r.dwRunCount);
        v("dwLastModify", r.dwLastModify);
        v("dwLastRunning", r.dwLastRunning);
    }
};

template <> struct Fields<K40R::ProgramOne_Step_WithTime> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("aiGoalValues", r.aiGoalValues); }
};

template <> struct Fields<K40R::ProgramOne_Step_WithSlope> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("iSlope", r.iSlope);
        v("iGoalValue", r.iGoalValue);
    }
};

template <> struct Fields<K40R::ProgramOne_Step> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("programType", r.programType);
        v("stepEtap", r.stepEtap);
        v("stepFlags", r.stepFlags);
        v("errors", r.errors);
        v("wStepTime", r.wStepTime);
        v("bfExist", r.bfExist);
        v("bStepIndex", r.bStepIndex);
        v("valuesWithTime", r.valuesWithTime);
        v("valuesWithSlope", r.valuesWithSlope);
    }
};

template <> struct Fields<K40R::ProgramOne_Relay_Segments> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("wStepSegments", r.wStepSegments); }
};
template <> struct Fields<K40R::ProgramOne_Relay_Bands> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("wStepSegments", r.wStepSegments);
        v("bDeviationPlus", r.bDeviationPlus);
        v("bDeviationMinus", r.bDeviationMinus);
    }
};
template <> struct Fields<K40R::ProgramOne_Relay_Servo> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("sValueOff", r.sValueOff);
        v("sValueOn", r.sValueOn);
    }
};
template <> struct Fields<K40R::ProgramOne_Relay_Watching> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("sMaxValue", r.sMaxValue); }
};
template <> struct Fields<K40R::ProgramOne_Relay_Cooler> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("sStartValue", r.sStartValue); }
};
template <> struct Fields<K40R::ProgramOne_Relay_ProgramStop> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("wStepSegments", r.wStepSegments); }
};

// The parameter area is printed in every one of its views. Reading takes the
// view of the relay's own function only (the raw area for none and unknown
// functions): the views share their bytes, so reading all of them would let
// the last one win.
template <> struct Fields<K40R::ProgramOne_Relay> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        using F = K40R::ERelayProgramFunctions;
        v("programFunction", r.programFunction);
        v("bRelayIndex", r.bRelayIndex);
        if constexpr (std::is_const_v<R>) {
            v("segments", r.segments);
            v("band", r.band);
            v("servo", r.servo);
            v("watching", r.watching);
            v("cooler", r.cooler);
            v("programStop", r.programStop);
            v("dwFreeThisArea", r.dwFreeThisArea);
        } else {
            switch (r.programFunction) {
            case F::segments: v("segments", r.segments); break;
            case F::bands: v("band", r.band); break;
            case F::servo: v("servo", r.servo); break;
            case F::watching: v("watching", r.watching); break;
            case F::cooler: v("cooler", r.cooler); break;
            case F::programStop: v("programStop", r.programStop); break;
            default: v("dwFreeThisArea", r.dwFreeThisArea); break;
            }
        }
    }
};

template <> struct Fields<K40R::ProgramOne_RelaysAll> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("relays", r.relays);
    }
};

template <> struct Fields<K40R::ProgramOne> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("header", r.header);
        v("steps", r.steps);
        v("relays", r.relays);
    }
};

template <> struct Fields<K40R::ProgramsGlobal_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bTimeOfShutDown", r.bTimeOfShutDown);
        v("recordSelected", r.recordSelected);
        v("printSelected", r.printSelected);
        v("programExitStepEtap", r.programExitStepEtap);
        v("bShowOnDisplay", r.bShowOnDisplay);
        v("bRecordInterval", r.bRecordInterval);
        v("bfSoundOn", r.bfSoundOn);
        v("bRunRepeately", r.bRunRepeately);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

// ---- recordings ----

template <> struct Fields<K40R::ProgramRecord_Directory_OneStep_Header> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("dwStartIndex", r.dwStartIndex);
        v("dwTime", r.dwTime);
    }
};

template <> struct Fields<K40R::ProgramRecord_Directory_Header> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bDirIndex", r.bDirIndex);
        v("recValidity", r.recValidity);
        v("recLock", r.recLock);
        v("errors", r.errors);
        v("bOneRecLength", r.bOneRecLength);
        v("bRecordInterval", r.bRecordInterval);
        v("bProgramNumber", r.bProgramNumber);
        v("bActiveStep", r.bActiveStep);
        v("abfChannelMask", r.abfChannelMask);
        v("dwStartIndex", r.dwStartIndex);
        v("dwRecCount", r.dwRecCount);
        v("dwProgramChangeDate", r.dwProgramChangeDate);
        v("dwProgramStartTime", r.dwProgramStartTime);
        v("dwProgramEndTime", r.dwProgramEndTime);
        v("stepHeaders", r.stepHeaders);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

template <> struct Fields<K40R::ProgramRecord_Directory_OneBand> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("aiValues", r.aiValues); }
};

template <> struct Fields<K40R::ProgramRecord_Directory> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("header", r.header);
        v("bands", r.bands);
    }
};

// ---- program files ----

// Every key of the document must be a field of the record it stands for, so
// that a misspelt field is an error rather than a value silently left out.
template <class T> void CheckKnownFields(const Json& in, const std::string& path);

namespace detail {
struct KnownFieldsVisitor {
    const Json& in;
    const std::string& path;
    std::set<std::string> names;
    template <class F> void operator()(const char* name, const F&) {
        names.insert(name);
        if (const auto it = in.find(name); it != in.end()) {
            const std::string at = path.empty() ? name : path + "." + name;
            if constexpr (Record<F>) {
                CheckKnownFields<F>(*it, at);
            } else if constexpr (requires { typename F::value_type; } && !std::is_same_v<F, std::string>) {
                using E = typename F::value_type;
                if constexpr (Record<E>)
                    if (it->is_array())
                        for (std::size_t i = 0; i < it->size(); ++i)
                            CheckKnownFields<E>((*it)[i], at + "[" + std::to_string(i) + "]");
            }
        }
    }
};
} // namespace detail

template <class T> void CheckKnownFields(const Json& in, const std::string& path) {
    if (!in.is_object()) return; // the reader names the wrong type
    detail::KnownFieldsVisitor v{in, path, {}};
    const T probe{};
    Fields<T>::visit(v, probe);
    for (auto it = in.begin(); it != in.end(); ++it)
        if (!v.names.contains(it.key()))
            throw JsonFieldError(path.empty() ? it.key() : path + "." + it.key(), "no such field");
}

// The program a file describes, checked for what the device accepts: the
// shape and integer ranges (by the reader), no unknown fields, the member
// values of the enumerations, a step count within the program's steps, slopes
// within their range, relay indices in their places. JsonFieldError names the
// first field that fails.
K40R::ProgramOne ProgramFromJson(const Json& document);

} // namespace ctlr
