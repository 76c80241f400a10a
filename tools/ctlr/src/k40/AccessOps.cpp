#include <CLI/CLI.hpp>

#include "../Context.h"
#include "../Operations.h"
#include "K40Hooks.h"

namespace ctlr {

// Not built yet: nothing to add.
void AddK40AccessOperations(OperationTable&) {}
void AddK40AccessCommands(CLI::App&, Context&) {}
void K40Demo(Context&) {}

} // namespace ctlr
