/*
 * Turns the tool's CLI11 command tree into a roff manual page and into completion scripts for bash
 * and zsh. Each generator first flattens the tree with Walk into commands with their full paths,
 * then takes names, options and descriptions from the CLI11 objects, leaving out those with an
 * empty group. The shell scripts hold the result as `case` tables keyed by command path; while
 * completing, they rebuild the path from the words typed so far and look it up. The generators see
 * only what has been added to the tree when they run, which is why the completion command calls
 * them from its callback.
 */
#include "Docs.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "Context.h"

#ifndef CTLR_VERSION
// Fallback for a build that defines no version; the manual page's header line shows it.
#define CTLR_VERSION "unknown"
#endif

namespace ctlr {

namespace {

// One node of the flattened tree. The pointer is borrowed from CLI11, so a list of these must not
// outlive the app it was walked from.
struct Command {
    std::string path; // "clock get"; empty for the tool itself
    const CLI::App* app;
};

// CLI11 leaves a subcommand with an empty group out of its help, and the same test keeps it out of
// the documents. Walk does not descend into a hidden command, so its children disappear with it.
bool Hidden(const CLI::App* app) { return app->get_group().empty(); }

// Every command of the tree, parents before their children.
void Walk(const CLI::App* app, const std::string& path, std::vector<Command>& out) {
    out.push_back({path, app});
    // The filter that accepts everything matters: without an argument, get_subcommands() returns
    // the subcommands parsed on the current command line, not those defined. The path grows by one
    // word per level, so `get` under `clock` becomes "clock get", while children of the tool
    // itself start without a leading space.
    for (const auto* sub : app->get_subcommands([](const CLI::App*) { return true; }))
        if (!Hidden(sub)) Walk(sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), out);
}

// Positionals are included, so callers that want only dashed options must test get_positional()
// themselves.
std::vector<const CLI::Option*> OptionsOf(const CLI::App* app) {
    return app->get_options([](const CLI::Option* o) { return !o->get_group().empty(); });
}

// Gives the short names too, after the long ones, each with its dashes: an option declared
// "-o,--output" yields "--output", "-o".
std::vector<std::string> LongNames(const CLI::Option* o) {
    std::vector<std::string> names;
    for (const auto& n : o->get_lnames()) names.push_back("--" + n);
    for (const auto& n : o->get_snames()) names.push_back("-" + n);
    return names;
}

// A flag expects no values, so its maximum is 0; the scripts use this to decide whether the next
// word belongs to the option.
bool TakesValue(const CLI::Option* o) { return o->get_expected_max() > 0; }

// ---- roff ----

std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A backslash starts a roff escape and has to be doubled. A plain "-" may be typeset as a
        // hyphen, whereas "\-" stays a minus sign that can be copied into a shell.
        if (c == '\\') out += "\\\\";
        else if (c == '-') out += "\\-";
        else out.push_back(c);
    }
    return out;
}

// Lines of free text, each kept as it stands (no filling).
std::string RoffLines(const std::string& text) {
    std::string out = ".nf\n";
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // roff takes a line that starts with "." or "'" as a request. The zero-width "\&" in front
        // makes it text; it is added outside Roff(), which would double its backslash.
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out += "\\&";
        out += Roff(line) + "\n";
    }
    return out + ".fi\n";
}

// Fixed text, not derived from the tree: a renamed command or option has to be changed here by
// hand.
std::string ExamplesText() {
    return "ctlr ports\n"
           "    the serial ports of this machine, with their USB names\n"
           "ctlr --port /dev/ttyUSB0 scan 1-5\n"
           "    which addresses answer on the line\n"
           "export CTLR_PORT=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\n"
           "ctlr --address 2 identify\n"
           "    the device at address 2: family, version, serial number\n"
           "ctlr --json process values --watch 60\n"
           "    a minute of readings, one JSON object per line\n"
           "ctlr program get 3 -o oven-3.json && ctlr program set 4 oven-3.json\n"
           "    copy program 3 to program 4 through a file\n"
           "ctlr program get 2 | ctlr --address 2 program set 2 -\n"
           "    copy program 2 from the device at address 1 to the one at address 2\n"
           "ctlr devices\n"
           "    the devices named in the configuration file, and which of them answer\n"
           "ctlr --device oven1 process values\n"
           "    a device by its name in the file: its line's port and its address\n"
           "ctlr --wait 30 process state\n"
           "    wait up to 30 s for another process that holds the port\n"
           "CTLR_PASSWORD=... ctlr login technology\n"
           "    log in without a prompt\n";
}

