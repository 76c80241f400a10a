#include <CLI/CLI.hpp>

#include "../Context.h"
#include "../Operations.h"
#include "K40Hooks.h"

namespace ctlr {

// Not built yet: nothing to add.
void AddK40SettingsOperations(OperationTable&) {}
void AddK40SettingsCommands(CLI::App&, Context&) {}

} // namespace ctlr
