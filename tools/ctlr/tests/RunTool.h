#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ctlrtest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the ctlr program with the arguments, feeding `input` on its standard
// input; kills it after `timeoutSeconds`.
ToolRun RunCtlr(const std::vector<std::string>& args, const std::string& input = {}, int timeoutSeconds = 60,
                const std::vector<std::string>& env = {});

// The same, sending the program `signal` once `ready()` holds (asked every
// few milliseconds while it runs).
ToolRun RunCtlrSignalled(const std::vector<std::string>& args, int signal, const std::function<bool()>& ready,
                         int timeoutSeconds = 60);

// The same, calling `tick` with the program's process id every few
// milliseconds while it runs.
ToolRun RunCtlrWatching(const std::vector<std::string>& args, const std::string& input,
                        const std::vector<std::string>& env, const std::function<void(int pid)>& tick);
// A shell command line (sh -c), with CTLR standing for the ctlr program.
ToolRun RunShell(const std::string& script, int timeoutSeconds = 60);

// The same as another user (by user and group id, with no further groups),
// through setpriv; status -1 and nothing run when setpriv is missing.
ToolRun RunCtlrAs(unsigned uid, unsigned gid, const std::vector<std::string>& args);

// ctlr with --port and --address in front of the arguments.
ToolRun RunCtlrOn(const std::string& port, int address, const std::vector<std::string>& args,
                  const std::string& input = {}, const std::vector<std::string>& env = {});
// The exit status that goes with a printed result: 0 for a success (or no
// result), 3 when the device refused, 4 when it gave no valid reply.
int ExpectedStatus(const nlohmann::json& out);
// The same with --json: the output is parsed, and the run is expected to
// exit with the status its printed result stands for.
nlohmann::json RunCtlrJson(const std::string& port, int address, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {});

// The raw fields of printed JSON: without the names and dates printed beside
// them ("errors_name", "dwTimeOfChange_utc"), which follow the raw field a
// test changes only when printed again.
nlohmann::json RawFields(const nlohmann::json& printed);

} // namespace ctlrtest
