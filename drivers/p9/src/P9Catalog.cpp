// The P9's operations under the parameter names of the driver.

#include "driverp9/P9Catalog.h"

#include "driverp9/DeviceDriverP9.h"

namespace Corvane::Controlers {

namespace {

// Builds the P9's operation table on the first call and returns the same table afterwards. Each
// entry ties a name to a member function of DeviceDriverP9 and to the name of its one parameter,
// and p9() hands this function to the model.
const Catalog::Table& Operations() {
    // A function-local static: the lambda runs once, even when threads make the first call
    // together, and the returned reference stays valid until program exit.
    static const Catalog::Table table = [] {
        using namespace Catalog;
        using D = DeviceDriverP9;
        Table t;
        // The P9's process value stands beside the base's under the same
        // name; on a P9 only its own answers.
        t.Add(MakeOperation("Interoperability_ProcesValues_Get",
                            static_cast<Base::KaErrors (D::*)(P9::Interoperability_ProcesValues_P9&)>(
                                &D::Interoperability_ProcesValues_Get),
                            {"lpsValue"}));
        // From here on each name has one overload in the class, so its address needs no cast.
        t.Add(MakeOperation("Identification_SerialNumber_Get", &D::Identification_SerialNumber_Get, {"lpsSernumber"}));
        t.Add(MakeOperation("RegulationConstants_Get", &D::RegulationConstants_Get, {"lpsConstants"}));
        t.Add(MakeOperation("RegulationConstants_Set", &D::RegulationConstants_Set, {"lpsConstants"}));
        t.Add(MakeOperation("ServiceSettings_Values_Get", &D::ServiceSettings_Values_Get, {"lpsSettings"}));
        t.Add(MakeOperation("ServiceSettings_Values_Set", &D::ServiceSettings_Values_Set, {"lpsSettings"}));
        t.Add(MakeOperation("GoalValue_Get", &D::GoalValue_Get, {"lpsGoalValue"}));
        t.Add(MakeOperation("GoalValue_Set", &D::GoalValue_Set, {"lpsGoalValue"}));
        // The equithermal entries are added without a look at the derivation, so a plain P9 lists
        // them too. The week goes as a whole: Equiterm_Day_Get and Equiterm_Record_Get have no
        // entry.
        t.Add(MakeOperation("Equiterm_TempCorrection_Get", &D::Equiterm_TempCorrection_Get, {"lpsValue"}));
        t.Add(MakeOperation("Equiterm_TempCorrection_Set", &D::Equiterm_TempCorrection_Set, {"lpsValue"}));
        t.Add(MakeOperation("Equiterm_Settings_Get", &D::Equiterm_Settings_Get, {"lpsValue"}));
        t.Add(MakeOperation("Equiterm_Settings_Set", &D::Equiterm_Settings_Set, {"lpsValue"}));
        t.Add(MakeOperation("Equiterm_DateTime_Get", &D::Equiterm_DateTime_Get, {"lpsValue"}));
        t.Add(MakeOperation("Equiterm_DateTime_Set", &D::Equiterm_DateTime_Set, {"lpsValue"}));
        return t;
    }();
    return table;
}

} // namespace

Catalog::Model models::p9() {
    // The qualification is needed: inside this function a bare p9 would name the function itself.
    return Catalog::MakeModel<DeviceDriverP9>(Corvane::Controlers::p9, "p9", &Operations);
}

} // namespace Corvane::Controlers
