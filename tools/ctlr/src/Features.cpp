#include "Features.h"

#include <CLI/CLI.hpp>

#include "Context.h"

namespace ctlr {

namespace {

// A command's path below the tool itself: "login", "program list".
std::string FeatureKey(const CLI::App& command) {
    std::string key = command.get_name();
    for (const CLI::App* up = command.get_parent(); up != nullptr && up->get_parent() != nullptr;
         up = up->get_parent())
        key = up->get_name() + " " + key;
    return key;
}

CLI::App* Existing(CLI::App& app, const std::string& name) {
    const auto existing = app.get_subcommands([&name](CLI::App* sub) { return sub->get_name() == name; });
    return existing.empty() ? nullptr : existing.front();
}

} // namespace

CLI::App& FeatureGroup(CLI::App& app, const std::string& name, const std::string& description) {
    if (auto* existing = Existing(app, name)) return *existing;
    auto* group = app.add_subcommand(name, description);
    group->require_subcommand(1);
    return *group;
}

CLI::App& FeatureCommand(CLI::App& app, Context& ctx, const std::string& name,
                         const std::string& description) {
    if (auto* existing = Existing(app, name)) return *existing;
    auto* command = app.add_subcommand(name, description);
    command->callback([&ctx, command] {
        const std::string key = FeatureKey(*command);
        const auto family = ctx.Base().Device_Get();
        const auto& handlers = ctx.featureHandlers[key];
        const auto it = handlers.find(family);
        if (it == handlers.end() || ctx.Model() == nullptr)
            ctx.Fail(key, "the device is " + Context::FamilyText(family) + ", which has no `" + key +
                              "` command");
        it->second();
    });
    return *command;
}

CLI::Option* SharedOption(CLI::App& command, const std::string& name, const std::string& description) {
    if (auto* existing = command.get_option_no_throw(name)) return existing;
    return command.add_option(name, description);
}

CLI::Option* SharedFlag(CLI::App& command, const std::string& name, const std::string& description) {
    if (auto* existing = command.get_option_no_throw(name)) return existing;
    return command.add_flag(name, description);
}

void OnFeature(CLI::App& command, Context& ctx, Corvane::Controlers::DevicesFamily family,
               std::function<void()> handler) {
    ctx.featureHandlers[FeatureKey(command)][family] = std::move(handler);
}

ProgramCommands ProgramFeature(CLI::App& app, Context& ctx) {
    auto& program = FeatureGroup(app, "program", "Programs: list them, copy one to or from a JSON file, lock one");
    ProgramCommands c{};
    c.list = &FeatureCommand(program, ctx, "list", "Number, state, type, steps, lock, runs and last run of each program");
    SharedFlag(*c.list, "--all", "list the free programs too");

    c.get = &FeatureCommand(program, ctx, "get", "Read program N whole (header, every step slot, relays) as a JSON document");
    if (!c.get->get_option_no_throw("N")) {
        c.get->add_option("N", "program number")->required()->check(CLI::Range(0, 99));
        c.get->add_option("-o,--output", "write the document to FILE instead of standard output");
    }

    c.set = &FeatureCommand(program, ctx, "set", "Write program N from a JSON document (checked before anything is sent)");
    if (!c.set->get_option_no_throw("N")) {
        c.set->add_option("N", "program number")->required()->check(CLI::Range(0, 99));
        c.set->add_option("FILE", "the program, as `ctlr program get` writes it")->required();
    }

    c.lock = &FeatureCommand(program, ctx, "lock", "Lock program N at an access level (0 or unlocked to unlock)");
    if (!c.lock->get_option_no_throw("N")) {
        c.lock->add_option("N", "program number")->required()->check(CLI::Range(0, 99));
        c.lock->add_option("LEVEL", "0..5, or unlocked, staff, programs, technology, service, producer")->required();
    }
    return c;
}

} // namespace ctlr
