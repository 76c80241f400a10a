// The K12 in the tool: its driver, its `ctlr call` operations and its share
// of the feature commands.

#include "../Context.h"
#include "K12Tool.h"
#include "driverk12/DeviceDriverK12.h"

CTLR_MODEL(k12) {
    ModelSupport m;
    m.family = Corvane::Controlers::k12;
    m.name = "k12";
    m.makeDriver = [](Corvane::Controlers::DeviceDriverBase& base) {
        return std::make_unique<Corvane::Controlers::DeviceDriverK12>(base);
    };
    m.addOperations = [](OperationTable& table) { AddK12Operations(table); };
    m.addCommands = [](CLI::App& app, Context& context) { AddK12Commands(app, context); };
    return m;
}
