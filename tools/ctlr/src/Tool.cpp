/*
 * Takes the raw argument list to an exit status. BuildCommandLine binds the options to a Context
 * and lets the models add their commands; RunTool checks the command words itself, then hands the
 * line to CLI11, whose parse also runs the chosen command. Between parsing and that command, a
 * callback settles the port and installs the trace and the progress bar, so a command finds them
 * ready. Whatever exception comes out of the parse ends in one status, reported as text or as
 * JSON. The exit status table serves both the help footer and the "kind" of a JSON error, and the
 * process-wide hooks are cleared before RunTool returns from a parsed line.
 */
#include "Tool.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "Commands.h"
#include "Context.h"
#include "Devices.h"
#include "Docs.h"
#include "Platform.h"
#include "driverbase/KaErrors.h"
#include "hostcontrols/KaControls.h"
#include "portlink/CommunicationList.h"
#include "portlink/ServiceRoute.h"
#include "portlink/Trace.h"

#ifndef CTLR_VERSION
// Lets a build that defines no version still compile; --version then prints "ctlr unknown".
#define CTLR_VERSION "unknown"
#endif

namespace ctlr {

namespace {

// Prints the one-line error: text, or under --json one object on one line.
int Report(bool json, const std::string& message, int code, const ctlr::Json& details = {}) {
    // Details that are an object become the base of the JSON error, so their keys stand beside the
    // three set here; a key of the same name in them is overwritten. Details of another kind, such
    // as the empty default, are dropped for an empty object.
    if (json) {
        ctlr::Json j = details.is_object() ? details : ctlr::Json::object();
        j["error"] = message;
        j["exit_status"] = code;
        j["kind"] = ExitStatusKind(code);
        std::fputs((j.dump() + "\n").c_str(), stderr);
    } else {
        std::fprintf(stderr, "ctlr: %s\n", message.c_str());
    }
    // Hands the code back so that a caller can print and set its status in one expression.
    return code;
}

// Levenshtein distance kept in a single row: after round i, row[j] is the cost of turning the
// first i letters of a into the first j of b. A swap of two letters costs 2, since it counts as
// two replacements: "prot" against "port" gives 2.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The value up and to the left of the current cell. Each cell overwrites the one it needs
        // from the round before, so the old value is saved in `above` and becomes the diagonal of
        // the next column.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option `name` of the command or of one of its parents (options reach
// down to every command).
const CLI::Option* FindOption(const CLI::App* app, const std::string& name) {
    // The nearest level wins: a command's own option is found before one of the same name in a
    // parent.
    for (; app != nullptr; app = app->get_parent())
        if (const auto* o = app->get_option_no_throw(name)) return o;
    return nullptr;
}

// True when strtod reads the word to its end, so "-5" and "-0.5" are numbers and "-5x" is not.
// CheckCommandWords uses it to let a negative value pass instead of calling it an unknown option.
bool IsNumber(const std::string& word) {
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// An option that neither the command nor its parents know: named as an
// option, with the nearest one.
[[noreturn]] void UnknownOption(const CLI::App* command, const CLI::App* root, const std::string& word) {
    std::string nearest;
    // One more than the largest distance worth suggesting: a name has to be 1 or 2 edits away.
    // "--prot" finds "--port" at 2, while a name at 3 is not offered.
    std::size_t best = 3;
    for (const CLI::App* a = command; a != nullptr; a = a->get_parent()) {
        // Positionals have no dashes to misspell, so they are left out of the search.
        for (const auto* o : a->get_options([](const CLI::Option* o) { return !o->get_positional(); })) {
            std::vector<std::string> names;
            for (const auto& n : o->get_lnames()) names.push_back("--" + n);
            for (const auto& n : o->get_snames()) names.push_back("-" + n);
            for (const auto& n : names) {
                const auto d = EditDistance(word, n);
                // Strictly less, so the first name found keeps a tie; as the walk goes upwards,
                // the command's own options come before those of its parents.
                if (d < best) {
                    best = d;
                    nearest = n;
                }
            }
        }
        if (a == root) break;
    }
    const std::string where = command == root ? std::string("ctlr") : "ctlr " + command->get_name();
    std::string message = fmt::format("\"{}\" is not an option of {}", word, where);
    if (!nearest.empty()) message += fmt::format("; did you mean \"{}\"?", nearest);
    message += fmt::format(" (`{} --help` lists them)", where);
    throw ToolError(message, ExitStatus::usage);
}

// Walks the command words before CLI11 sees them, so that a misspelt
// command is named with the nearest one ("did you mean ...") instead of
// "A subcommand is required".
void CheckCommandWords(CLI::App& app, int argc, char** argv) {
    // Moves down the command tree as words match, so that options and words are judged against the
    // command reached so far.
    CLI::App* command = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // What follows "--" is arguments, whatever it looks like, and is left to CLI11.
        if (word == "--") return;
        // A lone "-" is not an option and goes on to be treated as a word.
        if (word.size() > 1 && word[0] == '-') {
            // "--port=/dev/ttyUSB0" is looked up as "--port".
            const std::string name = word.substr(0, word.find('='));
            const auto* o = FindOption(command, name);
            if (o == nullptr && !IsNumber(word)) UnknownOption(command, &app, name);
            // Steps over the option's value: in `--port /dev/ttyUSB0 identify` the device path
            // would otherwise be taken for a misspelt command. Flags take no value, and with "="
            // the value is part of the same word.
            if (o != nullptr && word.find('=') == std::string::npos && o->get_expected_max() > 0) ++i;
            continue;
        }
        // The filter makes CLI11 return the subcommands that exist; without one it returns those
        // already parsed, and nothing has been parsed yet.
        const auto subcommands = command->get_subcommands([](CLI::App*) { return true; });
        const auto positionals = command->get_options([](const CLI::Option* o) { return o->get_positional(); });
        // From here on, words are arguments of the command and can't be told from misspelt
        // commands, so CLI11 judges the rest of the line.
        if (subcommands.empty() || !positionals.empty()) return;
        CLI::App* next = nullptr;
        for (auto* sub : subcommands)
            if (sub->check_name(word)) next = sub;
        if (next != nullptr) {
            command = next;
            continue;
        }
        std::string nearest;
        std::size_t best = 3;
        for (const auto* sub : subcommands) {
            const auto& name = sub->get_name();
            if (sub->get_group().empty()) continue; // hidden
            // A word that begins a command's name counts as one edit, however much is left out.
            // "con" is four edits from "control" but scores 1, which puts it ahead of "io" at 2.
            const auto d = name.starts_with(word) ? 1 : EditDistance(word, name);
            // While there is no suggestion yet, a distance equal to the limit of 3 is accepted
            // too, which is looser than for options. After that a name has to be strictly nearer.
            if (d < best || (d == best && nearest.empty())) {
                best = d;
                nearest = name;
            }
        }
        const std::string where = command == &app ? std::string("ctlr") : "ctlr " + command->get_name();
        std::string message = fmt::format("\"{}\" is not a command of {}", word, where);
        if (!nearest.empty()) message += fmt::format("; did you mean \"{}\"?", nearest);
        message += fmt::format(" (`{} --help` lists them)", where);
        throw ToolError(message, ExitStatus::usage);
    }
}

// Reads the raw words because an error can come before the parse has set ctx.options.json, and
// that error has to be in the right form as well.
bool AskedForJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") break;
        if (word == "--json") return true;
    }
    return false;
}

} // namespace

