#include <CLI/CLI.hpp>

#include "../Context.h"
#include "../Operations.h"
#include "K40Hooks.h"

namespace ctlr {

// Not built yet: nothing to add.
void AddK40DiagnosticsOperations(OperationTable&) {}
void AddK40DiagnosticsCommands(CLI::App&, Context&) {}

} // namespace ctlr
