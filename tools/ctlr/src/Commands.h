#pragma once

namespace CLI {
class App;
}

namespace Telvik::Clock {
struct Info_DateTime;
}

namespace ctlr {
class Context;
// The host's local time now.
Telvik::Clock::Info_DateTime LocalNow();
// The commands every controller understands: ports, identify, clock,
// address, process, scan, call.
void AddBaseCommands(CLI::App& app, Context& context);
// The demo on a simulated line inside the process.
void AddDemoCommand(CLI::App& app, Context& context);
} // namespace ctlr