// The row 128 stands for a whole range, 128 plus the signal's number, so code that looks up a
// status has to treat it apart from the exact ones.
const std::vector<ExitStatusRow>& ExitStatusTable() {
    static const std::vector<ExitStatusRow> rows = {
        {0, "ok", "done"},
        {1, "failed", "failed otherwise: a file that cannot be read or written, a command the model lacks"},
        {2, "usage", "usage error: the command line, the JSON arguments or a file's contents; nothing was sent"},
        {3, "refused", "the device refused: it answered with a result that is not a success, or reported a "
                       "stored record as corrupted (what it sent is shown all the same)"},
        {4, "no_answer", "no answer: no valid reply on the line, or a device that stopped answering half way"},
        {5, "port_unusable", "the port cannot be used: it could not be opened, permission denied, or another "
                             "process holds it (--wait queues behind it)"},
        {128, "interrupted", "128 + the signal (130 SIGINT, 143 SIGTERM), after the exchange in flight; what was "
                             "and was not written is printed"},
    };
    return rows;
}

// 130 and 143 have no row of their own and give "interrupted", like any code from 128 up; a code
// below 128 that has no row gives "failed".
const char* ExitStatusKind(int code) {
    for (const auto& row : ExitStatusTable())
        if (row.code == code && code < 128) return row.kind;
    return code >= 128 ? "interrupted" : "failed";
}

