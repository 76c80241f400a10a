#pragma once

// JSON of the records every controller shares.

#include "../Json.h"
#include "driverbase/CommonRecords.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace B = Corvane::Controlers::Base;

template <> struct Fields<B::Identification_DeviceConfiguration> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bInputsAnalog_Count_Min", r.bInputsAnalog_Count_Min);
        v("bInputsAnalog_Count_Max", r.bInputsAnalog_Count_Max);
        v("bInputsAnalog_Types_Count", r.bInputsAnalog_Types_Count);
        v("bInputsBinary_Count_Min", r.bInputsBinary_Count_Min);
        v("bInputsBinary_Count_Max", r.bInputsBinary_Count_Max);
        v("bOutputsBinary_Count_Min", r.bOutputsBinary_Count_Min);
        v("bOutputsBinary_Count_Max", r.bOutputsBinary_Count_Max);
        v("bOutputsAnalog_Count_Min", r.bOutputsAnalog_Count_Min);
        v("bOutputsAnalog_Count_Max", r.bOutputsAnalog_Count_Max);
        v("bPrograms_Count", r.bPrograms_Count);
        v("bProgramsOne_Segments", r.bProgramsOne_Segments);
        v("bProgramsOne_Steps", r.bProgramsOne_Steps);
        v("bRecordDirectoryItems", r.bRecordDirectoryItems);
        v("bDeviceFunctionality", r.bDeviceFunctionality);
        v("dwMaximalSerialSpeed", r.dwMaximalSerialSpeed);
    }
};

template <> struct Fields<B::Identification_SerialNumber> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("dwNumber", r.dwNumber);
        v("dwTime", r.dwTime);
    }
};

template <> struct Fields<B::Identification_NetAddress> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("bAddress", r.bAddress); }
};

template <> struct Fields<B::SerialCommunication_BaudRate> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("szText", r.szText);
        v("bLow", r.bLow);
        v("bHigh", r.bHigh);
    }
};

template <> struct Fields<B::AccessLevel_LogResult> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("level", r.level);
    }
};

template <> struct Fields<B::Interoperability_ProcessState> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("command", r.command);
        v("bAuxCommand", r.bAuxCommand);
        v("bProcessNumber", r.bProcessNumber);
        v("bProcessEtap", r.bProcessEtap);
        v("errors", r.errors);
        v("bReserved", r.bReserved);
        v("dwTotalTime", r.dwTotalTime);
        v("dwEtapTime", r.dwEtapTime);
    }
};

template <> struct Fields<B::Interoperability_ProcesValue_Header> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("dwSecTime", r.dwSecTime);
        v("errors", r.errors);
        v("bProcessState", r.bProcessState);
        v("bActiveProccess", r.bActiveProccess);
    }
};

template <> struct Fields<B::Interoperability_ProcesValue_OneBand> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bfActive", r.bfActive);
        v("rValueMeasured", r.rValueMeasured);
        v("rValueTarget", r.rValueTarget);
    }
};

template <> struct Fields<B::Interoperability_ProcesValues> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("header", r.header);
        v("bands", r.bands);
    }
};

template <> struct Fields<Telvik::Clock::Info_DateTime> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bSecond", r.bSecond);
        v("bMinute", r.bMinute);
        v("bHour", r.bHour);
        v("bDay", r.bDay);
        v("bMonth", r.bMonth);
        v("wYear", r.wYear);
    }
};

} // namespace ctlr
