#pragma once

// Commands named after a feature that several models have (`program`, `io`,
// `control`, ...). The first model that adds one creates it, later ones find
// it; each model gives its handler for its own family. The command runs the
// handler of the identified device's model, or says in one line that the
// device has no such feature and exits non-zero.
//
//   auto& control = FeatureCommand(app, context, "control", "Control parameters and live variables");
//   OnFeature(control, Corvane::Controlers::k12, [&context] { ... });
//
// Options and positionals are the command's, shared by the models: a model
// adds one only when no model added it before (SharedOption) and reads its
// value from the command when it runs.

#include <functional>
#include <string>

#include "driverbase/CommonRecords.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace ctlr {

class Context;

// A command that only groups feature commands (`program` for `program list`), created on first use.
CLI::App& FeatureGroup(CLI::App& parent, const std::string& name, const std::string& description);
// The feature command `name` under `parent`, created on first use.
CLI::App& FeatureCommand(CLI::App& parent, Context& context, const std::string& name,
                         const std::string& description);
// The handler of one model's devices.
void OnFeature(CLI::App& command, Corvane::Controlers::DevicesFamily family, std::function<void()> handler);
// The command's option `name` (as CLI11 spells it: "N", "--all", "-o,--output"),
// added without a variable when no model added it yet.
CLI::Option& SharedOption(CLI::App& command, const std::string& name, const std::string& description,
                          bool flag = false);

} // namespace ctlr
