#pragma once

// The commands named after a feature (login, settings, io, control, ...):
// one command on the line whatever models have the feature. The first model
// to add a feature command makes it, with the options every model reads; each
// model then adds the handler for its family. On a device whose model has no
// handler the command says so in one line and fails.
//
//   auto& login = FeatureCommand(app, ctx, "login", "log in at a level ...");
//   SharedOption(login, "LEVEL", "1..5 or staff, ...")->required();
//   OnFeature(login, ctx, Corvane::Controlers::k12X, [&ctx, &login] { ... login.get_option("LEVEL") ... });

#include <functional>
#include <string>

#include "driverbase/CommonRecords.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace ctlr {
class Context;

// A command that only holds feature commands under a common word (`program`
// for `program list`), made on first use.
CLI::App& FeatureGroup(CLI::App& app, const std::string& name, const std::string& description);
// The feature command `name`, made on first use. Under a group its handlers
// are kept by the whole command ("program list").
CLI::App& FeatureCommand(CLI::App& app, Context& ctx, const std::string& name,
                         const std::string& description);
// The command's option `name` (a positional or --flag value, read back with
// Option::as<T>(); "-o,--output" is found by any of its names), made on first use.
CLI::Option* SharedOption(CLI::App& command, const std::string& name, const std::string& description);
// The same for a flag without a value (read back with Option::count()).
CLI::Option* SharedFlag(CLI::App& command, const std::string& name, const std::string& description);
// Runs `handler` when the command runs on a device of `family`.
void OnFeature(CLI::App& command, Context& ctx, Corvane::Controlers::DevicesFamily family,
               std::function<void()> handler);

} // namespace ctlr
