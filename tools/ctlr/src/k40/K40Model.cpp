/*
 * Fills in the ModelSupport record that stands for the k40: a family tag, a name and callbacks for
 * the driver, the operations, the commands and the demo. Building the record runs none of the
 * callbacks, so no device is needed for it. The base driver handed to makeDriver is what the K40
 * driver is built on.
 */
#include <CLI/CLI.hpp>

#include "../Context.h"
#include "K40Hooks.h"
#include "driverk40/DeviceDriverK40.h"

CTLR_MODEL(k40) {
    ModelSupport m;
    m.family = Corvane::Controlers::k40;
    m.name = "k40";
    m.makeDriver = [](Corvane::Controlers::DeviceDriverBase& base) {
        return std::make_unique<Corvane::Controlers::DeviceDriverK40>(base);
    };
    m.addOperations = [](OperationTable& table) {
        AddK40AccessOperations(table);
        AddK40SettingsOperations(table);
        AddK40DiagnosticsOperations(table);
        AddK40ProgramsOperations(table);
        AddK40IoOperations(table);
        AddK40ControlOperations(table);
    };
    m.addCommands = [](CLI::App& app, Context& context) {
        AddK40AccessCommands(app, context);
        AddK40SettingsCommands(app, context);
        AddK40DiagnosticsCommands(app, context);
        AddK40ProgramsCommands(app, context);
        AddK40IoCommands(app, context);
        AddK40ControlCommands(app, context);
    };
    m.demo = [](Context& context) { K40Demo(context); };
    return m;
}
