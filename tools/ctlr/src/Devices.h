#pragma once

namespace CLI {
class App;
}

namespace ctlr {
class Context;
// `ctlr devices`: the configuration file's devices and whether each answers.
void AddDevicesCommand(CLI::App& app, Context& context);
} // namespace ctlr
