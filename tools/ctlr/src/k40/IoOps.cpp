#include <CLI/CLI.hpp>

#include "../Context.h"
#include "../Operations.h"
#include "K40Hooks.h"

namespace ctlr {

// Not built yet: nothing to add.
void AddK40IoOperations(OperationTable&) {}
void AddK40IoCommands(CLI::App&, Context&) {}

} // namespace ctlr
