/*
 * Describes the K12X to the tool in one ModelSupport value: its family and name, a factory that
 * builds its driver on the base driver, and hooks that add its operations and commands.
 */
#include <CLI/CLI.hpp>

#include "../Context.h"
#include "K12XHooks.h"
#include "driverk12x/DeviceDriverK12X.h"

CTLR_MODEL(k12x) {
    ModelSupport m;
    m.family = Corvane::Controlers::k12X;
    m.name = "k12x";
    m.makeDriver = [](Corvane::Controlers::DeviceDriverBase& base) {
        return std::make_unique<Corvane::Controlers::DeviceDriverK12X>(base);
    };
    m.addOperations = [](OperationTable& table) {
        AddK12XOperations(table);
        AddK12XRecordingOperations(table);
    };
    m.addCommands = [](CLI::App& app, Context& context) {
        AddK12XCommands(app, context);
        AddK12XRecordingCommands(app, context);
    };
    return m;
}
