/*
 * Lets several models share one command on the line. The first call for a command, group or option
 * creates it, and later calls return the same object. Each model stores its handler in the context
 * under the command's path and the device family; when the command runs, its callback asks the
 * device for its family and calls the matching handler, or fails if there is none.
 */
#include "Features.h"

#include <CLI/CLI.hpp>

#include "Context.h"

namespace ctlr {

namespace {

CLI::App* Existing(CLI::App& app, const std::string& name) {
    const auto existing = app.get_subcommands([&name](CLI::App* sub) { return sub->get_name() == name; });
    return existing.empty() ? nullptr : existing.front();
}

// The command as typed after the tool's name: "io", "program list".
std::string CommandPath(const CLI::App& command) {
    std::string path = command.get_name();
    // Stops below the app that has no parent, so the tool's own name is left out.
    for (const CLI::App* p = command.get_parent(); p != nullptr && p->get_parent() != nullptr;
         p = p->get_parent())
        path = p->get_name() + " " + path;
    return path;
}

// An existing option by any of the names of "-o,--output".
CLI::Option* ExistingOption(CLI::App& command, const std::string& names) {
    std::size_t from = 0;
    for (;;) {
        // For "-o,--output" the first round tries "-o" and the second "--output"; at the last name
        // comma is npos, and substr stops at the end of the string.
        const auto comma = names.find(',', from);
        if (auto* existing = command.get_option_no_throw(names.substr(from, comma - from))) return existing;
        if (comma == std::string::npos) return nullptr;
        from = comma + 1;
    }
}

} // namespace

CLI::App& FeatureGroup(CLI::App& app, const std::string& name, const std::string& description) {
    if (auto* existing = Existing(app, name)) return *existing;
    auto* group = app.add_subcommand(name, description);
    // The group does nothing by itself, so typing it alone is a parse error.
    group->require_subcommand(1);
    return *group;
}

CLI::App& FeatureCommand(CLI::App& app, Context& ctx, const std::string& name,
                         const std::string& description) {
    if (auto* existing = Existing(app, name)) return *existing;
    auto* command = app.add_subcommand(name, description);
    // The path is computed once, after add_subcommand has set the parent, and must equal the key
    // OnFeature builds.
    command->callback([&ctx, command, name = CommandPath(*command)] {
        // A file given as "-" is read whole before the port is opened.
        for (const auto* o : command->get_options())
            for (const auto& value : o->results())
                if (value == "-") ctx.StandardInput();
        const auto family = ctx.Base().Device_Get();
        const auto& handlers = ctx.featureHandlers[name];
        const auto it = handlers.find(family);
        // The call below relies on Fail not returning, as `it` may be the end iterator.
        if (it == handlers.end() || ctx.Model() == nullptr)
            ctx.Fail(name, "the device is " + Context::FamilyText(family) + ", which has no `" + name +
                               "` command");
        it->second();
    });
    return *command;
}

CLI::Option* SharedOption(CLI::App& command, const std::string& name, const std::string& description) {
    // The first caller's description stays; a later one is ignored.
    if (auto* existing = ExistingOption(command, name)) return existing;
    return command.add_option(name, description);
}

CLI::Option* SharedFlag(CLI::App& command, const std::string& name, const std::string& description) {
    if (auto* existing = ExistingOption(command, name)) return existing;
    return command.add_flag(name, description);
}

void OnFeature(CLI::App& command, Context& ctx, Corvane::Controlers::DevicesFamily family,
               std::function<void()> handler) {
    // A second handler for the same command and family replaces the first.
    ctx.featureHandlers[CommandPath(command)][family] = std::move(handler);
}

} // namespace ctlr
