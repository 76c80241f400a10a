#pragma once

// Catalogue entries several models share under the same member names: the
// sensor table and the channels, the access levels, the producer and line
// settings. Each is a template over the model's driver class, whose member
// functions name the model's own records; the parameter names that differ
// between the models are arguments.

#include <string>

#include "driverbase/Catalog.h"

namespace Corvane::Controlers::Catalog {

// The parameter names a model's channel operations take their records under
// in `ctlr call`: by default the records' own names.
struct ChannelRecordNames {
    const char* sensorTable = "InputsAnalog_SensorParametersTable";
    const char* analogInput = "InputsAnalog_ChannelSettings";
    const char* analogInputCalibration = "InputsAnalog_ChannelCalibration";
    const char* binaryInput = "InputsBinary_ChannelSettings";
    const char* binaryInputFunction = "InputsBinary_ChannelFunction";
    const char* relay = "OutputsBinary_ChannelSettings";
    const char* relayFunction = "OutputsBinary_ChannelFunction";
    const char* analogOutput = "OutputsAnalog_ChannelSettings";
    const char* analogOutputFunction = "OutputsAnalog_ChannelFunction";
};

// The operations on the sensor table and the channels every one of these
// models has: analog inputs with their calibrations, binary inputs, relays
// and analog outputs, each with its list of functions.
template <class D> void AddChannelOperations(Table& table, const ChannelRecordNames& n = {}) {
    table.Add(MakeOperation<D>("InputsAnalog_SensorParametersTable_Count",
                               &D::InputsAnalog_SensorParametersTable_Count, {"iCount"}));
    table.Add(MakeOperation<D>("InputsAnalog_SensorParametersTable_Get",
                               &D::InputsAnalog_SensorParametersTable_Get, {"iIndex", n.sensorTable}));
    table.Add(MakeOperation<D>("InputsAnalog_ChannelSettings_Get", &D::InputsAnalog_ChannelSettings_Get,
                               {"iIndex", n.analogInput}));
    table.Add(MakeOperation<D>("InputsAnalog_ChannelSettings_Set", &D::InputsAnalog_ChannelSettings_Set,
                               {"iIndex", n.analogInput}));
    table.Add(MakeOperation<D>("InputsAnalog_ChannelCalibration_Get", &D::InputsAnalog_ChannelCalibration_Get,
                               {"bChannelIndex", "bCalibrationIndex", n.analogInputCalibration}));
    table.Add(MakeOperation<D>("InputsAnalog_ChannelCalibration_Set", &D::InputsAnalog_ChannelCalibration_Set,
                               {n.analogInputCalibration}));
    table.Add(MakeOperation<D>("InputsBinary_ChannelSettings_Set", &D::InputsBinary_ChannelSettings_Set,
                               {"iIndex", n.binaryInput}));
    table.Add(MakeOperation<D>("InputsBinary_ChannelSettings_Get", &D::InputsBinary_ChannelSettings_Get,
                               {"iIndex", n.binaryInput}));
    table.Add(MakeOperation<D>("InputsBinary_ChannelFunction_Count", &D::InputsBinary_ChannelFunction_Count,
                               {"iCount"}));
    table.Add(MakeOperation<D>("InputsBinary_ChannelFunction_Get", &D::InputsBinary_ChannelFunction_Get,
                               {"iIndex", n.binaryInputFunction}));
    table.Add(MakeOperation<D>("OutputsBinary_ChannelSettings_Get", &D::OutputsBinary_ChannelSettings_Get,
                               {"iIndex", n.relay}));
    table.Add(MakeOperation<D>("OutputsBinary_ChannelSettings_Set", &D::OutputsBinary_ChannelSettings_Set,
                               {"iIndex", n.relay}));
    table.Add(MakeOperation<D>("OutputsBinary_ChannelFunction_Count", &D::OutputsBinary_ChannelFunction_Count,
                               {"iCount"}));
    table.Add(MakeOperation<D>("OutputsBinary_ChannelFunction_Get", &D::OutputsBinary_ChannelFunction_Get,
                               {"iIndex", n.relayFunction}));
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelSettings_Get", &D::OutputsAnalog_ChannelSettings_Get,
                               {"iIndex", n.analogOutput}));
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelSettings_Set", &D::OutputsAnalog_ChannelSettings_Set,
                               {"iIndex", n.analogOutput}));
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelFunction_Count", &D::OutputsAnalog_ChannelFunction_Count,
                               {"iCount"}));
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelFunction_Get", &D::OutputsAnalog_ChannelFunction_Get,
                               {"iIndex", n.analogOutputFunction}));
}

// The parameter names of a model's login and access-level operations, and
// the field of its password record that holds the secret.
struct AccessRecordNames {
    const char* secret = "password";
    const char* password = "AccessLevelOne_Password";
    const char* states = "AccessLevel_LogsStates";
    const char* settings = "AccessLevelOne_Settings";
};

// Login, logout, the passwords and the settings of the access levels.
template <class D> void AddAccessOperations(Table& table, const AccessRecordNames& n = {}) {
    table.Add(WithOutputs(WithSecrets(MakeOperation<D>("AccessLevel_Login", &D::AccessLevel_Login,
                                                       {"lpsPassword", "lpsLogResult"}),
                                      {std::string("lpsPassword.") + n.secret}),
                          {"lpsLogResult"}));
    table.Add(MakeOperation<D>("AccessLevel_Logout", &D::AccessLevel_Logout, {}));
    table.Add(WithSecrets(
        MakeOperation<D>("AccessLevelOne_Password_Set", &D::AccessLevelOne_Password_Set, {n.password}),
        {std::string(n.password) + "." + n.secret}));
    table.Add(MakeOperation<D>("AccessLevel_LogsStates_Get", &D::AccessLevel_LogsStates_Get, {n.states}));
    table.Add(MakeOperation<D>("AccessLevelOne_Settings_Get", &D::AccessLevelOne_Settings_Get,
                               {"eLevel", n.settings}));
    table.Add(MakeOperation<D>("AccessLevelOne_Settings_Set", &D::AccessLevelOne_Settings_Set, {n.settings}));
}

// The parameter names of a model's producer and line operations.
struct LineRecordNames {
    const char* producer = "ProducerSettings";
    const char* communication = "DeviceCommunication_Settings";
    const char* baudRate = "SerialCommunication_BaudRate";
};

// The producer settings, the communication settings and the baud-rate list.
template <class D> void AddLineOperations(Table& table, const LineRecordNames& n = {}) {
    table.Add(MakeOperation<D>("ProducerSettings_Get", &D::ProducerSettings_Get, {n.producer}));
    table.Add(MakeOperation<D>("ProducerSettings_Set", &D::ProducerSettings_Set, {n.producer}));
    table.Add(MakeOperation<D>("DeviceCommunication_Settings_Get", &D::DeviceCommunication_Settings_Get,
                               {n.communication}));
    table.Add(MakeOperation<D>("DeviceCommunication_Settings_Set", &D::DeviceCommunication_Settings_Set,
                               {n.communication}));
    table.Add(MakeOperation<D>("SerialCommunication_BaudRate_Count", &D::SerialCommunication_BaudRate_Count,
                               {"iCount"}));
    table.Add(MakeOperation<D>("SerialCommunication_BaudRate_Get", &D::SerialCommunication_BaudRate_Get,
                               {"iIndex", n.baudRate}));
}

} // namespace Corvane::Controlers::Catalog