std::string OptionTag(const CLI::Option* o) {
    // A positional is shown by its name alone in italics, without dashes or a value type.
    if (o->get_positional()) return "\\fI" + Roff(o->get_name()) + "\\fR";
    std::string tag;
    for (const auto& n : LongNames(o)) tag += (tag.empty() ? "" : ", ") + ("\\fB" + Roff(n) + "\\fR");
    if (TakesValue(o)) {
        // "INT:INT in [0 - 255]" reads as INT here; the range is in the description.
        std::string type = o->get_type_name();
        // Without a colon, find gives npos and substr keeps the whole type name. An empty type
        // name is printed as VALUE.
        type = type.substr(0, type.find(':'));
        tag += " \\fI" + Roff(type.empty() ? "VALUE" : type) + "\\fR";
    }
    return tag;
}

std::string OptionsSection(const CLI::App* app) {
    std::string out;
    for (const auto* o : OptionsOf(app)) {
        // --help is told once, with the tool's options.
        if (app->get_parent() != nullptr && o->check_lname("help")) continue;
        out += ".TP\n" + OptionTag(o) + "\n";
        std::string text = o->get_description();
        if (!o->get_envname().empty()) text += " (environment: " + o->get_envname() + ")";
        out += Roff(text.empty() ? "(no description)" : text) + "\n";
    }
    return out;
}

// ---- shells ----

std::string ShellQuoted(const std::string& text) {
    // Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'. An empty text gives '', which
    // is how the tool's own empty path becomes a valid `case` pattern.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::vector<std::string> SubcommandNames(const CLI::App* app) {
    std::vector<std::string> names;
    for (const auto* sub : app->get_subcommands([](const CLI::App*) { return true; }))
        if (!Hidden(sub)) names.push_back(sub->get_name());
    return names;
}

// The options that take a value, across the tree (the word after one is its value).
std::string ValueOptionsPattern(const std::vector<Command>& commands) {
    // The set drops names that several commands share and fixes the order, so the output is
    // stable. The result is a `case` pattern such as --model|--port|-o and goes into the scripts
    // unquoted, since quotes would make the bars literal.
    std::set<std::string> names;
    for (const auto& c : commands)
        for (const auto* o : OptionsOf(c.app))
            if (!o->get_positional() && TakesValue(o))
                for (const auto& n : LongNames(o)) names.insert(n);
    std::string pattern;
    for (const auto& n : names) pattern += (pattern.empty() ? "" : "|") + n;
    return pattern;
}

std::vector<std::string> OptionWords(const CLI::App* app, const CLI::App* root) {
    std::vector<std::string> words;
    // Climbs from the command to the root because the tool's options may stand after a subcommand.
    // The command's own options come first, and a name met again in a parent, such as --help, is
    // not repeated.
    for (const auto* a = app; a != nullptr; a = a->get_parent()) {
        for (const auto* o : OptionsOf(a))
            if (!o->get_positional())
                for (const auto& n : o->get_lnames())
                    if (std::find(words.begin(), words.end(), "--" + n) == words.end()) words.push_back("--" + n);
        if (a == root) break;
    }
    return words;
}

} // namespace

std::string ManPage(const CLI::App& app) {
    std::vector<Command> commands;
    Walk(&app, "", commands);
    std::string out;
    out += fmt::format(".TH CTLR 1 \"\" \"ctlr {}\" \"User Commands\"\n", CTLR_VERSION);
    out += ".SH NAME\nctlr \\- " + Roff(app.get_description()) + "\n";
    // The synopsis names a few options by hand; the complete list under OPTIONS comes from the
    // tree.
    out += ".SH SYNOPSIS\n.B ctlr\n\\fICOMMAND\\fR [\\fIARGUMENTS\\fR] [\\fB\\-\\-port\\fR \\fIPATH\\fR] "
           "[\\fB\\-\\-address\\fR \\fIN\\fR] [\\fB\\-\\-json\\fR] [\\fB\\-\\-trace\\fR]\n";
    out += ".SH DESCRIPTION\n" + Roff(app.get_description()) +
           ". Each command below is one subcommand; the options of the tool may stand anywhere on the line.\n";
    out += ".SH OPTIONS\n" + OptionsSection(&app);
    out += ".SH COMMANDS\n";
    for (const auto& c : commands) {
        // The empty path is the tool itself, whose options already stand under OPTIONS.
        if (c.path.empty()) continue;
        out += ".SS \"ctlr " + Roff(c.path) + "\"\n" + Roff(c.app->get_description()) + "\n";
        out += OptionsSection(c.app);
    }
    out += ".SH \"EXIT STATUS\"\n";
    // The row with code 128 stands for a range and is printed as "128+N"; the other rows show
    // their plain number.
    for (const auto& row : ExitStatusTable())
        out += fmt::format(".TP\n.B {}\n{}\n", row.code == 128 ? std::string("128+N") : std::to_string(row.code),
                           Roff(row.meaning));
    out += ".SH ENVIRONMENT\n";
    for (const auto& [name, meaning] : EnvironmentTable())
        out += fmt::format(".TP\n.B {}\n{}\n", Roff(name), Roff(meaning));
    out += ".SH EXAMPLES\n" + RoffLines(ExamplesText());
    out += ".SH \"SEE ALSO\"\n\\fBctlr\\-sim\\fR(1)\n";
    return out;
}