std::string ExitStatusHelp() {
    std::string t;
    for (const auto& row : ExitStatusTable())
        t += fmt::format("  {:<5}{}\n", row.code == 128 ? std::string("128+") : std::to_string(row.code), row.meaning);
    return t;
}

// Text for the help only: the first four names are bound by the envname calls in BuildCommandLine,
// so a renamed variable has to be changed in both places.
const std::vector<std::pair<std::string, std::string>>& EnvironmentTable() {
    static const std::vector<std::pair<std::string, std::string>> rows = {
        {"CTLR_PORT", "the serial device when --port is not given"},
        {"CTLR_ADDRESS", "the device's address when --address is not given"},
        {"CTLR_DEVICE", "a device named in the configuration file, when --device is not given"},
        {"CTLR_CONFIG", "the configuration file (else ~/.config/ctlr/ctlr.toml, then /etc/ctlrd/ctlrd.toml)"},
        {"CTLR_PASSWORD", "the password for login (never on the command line); read once at start and removed "
                          "from the environment"},
    };
    return rows;
}

namespace {
// The column of 15 leaves two spaces after CTLR_PASSWORD, the longest name with 13 letters.
std::string HelpFooter() {
    std::string t = "Exit status:\n" + ExitStatusHelp() + "\nEnvironment:\n";
    for (const auto& [name, meaning] : EnvironmentTable()) t += fmt::format("  {:<15}{}\n", name, meaning);
    t += "\n"
         "Dates are ISO 8601, read and shown as the device keeps its time (no zone): 2026-12-24 18:35:58.\n"
         "Options may stand anywhere on the line: ctlr identify --port /dev/ttyUSB0.\n";
    return t;
}
} // namespace

// The options write into ctx and the callback refers to it, so ctx has to outlive app. A CLI11
// subcommand takes over the fallthrough setting when it is created, which is why that is set
// before the Add calls below.
void BuildCommandLine(CLI::App& app, Context& ctx) {
    // Options of the tool reach every command, wherever they stand.
    app.fallthrough();
    app.require_subcommand(1);
    app.set_version_flag("-V,--version", std::string("ctlr ") + CTLR_VERSION);
    app.footer(HelpFooter());
    app.add_option("--port", ctx.options.port, "serial device, e.g. /dev/ttyUSB0, or a serial device server: tcp://HOST:PORT, rfc2217://HOST:PORT, or a line of a running ctlrd: ctlrd://LINE")->envname("CTLR_PORT");
    app.add_option("--address", ctx.options.address, "device address on the line (default 1)")
        ->envname("CTLR_ADDRESS")
        ->check(CLI::Range(0, 255));
    app.add_option("--device", ctx.options.device,
                   "a device named in the configuration file: its line's port and its address")
        ->envname("CTLR_DEVICE");
    app.add_option("--config", ctx.options.config, "the configuration file of --device")->envname("CTLR_CONFIG");
    app.add_option("--interval", ctx.options.interval, "the time between two readings of --watch (default 1 s)")
        ->check(CLI::Range(0.05, 86400.0));
    app.add_option("--wait", ctx.options.wait,
                   "when another process holds the port, wait up to SECONDS for it (default: fail at once)")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_flag("--json", ctx.options.json, "print JSON; errors as a JSON object on stderr");
    app.add_flag("--trace", ctx.options.trace, "show every frame on stderr (passwords masked)");
    app.parse_complete_callback([&ctx] {
        // Comes first because --device can supply the port, and the route lookup below works on
        // the port this leaves behind.
        ctx.ResolveDevice();
        // A port that a running ctlrd owns is reached through the service.
        if (const auto route = Telvik::IO::CommunicationInterfaces::FindServiceRoute(ctx.options.port)) {
            std::fprintf(stderr, "ctlr: %s is owned by ctlrd (process %u): going through its line %s (%s)\n",
                         ctx.options.port.c_str(), route->pid, route->line.c_str(), route->socket.c_str());
            // From here the commands open the service's line as if it had been given with --port.
            ctx.options.port = route->port;
        }
        if (ctx.options.trace) InstallTrace();
        // With false the bar is not drawn, but its sink is installed all the same, so a signal
        // still stops a long transfer under --json.
        InstallProgressBar(!ctx.options.json);
    });

    AddBaseCommands(app, ctx);
    AddDemoCommand(app, ctx);
    AddDevicesCommand(app, ctx);
    for (const auto& model : Models::All())
        if (model.addCommands) model.addCommands(app, ctx);
    AddCompletionCommand(app);
}

