#pragma once

// JSON of the K40's device settings records.

#include "../Json.h"
#include "driverk40/RecordsSettings.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

template <> struct Fields<K40R::DeviceGlobal_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("programType", r.programType);
        v("timeUnits", r.timeUnits);
        v("bWaitForAlarm", r.bWaitForAlarm);
        v("bWaitingForPowerControl", r.bWaitingForPowerControl);
        v("bWaitForRelaySwitchOn", r.bWaitForRelaySwitchOn);
        v("keyboard_bTimeOfKeyPressRepeating", r.keyboard_bTimeOfKeyPressRepeating);
        v("keyboard_bWaitForKeyPress", r.keyboard_bWaitForKeyPress);
        v("bDisplayLightness", r.bDisplayLightness);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

template <> struct Fields<K40R::DevicePrinter_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bInterval", r.bInterval);
        v("bBaudRateIndex", r.bBaudRateIndex);
        v("bfPrintHeader", r.bfPrintHeader);
        v("bfUseOrderNumber", r.bfUseOrderNumber);
        v("bNoteLines", r.bNoteLines);
        v("bfUseProgramBody", r.bfUseProgramBody);
        v("bEndLinesCount", r.bEndLinesCount);
        v("szOrderNumber", r.szOrderNumber);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

template <> struct Fields<K40R::Device_DeviceConnected> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) { v("bAddress", r.bAddress); }
};

template <> struct Fields<K40R::DeviceCommunication_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("bAddress", r.bAddress);
        v("bModeOfControl", r.bModeOfControl);
        v("bConectedCount", r.bConectedCount);
        v("bBaudRateIndex", r.bBaudRateIndex);
        v("dwTimeOfChange", r.dwTimeOfChange);
        v("devices", r.devices);
    }
};

template <> struct Fields<K40R::ProducerSettings::SInputBand> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("bCount", r.bCount);
        v("aRange", r.aRange);
    }
};

template <> struct Fields<K40R::ProducerSettings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("inAnalog", r.inAnalog);
        v("inBinaryMask", r.inBinaryMask);
        v("outBinaryMask", r.outBinaryMask);
        v("outAnalogMask", r.outAnalogMask);
        v("eeprom", r.eeprom);
        v("conectionType", r.conectionType);
        v("printer", r.printer);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

} // namespace ctlr