// The models the tool knows, for --model.
std::string ModelWords() {
    std::string words;
    // The names are separated by spaces and enter both scripts as bare words, so a name must not
    // itself contain a space or a shell metacharacter.
    for (const auto& m : Models::All()) words += (words.empty() ? "" : " ") + m.name;
    return words;
}

// The login levels, for `login`.
constexpr const char* LevelWords = "staff programs technology service producer";

// A shell command that prints the names of the [[devices]] of the
// configuration file that --device reads, one a line.
std::string DeviceNamesCommand() {
    // Each line that opens a TOML table sets d anew, so a `name` key counts only between a
    // [[devices]] header and the next header. The two sub() calls cut up to the first quote and
    // from the next one: name = "oven1" prints oven1. The path tries CTLR_CONFIG, then
    // XDG_CONFIG_HOME, then ~/.config, and a file that is absent yields no names and no error
    // text.
    return "awk '/^[[:space:]]*\\[/ {d = ($0 ~ /^[[:space:]]*\\[\\[devices\\]\\]/)} "
           "d && /^[[:space:]]*name[[:space:]]*=/ {sub(/^[^\"]*\"/, \"\"); sub(/\".*/, \"\"); print}' "
           "\"${CTLR_CONFIG:-${XDG_CONFIG_HOME:-$HOME/.config}/ctlr/ctlr.toml}\" 2>/dev/null";
}

std::string BashCompletion(const CLI::App& app) {
    std::vector<Command> commands;
    Walk(&app, "", commands);
    std::string words, subs;
    for (const auto& c : commands) {
        auto all = SubcommandNames(c.app);
        const auto options = OptionWords(c.app, &app);
        // This line has to come before the options are appended to `all`: the subcommand table is
        // used to recognise words of the path, the longer one to offer candidates.
        subs += fmt::format("        {}) echo {} ;;\n", ShellQuoted(c.path), ShellQuoted(Join(all)));
        all.insert(all.end(), options.begin(), options.end());
        words += fmt::format("        {}) echo {} ;;\n", ShellQuoted(c.path), ShellQuoted(Join(all)));
    }
    std::string out = "# bash completion for ctlr (made from its --help; `ctlr completion bash`)\n";
    out += "_ctlr_subcommands() {\n    case \"$1\" in\n" + subs + "    esac\n}\n";
    out += "_ctlr_words() {\n    case \"$1\" in\n" + words + "    esac\n}\n";
    // The specific cases for --port, --model and --device precede the general pattern, which
    // contains them too, because the shell takes the first match. The loop drops each option and
    // its value, then extends the path by words that are subcommands at that point: in `ctlr
    // --port X program l` the path becomes "program". Other words are arguments and leave it
    // unchanged. With `-o default`, an empty COMPREPLY falls back to file names.
    out += "_ctlr() {\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\" path=\"\" skip=0 i w\n"
           "    case \"$prev\" in\n"
           "        --port) COMPREPLY=($(compgen -f -- \"${cur:-/dev/}\")); return ;;\n"
           "        --model) COMPREPLY=($(compgen -W \"" + ModelWords() + "\" -- \"$cur\")); return ;;\n"
           // The names of [[devices]] in the configuration file --device reads.
           "        --device) COMPREPLY=($(compgen -W \"$(" + DeviceNamesCommand() + ")\" -- \"$cur\")); return ;;\n"
           "        " + ValueOptionsPattern(commands) + ") COMPREPLY=(); return ;;\n"
           "    esac\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        w=\"${COMP_WORDS[i]}\"\n"
           "        if ((skip)); then skip=0; continue; fi\n"
           "        case \"$w\" in\n"
           "            " + ValueOptionsPattern(commands) + ") skip=1; continue ;;\n"
           "            -*) continue ;;\n"
           "        esac\n"
           "        if [[ \" $(_ctlr_subcommands \"$path\") \" == *\" $w \"* ]]; then path=\"${path:+$path }$w\"; fi\n"
           "    done\n"
           "    case \"$path\" in\n"
           "        login) COMPREPLY=($(compgen -W \"" + LevelWords + "\" -- \"$cur\")); return ;;\n"
           "    esac\n"
           "    COMPREPLY=($(compgen -W \"$(_ctlr_words \"$path\")\" -- \"$cur\"))\n"
           "}\n"
           "complete -o default -F _ctlr ctlr\n";
    return out;
}

