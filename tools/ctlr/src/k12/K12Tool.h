#pragma once

// The K12's share of the tool.

namespace CLI {
class App;
}

namespace ctlr {
class Context;

// `program list|get|set`, `io` and `control` on a K12.
void AddK12Commands(CLI::App& app, Context& context);
} // namespace ctlr