int RunTool(int argc, char** argv) {
    TakeEnvironmentPassword();
    // A destructor covers every way out of the function, early returns included. Declared before
    // ctx and app, it runs after both are destroyed.
    struct WipeAtEnd {
        ~WipeAtEnd() { WipeEnvironmentPassword(); }
    } wipeAtEnd;
    InstallInterruptHandler();
    Context ctx;
    CLI::App app{"Identify, configure and watch programmable controllers on a serial line", "ctlr"};
    BuildCommandLine(app, ctx);
    // Needs the finished command tree, so it stands after BuildCommandLine; it is answered here
    // only when it is the sole argument.
    if (argc == 2 && std::string_view(argv[1]) == "--man-page") {
        std::fputs(ManPage(app).c_str(), stdout);
        return 0;
    }

    if (argc < 2) {
        // No command: what the tool can do, as a usage error.
        std::fputs(app.help().c_str(), stderr);
        return static_cast<int>(ExitStatus::usage);
    }
    const bool json = AskedForJson(argc, argv);
    int status = 0;
    try {
        // Inside the try, so that a misspelt word is reported by the ToolError handler as a usage
        // error in the form asked for.
        CheckCommandWords(app, argc, argv);
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CLI11 derives these calls from ParseError, so their handlers have to stand before it.
        // exit() prints the requested text and returns 0.
        status = app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        status = app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        status = app.exit(e);
    } catch (const CLI::ParseError& e) {
        // CLI11's own statuses (105, 106, ...) are all one thing to a shell: a usage error.
        if (e.get_exit_code() == 0) status = app.exit(e);
        else if (json) status = Report(true, e.what(), static_cast<int>(ExitStatus::usage));
        else {
            std::fprintf(stderr, "ctlr: %s\n", e.what());
            std::fputs("Run with --help for more information.\n", stderr);
            status = static_cast<int>(ExitStatus::usage);
        }
    } catch (const ToolError& e) {
        status = Report(json, e.what(), e.Code(), e.Details());
    } catch (const Interrupted& e) {
        std::string message = fmt::format("{}: interrupted by {}", ctx.Where(), SignalName(e.Signal()));
        // A total above zero means that a transfer's progress came with the exception; for
        // example, 3 of 12 gives "3 of 12 parts done". Otherwise the stop fell between exchanges.
        if (e.Total() > 0)
            message += fmt::format(" during \"{}\": {} of {} parts done, the rest not sent", e.Caption(), e.Done(),
                                   e.Total());
        else
            message += " between two exchanges; nothing more was sent";
        status = Report(json, message, e.Code());
    } catch (const Corvane::Controlers::Base::Exception_DeviceNotRespond&) {
        status = Report(json, ctx.Where() + ": the device stopped answering half way (Exception_DeviceNotRespond)",
                        static_cast<int>(ExitStatus::noAnswer));
    } catch (const std::exception& e) {
        status = Report(json, ctx.Where() + ": " + e.what(), static_cast<int>(ExitStatus::failed));
    }
    // A signal that came while the last exchange ran: the command had finished.
    if (status == 0 && InterruptSignal() != 0 && !ctx.watchEndsOnSignal)
        status = Report(json,
                        fmt::format("{}: interrupted by {} as the command ended", ctx.Where(),
                                    SignalName(InterruptSignal())),
                        128 + InterruptSignal());
    // The command ran to its end and showed what the device sent, but the
    // device said a stored record is corrupted: not a success to a script.
    if (status == 0 && !ctx.Corrupted().empty()) {
        // The status is still 0 here, so an error or a signal reported above takes precedence and
        // one run prints one error.
        std::string operations;
        for (const auto& o : ctx.Corrupted()) operations += (operations.empty() ? "" : ", ") + o;
        status = Report(json,
                        fmt::format("{}: {}: the device reports a stored record as corrupted (data_record_corrupted, "
                                    "-10); what it sent is shown as it came",
                                    ctx.Where(), operations),
                        static_cast<int>(ExitStatus::refused));
    }
    // The sink factory, the trace and the communication list are process-wide and are emptied
    // after ctx has been closed. The early returns above skip this, as the callback that installs
    // the hooks runs only in a parse.
    ctx.Close();
    Corvane::KaControls::FKaRunningOperation::SetSinkFactory({});
    Telvik::IO::CommunicationInterfaces::Trace::Clear();
    Telvik::IO::CommunicationInterfaces::CommunicationList::Clear();
    return status;
}

} // namespace ctlr