std::string ZshCompletion(const CLI::App& app) {
    std::vector<Command> commands;
    Walk(&app, "", commands);
    // Makes one "name:description" entry for _describe, which splits at the first unescaped colon;
    // colons in the name therefore get a backslash, while those in the description need none.
    auto item = [](const std::string& name, const std::string& description) {
        std::string escaped;
        for (char c : name) {
            if (c == ':') escaped += "\\";
            escaped.push_back(c);
        }
        return ShellQuoted(escaped + ":" + description);
    };
    std::string cases, subs;
    for (const auto& c : commands) {
        std::string items;
        for (const auto* sub : c.app->get_subcommands([](const CLI::App*) { return true; }))
            if (!Hidden(sub)) items += " " + item(sub->get_name(), sub->get_description());
        std::string options;
        std::set<std::string> seen;
        // Starts at the command and climbs to the top, so when a parent has an option of the same
        // name, the nearest description is kept.
        for (const auto* a = c.app; a != nullptr; a = a->get_parent())
            for (const auto* o : OptionsOf(a))
                if (!o->get_positional())
                    for (const auto& n : o->get_lnames())
                        if (seen.insert(n).second) options += " " + item("--" + n, o->get_description());
        cases += fmt::format("        {}) commands=({}); options=({}) ;;\n", ShellQuoted(c.path), items, options);
        subs += fmt::format("        {}) echo {} ;;\n", ShellQuoted(c.path), ShellQuoted(Join(SubcommandNames(c.app))));
    }
    std::string out = "#compdef ctlr\n# zsh completion for ctlr (made from its --help; `ctlr completion zsh`)\n";
    out += "_ctlr_subcommands() {\n    case \"$1\" in\n" + subs + "    esac\n}\n";
    // The same walk as in bash, but zsh counts words from 1, so the loop starts at 2 to pass over
    // `ctlr`. The variable is `cmdpath` because zsh ties `path` to PATH, and a local of that name
    // would hide the commands the script runs. The `case` on the finished path fills the two
    // arrays that the _describe calls below it read.
    out += "_ctlr() {\n"
           "    local cmdpath=\"\" w i skip=0\n"
           "    local -a commands options\n"
           "    case \"${words[CURRENT-1]}\" in\n"
           "        --port) _files -g '/dev/tty*(N) /dev/serial/by-id/*(N)'; return ;;\n"
           "        --model) _values 'model' " + ModelWords() + "; return ;;\n"
           "        --device) local -a names; names=(${(f)\"$(" + DeviceNamesCommand() + ")\"}); "
           "_describe -t devices 'device' names; return ;;\n"
           "        " + ValueOptionsPattern(commands) + ") _files; return ;;\n"
           "    esac\n"
           "    for ((i = 2; i < CURRENT; i++)); do\n"
           "        w=\"${words[i]}\"\n"
           "        if ((skip)); then skip=0; continue; fi\n"
           "        case \"$w\" in\n"
           "            " + ValueOptionsPattern(commands) + ") skip=1; continue ;;\n"
           "            -*) continue ;;\n"
           "        esac\n"
           "        if [[ \" $(_ctlr_subcommands \"$cmdpath\") \" == *\" $w \"* ]]; then cmdpath=\"${cmdpath:+$cmdpath }$w\"; fi\n"
           "    done\n"
           "    case \"$cmdpath\" in\n" + cases + "    esac\n"
           "    if [[ \"$cmdpath\" == login && \"${words[CURRENT]}\" != -* ]]; then _values 'level' " + LevelWords +
           "; return; fi\n"
           "    if [[ \"${words[CURRENT]}\" == -* ]]; then\n"
           "        _describe -t options 'option' options\n"
           "    elif (( ${#commands} )); then\n"
           "        _describe -t commands 'command' commands\n"
           "    else\n"
           "        _files\n"
           "    fi\n"
           "}\n"
           "_ctlr \"$@\"\n";
    return out;
}

void AddCompletionCommand(CLI::App& app) {
    auto* completion = app.add_subcommand("completion", "Print a completion script for bash or zsh "
                                                        "(e.g. source <(ctlr completion bash))");
    // CLI11 keeps a reference to the string and writes it while parsing, after this function has
    // returned; the callback's copy of the shared_ptr keeps it alive until then.
    auto shell = std::make_shared<std::string>();
    completion->add_option("SHELL", *shell, "bash or zsh")->required()->check(CLI::IsMember({"bash", "zsh"}));
    // The app is captured by reference and walked when the command runs, so commands added after
    // this one are in the script as well.
    completion->callback([&app, shell] {
        // IsMember has already rejected other words, so anything but "bash" is "zsh" here.
        const std::string script = *shell == "bash" ? BashCompletion(app) : ZshCompletion(app);
        std::fputs(script.c_str(), stdout);
    });
}

} // namespace ctlr
