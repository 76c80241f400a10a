#include "Features.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>

#include "Context.h"

namespace ctlr {

namespace {

using Handlers = std::map<Corvane::Controlers::DevicesFamily, std::function<void()>>;

// The handlers of each feature command, by the command's address; commands
// live as long as the tool's command line.
std::map<const CLI::App*, std::shared_ptr<Handlers>>& Registry() {
    static std::map<const CLI::App*, std::shared_ptr<Handlers>> registry;
    return registry;
}

// The subcommand of that name already added, or null.
CLI::App* Existing(CLI::App& parent, const std::string& name) {
    const auto found = parent.get_subcommands([&name](CLI::App* sub) { return sub->get_name() == name; });
    return found.empty() ? nullptr : found.front();
}

// "program list" for the command list under program.
std::string CommandPath(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* p = command.get_parent(); p != nullptr && p->get_parent() != nullptr;
         p = p->get_parent())
        path = p->get_name() + " " + path;
    return path;
}

// The first of CLI11's names of an option text: "-o,--output" -> "--output".
std::string OptionKey(const std::string& name) {
    const auto comma = name.rfind(',');
    return comma == std::string::npos ? name : name.substr(comma + 1);
}

} // namespace

CLI::App& FeatureGroup(CLI::App& parent, const std::string& name, const std::string& description) {
    if (CLI::App* existing = Existing(parent, name)) return *existing;
    CLI::App* group = parent.add_subcommand(name, description);
    group->require_subcommand(1);
    return *group;
}

CLI::App& FeatureCommand(CLI::App& parent, Context& context, const std::string& name,
                         const std::string& description) {
    if (CLI::App* existing = Existing(parent, name)) return *existing;
    CLI::App* command = parent.add_subcommand(name, description);
    auto handlers = std::make_shared<Handlers>();
    Registry()[command] = handlers;
    const std::string path = CommandPath(*command);
    command->callback([&context, handlers, path] {
        const auto family = context.Base().Device_Get();
        const auto it = handlers->find(family);
        if (it == handlers->end())
            context.Fail(path,
                         "the device is " + Context::FamilyText(family) + ", which has no such feature");
        it->second();
    });
    return *command;
}

void OnFeature(CLI::App& command, Corvane::Controlers::DevicesFamily family, std::function<void()> handler) {
    const auto it = Registry().find(&command);
    if (it == Registry().end())
        throw CLI::Error("OnFeature", CommandPath(command) + " is not a feature command");
    (*it->second)[family] = std::move(handler);
}

CLI::Option& SharedOption(CLI::App& command, const std::string& name, const std::string& description,
                          bool flag) {
    if (CLI::Option* existing = command.get_option_no_throw(OptionKey(name))) return *existing;
    return flag ? *command.add_flag(name, description) : *command.add_option(name, description);
}

} // namespace ctlr
