#include "Features.h"

#include <CLI/CLI.hpp>

#include "Context.h"

namespace ctlr {

CLI::App& FeatureCommand(CLI::App& app, Context& ctx, const std::string& name,
                         const std::string& description) {
    const auto existing = app.get_subcommands([&name](CLI::App* sub) { return sub->get_name() == name; });
    if (!existing.empty()) return *existing.front();
    auto* command = app.add_subcommand(name, description);
    command->callback([&ctx, name] {
        const auto family = ctx.Base().Device_Get();
        const auto& handlers = ctx.featureHandlers[name];
        const auto it = handlers.find(family);
        if (it == handlers.end() || ctx.Model() == nullptr)
            ctx.Fail(name, "the device is " + Context::FamilyText(family) + ", which has no `" + name +
                               "` command");
        it->second();
    });
    return *command;
}

CLI::Option* SharedOption(CLI::App& command, const std::string& name, const std::string& description) {
    if (auto* existing = command.get_option_no_throw(name)) return existing;
    return command.add_option(name, description);
}

void OnFeature(CLI::App& command, Context& ctx, Corvane::Controlers::DevicesFamily family,
               std::function<void()> handler) {
    ctx.featureHandlers[command.get_name()][family] = std::move(handler);
}

} // namespace ctlr
