#include <CLI/CLI.hpp>

#include "../Context.h"
#include "../Operations.h"
#include "K40Hooks.h"

namespace ctlr {

// Not built yet: nothing to add.
void AddK40ProgramsOperations(OperationTable&) {}
void AddK40ProgramsCommands(CLI::App&, Context&) {}

} // namespace ctlr
