/*
 * Makes the controller-independent calls of DeviceDriverBase available as named operations, by
 * giving the table one entry per method with its name, its member pointer and the JSON names of
 * its parameters.
 */
#include "BaseOps.h"

#include "../Operations.h"
#include "BaseJson.h"

namespace ctlr {

using Corvane::Controlers::DeviceDriverBase;

void AddBaseOperations(OperationTable& table) {
    using D = DeviceDriverBase;
    table.Add(MakeOperation<D>("Identification_Version_Get", &D::Identification_Version_Get, {"version"}));
    table.Add(MakeOperation<D>("Identification_SerialNumber_Get", &D::Identification_SerialNumber_Get, {"serial"}));
    table.Add(MakeOperation<D>("Identification_DeviceConfiguration_Get", &D::Identification_DeviceConfiguration_Get,
                               {"configuration"}));
    // Reading the address names a serial parameter as well as the address, so Get and Set carry
    // the same two names, unlike the single-value calls around them.
    table.Add(MakeOperation<D>("Identification_Address_Get", &D::Identification_Address_Get, {"serial", "address"}));
    table.Add(MakeOperation<D>("Identification_Address_Set", &D::Identification_Address_Set, {"serial", "address"}));
    table.Add(MakeOperation<D>("Interoperability_ProcessState_Get", &D::Interoperability_ProcessState_Get,
                               {"state"}));
    table.Add(MakeOperation<D>("Interoperability_ProcessState_Set", &D::Interoperability_ProcessState_Set,
                               {"state"}));
    // The string repeats the driver's spelling, with one s in Proces. String and member pointer
    // are independent, so renaming the method would leave the operation's name as it is.
    table.Add(MakeOperation<D>("Interoperability_ProcesValues_Get", &D::Interoperability_ProcesValues_Get,
                               {"values"}));
    table.Add(MakeOperation<D>("Info_DateTime_Get", &D::Info_DateTime_Get, {"dateTime"}));
    table.Add(MakeOperation<D>("Info_DateTime_Set", &D::Info_DateTime_Set, {"dateTime"}));
}

} // namespace ctlr
