#pragma once

namespace CLI {
class App;
}

namespace ctlr {
class Context;
// The commands every controller understands: ports, identify, clock,
// address, process, scan, call.
void AddBaseCommands(CLI::App& app, Context& context);
// The demo on a simulated line inside the process.
void AddDemoCommand(CLI::App& app, Context& context);
} // namespace ctlr
