#pragma once

// The tool's documents made from its own command line, so that the man page
// and the shell completions say what `--help` says: the same commands, the
// same options, the same descriptions.

#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace ctlr {
class Context;

// The whole command line of the tool, every model's commands included.
void BuildCommandLine(CLI::App& app, Context& context);
// The exit statuses (one line each), as `--help` ends.
std::string ExitStatusHelp();
// The environment variables the tool reads, with their meaning.
const std::vector<std::pair<std::string, std::string>>& EnvironmentTable();

// The manual page (roff, section 1).
std::string ManPage(const CLI::App& app);
// Completion scripts: bash (`complete -F`) and zsh (`#compdef`).
std::string BashCompletion(const CLI::App& app);
std::string ZshCompletion(const CLI::App& app);
// `ctlr completion bash|zsh`: prints the script.
void AddCompletionCommand(CLI::App& app);
} // namespace ctlr
